/*
 * Checks coefficient-wise products, subtraction and the norm, including operands of unequal length
 * and an empty vector.
 */
#include "RVVectorN.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

template <class T> RVVectorN<T> vec(std::initializer_list<T> values) {
    RVVectorN<T> v;
    for (T x : values)
        v.push_back(x);
    return v;
}

} // namespace

TEST(RVVectorNTest, CoefficientWiseOperations) {
    EXPECT_EQ(vec<float>({0, 0, 0}), RVVectorN<float>(3));

    RVVectorN<double> m = vec<double>({1, -2, 3});
    // The longer operand's extra coefficient 7 is ignored: the result keeps three entries.
    m.multCoefByCoef(vec<double>({4, 5, 6, 7}));
    EXPECT_EQ(vec<double>({4, -10, 18}), m);

    RVVectorN<float> p = vec<float>({99});
    // The destination starts with one entry and must take the size of the shorter factor.
    p.setAsCoefByCoefProduct(vec<float>({1, -2, 3}), vec<float>({4, 5, 6, 7}));
    EXPECT_EQ(vec<float>({4, -10, 18}), p);

    EXPECT_EQ(vec<float>({-3, -7, -3}), vec<float>({1, -2, 3}) - vec<float>({4, 5, 6, 7}));

    EXPECT_EQ(5.0f, vec<float>({3, -4}).norm());
    EXPECT_EQ(0.0f, RVVectorN<float>().norm());
}
