/*
 * Defines the static members of the four symmetric matrix classes: identities with ones at the
 * diagonal positions of the row-by-row triangle, zeros from the default constructors, and flags
 * that start false.
 */
#include "RVSymMatrix.h"

const RVSymMatrix3f RVSymMatrix3f::m_identity(1, 0, 0, 1, 0, 1);
const RVSymMatrix3f RVSymMatrix3f::m_zero;
bool RVSymMatrix3f::s_inversibleFlag = false;
const RVSymMatrix3d RVSymMatrix3d::m_identity(1, 0, 0, 1, 0, 1);
const RVSymMatrix3d RVSymMatrix3d::m_zero;
bool RVSymMatrix3d::s_inversibleFlag = false;
const RVSymMatrix4f RVSymMatrix4f::m_identity(1, 0, 0, 0, 1, 0, 0, 1, 0, 1);
const RVSymMatrix4f RVSymMatrix4f::m_zero;
bool RVSymMatrix4f::s_inversibleFlag = false;
const RVSymMatrix4d RVSymMatrix4d::m_identity(1, 0, 0, 0, 1, 0, 0, 1, 0, 1);
const RVSymMatrix4d RVSymMatrix4d::m_zero;
bool RVSymMatrix4d::s_inversibleFlag = false;
