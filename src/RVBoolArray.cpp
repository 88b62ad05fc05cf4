/*
 * Stores a growable array of bits packed eight to a byte, bit i in byte i >> 3 at position i & 7,
 * and finishes with bit scans of 16- and 32-bit integers. m_data, m_end and m_numBits describe the
 * storage; growth goes through reserveBits, which leaves m_numBits to its caller, and new bits are
 * then written by writeRange. Bits past m_numBits in the last byte may hold anything, so
 * comparisons, counts and searches mask them or reject a hit there. Queries work on 8-byte words
 * first, then on single bytes, then on a masked tail.
 */
#include "RVBoolArray.h"

#include <algorithm>
#include <climits>
#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "word scans read bit i of a byte run as bit i of a word");

// Shared storage of arrays without a buffer. m_data and m_end both point at the second byte, which
// gives the same layout as a heap buffer: a 1 just before the data and a 1 at m_end.
unsigned char RVBoolArray::emptyArray[2] = {1, 1};

namespace {

// Goes through memcpy because the data starts one byte into its allocation and words are read at
// arbitrary byte offsets, so p need not be aligned.
inline uint64_t s_loadWord(const unsigned char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// Mask of the lowest bits, for 0 to 7: 3 gives 0x07, 0 gives 0.
inline unsigned char s_lowMask(int bits) {
    return (unsigned char)((1u << bits) - 1u);
}

inline int s_popcount(uint64_t w) {
    return __builtin_popcountll(w);
}

// Largest byte capacity whose bit count still fits an int size.
const int s_maxBytes = INT_MAX / 8 + 1;

} // namespace

RVBoolArray::RVBoolArray() {
    setEmptyStorage();
}

RVBoolArray::RVBoolArray(int n, bool v) {
    setEmptyStorage();
    assign(n, v);
}

RVBoolArray::RVBoolArray(const RVBoolArray& other) {
    // Must precede copy, since reserveBits reads the current pointers and may free the buffer they
    // describe.
    setEmptyStorage();
    copy(other, false);
}

RVBoolArray::RVBoolArray(RVBoolArray&& other) noexcept
    : m_data(other.m_data), m_end(other.m_end), m_numBits(other.m_numBits) {
    // The buffer now belongs to this object; resetting the source keeps its destructor from
    // freeing it too.
    other.setEmptyStorage();
}

RVBoolArray& RVBoolArray::operator=(const RVBoolArray& other) {
    if (this != &other)
        copy(other, false);
    return *this;
}

RVBoolArray& RVBoolArray::operator=(RVBoolArray&& other) noexcept {
    if (this != &other) {
        clearArray();
        swap(other);
    }
    return *this;
}

RVBoolArray::~RVBoolArray() {
    clearArray();
}

void RVBoolArray::setEmptyStorage() {
    m_data = emptyArray + 1;
    m_end = emptyArray + 1;
    m_numBits = 0;
}

// new[] returned the address of the leading guard byte, one before m_data, so that is the address
// to delete. The shared empty storage is skipped by the ownership test.
void RVBoolArray::clearArray() {
    if (ownsBuffer())
        delete[](m_data - 1);
    setEmptyStorage();
}

void RVBoolArray::swap(RVBoolArray& other) {
    std::swap(m_data, other.m_data);
    std::swap(m_end, other.m_end);
    std::swap(m_numBits, other.m_numBits);
}

// Makes room for n bits, and never shrinks. Unless exact, capacity at least doubles so that
// repeated growth stays cheap: with 2 bytes held, 17 bits need 3 and 4 are allocated. Only the
// first keepBytes bytes survive a reallocation, and the rest of the new buffer is uninitialised.
void RVBoolArray::reserveBits(int n, int keepBytes, bool exact) {
    // Rounds up to whole bytes in 64 bits, because n + 7 would overflow an int for n near INT_MAX.
    const int need = int((int64_t(n) + 7) >> 3);
    const int cap = getCapacityInBytes();
    if (need <= cap)
        return;
    int newCap = need;
    if (!exact)
        newCap = int(std::min<int64_t>(s_maxBytes, std::max<int64_t>(need, int64_t(cap) * 2)));
    // Allocated before any member changes, so a failed allocation leaves the array as it was. The
    // two extra bytes are the guards on either side of the data.
    unsigned char* buf = new unsigned char[size_t(newCap) + 2];
    buf[0] = 1;
    buf[size_t(newCap) + 1] = 1;
    if (keepBytes > 0)
        std::memcpy(buf + 1, m_data, size_t(std::min(keepBytes, cap)));
    if (ownsBuffer())
        delete[](m_data - 1);
    m_data = buf + 1;
    m_end = buf + 1 + newCap;
}

void RVBoolArray::assign(int n, bool v) {
    n = std::max(n, 0);
    reserveBits(n, 0, true);
    // Fills the whole capacity, not just n bits, so spare bits start out equal to v as well.
    std::memset(m_data, v ? 0xFF : 0, size_t(getCapacityInBytes()));
    m_numBits = n;
}

// Takes the bits from packed bytes, lowest bit first; bytes must hold n bits rounded up to whole
// bytes. A null pointer gives n cleared bits.
void RVBoolArray::assign(int n, const char* bytes) {
    n = std::max(n, 0);
    reserveBits(n, 0, true);
    m_numBits = n;
    if (bytes)
        std::memcpy(m_data, bytes, size_t(numBytes()));
    else
        std::memset(m_data, 0, size_t(numBytes()));
}

// With n equal to -1 the listed bits are added to the current contents; otherwise the array first
// becomes n cleared bits. Either way it grows if an index lies beyond the end.
void RVBoolArray::assign(int count, const int* indices, int n) {
    if (n != -1)
        assign(n, false);
    set(count, indices);
}

// Copies the bits, then gives every unused bit up to the capacity the value of fill. Copying onto
// itself does only that second part. With 10 bits, low is 0x03: bits 8 and 9 of the last byte are
// kept and the other six overwritten.
void RVBoolArray::copy(const RVBoolArray& other, bool fill) {
    if (this != &other) {
        reserveBits(other.m_numBits, 0, true);
        m_numBits = other.m_numBits;
        std::memcpy(m_data, other.m_data, size_t(numBytes()));
    }
    const int nb = numBytes();
    if (m_numBits & 7) {
        const unsigned char low = s_lowMask(m_numBits & 7);
        unsigned char& last = m_data[nb - 1];
        last = fill ? (unsigned char)(last | ~low) : (unsigned char)(last & low);
    }
    std::memset(m_data + nb, fill ? 0xFF : 0, size_t(getCapacityInBytes() - nb));
}

// Frees the buffer first, so unlike assign it does not hold on to a larger old capacity.
void RVBoolArray::reinit(int n, bool v) {
    clearArray();
    resize(n, v);
}

// Shrinking only lowers the count and leaves old bits in place, which is why growing must write
// the whole new range even when v is false. m_numBits changes last because numBytes() and the
// start of that range depend on the old size.
void RVBoolArray::resize(int n, bool v) {
    n = std::max(n, 0);
    const int old = m_numBits;
    if (n > old) {
        reserveBits(n, numBytes(), false);
        writeRange(old, n, v);
    }
    m_numBits = n;
}

// Writes bits a to end - 1 without any bounds check; the bytes must already be allocated. For a =
// 3 and end = 13, firstMask is 0xF8 (bits 3 to 7) and lastMask 0x1F (bits 8 to 12). When both ends
// share a byte the two masks are combined.
void RVBoolArray::writeRange(int a, int end, bool v) {
    if (a >= end)
        return;
    const int ba = a >> 3;
    const int be = (end - 1) >> 3;
    const unsigned char firstMask = (unsigned char)(0xFFu << (a & 7));
    const unsigned char lastMask = (unsigned char)(0xFFu >> (7 - ((end - 1) & 7)));
    auto apply = [this, v](int k, unsigned char mask) {
        if (v)
            m_data[k] |= mask;
        else
            m_data[k] &= (unsigned char)~mask;
    };
    if (ba == be) {
        apply(ba, firstMask & lastMask);
        return;
    }
    apply(ba, firstMask);
    if (be > ba + 1)
        std::memset(m_data + ba + 1, v ? 0xFF : 0, size_t(be - ba - 1));
    apply(be, lastMask);
}

void RVBoolArray::setAutoResize(int i) {
    if (i < 0)
        return;
    if (i >= m_numBits)
        resize(i + 1, false);
    set(i);
}

void RVBoolArray::clearAutoResize(int i) {
    if (i < 0)
        return;
    if (i >= m_numBits)
        resize(i + 1, false);
    clear(i);
}

void RVBoolArray::toggleAutoResize(int i) {
    if (i < 0)
        return;
    if (i >= m_numBits)
        resize(i + 1, false);
    toggle(i);
}

// Sets count bits from a, growing the array if they run past the end. A count below 1 is taken as
// 1, and a negative a does nothing.
void RVBoolArray::set(int a, int count) {
    if (a < 0)
        return;
    const int end = a + std::max(count, 1);
    if (end > m_numBits)
        resize(end, false);
    writeRange(a, end, true);
}

void RVBoolArray::clear(int a, int count) {
    if (a < 0)
        return;
    const int end = a + std::max(count, 1);
    if (end > m_numBits)
        resize(end, false);
    writeRange(a, end, false);
}

// Grows the array to hold the largest listed index; true when there is something to write.
static bool s_growForList(RVBoolArray& bits, int count, const int* indices) {
    if (count < 1 || !indices)
        return false;
    // Growing once to the largest index avoids a resize per entry. A list of negative indices only
    // grows nothing, and the callers skip those entries.
    const int mx = *std::max_element(indices, indices + count);
    if (mx >= bits.m_numBits)
        bits.resize(mx + 1, false);
    return true;
}

void RVBoolArray::set(int count, const int* indices) {
    if (!s_growForList(*this, count, indices))
        return;
    for (int k = 0; k < count; k++)
        if (indices[k] >= 0)
            set(indices[k]);
}

void RVBoolArray::clear(int count, const int* indices) {
    if (!s_growForList(*this, count, indices))
        return;
    for (int k = 0; k < count; k++)
        if (indices[k] >= 0)
            clear(indices[k]);
}

void RVBoolArray::setAll() {
    std::memset(m_data, 0xFF, size_t(numBytes()));
}

void RVBoolArray::clearAll() {
    std::memset(m_data, 0, size_t(numBytes()));
}

// Flips the unused bits of the last byte too, which is harmless because readers ignore them.
void RVBoolArray::inverse() {
    const int nb = numBytes();
    for (int k = 0; k < nb; k++)
        m_data[k] = (unsigned char)~m_data[k];
}

// Sets the whole byte around each index, so neighbours change as well: index 10 sets bits 8 to 15.
// Indices are not checked and must lie within the array.
void RVBoolArray::setAllModifiedIndices(const RVArray<int>& indices) {
    for (int i : indices)
        m_data[i >> 3] = 0xFF;
}

void RVBoolArray::clearAllModifiedIndices(const RVArray<int>& indices) {
    for (int i : indices)
        m_data[i >> 3] = 0;
}

// Opens a gap at pos, which must be an existing position, so this cannot append.
void RVBoolArray::insert(int pos, bool v) {
    if (pos < 0 || pos >= m_numBits)
        return;
    resize(m_numBits + 1, false);
    const int pb = pos >> 3;
    const int lb = (m_numBits - 1) >> 3;
    // Runs from the top byte down, because each byte takes the high bit of the one below before
    // that one is shifted.
    for (int k = lb; k > pb; k--)
        m_data[k] = (unsigned char)((m_data[k] << 1) | (m_data[k - 1] >> 7));
    const unsigned char low = s_lowMask(pos & 7);
    // Bits below pos stay and the others move up one. For pos 1, binary 1011 becomes 10111, where
    // bit 1 is a leftover until v is written over it.
    m_data[pb] = (unsigned char)((m_data[pb] & low) | ((m_data[pb] << 1) & ~low));
    set(pos, v);
}

// Closes the gap from the bottom up, the reverse of insert: each byte takes the lowest bit of the
// next one before that one is shifted. The capacity is unchanged.
void RVBoolArray::erase(int pos) {
    if (pos < 0 || pos >= m_numBits)
        return;
    const int pb = pos >> 3;
    const int lb = (m_numBits - 1) >> 3;
    const unsigned char low = s_lowMask(pos & 7);
    const unsigned char carry = pb < lb ? (unsigned char)((m_data[pb + 1] & 1) << 7) : 0;
    m_data[pb] = (unsigned char)((m_data[pb] & low) | ((m_data[pb] >> 1) & ~low) | carry);
    for (int k = pb + 1; k <= lb; k++) {
        const unsigned char c = k < lb ? (unsigned char)((m_data[k + 1] & 1) << 7) : 0;
        m_data[k] = (unsigned char)((m_data[k] >> 1) | c);
    }
    m_numBits--;
}

// Bitwise or. A longer other extends this array with cleared bits first; a shorter one leaves the
// bits beyond its end alone. The last partial byte of other is masked so that its unused bits do
// not leak in.
void RVBoolArray::merge(const RVBoolArray& other) {
    if (other.m_numBits == 0 || this == &other)
        return;
    if (other.m_numBits > m_numBits) {
        reserveBits(other.m_numBits, numBytes(), true);
        writeRange(m_numBits, other.m_numBits, false);
        m_numBits = other.m_numBits;
    }
    const int wb = other.m_numBits >> 3;
    for (int k = 0; k < wb; k++)
        m_data[k] |= other.m_data[k];
    if (other.m_numBits & 7)
        m_data[wb] |= other.m_data[wb] & s_lowMask(other.m_numBits & 7);
}

// Bitwise exclusive or, with sizes handled as in merge. Toggling an array with itself clears every
// bit.
void RVBoolArray::toggle(const RVBoolArray& other) {
    if (this == &other) {
        clearAll();
        return;
    }
    if (other.m_numBits > m_numBits) {
        reserveBits(other.m_numBits, numBytes(), true);
        writeRange(m_numBits, other.m_numBits, false);
        m_numBits = other.m_numBits;
    }
    const int wb = other.m_numBits >> 3;
    for (int k = 0; k < wb; k++)
        m_data[k] ^= other.m_data[k];
    if (other.m_numBits & 7)
        m_data[wb] ^= other.m_data[wb] & s_lowMask(other.m_numBits & 7);
}

// Bitwise and; the result takes the smaller of the two sizes, so a longer array is cut.
RVBoolArray& RVBoolArray::inter(const RVBoolArray& other) {
    const int m = std::min(m_numBits, other.m_numBits);
    if (this != &other) {
        const int nb = (m + 7) >> 3;
        for (int k = 0; k < nb; k++)
            m_data[k] &= other.m_data[k];
    }
    m_numBits = m;
    return *this;
}

// Clears the bits that are set in other. The size stays, and bits beyond the end of other are
// kept.
void RVBoolArray::clear(const RVBoolArray& other) {
    const int m = std::min(m_numBits, other.m_numBits);
    const int wb = m >> 3;
    const unsigned char low = s_lowMask(m & 7);
    const unsigned char tail = (m & 7) ? (unsigned char)(other.m_data[wb] & low) : 0;
    for (int k = 0; k < wb; k++)
        m_data[k] &= (unsigned char)~other.m_data[k];
    if (m & 7)
        m_data[wb] &= (unsigned char)~tail;
}

bool RVBoolArray::hasInter(const RVBoolArray& other) const {
    const int m = std::min(m_numBits, other.m_numBits);
    const int wb = m >> 3;
    int k = 0;
    for (; k + 8 <= wb; k += 8)
        if (s_loadWord(m_data + k) & s_loadWord(other.m_data + k))
            return true;
    for (; k < wb; k++)
        if (m_data[k] & other.m_data[k])
            return true;
    return (m & 7) && (m_data[wb] & other.m_data[wb] & s_lowMask(m & 7));
}

// True when every bit set in other is also set here. Only the range up to the last set bit of
// other matters: if that is bit 9, 10 bits here are enough however long other is. An other with no
// set bit always passes.
bool RVBoolArray::bitTest(const RVBoolArray& other) const {
    const int h = other.findLast(true);
    if (h < 0)
        return true;
    if (m_numBits < h + 1)
        return false;
    const int n = h + 1;
    const int wb = n >> 3;
    int k = 0;
    for (; k + 8 <= wb; k += 8)
        if (s_loadWord(other.m_data + k) & ~s_loadWord(m_data + k))
            return false;
    for (; k < wb; k++)
        if (other.m_data[k] & ~m_data[k])
            return false;
    return !((n & 7) && (other.m_data[wb] & ~m_data[wb] & s_lowMask(n & 7)));
}

// The tail is compared under a mask because equal arrays can differ in their unused bits, for
// example after setAll or inverse.
bool RVBoolArray::operator==(const RVBoolArray& other) const {
    if (m_numBits != other.m_numBits)
        return false;
    const int wb = m_numBits >> 3;
    if (std::memcmp(m_data, other.m_data, size_t(wb)) != 0)
        return false;
    return !(m_numBits & 7) || !((m_data[wb] ^ other.m_data[wb]) & s_lowMask(m_numBits & 7));
}

int RVBoolArray::getNumberOfBitSetWithin(int a, int b) const {
    return countSetWithin(std::max(a, 0), std::min(b, m_numBits));
}

int RVBoolArray::getNumberOfBitClearedWithin(int a, int b) const {
    a = std::max(a, 0);
    b = std::min(b, m_numBits);
    return a < b ? (b - a) - countSetWithin(a, b) : 0;
}

// Counts set bits in [a, b), which the caller has clamped to the array. For a = 5 and b = 20 it
// takes bits 5 to 7 of byte 0, all of byte 1 and bits 16 to 19 of byte 2. When b is a multiple of
// 8, byte bb lies past the range and is not read.
int RVBoolArray::countSetWithin(int a, int b) const {
    if (a >= b)
        return 0;
    const int ba = a >> 3;
    const int bb = b >> 3;
    const unsigned char firstMask = (unsigned char)(0xFFu << (a & 7));
    if (ba == bb)
        return numberOfBitSet[m_data[ba] & firstMask & s_lowMask(b & 7)];
    int count = numberOfBitSet[m_data[ba] & firstMask];
    int k = ba + 1;
    for (; k + 8 <= bb; k += 8)
        count += s_popcount(s_loadWord(m_data + k));
    for (; k < bb; k++)
        count += numberOfBitSet[m_data[k]];
    if (b & 7)
        count += numberOfBitSet[m_data[bb] & s_lowMask(b & 7)];
    return count;
}

// First position at or after from holding v, or -1. Searching for a cleared bit flips each byte or
// word, so both cases become a search for a 1.
int RVBoolArray::findFirst(bool v, int from) const {
    if (from >= m_numBits)
        return -1;
    from = std::max(from, 0);
    const unsigned char flip = v ? 0 : 0xFF;
    const uint64_t flipWord = v ? 0 : ~uint64_t(0);
    const int nb = numBytes();
    int k = from >> 3;
    int found = -1;
    const unsigned char x = (unsigned char)((m_data[k] ^ flip) & (0xFFu << (from & 7)));
    if (x) {
        found = k * 8 + first1[x];
    } else {
        for (k++; k + 8 <= nb; k += 8) {
            const uint64_t w = s_loadWord(m_data + k) ^ flipWord;
            if (w) {
                found = k * 8 + __builtin_ctzll(w);
                break;
            }
        }
        if (found < 0)
            for (; k < nb; k++) {
                const unsigned char y = m_data[k] ^ flip;
                if (y) {
                    found = k * 8 + first1[y];
                    break;
                }
            }
    }
    // The hit may be an unused bit of the last byte. As it is the lowest match, no valid one
    // exists then: in 10 set bits, a search for 0 can stop at 10 and gives -1.
    return found >= 0 && found < m_numBits ? found : -1;
}

int RVBoolArray::findLast(bool v, int from) const {
    if (from < 0 || m_numBits == 0)
        return -1;
    // Clamping to the last valid bit, with the mask on the first byte, keeps unused bits out, so
    // no range check is needed at the end.
    from = std::min(from, m_numBits - 1);
    const unsigned char flip = v ? 0 : 0xFF;
    const uint64_t flipWord = v ? 0 : ~uint64_t(0);
    int k = from >> 3;
    const unsigned char x = (unsigned char)((m_data[k] ^ flip) & (0xFFu >> (7 - (from & 7))));
    if (x)
        return k * 8 + last1[x];
    // Byte k has already been examined, so each word covers the 8 bytes below it. From k = 10 it
    // reads bytes 2 to 9, and the byte loop then takes 1 and 0.
    for (; k >= 8; k -= 8) {
        const uint64_t w = s_loadWord(m_data + k - 8) ^ flipWord;
        if (w)
            return (k - 8) * 8 + 63 - __builtin_clzll(w);
    }
    for (k--; k >= 0; k--) {
        const unsigned char y = m_data[k] ^ flip;
        if (y)
            return k * 8 + last1[y];
    }
    return -1;
}

// Lists the positions holding v in ascending order. The count taken first sizes out exactly, so
// the loop can write without checks.
bool RVBoolArray::getIndexes(RVArray<int>& out, bool v) const {
    const int count = v ? getNumberOfBitSet() : getNumberOfBitCleared();
    if (count == 0) {
        out.clear();
        return false;
    }
    out.resize(size_t(count));
    const int nb = numBytes();
    int j = 0;
    for (int k = 0; k < nb; k += 8) {
        uint64_t w = 0;
        if (k + 8 <= nb)
            w = s_loadWord(m_data + k);
        else
            std::memcpy(&w, m_data + k, size_t(nb - k));
        if (!v)
            w = ~w;
        const int left = m_numBits - k * 8;
        // Drops bits past the end, including the zero padding of a short last word that the
        // inversion turned into ones. With 70 bits the second word has left = 6 and mask 0x3F. A
        // full word is skipped because a shift by 64 is undefined.
        if (left < 64)
            w &= (uint64_t(1) << left) - 1;
        while (w) {
            out[j++] = k * 8 + __builtin_ctzll(w);
            // Removes the lowest set bit, the one just recorded.
            w &= w - 1;
        }
    }
    return true;
}

// RVBitMgr: wider words are scanned byte by byte from the table entries.

int RVBitMgr::getNumBits1(unsigned short v) {
    return RVBoolArray::numberOfBitSet[v & 0xFF] + RVBoolArray::numberOfBitSet[v >> 8];
}

int RVBitMgr::getNumBits1(uint32_t v) {
    return getNumBits1((unsigned short)(v & 0xFFFF)) + getNumBits1((unsigned short)(v >> 16));
}

// Scans from the lowest byte up; a table entry below 8 is a position within that byte. With
// first1, 0x1200 finds nothing in byte 0 and bit 1 in byte 1, giving 9. No match gives the width,
// 16 or 32.
template <int Bytes> static int s_firstBit(uint32_t v, const std::array<unsigned char, 256>& table) {
    for (int b = 0; b < Bytes; b++) {
        const int e = table[(v >> (8 * b)) & 0xFF];
        if (e < 8)
            return e + 8 * b;
    }
    return 8 * Bytes;
}

// Scans from the highest byte down: with last1, 0x1240 finds bit 4 in byte 1 and returns 12.
template <int Bytes> static int s_lastBit(uint32_t v, const std::array<unsigned char, 256>& table) {
    for (int b = Bytes - 1; b >= 0; b--) {
        const int e = table[(v >> (8 * b)) & 0xFF];
        if (e < 8)
            return e + 8 * b;
    }
    return 8;
}

int RVBitMgr::getFirstBit1(unsigned short v) {
    return s_firstBit<2>(v, RVBoolArray::first1);
}
int RVBitMgr::getFirstBit1(uint32_t v) {
    return s_firstBit<4>(v, RVBoolArray::first1);
}
// The value is widened to 32 bits, but limiting the scan to two bytes keeps the zeros added above
// bit 15 from being reported.
int RVBitMgr::getFirstBit0(unsigned short v) {
    return s_firstBit<2>(v, RVBoolArray::first0);
}
int RVBitMgr::getFirstBit0(uint32_t v) {
    return s_firstBit<4>(v, RVBoolArray::first0);
}
int RVBitMgr::getLastBit1(unsigned short v) {
    return s_lastBit<2>(v, RVBoolArray::last1);
}
int RVBitMgr::getLastBit1(uint32_t v) {
    return s_lastBit<4>(v, RVBoolArray::last1);
}
int RVBitMgr::getLastBit0(unsigned short v) {
    return s_lastBit<2>(v, RVBoolArray::last0);
}
int RVBitMgr::getLastBit0(uint32_t v) {
    return s_lastBit<4>(v, RVBoolArray::last0);
}
