/*
 * Reads single entries of the shared constant matrices, with ones on the identity's diagonal and
 * zeros beside it, and pins the results of the comparison and inverse calls made on them.
 */
#include "RVSymMatrix.h"

#include <gtest/gtest.h>

TEST(RVSymMatrix, StaticsAndStubs) {
    EXPECT_EQ(1.f, RVSymMatrix3f::m_identity.yy);
    EXPECT_EQ(0.f, RVSymMatrix3f::m_identity.xy);
    EXPECT_EQ(1.0, RVSymMatrix4d::m_identity.ww);
    EXPECT_EQ(0.0, RVSymMatrix4d::m_identity.zw);
    EXPECT_EQ(0.f, RVSymMatrix4f::m_zero.xx);
    EXPECT_FALSE(RVSymMatrix3f::m_identity.equals(RVSymMatrix3f::m_identity));
    EXPECT_FALSE(RVSymMatrix3d::m_identity.equalsEps(RVSymMatrix3d::m_identity, 1.0));
    RVSymMatrix3f out(5, 5, 5, 5, 5, 5);
    bool ok = true;
    RVSymMatrix3f::m_identity.getInverse2(out, ok);
    EXPECT_EQ(5.f, out.xx);
    EXPECT_TRUE(ok);
}
