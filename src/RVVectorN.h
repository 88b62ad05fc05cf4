// A dense vector of a linear system (right-hand sides, solutions, products). It is an RVArray and adds
// no data, so it goes wherever an RVArray is expected.
#pragma once

#include "RVArray.h"

template <class T> class RVVectorN : public RVArray<T> {
public:
    typedef RVArray<T> Base;

    RVVectorN() {}
    explicit RVVectorN(int n) : Base(n, T(0)) {}
    RVVectorN(const RVVectorN& other) : Base(other) {}
    RVVectorN(RVVectorN&& other) noexcept : Base(std::move(other)) {}
    RVVectorN& operator=(const RVVectorN& other) {
        Base::operator=(other);
        return *this;
    }
    RVVectorN& operator=(RVVectorN&& other) noexcept {
        Base::operator=(std::move(other));
        return *this;
    }
    ~RVVectorN() {}

    // this[i] *= a[i] over this vector's length; a is at least as long.
    void multCoefByCoef(const RVArray<T>& a);
    // this becomes |a| long with this[i] = a[i] * b[i]; b is at least as long as a.
    void setAsCoefByCoefProduct(const RVArray<T>& a, const RVArray<T>& b);
    // Accumulated in T.
    T norm() const;
};

// |a| coefficients a[i] - b[i]; b is at least as long as a.
template <class T> RVVectorN<T> operator-(const RVVectorN<T>& a, const RVVectorN<T>& b);

extern template class RVVectorN<float>;
extern template class RVVectorN<double>;
extern template RVVectorN<float> operator-(const RVVectorN<float>&, const RVVectorN<float>&);
extern template RVVectorN<double> operator-(const RVVectorN<double>&, const RVVectorN<double>&);
