// Packed array of flags (visited marks, selections, seam edges): bit i in byte i >> 3 under mask 1 << (i & 7).
// Owns one byte buffer framed by two guard bytes that always hold 1; searches and counts run a 64-bit word at a
// time. RVBitMgr gives the same byte tables as static helpers on 8-, 16- and 32-bit words.
#pragma once

#include <array>
#include <cstdint>

#include "RVArray.h"

namespace RVBitTables {
// kind: 0 lowest set bit, 1 lowest clear bit, 2 highest set bit, 3 highest clear bit (8 when none), 4 bit count.
constexpr std::array<unsigned char, 256> make(int kind) {
    std::array<unsigned char, 256> t{};
    for (int v = 0; v < 256; v++) {
        const int x = (kind == 1 || kind == 3) ? (~v & 0xFF) : v;
        int r = 8;
        if (kind == 4) {
            r = 0;
            for (int b = 0; b < 8; b++)
                r += (v >> b) & 1;
        } else if (kind <= 1) {
            for (int b = 7; b >= 0; b--)
                if (x & (1 << b))
                    r = b;
        } else {
            for (int b = 0; b < 8; b++)
                if (x & (1 << b))
                    r = b;
        }
        t[size_t(v)] = (unsigned char)r;
    }
    return t;
}
} // namespace RVBitTables

class RVBoolArray {
public:
    static constexpr std::array<unsigned char, 256> first1 = RVBitTables::make(0);
    static constexpr std::array<unsigned char, 256> first0 = RVBitTables::make(1);
    static constexpr std::array<unsigned char, 256> last1 = RVBitTables::make(2);
    static constexpr std::array<unsigned char, 256> last0 = RVBitTables::make(3);
    static constexpr std::array<unsigned char, 256> numberOfBitSet = RVBitTables::make(4);
    // The empty state points into this pair so that both guard bytes exist without an allocation.
    static unsigned char emptyArray[2];

    // Storage: m_data is the first data byte, m_end one past the capacity; the size is m_numBits.
    unsigned char* m_data;
    unsigned char* m_end;
    int m_numBits;

    RVBoolArray();
    RVBoolArray(int n, bool v);
    RVBoolArray(const RVBoolArray& other);
    RVBoolArray(RVBoolArray&& other) noexcept;
    RVBoolArray& operator=(const RVBoolArray& other);
    RVBoolArray& operator=(RVBoolArray&& other) noexcept;
    ~RVBoolArray();

    int size() const { return m_numBits; }
    bool empty() const { return m_numBits == 0; }
    int getCapacityInBytes() const { return int(m_end - m_data); }

    void clearArray();
    void freeData() { clearArray(); }
    void assign(int n, bool v);
    void assign(int n, const char* bytes);
    // With n = -1 the listed bits are added to the current ones; otherwise the array becomes n clear bits first.
    void assign(int count, const int* indices, int n);
    void copy(const RVBoolArray& other, bool fill);
    void reinit(int n, bool v);
    void resize(int n, bool v);
    void swap(RVBoolArray& other);
    int getDynMemoryUsed() const { return m_numBits / 8 + 1; }
    int getMemoryUsed() const { return m_numBits / 8 + 1; }

    // Single bits: i must lie in [0, size) except for get, operator[] and the auto-resizing forms.
    void set(int i) { m_data[i >> 3] |= (unsigned char)(1u << (i & 7)); }
    void clear(int i) { m_data[i >> 3] &= (unsigned char)~(1u << (i & 7)); }
    void toggle(int i) { m_data[i >> 3] ^= (unsigned char)(1u << (i & 7)); }
    void set(int i, bool v) {
        if (v)
            set(i);
        else
            clear(i);
    }
    bool get(int i) const { return unsigned(i) < unsigned(m_numBits) && ((m_data[i >> 3] >> (i & 7)) & 1); }
    bool operator[](int i) const { return get(i); }
    int getNoSizeTest(int i) const { return (m_data[i >> 3] >> (i & 7)) & 1; }
    unsigned char getAsMask(int i) const { return m_data[i >> 3] & (unsigned char)(1u << (i & 7)); }
    void setAutoResize(int i);
    void clearAutoResize(int i);
    void toggleAutoResize(int i);

    // Ranges: a count below 1 counts as 1; the array grows to a + count bits when shorter.
    void set(int a, int count);
    void clear(int a, int count);
    // Lists: the array grows to the largest index + 1 when shorter; negative entries are skipped.
    void set(int count, const int* indices);
    void set(const RVArray<int>& indices) { set(indices.size(), indices.data()); }
    void clear(int count, const int* indices);
    void clear(const RVArray<int>& indices) { clear(indices.size(), indices.data()); }
    void setAll();
    void clearAll();
    void inverse();
    void toggleAll() { inverse(); }
    // Whole bytes: every bit of the byte holding each listed index.
    void setAllModifiedIndices(const RVArray<int>& indices);
    void clearAllModifiedIndices(const RVArray<int>& indices);
    void insert(int pos, bool v);
    void erase(int pos);

    // Whole arrays: the shorter operand counts as clear beyond its size.
    void merge(const RVBoolArray& other);
    void set(const RVBoolArray& other) { merge(other); }
    void toggle(const RVBoolArray& other);
    RVBoolArray& inter(const RVBoolArray& other);
    void clear(const RVBoolArray& other);
    bool hasInter(const RVBoolArray& other) const;
    bool bitTest(const RVBoolArray& other) const;
    bool operator==(const RVBoolArray& other) const;
    bool operator!=(const RVBoolArray& other) const { return !(*this == other); }

    int getNumberOfBitSet() const { return countSetWithin(0, m_numBits); }
    int getNumberOfBitCleared() const { return m_numBits - countSetWithin(0, m_numBits); }
    // The range is clipped to [0, size).
    int getNumberOfBitSetWithin(int a, int b) const;
    int getNumberOfBitClearedWithin(int a, int b) const;
    int findFirst(bool v, int from) const;
    int findFirst(bool v) const { return findFirst(v, 0); }
    int findLast(bool v, int from) const;
    int findLast(bool v) const { return findLast(v, m_numBits - 1); }
    bool getIndexesSet(RVArray<int>& out) const { return getIndexes(out, true); }
    bool getIndexesCleared(RVArray<int>& out) const { return getIndexes(out, false); }

    static int getNumBitsAt1(unsigned char v) { return numberOfBitSet[v]; }
    static int getNumBitsAt0(unsigned char v) { return 8 - numberOfBitSet[v]; }
    static int getFirstBitAt1(unsigned char v) { return first1[v]; }
    static int getFirstBitAt0(unsigned char v) { return first0[v]; }
    static int getLastBitAt1(unsigned char v) { return last1[v]; }
    static int getLastBitAt0(unsigned char v) { return last0[v]; }

private:
    int numBytes() const { return (m_numBits + 7) >> 3; }
    bool ownsBuffer() const { return m_data < m_end; }
    void setEmptyStorage();
    // Makes room for n bits, keeping the first keepBytes bytes. Growth that is not exact is geometric, so that
    // bit-by-bit appends stay amortised.
    void reserveBits(int n, int keepBytes, bool exact);
    void writeRange(int a, int end, bool v);
    int countSetWithin(int a, int b) const;
    bool getIndexes(RVArray<int>& out, bool v) const;
};

// Static bit helpers on 8-, 16- and 32-bit words, least significant bit first.
class RVBitMgr {
public:
    static int getNumBits1(unsigned char v) { return RVBoolArray::numberOfBitSet[v]; }
    static int getNumBits1(unsigned short v);
    static int getNumBits1(uint32_t v);
    static int getNumBits0(unsigned char v) { return 8 - getNumBits1(v); }
    static int getNumBits0(unsigned short v) { return 16 - getNumBits1(v); }
    static int getNumBits0(uint32_t v) { return 32 - getNumBits1(v); }
    // Without such a bit the answer is the width.
    static int getFirstBit1(unsigned char v) { return RVBoolArray::first1[v]; }
    static int getFirstBit1(unsigned short v);
    static int getFirstBit1(uint32_t v);
    static int getFirstBit0(unsigned char v) { return RVBoolArray::first0[v]; }
    static int getFirstBit0(unsigned short v);
    static int getFirstBit0(uint32_t v);
    // Without such a bit the answer is 8, whatever the width: callers test against 8.
    static int getLastBit1(unsigned char v) { return RVBoolArray::last1[v]; }
    static int getLastBit1(unsigned short v);
    static int getLastBit1(uint32_t v);
    static int getLastBit0(unsigned char v) { return RVBoolArray::last0[v]; }
    static int getLastBit0(unsigned short v);
    static int getLastBit0(uint32_t v);
    static int getBitOrdering() { return 1; }
};
