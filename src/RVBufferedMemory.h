// A pool of small blocs (0..256 bytes) carved from large chunks, with one free list per bloc size, for the
// many tiny items of graph walks: an item costs no heap call and a freed item is reused at once.
// RVAllocator hands out list and queue items from such a pool, or from the heap when it has none.
#pragma once

#include <cstddef>
#include <new>

class RVBufferedMemory {
public:
    enum { MaxBlocSize = 256, ChunkSize = 262144 };

    RVBufferedMemory();
    ~RVBufferedMemory();
    RVBufferedMemory(const RVBufferedMemory&) = delete;
    RVBufferedMemory& operator=(const RVBufferedMemory&) = delete;

    // size in 0..MaxBlocSize; a bloc given back must come from this pool with the same size.
    void* allocBloc(int size);
    void freeBloc(void* bloc, int size);
    void clear();

    // The pool of the whole process, created on first use and never freed.
    static RVBufferedMemory* getDefault();

    // Blocs are whole multiples of a pointer, so every bloc can hold its free-list link and stays
    // pointer-aligned, and splitting a bloc never leaves a remainder too small to link.
    static int getBlocSize(int size) {
        const int g = int(sizeof(void*));
        return size <= g ? g : (size + g - 1) / g * g;
    }
    // Bytes a new chunk offers: the chunk less its trailer (remaining count and previous chunk).
    static int getUsableChunkSize();

    void* m_freeBlocs[MaxBlocSize + 1];
    int m_nextSizeWithFreeBloc[MaxBlocSize + 1];
    char* m_chunks;

private:
    struct Trailer {
        int remaining;
        char* previous;
    };
    static Trailer* trailerOf(char* chunk) { return reinterpret_cast<Trailer*>(chunk + ChunkSize - sizeof(Trailer)); }
    void* popFreeBloc(int size);
    void pushFreeBloc(void* bloc, int size);
    void* carveBloc(int size);
};

// Items of type Item (value, next) taken from a pool, or from the heap when m_memory is null.
template <class Item> class RVAllocator {
public:
    static_assert(sizeof(Item) <= RVBufferedMemory::MaxBlocSize, "pool items are at most 256 bytes");

    explicit RVAllocator(RVBufferedMemory* memory = nullptr) : m_memory(memory) {}

    Item* alloc() {
        if (!m_memory)
            return new Item();
        void* bloc = m_memory->allocBloc(int(sizeof(Item)));
        if (!bloc)
            return nullptr;
        return new (bloc) Item();
    }
    void free(Item* item) {
        if (!item)
            return;
        if (!m_memory) {
            delete item;
            return;
        }
        item->~Item();
        m_memory->freeBloc(item, int(sizeof(Item)));
    }

    RVBufferedMemory* m_memory;
};
