#include "native/posix/RVRandomServer.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Only the first call seeds: a later call leaves the generator's sequence alone.
TEST(RVRandomServer, SeedsOnce) {
    EXPECT_TRUE(RVRandomServer::init());
    EXPECT_TRUE(RVRandomServer::s_initialized);
    srand(5);
    const int a = rand();
    EXPECT_TRUE(RVRandomServer::init());
    const int b = rand();
    srand(5);
    EXPECT_EQ(a, rand());
    EXPECT_EQ(b, rand());
}
