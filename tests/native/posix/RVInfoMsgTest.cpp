/*
 * Checks that the message display writes nothing to stdout or stderr, whether given text or null
 * pointers.
 */
#include "native/posix/RVInfoMsg.h"

#include <gtest/gtest.h>

TEST(RVInfoMsg, DisplayShowsNothing) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    RVInfoMsg::display("title", "text");
    RVInfoMsg::display(nullptr, nullptr);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
}
