/*
 * Serves small blocs from one free list per size, and cuts new ones from the newest chunk.
 * Allocation tries the exact list, then splits the nearest larger free bloc, and carves only when
 * neither exists. Freed blocs return to their list without being joined to their neighbours, and
 * only clear releases the chunks.
 */
#include "RVBufferedMemory.h"

static RVBufferedMemory* s_default = nullptr;

RVBufferedMemory::RVBufferedMemory() : m_chunks(nullptr) {
    for (int s = 0; s <= MaxBlocSize; s++) {
        m_freeBlocs[s] = nullptr;
        m_nextSizeWithFreeBloc[s] = -1;
    }
}

RVBufferedMemory::~RVBufferedMemory() {
    clear();
}

RVBufferedMemory* RVBufferedMemory::getDefault() {
    if (!s_default)
        s_default = new RVBufferedMemory();
    return s_default;
}

int RVBufferedMemory::getUsableChunkSize() {
    return int(ChunkSize - sizeof(Trailer));
}

// Every bloc handed out so far becomes invalid; the pool itself can be used again.
void RVBufferedMemory::clear() {
    char* chunk = m_chunks;
    while (chunk) {
        // The link lies inside the chunk, so it must be read before the chunk is released.
        char* previous = trailerOf(chunk)->previous;
        ::operator delete(chunk);
        chunk = previous;
    }
    m_chunks = nullptr;
    for (int s = 0; s <= MaxBlocSize; s++) {
        m_freeBlocs[s] = nullptr;
        m_nextSizeWithFreeBloc[s] = -1;
    }
}

// Keeps m_nextSizeWithFreeBloc[s] = the smallest size above s with a free bloc, or -1.
void* RVBufferedMemory::popFreeBloc(int size) {
    void* bloc = m_freeBlocs[size];
    m_freeBlocs[size] = *static_cast<void**>(bloc);
    // Once this list is empty, smaller sizes that pointed here move on to the next larger one; the
    // walk stops at the first size pointing elsewhere.
    if (!m_freeBlocs[size]) {
        const int next = m_nextSizeWithFreeBloc[size];
        for (int s = size - 1; s >= 0 && m_nextSizeWithFreeBloc[s] == size; s--)
            m_nextSizeWithFreeBloc[s] = next;
    }
    return bloc;
}

void RVBufferedMemory::pushFreeBloc(void* bloc, int size) {
    if (!m_freeBlocs[size]) {
        const int old = m_nextSizeWithFreeBloc[size];
        for (int s = size - 1; s >= 0 && m_nextSizeWithFreeBloc[s] == old; s--)
            m_nextSizeWithFreeBloc[s] = size;
    }
    *static_cast<void**>(bloc) = m_freeBlocs[size];
    m_freeBlocs[size] = bloc;
}

void* RVBufferedMemory::carveBloc(int size) {
    Trailer* trailer = m_chunks ? trailerOf(m_chunks) : nullptr;
    if (!trailer || trailer->remaining < size) {
        // The tail of the old chunk stays usable as a free bloc of its own size.
        if (trailer && trailer->remaining > 0)
            pushFreeBloc(m_chunks, trailer->remaining);
        char* chunk = static_cast<char*>(::operator new(ChunkSize));
        trailer = trailerOf(chunk);
        trailer->remaining = getUsableChunkSize();
        trailer->previous = m_chunks;
        m_chunks = chunk;
    }
    trailer->remaining -= size;
    // Blocs are cut from the top down, so the unused part starts at the chunk's first byte.
    return m_chunks + trailer->remaining;
}

void* RVBufferedMemory::allocBloc(int size) {
    if (size < 0 || size > MaxBlocSize)
        return nullptr;
    size = getBlocSize(size);
    if (m_freeBlocs[size])
        return popFreeBloc(size);
    const int t = m_nextSizeWithFreeBloc[size];
    if (t == -1)
        return carveBloc(size);
    char* bloc = static_cast<char*>(popFreeBloc(t));
    // For size 24 and t 64, the first 40 bytes go to list 40 and the caller gets the last 24.
    pushFreeBloc(bloc, t - size);
    return bloc + (t - size);
}

void RVBufferedMemory::freeBloc(void* bloc, int size) {
    if (!bloc || size < 0 || size > MaxBlocSize)
        return;
    pushFreeBloc(bloc, getBlocSize(size));
}
