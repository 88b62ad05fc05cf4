/*
 * Checks the packed bit array through strings of '0' and '1' in which character i stands for bit
 * i. bitsOf turns such a string into an array and textOf reads it back, so one comparison covers
 * both content and size. Hand-written cases cover sizes that stop inside a byte or word, indexes
 * outside the array and operands of different length. A seeded random run then applies the same
 * edits to an array and to a string and compares the two after each step.
 */
#include "RVBoolArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

// "0110" is a 4-bit array with bits 1 and 2 set.
RVBoolArray bitsOf(const std::string& s) {
    RVBoolArray b(int(s.size()), false);
    // The comparison yields a bool, which makes set() write that value; an int second argument is
    // taken as a count, as in set(0, 13).
    for (size_t i = 0; i < s.size(); i++)
        b.set(int(i), s[i] == '1');
    return b;
}

std::string textOf(const RVBoolArray& b) {
    std::string s;
    for (int i = 0; i < b.size(); i++)
        s += b.get(i) ? '1' : '0';
    return s;
}

RVArray<int> list(std::initializer_list<int> v) {
    RVArray<int> a;
    for (int x : v)
        a.push_back(x);
    return a;
}

} // namespace

TEST(RVBoolArrayTest, EmptyArray) {
    RVBoolArray a, b;
    EXPECT_EQ(-1, a.findFirst(true));
    EXPECT_EQ(-1, a.findFirst(false));
    EXPECT_EQ(-1, a.findLast(true, 5));
    EXPECT_EQ(0, a.getNumberOfBitSet());
    EXPECT_EQ(0, a.getNumberOfBitCleared());
    EXPECT_TRUE(a == b);
    EXPECT_EQ(0, a.getCapacityInBytes());
    // The guard bytes exist even with zero capacity, so both can be read on an empty array.
    EXPECT_EQ(1, a.m_data[-1]);
    EXPECT_EQ(1, a.m_end[0]);
    EXPECT_FALSE(a.get(0));
}

TEST(RVBoolArrayTest, ResizeKeepsLowBitsAndClearsNewOnes) {
    RVBoolArray a;
    a.assign(16, true);
    a.resize(4, false);
    // Growing again has to clear bits 4 to 15, since those positions held ones before the array
    // shrank.
    a.resize(16, false);
    EXPECT_EQ("1111000000000000", textOf(a));
    a.resize(20, true);
    EXPECT_EQ("11110000000000001111", textOf(a));
}

TEST(RVBoolArrayTest, GuardBytesSurviveEveryWrite) {
    RVBoolArray a(13, true);
    a.setAll();
    a.inverse();
    a.set(0, 13);
    a.clear(5, 8);
    EXPECT_EQ(1, a.m_data[-1]);
    EXPECT_EQ(1, a.m_end[0]);
    EXPECT_EQ(2, a.getCapacityInBytes());
}

TEST(RVBoolArrayTest, Ranges) {
    RVBoolArray a(16, true);
    a.clear(0, 8);
    EXPECT_EQ("0000000011111111", textOf(a));
    RVBoolArray b(1, false);
    // A count of 0 still sets one bit, so bit 2 is written and the array grows to three bits.
    b.set(2, 0);
    EXPECT_EQ("001", textOf(b));
    RVBoolArray c(4, false);
    // A negative start cancels the whole call instead of being clipped; bits 0 and 1 stay clear.
    c.set(-1, 3);
    EXPECT_EQ("0000", textOf(c));
    c.set(3, 20);
    EXPECT_EQ(23, c.size());
    EXPECT_EQ(20, c.getNumberOfBitSet());
    EXPECT_EQ(3, c.findFirst(true));
}

TEST(RVBoolArrayTest, Lists) {
    RVBoolArray a(4, false);
    a.set(list({1, -3, 6}));
    EXPECT_EQ("0100001", textOf(a));
    // Clearing also grows the array: index 9 gives ten bits although nothing there was set.
    a.clear(list({6, 9}));
    EXPECT_EQ("0100000000", textOf(a));
    RVBoolArray b;
    const int idx[] = {2, 0};
    b.assign(2, idx, 5);
    EXPECT_EQ("10100", textOf(b));
    // With a size of -1 the old content stays: bit 0 is still set although the one index passed is
    // 2.
    b.assign(1, idx, -1);
    EXPECT_EQ("10100", textOf(b));
}

TEST(RVBoolArrayTest, Counts) {
    RVBoolArray a(24, true);
    // The range is half open, so bits 3 to 19 count: 20 - 3 = 17.
    EXPECT_EQ(17, a.getNumberOfBitSetWithin(3, 20));
    EXPECT_EQ(0, a.getNumberOfBitSetWithin(5, 5));
    EXPECT_EQ(0, a.getNumberOfBitClearedWithin(3, 20));
    RVBoolArray big(1000, false);
    for (int i = 0; i < 1000; i += 7)
        big.set(i);
    EXPECT_EQ(143, big.getNumberOfBitSet());
    EXPECT_EQ(857, big.getNumberOfBitCleared());
    // [3, 997): multiples of 7 from 7 to 994.
    EXPECT_EQ(142, big.getNumberOfBitSetWithin(3, 997));
    EXPECT_EQ(1, big.getNumberOfBitSetWithin(994, 995));
    EXPECT_EQ(143, big.getNumberOfBitSetWithin(-20, 5000));
    EXPECT_EQ(857, big.getNumberOfBitClearedWithin(-20, 5000));
    EXPECT_FALSE(big.get(-7));
}

TEST(RVBoolArrayTest, SearchesMaskBeyondTheSize) {
    RVBoolArray full(64, false);
    // Bits 10 to 63 now lie outside the array, and a zero left there must not be reported as a
    // find.
    full.resize(10, false);
    full.setAll();
    EXPECT_EQ(-1, full.findFirst(false));
    RVBoolArray a = bitsOf("001");
    EXPECT_EQ(1, a.findLast(false));
    EXPECT_EQ(2, a.findLast(true));
    // The start index is inclusive and the search runs downwards, so bit 2 is not seen from 1. A
    // negative start finds nothing here, while findFirst treats it as 0.
    EXPECT_EQ(-1, a.findLast(true, 1));
    EXPECT_EQ(-1, a.findLast(true, -1));
    EXPECT_EQ(2, a.findFirst(true, -4));
    EXPECT_EQ(-1, a.findFirst(true, 3));
}

TEST(RVBoolArrayTest, SearchesAcrossWords) {
    struct Case {
        int size;
        int bit;
    };
    // The positions sit at byte and 64-bit word edges: 63 ends the first word, 64 starts the
    // second, and 71 and 72 straddle a byte edge.
    const Case cases[] = {{1, 0}, {64, 63}, {65, 64}, {200, 8}, {200, 71}, {200, 72}, {200, 199}, {1000, 513}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << "/" << c.bit);
        RVBoolArray a(c.size, false);
        a.set(c.bit);
        EXPECT_EQ(c.bit, a.findFirst(true));
        EXPECT_EQ(c.bit, a.findFirst(true, c.bit));
        EXPECT_EQ(-1, a.findFirst(true, c.bit + 1));
        EXPECT_EQ(c.bit, a.findLast(true));
        EXPECT_EQ(c.bit, a.findLast(true, c.bit));
        EXPECT_EQ(-1, a.findLast(true, c.bit - 1));
        a.inverse();
        EXPECT_EQ(c.bit, a.findFirst(false));
        EXPECT_EQ(c.bit, a.findLast(false));
        EXPECT_EQ(-1, a.findFirst(false, c.bit + 1));
        EXPECT_EQ(-1, a.findLast(false, c.bit - 1));
    }
}

TEST(RVBoolArrayTest, InsertAndErase) {
    RVBoolArray a = bitsOf("01");
    a.insert(0, true);
    EXPECT_EQ("101", textOf(a));
    RVBoolArray b = bitsOf("01");
    // Index 2 equals the size and is refused, so insert() cannot append.
    b.insert(2, true);
    EXPECT_EQ("01", textOf(b));
    RVBoolArray c = bitsOf("101");
    c.erase(0);
    EXPECT_EQ("01", textOf(c));
    const std::string s = "1100101110010111101";
    // Positions 7, 8 and 9 surround the byte edge and 18 is the last of the 19 bits; bits above
    // the position must carry over from one byte to the next.
    for (int pos : {0, 3, 7, 8, 9, 18}) {
        SCOPED_TRACE(pos);
        RVBoolArray d = bitsOf(s);
        d.insert(pos, pos & 1);
        std::string t = s;
        t.insert(size_t(pos), 1, (pos & 1) ? '1' : '0');
        EXPECT_EQ(t, textOf(d));
        d.erase(pos);
        EXPECT_EQ(s, textOf(d));
    }
}

TEST(RVBoolArrayTest, WholeArrayOperations) {
    RVBoolArray a = bitsOf("1111111111");
    // inter() cuts the result to the shorter operand, here from ten bits to four, while merge()
    // and toggle() grow to the longer one and clear() keeps the size.
    a.inter(bitsOf("1010"));
    EXPECT_EQ("1010", textOf(a));
    RVBoolArray b = bitsOf("0001");
    b.merge(bitsOf("1000000011"));
    EXPECT_EQ("1001000011", textOf(b));
    RVBoolArray c = bitsOf("1100");
    c.toggle(bitsOf("101001"));
    EXPECT_EQ("011001", textOf(c));
    RVBoolArray d = bitsOf("111111");
    d.clear(bitsOf("0101"));
    EXPECT_EQ("101011", textOf(d));
    RVBoolArray e = bitsOf("1111");
    e.inter(RVBoolArray());
    EXPECT_EQ(0, e.size());
    EXPECT_TRUE(bitsOf("0010").hasInter(bitsOf("0110111")));
    EXPECT_FALSE(bitsOf("0010").hasInter(bitsOf("0100111")));
}

TEST(RVBoolArrayTest, BitTest) {
    RVBoolArray a(16, false);
    a.set(3);
    RVBoolArray other(16, false);
    other.set(3);
    // True means that each bit set in the argument is also set in a; an argument without set bits
    // passes too.
    EXPECT_TRUE(a.bitTest(other));
    other.set(10);
    EXPECT_FALSE(a.bitTest(other));
    EXPECT_TRUE(a.bitTest(RVBoolArray(16, false)));
    RVBoolArray longer(40, false);
    longer.set(3);
    EXPECT_TRUE(a.bitTest(longer));
    longer.set(30);
    EXPECT_FALSE(a.bitTest(longer));
}

TEST(RVBoolArrayTest, Equality) {
    EXPECT_TRUE(RVBoolArray(16, true) == RVBoolArray(16, true));
    EXPECT_FALSE(RVBoolArray(16, true) == RVBoolArray(15, true));
    // 11 bits leave five spare bits in the second byte. The two arrays get there by different
    // routes, and equality must not depend on what those bits hold.
    RVBoolArray a(11, true), b(11, false);
    b.setAll();
    a.resize(16, false);
    a.resize(11, false);
    EXPECT_TRUE(a == b);
}

TEST(RVBoolArrayTest, Indexes) {
    RVArray<int> out = list({9, 9, 9});
    EXPECT_TRUE(bitsOf("0101").getIndexesSet(out));
    EXPECT_EQ(list({1, 3}), out);
    EXPECT_FALSE(RVBoolArray(5, false).getIndexesSet(out));
    EXPECT_EQ(0, out.size());
    EXPECT_TRUE(bitsOf("0101").getIndexesCleared(out));
    EXPECT_EQ(list({0, 2}), out);
    RVBoolArray big(130, true);
    big.clear(64);
    big.clear(129);
    EXPECT_TRUE(big.getIndexesCleared(out));
    EXPECT_EQ(list({64, 129}), out);
}

TEST(RVBoolArrayTest, AutoResizeGrowsGeometrically) {
    RVBoolArray a;
    int reallocations = 0;
    const unsigned char* last = a.m_data;
    for (int i = 0; i < 80000; i++) {
        a.setAutoResize(i);
        if (a.m_data != last)
            reallocations++;
        last = a.m_data;
    }
    EXPECT_EQ(80000, a.size());
    EXPECT_EQ(80000, a.getNumberOfBitSet());
    // 80000 bits are 10000 bytes, which 14 doublings from one byte exceed (16384); growth by a
    // small fixed step would move the data far more often.
    EXPECT_LT(reallocations, 20);
    a.clearAutoResize(80005);
    a.toggleAutoResize(80010);
    EXPECT_EQ(80011, a.size());
    EXPECT_EQ(80010, a.findFirst(true, 80000));
}

TEST(RVBoolArrayTest, CopyFillsSpareStorage) {
    RVBoolArray src = bitsOf("101");
    RVBoolArray dst(64, false);
    dst.copy(src, true);
    EXPECT_EQ("101", textOf(dst));
    // 0xFD is 11111101 in binary: bits 0 to 2 hold the copied 101 and the five above are filled
    // with ones, as is the eighth byte. The later resize must clear them again.
    EXPECT_EQ(0xFD, dst.m_data[0]);
    EXPECT_EQ(0xFF, dst.m_data[7]);
    EXPECT_EQ(8, dst.getCapacityInBytes());
    dst.resize(64, false);
    EXPECT_EQ(2, dst.getNumberOfBitSet());
    RVBoolArray copied(src);
    EXPECT_TRUE(copied == src);
    RVBoolArray moved(std::move(copied));
    EXPECT_EQ("101", textOf(moved));
    EXPECT_EQ(0, copied.size());
}

TEST(RVBoolArrayTest, ModifiedIndicesTouchWholeBytes) {
    RVBoolArray a(12, false);
    // Index 9 lies in the second byte, so that whole byte is set and the four bits within the size
    // show up.
    a.setAllModifiedIndices(list({9}));
    EXPECT_EQ("000000001111", textOf(a));
    a.clearAllModifiedIndices(list({2}));
    EXPECT_EQ(0, a.getNumberOfBitSetWithin(0, 8));
}

TEST(RVBoolArrayTest, ByteAndWordHelpers) {
    // Without a match the first-bit search gives the width, 32, but the last-bit search gives 8.
    // In a 32-bit word 8 is also a real position, so a caller has to rule out a zero word first.
    EXPECT_EQ(32, RVBitMgr::getFirstBit1(uint32_t(0)));
    EXPECT_EQ(8, RVBitMgr::getLastBit1(uint32_t(0)));
    EXPECT_EQ(16, RVBitMgr::getFirstBit1(uint32_t(65536)));
    EXPECT_EQ(8, RVBitMgr::getLastBit0((unsigned short)65535));
    EXPECT_EQ(16, RVBitMgr::getLastBit1(uint32_t(65536)));
    EXPECT_EQ(12, RVBitMgr::getFirstBit0((unsigned short)0x0FFF));
    EXPECT_EQ(13, RVBitMgr::getNumBits1(uint32_t(0xF0F0F00F)) - 3);
    EXPECT_EQ(16, RVBitMgr::getNumBits0(uint32_t(0xFFFF0000)));
    EXPECT_EQ(1, RVBitMgr::getBitOrdering());
    EXPECT_EQ(8, RVBoolArray::getFirstBitAt1(0));
    EXPECT_EQ(3, RVBoolArray::getFirstBitAt0(0x07));
    EXPECT_EQ(6, RVBoolArray::getLastBitAt1(0x41));
    EXPECT_EQ(8, RVBoolArray::getLastBitAt0(0xFF));
    EXPECT_EQ(5, RVBoolArray::getNumBitsAt0(0x07));
}

namespace {

struct Lcg {
    uint32_t s;
    int next(int n) {
        s = s * 1664525u + 1013904223u;
        // Drops the low eight bits, which repeat quickly in a generator modulo 2^32. n must be
        // positive, hence the + 1, + 10 and + 20 at the calls whose bound could otherwise be 0.
        return int((s >> 8) % uint32_t(n));
    }
};

int refFindFirst(const std::string& r, bool v, int from) {
    for (int i = std::max(from, 0); i < int(r.size()); i++)
        if ((r[size_t(i)] == '1') == v)
            return i;
    return -1;
}

int refFindLast(const std::string& r, bool v, int from) {
    for (int i = std::min(from, int(r.size()) - 1); i >= 0; i--)
        if ((r[size_t(i)] == '1') == v)
            return i;
    return -1;
}

} // namespace

// Random edits and queries against a plain string of '0' and '1', across byte and word boundaries.
TEST(RVBoolArrayTest, AgreesWithAPlainBitString) {
    Lcg rng{7};
    for (int round = 0; round < 40; round++) {
        SCOPED_TRACE(round);
        std::string ref(size_t(rng.next(300)), '0');
        for (char& c : ref)
            c = rng.next(3) ? '0' : '1';
        RVBoolArray a = bitsOf(ref);
        for (int step = 0; step < 60; step++) {
            const int n = int(ref.size());
            const int op = rng.next(7);
            const int p = rng.next(n + 10);
            // p can reach n + 9. At p == n the string would append where the array ignores the
            // call, so insert and erase run just inside the size.
            if (op == 0 && p < n) {
                const bool v = rng.next(2);
                a.insert(p, v);
                ref.insert(size_t(p), 1, v ? '1' : '0');
            } else if (op == 1 && p < n) {
                a.erase(p);
                ref.erase(size_t(p), 1);
            } else if (op == 2) {
                const int count = rng.next(150);
                a.set(p, count);
                // A count of 0 acts as 1. With n = 10, p = 15 and count = 0 the string grows to 16
                // characters, bits 10 to 14 stay '0' and bit 15 is set.
                ref.resize(std::max(ref.size(), size_t(p + std::max(count, 1))), '0');
                std::fill(ref.begin() + p, ref.begin() + p + std::max(count, 1), '1');
            } else if (op >= 3) {
                std::string o(size_t(rng.next(300)), '0');
                for (char& c : o)
                    c = rng.next(2) ? '0' : '1';
                const RVBoolArray other = bitsOf(o);
                // The overlap bounds inter and clear; merge and toggle instead grow the string
                // with zeros first, so that ref[i] exists for each i.
                const size_t m = std::min(ref.size(), o.size());
                if (op == 3) {
                    a.merge(other);
                    ref.resize(std::max(ref.size(), o.size()), '0');
                    for (size_t i = 0; i < o.size(); i++)
                        ref[i] = (ref[i] == '1' || o[i] == '1') ? '1' : '0';
                } else if (op == 4) {
                    a.toggle(other);
                    ref.resize(std::max(ref.size(), o.size()), '0');
                    for (size_t i = 0; i < o.size(); i++)
                        ref[i] = (ref[i] != o[i]) ? '1' : '0';
                } else if (op == 5) {
                    a.inter(other);
                    ref.resize(m);
                    for (size_t i = 0; i < m; i++)
                        ref[i] = (ref[i] == '1' && o[i] == '1') ? '1' : '0';
                } else {
                    a.clear(other);
                    for (size_t i = 0; i < m; i++)
                        if (o[i] == '1')
                            ref[i] = '0';
                }
            }
            ASSERT_EQ(ref, textOf(a));
            const int q = rng.next(int(ref.size()) + 20) - 10;
            for (bool v : {true, false}) {
                ASSERT_EQ(refFindFirst(ref, v, q), a.findFirst(v, q));
                ASSERT_EQ(refFindLast(ref, v, q), a.findLast(v, q));
            }
            const int lo = rng.next(int(ref.size()) + 1);
            const int hi = lo + rng.next(int(ref.size()) - lo + 1);
            ASSERT_EQ(int(std::count(ref.begin() + lo, ref.begin() + hi, '1')), a.getNumberOfBitSetWithin(lo, hi));
        }
    }
}

TEST(RVBoolArrayTest, StorageMembers) {
    const char bytes[] = {char(0x81), char(0x02)};
    RVBoolArray a;
    a.assign(10, bytes);
    // Bits count from the low end of each byte: 0x81 gives 0 and 7, and 0x02 in the second byte
    // gives 8 + 1 = 9.
    EXPECT_EQ("1000000101", textOf(a));
    EXPECT_EQ(1, a.getNoSizeTest(7));
    EXPECT_EQ(0x80, a.getAsMask(7));
    EXPECT_EQ(0, a.getAsMask(6));
    EXPECT_EQ(2, a.getDynMemoryUsed());
    RVBoolArray b(3, true);
    a.swap(b);
    EXPECT_EQ("111", textOf(a));
    EXPECT_EQ("1000000101", textOf(b));
    b.reinit(5, true);
    EXPECT_EQ("11111", textOf(b));
    EXPECT_EQ(1, b.getCapacityInBytes());
    b.freeData();
    EXPECT_EQ(0, b.size());
    EXPECT_EQ(0, b.getCapacityInBytes());
    a = b;
    EXPECT_TRUE(a == b);
}
