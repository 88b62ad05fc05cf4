/*
 * Tests how nested catches share one installed handler, and what that handler answers for
 * exception kinds 0 to 9. The count, the flag and the handler pointers are static, so the first
 * test needs a count of 0 at its start and ends with its catches closed.
 */
#include "native/posix/RVSystemException.h"

#include <gtest/gtest.h>

TEST(RVSystemException, NestedCatchInstallsOnce) {
    ASSERT_EQ(0, RVSystemException::s_catchCount);
    // Raised beforehand, so that the check below shows that startCatch clears it.
    RVSystemException::s_hadSystemException = true;
    RVSystemException::startCatch();
    EXPECT_FALSE(RVSystemException::s_hadSystemException);
    EXPECT_EQ(&RVSystemException::myHandler, RVSystemException::s_exceptionHandler);
    EXPECT_EQ(&RVSystemException::myHandler, RVSystemException::getInstalledHandler());
    EXPECT_EQ(nullptr, RVSystemException::s_oldExceptionHandler);
    RVSystemException::startCatch();
    EXPECT_EQ(2, RVSystemException::s_catchCount);
    // The count drops from 2 to 1 and the handler stays; the next stop reaches 0 and uninstalls
    // it.
    RVSystemException::stopCatch();
    EXPECT_EQ(&RVSystemException::myHandler, RVSystemException::getInstalledHandler());
    RVSystemException::stopCatch();
    EXPECT_EQ(0, RVSystemException::s_catchCount);
    EXPECT_EQ(nullptr, RVSystemException::getInstalledHandler());
    // An unmatched stop does not drive the count below 0.
    RVSystemException::stopCatch();
    EXPECT_EQ(0, RVSystemException::s_catchCount);
    RVSystemException::startCatch();
    EXPECT_EQ(&RVSystemException::myHandler, RVSystemException::getInstalledHandler());
    RVSystemException::stopCatch();
}

TEST(RVSystemException, HandlerTakesMemoryAccessKindsOnly) {
    EXPECT_EQ(-1, RVSystemException::myHandler(nullptr));
    for (int kind = 0; kind <= 9; kind++) {
        SCOPED_TRACE(kind);
        RVExceptionInformation info = {kind};
        EXPECT_EQ(kind >= 3 && kind <= 7 ? 0 : -1, RVSystemException::myHandler(&info));
    }
}
