// Display settings of the mesh model, read by no operation of the library; their load-time values
// are part of the interface.
#pragma once

class RVDisplayMode {
public:
    static float m_shadowDarknessPercentage;
    static float m_shadowSizePercentage;
    static bool m_drawShadows;
    static float m_normalLength;
    static bool m_drawNormals;
    static int m_cullingMode;
    static bool m_drawShaded;
    static bool m_drawTexture;
    static bool m_drawEdges;
    static bool m_dontDraw;
    static bool m_useVBO;
    // Red, green, blue, alpha.
    static float m_normalColor[4];
};
