/*
 * Counts non-negative finite values into arrays that grow at either end, by fixed-width bin or by
 * power of ten. Adding a value first updates the count, extremes and sum, then finds its bin,
 * enlarges the array if needed and increments one counter. A value whose bin cannot be held stays
 * in the statistics alone, so the counters may add up to less than m_numValues. Linear bins run
 * upwards from m_firstCounterIndex, decades downwards from m_topPower, which reverses the
 * direction of the cumulative sums.
 */
#include "RVHistogram.h"

#include <cmath>

// Grows counters so that relative index i exists, prepending when i < 0; returns the index of the slot.
static int s_makeRoom(RVArray<int>& counters, int i) {
    if (i < 0) {
        // With three counters and i = -2 the new array holds five, and old counter 0 moves to
        // index 2. The caller must then move its first bin or top decade to match slot 0.
        RVArray<int> grown(counters.size() - i, 0);
        for (int k = 0; k < counters.size(); k++)
            grown[k - i] = counters[k];
        counters.swap(grown);
        return 0;
    }
    if (i >= counters.size())
        counters.resize(size_t(i) + 1, 0);
    return i;
}

// Counts x into the count, extremes and sum; false, with nothing counted, for a negative or
// non-finite value.
template <class Histogram> static bool s_countValue(Histogram& h, double x) {
    if (!std::isfinite(x) || x < 0)
        return false;
    h.m_numValues++;
    if (h.m_minValue > x)
        h.m_minValue = x;
    if (h.m_maxValue < x)
        h.m_maxValue = x;
    h.m_sumOfValues += x;
    return true;
}

RVHistogram::RVHistogram()
    : m_stepSize(double(0.1f)), m_firstCounterIndex(0), m_scopeMin(-10000), m_scopeMax(10000), m_maxValue(0),
      m_minValue(1e100), m_sumOfValues(0), m_numValues(0) {}

RVHistogram::~RVHistogram() {
    m_counters.destroy();
}

// Returns the scope to its defaults but keeps the step size, so a custom scope has to be set
// again.
void RVHistogram::clear() {
    m_firstCounterIndex = 0;
    m_counters.clear();
    m_scopeMin = -10000;
    m_scopeMax = 10000;
    m_maxValue = 0;
    m_minValue = 1e100;
    m_sumOfValues = 0;
    m_numValues = 0;
}

// The scope does not filter values; its minimum only places the first bin while the counters are
// still empty.
RVHistogram& RVHistogram::setHistoScope(double min, double max) {
    m_scopeMin = min;
    m_scopeMax = max;
    return *this;
}

// Existing counters are not rebinned, so the step belongs before the first value.
RVHistogram& RVHistogram::setStepSize(double step) {
    m_stepSize = step;
    return *this;
}

// A zero or non-finite step, or a value far beyond the int range of bins, has no bin.
bool RVHistogram::getBin(double x, int& bin) const {
    if (m_stepSize == 0 || !std::isfinite(m_stepSize))
        return false;
    const double b = std::floor(x / m_stepSize);
    if (!(b >= -2147483647.0 && b <= 2147483647.0))
        return false;
    bin = int(b);
    return true;
}

// x's bin relative to the first counter, in double so that out-of-range bins still compare correctly.
double RVHistogram::getRelativeBin(double x) const {
    return std::floor(x / m_stepSize) - double(m_firstCounterIndex);
}

void RVHistogram::addValue(double x) {
    if (!s_countValue(*this, x))
        return;
    int b;
    if (!getBin(x, b))
        return;
    if (m_counters.empty()) {
        // The bins start at the scope's minimum (values below 0 are never counted), so values far from 0
        // do not leave a long run of empty bins below them.
        int first;
        const double origin = m_scopeMin > 0 ? m_scopeMin : 0.0;
        // With step 1, scope minimum 100 and a first value of 105.5, the bins start at 100 and the
        // value lands in slot 5. If the origin lies above the value or too far below it, they
        // start at the value's own bin.
        m_firstCounterIndex = (getBin(origin, first) && first <= b && double(b) - first < MaxNumBins) ? first : b;
    }
    const double i = double(b) - double(m_firstCounterIndex);
    // The size the array would need: three bins and i = -2 give 5, i = 7 gives 8. Working in
    // double keeps the difference from overflowing an int.
    const double span = i < 0 ? m_counters.size() - i : (i < m_counters.size() ? m_counters.size() : i + 1);
    if (span > MaxNumBins)
        return;
    const int slot = s_makeRoom(m_counters, int(i));
    if (i < 0)
        m_firstCounterIndex = b;
    m_counters[slot]++;
}

int RVHistogram::getCounter(double x) {
    int b;
    if (!getBin(x, b))
        return -1;
    return getCounter2(b);
}

int RVHistogram::getCounter2(int bin) {
    const long long i = (long long)bin - m_firstCounterIndex;
    if (i < 0 || i >= m_counters.size())
        return -1;
    return m_counters[int(i)];
}

// Counts whole bins, so values above x that share its bin are included; an x beyond the last bin
// yields the total of all counters.
int RVHistogram::getNumEqualOrSmaller(double x) const {
    const double i = getRelativeBin(x);
    if (!(i >= 0))
        return 0;
    const int last = i < m_counters.size() - 1 ? int(i) : m_counters.size() - 1;
    int sum = 0;
    for (int k = 0; k <= last; k++)
        sum += m_counters[k];
    return sum;
}

// The bin of x counts in full here too, so this and getNumEqualOrSmaller overlap in that bin.
int RVHistogram::getNumEqualOrGreater(double x) const {
    double i = getRelativeBin(x);
    if (std::isnan(i))
        return 0;
    if (i < 0)
        i = 0;
    if (i >= m_counters.size())
        return 0;
    int sum = 0;
    for (int k = int(i); k < m_counters.size(); k++)
        sum += m_counters[k];
    return sum;
}

double RVHistogram::getMeanValue() const {
    return m_numValues == 0 ? 0.0 : m_sumOfValues / m_numValues;
}

void RVHistogram::clean(int) {}

RVLogarithmicHistogram::RVLogarithmicHistogram()
    : m_topPower(0), m_minPower(-20), m_maxPower(20), m_maxValue(0), m_minValue(1e100), m_sumOfValues(0),
      m_numValues(0) {}

void RVLogarithmicHistogram::clear() {
    m_counters.clear();
    m_topPower = 0;
    m_minPower = -20;
    m_maxPower = 20;
    m_maxValue = 0;
    m_minValue = 1e100;
    m_sumOfValues = 0;
    m_numValues = 0;
}

void RVLogarithmicHistogram::destroy() {
    clear();
    m_counters.destroy();
}

// Decades are clamped as values arrive, so the limits belong before the first value and must stay
// put for removeValue to find the same counter.
RVLogarithmicHistogram& RVLogarithmicHistogram::setHistoMinMaxPower(int min, int max) {
    m_minPower = min;
    m_maxPower = max;
    return *this;
}

int RVLogarithmicHistogram::getDecade(double x) const {
    const double y = x == 0 ? 1e-100 : x;
    const double l = std::log10(y);
    int d;
    if (std::isnan(l) || l < -1e9)
        d = m_minPower;
    else if (l > 1e9)
        d = m_maxPower;
    else {
        // trunc rounds toward zero, hence the step down below 1: 250 gives decade 2, while 0.05
        // has logarithm -1.3, truncated to -1 and lowered to -2.
        d = int(std::trunc(l));
        if (y < 1)
            d--;
    }
    if (d > m_maxPower)
        d = m_maxPower;
    if (d < m_minPower)
        d = m_minPower;
    return d;
}

// Non-finite values are skipped: they would turn the sum and the mean into NaN or infinity.
void RVLogarithmicHistogram::addValue(double x) {
    if (!s_countValue(*this, x))
        return;
    const int d = getDecade(x);
    const long long i = (long long)m_topPower - d;
    const long long span = i < 0 ? m_counters.size() - i : (i < m_counters.size() ? m_counters.size() : i + 1);
    if (span > RVHistogram::MaxNumBins)
        return;
    const int slot = s_makeRoom(m_counters, int(i));
    if (i < 0)
        m_topPower = d;
    m_counters[slot]++;
}

// The extremes stay as they are, since single values are not stored to recompute them from.
void RVLogarithmicHistogram::removeValue(double x) {
    if (!std::isfinite(x) || x < 0)
        return;
    m_numValues--;
    m_sumOfValues -= x;
    const long long i = (long long)m_topPower - getDecade(x);
    // A decade that holds nothing stays at 0 rather than going negative.
    if (i >= 0 && i < m_counters.size() && m_counters[int(i)] > 0)
        m_counters[int(i)]--;
}

int RVLogarithmicHistogram::getCounter(int decade) {
    const long long i = (long long)m_topPower - decade;
    if (i < 0 || i >= m_counters.size())
        return -1;
    return m_counters[int(i)];
}

// Smaller decades sit at higher indices, so the sum runs from the decade to the end; a decade
// above the top takes in every counter.
int RVLogarithmicHistogram::getNumEqualOrSmaller(int decade) const {
    long long i = (long long)m_topPower - decade;
    if (i < 0)
        i = 0;
    int sum = 0;
    for (long long k = i; k < m_counters.size(); k++)
        sum += m_counters[int(k)];
    return sum;
}

int RVLogarithmicHistogram::getNumEqualOrGreater(int decade) const {
    long long b = (long long)m_topPower - decade;
    if (b < 0)
        return 0;
    if (b >= m_counters.size())
        b = m_counters.size() - 1;
    int sum = 0;
    for (long long k = 0; k <= b; k++)
        sum += m_counters[int(k)];
    return sum;
}

// Counters {0, 0, 4, 1, 2, 3} with top 5 and n = 1 first become {4, 1, 2, 3} with top 3, then {4,
// 6}. The count, sum and extremes are left alone.
void RVLogarithmicHistogram::clean(int n) {
    int firstNonZero = 0;
    while (firstNonZero < m_counters.size() && m_counters[firstNonZero] == 0)
        firstNonZero++;
    if (firstNonZero < m_counters.size() && firstNonZero > 0) {
        m_counters.erase(0, firstNonZero);
        m_topPower -= firstNonZero;
    }
    if (n < 0 || n >= m_counters.size())
        return;
    int rest = 0;
    for (int k = n + 1; k < m_counters.size(); k++)
        rest += m_counters[k];
    m_counters.erase(n + 1, m_counters.size());
    m_counters[n] += rest;
}

double RVLogarithmicHistogram::getMeanValue() const {
    return m_numValues == 0 ? 0.0 : m_sumOfValues / m_numValues;
}
