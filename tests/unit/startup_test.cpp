/*
 * Checks the start-up steps that change the whole process: repairing descriptors 0 to 2, ignoring
 * broken pipes, and reporting fatal errors and stack overflows. Each test does this in a child
 * process, so the test runner keeps its own descriptors and signal handling. Outcomes come back as
 * an exit code, a signal or the child's stderr read through a pipe.
 */
#include "app/startup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "base/fatal.h"

namespace quillora {
namespace {

// Runs `body` in a child process and returns its wait status; the body's return
// value is the child's exit code.
template <class Body>
int in_child(Body body) {
    const pid_t pid = fork();
    if (pid == 0) {
        // _exit ends the child at once. Returning would let it run the remaining tests, and exit
        // would flush output buffers copied from the parent.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// On Linux /dev/null is the character device with major number 1 and minor number 3.
bool is_dev_null(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) == 1 &&
           minor(st.st_rdev) == 3;
}

TEST(Startup, ClosedStandardDescriptorsBecomeDevNull) {
    const int status = in_child([] {
        close(0);
        close(1);
        close(2);
        repair_standard_descriptors();
        for (int fd = 0; fd <= 2; ++fd) {
            // Checks the access mode too, as all three must be open for reading and writing. The
            // exit code names the descriptor: 11 means descriptor 1.
            if (!is_dev_null(fd) || (fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDWR) {
                return 10 + fd;
            }
        }
        // The next file opened lands above them.
        const int next = open("/dev/null", O_RDONLY);
        // open takes the lowest free number, so 2 or less would mean that a standard descriptor
        // was still closed.
        return next > 2 ? 0 : 20;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Startup, OpenDescriptorsAreLeftAlone) {
    const int status = in_child([] {
        int fds[2];
        // Descriptor 1 becomes a pipe while 2 is closed below, so the repair must fill one gap and
        // leave its neighbour as it is.
        if (pipe(fds) != 0 || dup2(fds[1], 1) != 1) {
            return 30;
        }
        close(2);
        repair_standard_descriptors();
        struct stat st {};
        fstat(1, &st);
        return S_ISFIFO(st.st_mode) && is_dev_null(2) ? 0 : 31;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Startup, WritingToAClosedPipeFromAnyThreadFailsInsteadOfKilling) {
    const int status = in_child([] {
        ignore_broken_pipes();
        int fds[2];
        if (pipe(fds) != 0) {
            return 40;
        }
        // With no reader left, a write raises SIGPIPE, which kills the process by default; when it
        // is ignored, write fails with EPIPE.
        close(fds[0]);
        int error = 0;
        std::thread([&] {
            if (write(fds[1], "x", 1) == -1) {
                // errno belongs to each thread, so it is copied here. The join makes it readable
                // afterwards without a race.
                error = errno;
            }
        }).join();
        return error == EPIPE ? 0 : 41;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Startup, FatalReportsNameTheThreadTheSourceAndTheMessage) {
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(err[1], 2);
        set_report_thread_name("main");
        // fatal ends the child with SIGABRT, so no _exit is needed after it.
        fatal("Failed to setup app: no display");
    }
    // The parent must close its own write end, or the read loop would never see the end of the
    // data.
    close(err[1]);
    std::string report;
    char buffer[256];
    ssize_t n;
    // Reads to the end before waitpid; the other way round, a child blocked on a full pipe would
    // never finish.
    while ((n = read(err[0], buffer, sizeof buffer)) > 0) {
        report.append(buffer, static_cast<std::size_t>(n));
    }
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    EXPECT_NE(report.find("thread 'main'"), std::string::npos) << report;
    EXPECT_NE(report.find("startup_test.cpp:"), std::string::npos) << report;
    EXPECT_NE(report.find("Failed to setup app: no display"), std::string::npos) << report;
}

}  // namespace
}  // namespace quillora

namespace quillora {
namespace {

// The wait status of the probe and all it wrote to stderr.
struct ProbeResult {
    int status = 0;
    std::string stderr_text;
};

ProbeResult run_probe(const char* mode) {
    int err[2];
    if (pipe(err) != 0) {
        // Status 0 reads as a normal exit, so the callers' WIFSIGNALED check fails if no pipe
        // could be made.
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(err[1], 2);
        // The sanitizer runtime would otherwise own SIGSEGV and the program's
        // handler, by design, stays out of its way.
        setenv("ASAN_OPTIONS", "handle_segv=0:handle_sigbus=0:detect_leaks=0", 1);
        // Running a separate program gives the probe its own main thread and stack, without the
        // test runner's signal handlers.
        execl(STACK_OVERFLOW_PROBE, STACK_OVERFLOW_PROBE, mode, static_cast<char*>(nullptr));
        // Reached only if execl fails. The tests then see an exit code instead of a signal and
        // fail.
        _exit(127);
    }
    close(err[1]);
    ProbeResult result;
    char buffer[512];
    ssize_t n;
    while ((n = read(err[0], buffer, sizeof buffer)) > 0) {
        result.stderr_text.append(buffer, static_cast<std::size_t>(n));
    }
    close(err[0]);
    waitpid(pid, &result.status, 0);
    return result;
}

TEST(Startup, AMainThreadStackOverflowIsReportedAndAborts) {
    const ProbeResult r = run_probe("overflow");
    ASSERT_TRUE(WIFSIGNALED(r.status)) << r.stderr_text;
    // A bare overflow would end in SIGSEGV, so SIGABRT shows that the handler ran and reported it.
    EXPECT_EQ(WTERMSIG(r.status), SIGABRT) << r.stderr_text;
    EXPECT_NE(r.stderr_text.find("fatal error in thread 'main': stack overflow"), std::string::npos)
        << r.stderr_text;
}

TEST(Startup, OtherSegmentationFaultsKeepTheirDefaultOutcome) {
    const ProbeResult r = run_probe("segv");
    ASSERT_TRUE(WIFSIGNALED(r.status)) << r.stderr_text;
    // An ordinary bad access must still end in SIGSEGV, without being called a stack overflow.
    EXPECT_EQ(WTERMSIG(r.status), SIGSEGV);
    EXPECT_EQ(r.stderr_text.find("stack overflow"), std::string::npos) << r.stderr_text;
}

}  // namespace
}  // namespace quillora
