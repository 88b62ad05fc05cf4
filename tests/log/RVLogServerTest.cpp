#include "log/RVLogServer.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

static int countEntries(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d)
        return -1;
    int n = 0;
    while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            n++;
    closedir(d);
    return n;
}

TEST(RVLogServer, PrintLineLeavesNoTrace) {
    char dir[] = "/tmp/mw_log_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    RVLogServer::init(true);
    EXPECT_TRUE(RVLogServer::m_initialized);
    RVLogServer::setLogFile(RVString(dir) + "/DebugLog_Dll.txt");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    RVLogServer::printLine("*** ERROR: %s %d %.2f ***\n", "x", 3, 1.5);
    RVLogServer::printLine(RVString("plain"));
    RVLogServer::clear();
    RVLogServer::showLogWindow(true);
    RVLogServer::enableLogWindow(true);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(0, countEntries(dir));
    rmdir(dir);
}

TEST(RVLogServer, MarginOffset) {
    RVLogServer::setMarginOffset(-3);
    EXPECT_EQ(0, RVLogServer::m_curMarginOffset);
    EXPECT_EQ(0, RVLogServer::m_curMarginOffsetString.length());
    RVLogServer::incrMarginOffset(2);
    EXPECT_EQ(2, RVLogServer::m_curMarginOffset);
    EXPECT_STREQ("    ", RVLogServer::m_curMarginOffsetString.c_str());
    RVLogServer::decrMarginOffset(5);
    EXPECT_EQ(0, RVLogServer::m_curMarginOffset);
    RVLogServer::incrMarginOffset(-1);
    EXPECT_EQ(-1, RVLogServer::m_curMarginOffset);
    EXPECT_EQ(0, RVLogServer::m_curMarginOffsetString.length());
    RVLogServer::incrMarginOffset(1);
    EXPECT_EQ(0, RVLogServer::m_curMarginOffset);
    RVLogServer::setMarginOffset(1);
    EXPECT_STREQ("  ", RVLogServer::m_curMarginOffsetString.c_str());
    RVLogServer::setMarginOffset(0);
}
