/*
 * Checks a pool that cuts small blocs from large chunks, downwards from the top, and keeps freed
 * blocs in one list per size. allocBloc() reuses a free bloc of the same size, or splits a larger
 * one, before it carves fresh space or adds a chunk. freeBloc() is given the size again, which
 * decides the list the bloc joins. The tests compare exact addresses and read the free lists and
 * the next-size table, so they fix this order as well as the results.
 */
#include "RVBufferedMemory.h"

#include <gtest/gtest.h>

// The top of the newest chunk's usable area, where carving starts.
static char* chunkTop(const RVBufferedMemory& pool) {
    return pool.m_chunks + RVBufferedMemory::getUsableChunkSize();
}

TEST(RVBufferedMemory, TrailerAndBlocSizesFollowThePointerSize) {
    const int g = int(sizeof(void*));
    // The trailer is an int and a pointer, padded to two pointers.
    EXPECT_EQ(RVBufferedMemory::ChunkSize - 2 * g, RVBufferedMemory::getUsableChunkSize());
    // A multiple of the pointer size keeps blocs carved down from the top aligned.
    EXPECT_EQ(0, RVBufferedMemory::getUsableChunkSize() % g);
    struct Case {
        int size, bloc;
    };
    const Case cases[] = {{0, g}, {1, g}, {g, g}, {g + 1, 2 * g}, {256, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(c.bloc, RVBufferedMemory::getBlocSize(c.size));
    }
}

TEST(RVBufferedMemory, CarvesFromTheTopAndReusesFreedBlocs) {
    RVBufferedMemory pool;
    EXPECT_EQ(nullptr, pool.m_chunks);
    char* a = static_cast<char*>(pool.allocBloc(8));
    ASSERT_NE(nullptr, pool.m_chunks);
    EXPECT_EQ(chunkTop(pool) - 8, a);
    char* b = static_cast<char*>(pool.allocBloc(8));
    EXPECT_EQ(a - 8, b);
    pool.freeBloc(a, 8);
    EXPECT_EQ(a, pool.allocBloc(8));
    // The list for 8 is empty again, so carving goes on below b.
    EXPECT_EQ(b - 8, pool.allocBloc(8));
}

TEST(RVBufferedMemory, SplitsALargerFreeBloc) {
    RVBufferedMemory pool;
    char* big = static_cast<char*>(pool.allocBloc(16));
    pool.freeBloc(big, 16);
    EXPECT_EQ(16, pool.m_nextSizeWithFreeBloc[8]);
    EXPECT_EQ(16, pool.m_nextSizeWithFreeBloc[0]);
    // The upper half is handed out and the lower half goes to the list for 8. Entry 0 of the table
    // then drops from 16 to 8, and entry 8 becomes -1 because nothing larger is free.
    EXPECT_EQ(big + 8, pool.allocBloc(8));
    EXPECT_EQ(nullptr, pool.m_freeBlocs[16]);
    EXPECT_EQ(big, pool.m_freeBlocs[8]);
    EXPECT_EQ(8, pool.m_nextSizeWithFreeBloc[0]);
    EXPECT_EQ(-1, pool.m_nextSizeWithFreeBloc[8]);
    EXPECT_EQ(big, pool.allocBloc(8));
    for (int s = 0; s <= RVBufferedMemory::MaxBlocSize; s++)
        EXPECT_EQ(-1, pool.m_nextSizeWithFreeBloc[s]) << s;
}

// The next-size table must always name the smallest larger size with free blocs.
TEST(RVBufferedMemory, NextSizeTableStaysExact) {
    RVBufferedMemory pool;
    const int sizes[] = {24, 64, 8, 256, 40, 16};
    void* blocs[6];
    for (int i = 0; i < 6; i++)
        blocs[i] = pool.allocBloc(sizes[i]);
    auto check = [&pool]() {
        for (int s = 0; s <= RVBufferedMemory::MaxBlocSize; s++) {
            int expected = -1;
            for (int t = s + 1; t <= RVBufferedMemory::MaxBlocSize; t++)
                if (pool.m_freeBlocs[t]) {
                    expected = t;
                    break;
                }
            ASSERT_EQ(expected, pool.m_nextSizeWithFreeBloc[s]) << s;
        }
    };
    // After 24, 64 and 8 are freed, entries 0 to 7 say 8, entries 8 to 23 say 24 and entries 24 to
    // 63 say 64.
    for (int i = 0; i < 6; i++) {
        pool.freeBloc(blocs[i], sizes[i]);
        check();
    }
    for (int i = 0; i < 6; i++) {
        // Both paths are used: 8 finds its own list, while 128 splits the bloc of 256 and leaves
        // 128.
        pool.allocBloc(sizes[5 - i] / 2);
        check();
    }
}

TEST(RVBufferedMemory, NewChunkKeepsTheOldTailAndClearFreesAll) {
    RVBufferedMemory pool;
    const int usable = RVBufferedMemory::getUsableChunkSize();
    const int perChunk = usable / 256;
    for (int i = 0; i < perChunk; i++)
        pool.allocBloc(256);
    char* first = pool.m_chunks;
    // Too small for another bloc of 256. Carving runs downwards, so this rest begins at the
    // chunk's own address, which is why first is expected below.
    const int tail = usable - perChunk * 256;
    ASSERT_GT(tail, 0);
    char* next = static_cast<char*>(pool.allocBloc(256));
    EXPECT_NE(first, pool.m_chunks);
    EXPECT_EQ(chunkTop(pool) - 256, next);
    EXPECT_EQ(first, pool.m_freeBlocs[tail]);
    EXPECT_EQ(first, pool.allocBloc(tail));
    for (int i = 0; i < 3 * perChunk; i++)
        pool.allocBloc(200);
    pool.clear();
    EXPECT_EQ(nullptr, pool.m_chunks);
    for (int s = 0; s <= RVBufferedMemory::MaxBlocSize; s++) {
        EXPECT_EQ(nullptr, pool.m_freeBlocs[s]);
        EXPECT_EQ(-1, pool.m_nextSizeWithFreeBloc[s]);
    }
    char* fresh = static_cast<char*>(pool.allocBloc(8));
    EXPECT_EQ(chunkTop(pool) - 8, fresh);
}

TEST(RVBufferedMemory, OutOfRangeSizesAreRefused) {
    RVBufferedMemory pool;
    EXPECT_EQ(nullptr, pool.allocBloc(257));
    EXPECT_EQ(nullptr, pool.allocBloc(-1));
    // A refused request must not allocate a chunk.
    EXPECT_EQ(nullptr, pool.m_chunks);
}

TEST(RVBufferedMemory, DefaultPoolIsOne) {
    EXPECT_NE(nullptr, RVBufferedMemory::getDefault());
    EXPECT_EQ(RVBufferedMemory::getDefault(), RVBufferedMemory::getDefault());
}
