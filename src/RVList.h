// Singly linked lists whose items come from an RVAllocator: RVList serves as a stack (pushFront, pop) or
// as a first-in first-out queue (pushBack, pop); RVQueue is the plain queue. A list owns its items and
// gives them back to its allocator; copies are deep, so a list kept in an RVArray frees each item once.
#pragma once

#include "RVBufferedMemory.h"

#include <utility>

template <class T> struct RVListItem {
    T value = T();
    RVListItem* next = nullptr;
};

template <class T> struct RVQueueItem {
    T value = T();
    RVQueueItem* next = nullptr;
};

// Shared body of the two lists; Item is their item type.
template <class T, class Item> class RVLinkedItems {
public:
    explicit RVLinkedItems(RVBufferedMemory* memory = nullptr)
        : m_head(nullptr), m_tail(nullptr), m_allocator(memory) {}
    RVLinkedItems(const RVLinkedItems& other) : m_head(nullptr), m_tail(nullptr), m_allocator(other.m_allocator) {
        appendCopies(other);
    }
    RVLinkedItems(RVLinkedItems&& other) noexcept
        : m_head(other.m_head), m_tail(other.m_tail), m_allocator(other.m_allocator) {
        other.m_head = other.m_tail = nullptr;
    }
    RVLinkedItems& operator=(const RVLinkedItems& other) {
        if (this != &other) {
            clear();
            m_allocator = other.m_allocator;
            appendCopies(other);
        }
        return *this;
    }
    RVLinkedItems& operator=(RVLinkedItems&& other) noexcept {
        if (this != &other) {
            clear();
            m_allocator = other.m_allocator;
            m_head = other.m_head;
            m_tail = other.m_tail;
            other.m_head = other.m_tail = nullptr;
        }
        return *this;
    }
    ~RVLinkedItems() { clear(); }

    bool isEmpty() const { return m_head == nullptr; }
    int size() const {
        int n = 0;
        for (const Item* item = m_head; item; item = item->next)
            n++;
        return n;
    }

    // Removes the front item and returns its value; T() on an empty list.
    T pop() {
        Item* item = m_head;
        if (!item)
            return T();
        T v = item->value;
        m_head = item->next;
        if (item == m_tail)
            m_tail = nullptr;
        m_allocator.free(item);
        return v;
    }
    void pushFront(const T& v) {
        Item* item = m_allocator.alloc();
        if (!item)
            throw std::bad_alloc();
        item->value = v;
        item->next = m_head;
        m_head = item;
        if (!m_tail)
            m_tail = item;
    }
    void pushBack(const T& v) {
        Item* item = m_allocator.alloc();
        if (!item)
            throw std::bad_alloc();
        item->value = v;
        if (m_tail)
            m_tail->next = item;
        else
            m_head = item;
        m_tail = item;
    }
    bool contains(const T& v) const {
        for (const Item* item = m_head; item; item = item->next)
            if (item->value == v)
                return true;
        return false;
    }
    // Gives every item back to the allocator.
    void clear() {
        while (m_head) {
            Item* next = m_head->next;
            m_allocator.free(m_head);
            m_head = next;
        }
        m_tail = nullptr;
    }

    Item* m_head;
    Item* m_tail;
    RVAllocator<Item> m_allocator;

private:
    void appendCopies(const RVLinkedItems& other) {
        for (const Item* item = other.m_head; item; item = item->next)
            pushBack(item->value);
    }
};

template <class T> class RVList : public RVLinkedItems<T, RVListItem<T>> {
public:
    typedef RVLinkedItems<T, RVListItem<T>> Base;
    explicit RVList(RVBufferedMemory* memory = nullptr) : Base(memory) {}

    // False when an item already holds v; otherwise v goes to the front.
    bool pushUnique(const T& v) {
        if (Base::contains(v))
            return false;
        Base::pushFront(v);
        return true;
    }
};

template <class T> class RVQueue : public RVLinkedItems<T, RVQueueItem<T>> {
public:
    typedef RVLinkedItems<T, RVQueueItem<T>> Base;
    explicit RVQueue(RVBufferedMemory* memory = nullptr) : Base(memory) {}

    void push(const T& v) { Base::pushBack(v); }
};
