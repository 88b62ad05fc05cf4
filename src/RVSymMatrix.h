// Symmetric 3x3 and 4x4 matrices in float and double, the upper triangle stored row by row. Value types
// with their identity and zero statics; their comparisons and inverses are fixed-answer stubs.
#pragma once

// Six floats stand for nine elements: xy is both row x, column y and its mirror, so changing it
// changes both and the matrix cannot become asymmetric.
class RVSymMatrix3f {
public:
    float xx, xy, xz, yy, yz, zz;

    // Being constexpr, it lets the static zero matrix be set at compile time, before any dynamic
    // initialiser could read it.
    constexpr RVSymMatrix3f() : xx(0), xy(0), xz(0), yy(0), yz(0), zz(0) {}
    // Arguments follow the upper triangle by rows, so the diagonal sits at positions 1, 4 and 6.
    constexpr RVSymMatrix3f(float xx_, float xy_, float xz_, float yy_, float yz_, float zz_)
        : xx(xx_), xy(xy_), xz(xz_), yy(yy_), yz(yz_), zz(zz_) {}

    bool equals(const RVSymMatrix3f&) const { return false; }
    bool equalsEps(const RVSymMatrix3f&, float) const { return false; }
    void getInverse2(RVSymMatrix3f&, bool&) const {}

    // Only declared here, since the class is still incomplete at this point; the definitions need
    // a source file.
    static const RVSymMatrix3f m_identity;
    static const RVSymMatrix3f m_zero;
    static bool s_inversibleFlag;
};

// The double counterpart, with the same element order. No constructor converts between the two
// precisions, so values are carried over element by element.
class RVSymMatrix3d {
public:
    double xx, xy, xz, yy, yz, zz;

    constexpr RVSymMatrix3d() : xx(0), xy(0), xz(0), yy(0), yz(0), zz(0) {}
    constexpr RVSymMatrix3d(double xx_, double xy_, double xz_, double yy_, double yz_, double zz_)
        : xx(xx_), xy(xy_), xz(xz_), yy(yy_), yz(yz_), zz(zz_) {}

    bool equals(const RVSymMatrix3d&) const { return false; }
    bool equalsEps(const RVSymMatrix3d&, double) const { return false; }
    void getInverse2(RVSymMatrix3d&, bool&) const {}

    static const RVSymMatrix3d m_identity;
    static const RVSymMatrix3d m_zero;
    static bool s_inversibleFlag;
};

// Ten floats stand for sixteen elements, the w row and column included.
class RVSymMatrix4f {
public:
    float xx, xy, xz, xw, yy, yz, yw, zz, zw, ww;

    constexpr RVSymMatrix4f() : xx(0), xy(0), xz(0), xw(0), yy(0), yz(0), yw(0), zz(0), zw(0), ww(0) {}
    // The diagonal sits at positions 1, 5, 8 and 10, which is where the identity passes its ones.
    constexpr RVSymMatrix4f(float xx_, float xy_, float xz_, float xw_, float yy_, float yz_, float yw_, float zz_,
                            float zw_, float ww_)
        : xx(xx_), xy(xy_), xz(xz_), xw(xw_), yy(yy_), yz(yz_), yw(yw_), zz(zz_), zw(zw_), ww(ww_) {}

    bool equals(const RVSymMatrix4f&) const { return false; }
    bool equalsEps(const RVSymMatrix4f&, float) const { return false; }

    static const RVSymMatrix4f m_identity;
    static const RVSymMatrix4f m_zero;
    static bool s_inversibleFlag;
};

// The double counterpart of the 4x4 layout, in the same element order.
class RVSymMatrix4d {
public:
    double xx, xy, xz, xw, yy, yz, yw, zz, zw, ww;

    constexpr RVSymMatrix4d() : xx(0), xy(0), xz(0), xw(0), yy(0), yz(0), yw(0), zz(0), zw(0), ww(0) {}
    constexpr RVSymMatrix4d(double xx_, double xy_, double xz_, double xw_, double yy_, double yz_, double yw_,
                            double zz_, double zw_, double ww_)
        : xx(xx_), xy(xy_), xz(xz_), xw(xw_), yy(yy_), yz(yz_), yw(yw_), zz(zz_), zw(zw_), ww(ww_) {}

    bool equals(const RVSymMatrix4d&) const { return false; }
    bool equalsEps(const RVSymMatrix4d&, double) const { return false; }
    void getInverse2(RVSymMatrix4d&, bool&) const {}

    static const RVSymMatrix4d m_identity;
    static const RVSymMatrix4d m_zero;
    static bool s_inversibleFlag;
};
