// Loading the plug-in as the host does, in a fresh process: the stand-in host started under an
// address-space limit that is set before it loads anything, so the library's load-time work meets the limit
// exactly as it would in a host started with it.
#include "HostMesh.h"
#include "fixtures/RVTestFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef MW_SANITIZE_BUILD
namespace {

const char* const s_memoryText = "Not enough memory to complete this unwrap. Split your model into different "
                                 "SubPieces in order to reduce the polycount.";

struct HostRun {
    bool exited = false;
    int status = -1;
    std::string output;
};

// `mapweave_host unwrap obj workDir` under a limit of megabytes of address space, its standard output and
// error kept. The alarm survives the exec: a run that hangs is ended by it and reported as not exited.
HostRun runHostUnderLimit(const RVTestFolder& folder, const std::string& obj, int megabytes) {
    const std::string workDir = folder.path("run" + std::to_string(megabytes));
    const std::string log = folder.path("run" + std::to_string(megabytes) + ".txt");
    HostRun run;
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return run;
    if (pid == 0) {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            _exit(120);
        dup2(fd, 1);
        dup2(fd, 2);
        const rlim_t limit = rlim_t(megabytes) << 20;
        const struct rlimit rl = {limit, limit};
        if (setrlimit(RLIMIT_AS, &rl) != 0)
            _exit(121);
        alarm(60);
        execl(MW_HOST_PATH, "mapweave_host", "unwrap", obj.c_str(), workDir.c_str(), (char*)nullptr);
        _exit(122);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return run;
    run.exited = WIFEXITED(status);
    run.status = run.exited ? WEXITSTATUS(status) : -1;
    run.output = folder.read("run" + std::to_string(megabytes) + ".txt");
    return run;
}

} // namespace

// The sanitizer reserves far more address space than any of these limits allows.
TEST(MapweavePluginLoadTest, TightAddressSpaceNeverHangsTheHost) {
    RVTestFolder folder;
    const std::string obj = folder.path("sample.obj");
    ASSERT_TRUE(makeSampleMesh().writeObj(obj));
    const std::string memoryAnswer = std::string("-3 \"") + s_memoryText + "\"";
    for (int megabytes : {32, 48, 64, 96, 128, 160, 176, 192, 224, 256}) {
        SCOPED_TRACE(megabytes);
        const HostRun run = runHostUnderLimit(folder, obj, megabytes);
        ASSERT_TRUE(run.exited) << run.output;
        const bool loaded =
            run.output.find("start: ") != std::string::npos || run.output.find("end: ") != std::string::npos;
        if (!loaded) {
            // Below what the libraries themselves need, dlopen fails and says so.
            EXPECT_NE(std::string::npos, run.output.find("failed to map")) << run.output;
            continue;
        }
        const bool unwrapped = run.status == 0 && run.output.find("end: 0 ") != std::string::npos;
        const bool refused = run.output.find(memoryAnswer) != std::string::npos;
        EXPECT_TRUE(unwrapped || refused) << run.output;
        if (megabytes == 256) {
            EXPECT_TRUE(unwrapped) << run.output;
        }
    }
}
#endif
