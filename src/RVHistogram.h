// Counters of non-negative values that grow their bins as values arrive: RVHistogram by bins of a fixed
// width, RVLogarithmicHistogram by decade. Both keep the smallest and largest value, the sum and the count.
// Every data layer carries one of each; the curvature checks fill logarithmic ones.
#pragma once

#include "RVArray.h"

class RVHistogram {
public:
    RVHistogram();
    ~RVHistogram();

    void clear();
    RVHistogram& setHistoScope(double min, double max);
    RVHistogram& setStepSize(double step);
    void addValue(double x);

    // The count of x's bin (bin b covers [b step, (b + 1) step)), or -1 outside the bins.
    int getCounter(double x);
    int getCounter2(int bin);
    int getNumEqualOrSmaller(double x) const;
    int getNumEqualOrGreater(double x) const;
    double getMeanValue() const;
    void clean(int n);

    // A bin array never grows past this, so no value can ask for a huge allocation.
    enum { MaxNumBins = 1 << 20 };

    double m_stepSize;
    RVArray<int> m_counters;
    int m_firstCounterIndex;
    double m_scopeMin, m_scopeMax;
    double m_maxValue;
    double m_minValue;
    double m_sumOfValues;
    int m_numValues;

private:
    bool getBin(double x, int& bin) const;
    double getRelativeBin(double x) const;
};

class RVLogarithmicHistogram {
public:
    RVLogarithmicHistogram();

    void clear();
    void destroy();
    RVLogarithmicHistogram& setHistoMinMaxPower(int min, int max);
    void addValue(double x);
    void removeValue(double x);

    int getDecade(double x) const;
    int getCounter(int decade);
    int getNumEqualOrSmaller(int decade) const;
    int getNumEqualOrGreater(int decade) const;
    // Keeps n + 1 decades below the highest non-empty one; the last kept one also counts every lower value.
    void clean(int n);
    double getMeanValue() const;

    RVArray<int> m_counters;
    int m_topPower;
    int m_minPower, m_maxPower;
    double m_maxValue;
    double m_minValue;
    double m_sumOfValues;
    int m_numValues;
};
