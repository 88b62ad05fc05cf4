/*
 * Provides the coefficient-wise products, the difference and the Euclidean norm of the dense
 * vectors, compiled once here for float and double.
 */
#include "RVVectorN.h"

#include <cmath>

template <class T> void RVVectorN<T>::multCoefByCoef(const RVArray<T>& a) {
    const int n = this->size();
    for (int i = 0; i < n; i++)
        (*this)[i] *= a[i];
}

template <class T> void RVVectorN<T>::setAsCoefByCoefProduct(const RVArray<T>& a, const RVArray<T>& b) {
    const int n = a.size();
    this->resize(size_t(n));
    for (int i = 0; i < n; i++)
        (*this)[i] = a[i] * b[i];
}

template <class T> T RVVectorN<T>::norm() const {
    // An empty vector leaves this at 0, so its norm is 0; (3, 4) gives sqrt(25) = 5.
    T sum = 0;
    const int n = this->size();
    for (int i = 0; i < n; i++)
        sum += (*this)[i] * (*this)[i];
    return std::sqrt(sum);
}

template <class T> RVVectorN<T> operator-(const RVVectorN<T>& a, const RVVectorN<T>& b) {
    const int n = a.size();
    RVVectorN<T> r(n);
    for (int i = 0; i < n; i++)
        r[i] = a[i] - b[i];
    return r;
}

// The header only declares these templates, so another coefficient type needs its own
// instantiation lines here or it won't link.
template class RVVectorN<float>;
template class RVVectorN<double>;
template RVVectorN<float> operator-(const RVVectorN<float>&, const RVVectorN<float>&);
template RVVectorN<double> operator-(const RVVectorN<double>&, const RVVectorN<double>&);
