/*
 * Exercises int lists and queues whose items come from a pool or from the heap: item order, the
 * tail pointer, deep copies and reuse of freed items. The values helper walks the chain from
 * m_head without changing it, so whole contents compare as one vector. Each test declares its pool
 * first, so the pool outlives the lists that hand items back to it.
 */
#include "RVList.h"
#include "RVArray.h"

#include <gtest/gtest.h>

#include <vector>

template <class L> static std::vector<int> values(const L& list) {
    std::vector<int> out;
    for (auto* item = list.m_head; item; item = item->next)
        out.push_back(item->value);
    return out;
}

TEST(RVList, PushUniqueThenPop) {
    RVBufferedMemory pool;
    RVList<int> list(&pool);
    EXPECT_TRUE(list.pushUnique(5));
    EXPECT_FALSE(list.pushUnique(5));
    EXPECT_EQ(list.m_head, list.m_tail);
    EXPECT_EQ(5, list.pop());
    EXPECT_EQ(nullptr, list.m_tail);
    // An empty list pops 0 instead of failing, so a result of 0 does not tell a stored 0 from no
    // item.
    EXPECT_EQ(0, list.pop());
}

TEST(RVList, StackAndQueueOrders) {
    RVBufferedMemory pool;
    for (RVBufferedMemory* memory : {&pool, static_cast<RVBufferedMemory*>(nullptr)}) {
        SCOPED_TRACE(memory ? "pool" : "heap");
        RVList<int> list(memory);
        list.pushFront(1);
        list.pushBack(2);
        list.pushFront(0);
        list.pushBack(3);
        EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), values(list));
        EXPECT_EQ(3, list.m_tail->value);
        EXPECT_EQ(0, list.pop());
        // The popped 0 was a stored value; the size shows that an item really left the list.
        EXPECT_EQ(3, list.size());
        RVQueue<int> queue(memory);
        queue.push(7);
        queue.push(8);
        EXPECT_EQ(7, queue.pop());
        EXPECT_EQ(8, queue.pop());
        EXPECT_EQ(nullptr, queue.m_tail);
        EXPECT_EQ(0, queue.pop());
    }
}

// Lists held by value in growing arrays: each copy owns its items, so no item is given back twice.
TEST(RVList, CopiesAreDeep) {
    RVBufferedMemory pool;
    RVArray<RVList<int>> lists;
    for (int i = 0; i < 40; i++) {
        lists.push_back(RVList<int>(&pool));
        lists.back().pushBack(i);
        lists.back().pushBack(i + 100);
    }
    RVArray<RVList<int>> copy(lists);
    copy[3].pop();
    EXPECT_EQ((std::vector<int>{3, 103}), values(lists[3]));
    EXPECT_EQ((std::vector<int>{103}), values(copy[3]));
    EXPECT_NE(lists[5].m_head, copy[5].m_head);
    RVList<int> assigned;
    assigned.pushBack(9);
    assigned = lists[7];
    EXPECT_EQ((std::vector<int>{7, 107}), values(assigned));
    // Assignment takes over the pool of the source as well: assigned was built without one.
    EXPECT_EQ(&pool, assigned.m_allocator.m_memory);
    RVList<int> moved(std::move(assigned));
    EXPECT_TRUE(assigned.isEmpty());
    EXPECT_EQ((std::vector<int>{7, 107}), values(moved));
}

TEST(RVList, FreedItemsReturnToThePool) {
    RVBufferedMemory pool;
    RVListItem<int>* first;
    {
        RVList<int> list(&pool);
        list.pushBack(1);
        first = list.m_head;
    }
    RVList<int> again(&pool);
    again.pushBack(2);
    // Only the address is compared; the item first pointed to was given up when its list ended.
    EXPECT_EQ(first, again.m_head);
}
