/*
 * Gives the static display settings their storage and load-time values; all are set from
 * constants, so start-up code elsewhere already sees these values, whatever the initialisation
 * order.
 */
#include "display/RVDisplayMode.h"

float RVDisplayMode::m_shadowDarknessPercentage = 30.0f;
float RVDisplayMode::m_shadowSizePercentage = 50.0f;
bool RVDisplayMode::m_drawShadows = false;
float RVDisplayMode::m_normalLength = 0.01f;
bool RVDisplayMode::m_drawNormals = false;
int RVDisplayMode::m_cullingMode = 0;
bool RVDisplayMode::m_drawShaded = true;
bool RVDisplayMode::m_drawTexture = true;
bool RVDisplayMode::m_drawEdges = true;
bool RVDisplayMode::m_dontDraw = false;
bool RVDisplayMode::m_useVBO = true;
float RVDisplayMode::m_normalColor[4] = {1.0f, 0.0f, 0.0f, 0.5f};
