/*
 * Checks that the log calls print nothing and create no file, and that the margin offset keeps its
 * number and its indent string in step. The state is static and shared by the whole process.
 */
#include "log/RVLogServer.h"

#include "fixtures/RVTestFolder.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

TEST(RVLogServer, PrintLineLeavesNoTrace) {
    const RVTestFolder folder("mw_log_");
    RVLogServer::init(true);
    EXPECT_TRUE(RVLogServer::m_initialized);
    RVLogServer::setLogFile(RVString(folder.path("DebugLog_Dll.txt").c_str()));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    RVLogServer::printLine("*** ERROR: %s %d %.2f ***\n", "x", 3, 1.5);
    RVLogServer::printLine(RVString("plain"));
    RVLogServer::clear();
    RVLogServer::showLogWindow(true);
    RVLogServer::enableLogWindow(true);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(std::vector<std::string>(), folder.list());
}

TEST(RVLogServer, MarginOffset) {
    RVLogServer::setMarginOffset(-3);
    // Setting a negative offset clamps to 0, whereas the negative increment further down is kept
    // as -1.
    EXPECT_EQ(0, RVLogServer::m_curMarginOffset);
    EXPECT_EQ(0, RVLogServer::m_curMarginOffsetString.length());
    RVLogServer::incrMarginOffset(2);
    EXPECT_EQ(2, RVLogServer::m_curMarginOffset);
    // Each level adds two spaces, so offset 2 gives four.
    EXPECT_STREQ("    ", RVLogServer::m_curMarginOffsetString.c_str());
    RVLogServer::decrMarginOffset(5);
    EXPECT_EQ(0, RVLogServer::m_curMarginOffset);
    RVLogServer::incrMarginOffset(-1);
    EXPECT_EQ(-1, RVLogServer::m_curMarginOffset);
    // A negative offset has an empty indent, and the next increment counts from -1 up to 0.
    EXPECT_EQ(0, RVLogServer::m_curMarginOffsetString.length());
    RVLogServer::incrMarginOffset(1);
    EXPECT_EQ(0, RVLogServer::m_curMarginOffset);
    RVLogServer::setMarginOffset(1);
    EXPECT_STREQ("  ", RVLogServer::m_curMarginOffsetString.c_str());
    // Puts the static offset back to 0 for tests that run later in this process.
    RVLogServer::setMarginOffset(0);
}
