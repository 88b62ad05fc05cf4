// The library's growable array: the standard vector plus the idioms the algorithms use (reinit keeping
// storage, explicit destroy, range appends, erase/insert by int index, linear search, index remapping).
// Indices and counts are int; no member checks its indices.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <vector>

template <class T> class RVArray : public std::vector<T> {
public:
    typedef std::vector<T> Base;

    RVArray() {}
    explicit RVArray(int n, const T& v = T()) : Base(size_t(n), v) {}
    // Braces list the elements, as for the standard vector: RVArray<int>{3, 0} holds 3 and 0.
    RVArray(std::initializer_list<T> values) : Base(values) {}
    explicit RVArray(const Base& values) : Base(values) {}
    RVArray(const RVArray& other) : Base(other) {}
    RVArray(RVArray&& other) noexcept : Base(std::move(other)) {}
    RVArray& operator=(const RVArray& other) {
        Base::operator=(other);
        return *this;
    }
    RVArray& operator=(RVArray&& other) noexcept {
        Base::operator=(std::move(other));
        return *this;
    }

    int size() const { return int(Base::size()); }

    // Keeps the storage when it already holds n elements, so per-iteration work arrays allocate once.
    void reinit(int n, const T& v) {
        Base::clear();
        Base::resize(size_t(n), v);
    }
    void destroy() {
        Base tmp;
        Base::swap(tmp);
    }
    // Growth is geometric, so that reserving a little before each append stays amortised.
    void reserveMore(int n) {
        const size_t need = Base::size() + size_t(n);
        if (need > Base::capacity())
            Base::reserve(std::max(need, 2 * Base::capacity()));
    }

    using Base::push_back;
    void push_back(const RVArray& other) { Base::insert(Base::end(), other.begin(), other.end()); }
    void push_back(const T* first, const T* last) { Base::insert(Base::end(), first, last); }
    void push_back(const int& a, const int& b, const int& c) {
        Base::push_back(a);
        Base::push_back(b);
        Base::push_back(c);
    }

    using Base::erase;
    void erase(int i) { Base::erase(Base::begin() + i); }
    void erase(int a, int b) { Base::erase(Base::begin() + a, Base::begin() + b); }
    using Base::insert;
    void insert(int i, const T& v) { Base::insert(Base::begin() + i, v); }

    int find(const T& v) const {
        const int n = size();
        for (int i = 0; i < n; i++)
            if ((*this)[i] == v)
                return i;
        return -1;
    }
    bool contains(int a, int b, const T& v) const {
        for (int i = a; i < b; i++)
            if ((*this)[i] == v)
                return true;
        return false;
    }
    void pushIfNotFound(const T& v) {
        if (find(v) == -1)
            Base::push_back(v);
    }
    // Of equal maxima the first wins.
    void findMaxValue(int& index) const {
        const int n = size();
        index = n > 0 ? 0 : -1;
        for (int i = 1; i < n; i++)
            if ((*this)[index] < (*this)[i])
                index = i;
    }
    void assignArithmeticalSuite(int n, const T& start, const T& step) {
        Base::clear();
        if (n <= 0)
            return;
        Base::reserve(size_t(n));
        T v = start;
        for (int i = 0; i < n; i++) {
            Base::push_back(v);
            v = v + step;
        }
    }
    void reverse() { std::reverse(Base::begin(), Base::end()); }
    void sort() { std::sort(Base::begin(), Base::end()); }
    bool operator==(const RVArray& other) const {
        return static_cast<const Base&>(*this) == static_cast<const Base&>(other);
    }
    bool operator!=(const RVArray& other) const { return !(*this == other); }
    void minimizeSpace() {
        if (Base::capacity() > Base::size()) {
            Base tmp(Base::begin(), Base::end());
            Base::swap(tmp);
        }
    }
    // Scatters element i to position newIndex[i]; negative entries drop the element, later ones win.
    void applyToNew(const RVArray<int>& newIndex, int newSize) {
        if (newSize == -1) {
            int mx = -1;
            for (int i = 0; i < newIndex.size(); i++)
                mx = std::max(mx, newIndex[i]);
            newSize = mx + 1;
        }
        Base result(size_t(newSize), T{});
        const int n = size();
        for (int i = 0; i < n; i++) {
            const int t = newIndex[i];
            if (t >= 0)
                result[size_t(t)] = (*this)[i];
        }
        Base::swap(result);
    }
};
