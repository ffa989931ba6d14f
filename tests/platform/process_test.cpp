/*
 * Runs real shell children through the process functions and checks what a child inherits, which
 * programs are refused, and how reads, writes and waits end. A typical test starts a script with
 * start_sh, exchanges bytes with it or waits on it, and finishes it with process_end. How the
 * child ended is looked at only after that call. Standard error travels separately, through a
 * callback that may be called both while output is read and while the process is ended.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

// The context must point to a std::string. Pieces are appended by size, so several calls add up in
// order and zero bytes survive.
void keep(void* context, const char* bytes, size_t size) {
    static_cast<std::string*>(context)->append(bytes, size);
}

// Everything the child writes on its standard output, until it ends.
std::string read_all(Process& p, std::string* errors = nullptr) {
    std::string out;
    char buffer[512];
    for (;;) {
        // The -1 means no waker, so only output, its end or a failure finishes the wait. End and
        // failure both stop the loop, and a caller sees a failure merely as shorter text.
        int64_t n = process_read(p, buffer, sizeof buffer, -1, keep, errors);
        if (n <= 0)
            return out;
        out.append(buffer, static_cast<size_t>(n));
    }
}

Process start_sh(const std::string& script) {
    // Must come before any write to the child: writing to a pipe without a reader would otherwise
    // kill the test program with SIGPIPE.
    process_ignore_sigpipe();
    Process p;
    std::string why;
    EXPECT_EQ(process_start(p, "/bin/sh", {"sh", "-c", script}, why), 0) << why;
    return p;
}

TEST(ProcessStart, GivesTheChildOnlyItsThreeStandardDescriptors) {
    int stray = open("/dev/null", O_RDONLY);  // opened without close-on-exec
    // The shell expands the star itself, so the numbers are the descriptors of the child and not
    // those of a listing program.
    Process p = start_sh("cd /proc/$$/fd && echo *");
    std::string listed = read_all(p);
    process_end(p, 5000, nullptr, nullptr);
    close(stray);
    // 0, 1, 2, and the folder the shell lists; a stray would be one more.
    EXPECT_EQ(listed, "0 1 2 3\n");
}

TEST(ProcessStart, KeepsStandardErrorApartFromOutput) {
    Process p = start_sh("echo out; echo err >&2");
    std::string errors;
    EXPECT_EQ(read_all(p, &errors), "out\n");
    // Output may end before all of standard error was collected, so the rest is gathered here and
    // errors is compared only afterwards.
    process_end(p, 5000, keep, &errors);
    EXPECT_EQ(errors, "err\n");
    EXPECT_TRUE(p.ended_alone);
    EXPECT_EQ(process_describe_exit(p), "exited with status 0");
}

TEST(ProcessStart, PutsTheChildIntoAGroupOfItsOwnWithDefaultSignals) {
    // Ignored signals stay ignored across exec, so the mask grep reads from its own status is the
    // one the shell was started with.
    Process p = start_sh("ps -o pgid= -p $$; grep SigIgn /proc/self/status");
    std::string out = read_all(p);
    process_end(p, 5000, nullptr, nullptr);
    EXPECT_EQ(std::atoi(out.c_str()), p.pid);
    size_t at = out.find("SigIgn:\t");
    ASSERT_NE(at, out.npos) << out;
    // The label with its tab is 8 characters long, so the hexadecimal mask starts at at + 8.
    // Signal n has bit n - 1: SIGPIPE is 13, hence bit 12, or 0x1000. start_sh ignores it in this
    // process, so the start has to restore the default.
    unsigned long long ignored = std::strtoull(out.c_str() + at + 8, nullptr, 16);
    EXPECT_EQ((ignored >> (SIGPIPE - 1)) & 1, 0u) << "SIGPIPE is ignored in the child";
}

TEST(ProcessStart, RefusesWhatIsNoProgram) {
    char dir[] = "/tmp/scuttel-proc-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string folder = dir;
    std::ofstream(folder + "/plain") << "#!/bin/sh\n";
    struct Case {
        std::string path;
        const char* why;
    };
    const Case cases[] = {
        {folder + "/missing", "No such file or directory"},
        {folder + "/plain", "not executable"},
        {folder, "not a regular file"},
        {"", "no program of that name beside this one or on PATH"},
        {"no-such-program-here", "no program of that name beside this one or on PATH"},
    };
    for (const Case& c : cases) {
        Process p;
        std::string why;
        EXPECT_EQ(process_start(p, c.path, {c.path}, why), PROCESS_NO_START) << c.path;
        EXPECT_EQ(why, c.why) << c.path;
        EXPECT_EQ(p.request_fd, -1);
    }
    std::system(("rm -rf '" + folder + "'").c_str());
}

TEST(ProcessFindProgram, LooksBesideThisProgramThenOnPath) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    // readlink adds no terminating zero, so the length has to come from n.
    std::string exe(self, static_cast<size_t>(n));
    std::string name = exe.substr(exe.rfind('/') + 1);
    EXPECT_EQ(process_find_program(name), exe);
    std::string sh = process_find_program("sh");
    EXPECT_TRUE(sh == "/bin/sh" || sh == "/usr/bin/sh") << sh;
    EXPECT_EQ(process_find_program("./no/such"), "");
}

TEST(ProcessWrite, FailsOnAClosedPipeInsteadOfKillingUs) {
    Process p = start_sh("exec 0<&-; sleep 5");
    // Wait until the child has closed its input.
    int64_t n = 0;
    // Early writes may still succeed, as the shell needs a moment to close its input. The loop
    // stops at the first failure, or after 2000 tries of at least a millisecond each.
    for (int i = 0; i < 2000 && n >= 0; i++) {
        n = process_write_some(p, "x", 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(n, PROCESS_FAILED);
    process_end(p, 0, nullptr, nullptr);
    EXPECT_FALSE(p.ended_alone);
    EXPECT_EQ(process_describe_exit(p), "was killed by signal 9 (SIGKILL)");
}

TEST(ProcessWaits, WakeUpWhenWoken) {
    Process p = start_sh("exec sleep 30");
    int waker = process_waker_create();
    ASSERT_GE(waker, 0);
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        process_waker_wake(waker);
    });
    char b;
    // The child is silent for 30 seconds, so only the waker can end this read in time.
    EXPECT_EQ(process_read(p, &b, 1, waker, nullptr, nullptr), PROCESS_WOKEN);
    other.join();
    // Once woken, every later wait returns at once.
    EXPECT_EQ(process_wait_writable(p, waker, nullptr, nullptr), PROCESS_WOKEN);
    // The waker is already set, yet the result is 1: an empty pipe counts before a wake. After the
    // next write the sleeping child leaves a byte unread, and the same call reports the wake.
    EXPECT_EQ(process_wait_drained(p, waker, 10000, nullptr, nullptr), 1);  // nothing written yet
    process_write_some(p, "x", 1);
    EXPECT_EQ(process_wait_drained(p, waker, 10000, nullptr, nullptr), PROCESS_WOKEN);
    process_end(p, 0, nullptr, nullptr);
    process_waker_close(waker);
}

TEST(ProcessWaits, DrainedOnceTheChildHasReadEverything) {
    struct Case {
        const char* script;
        int64_t timeout_ms;
        int32_t result;
    };
    // A result of 1 means nothing is left to wait for, 0 that the time ran out: the second child
    // leaves the 6 bytes in the pipe past its 50 ms.
    const Case cases[] = {
        {"read line; exec sleep 30", 10000, 1},  // reads the line
        {"exec sleep 30", 50, 0},                // never reads it
        {"exit 0", 10000, 1},                    // gone: nobody is left to wait for
    };
    for (const Case& c : cases) {
        Process p = start_sh(c.script);
        process_write_some(p, "hello\n", 6);
        EXPECT_EQ(process_wait_drained(p, -1, c.timeout_ms, nullptr, nullptr), c.result) << c.script;
        process_end(p, 0, nullptr, nullptr);
    }
}

TEST(ProcessRead, EndsWhenTheChildHasGoneThoughAGrandchildHoldsThePipe) {
    // The background sleep inherits the output pipe and holds it open for 30 seconds, so end of
    // file cannot end the read; the shell's own exit must, without losing "bye".
    Process p = start_sh("sleep 30 & echo bye");
    EXPECT_EQ(read_all(p), "bye\n");
    process_end(p, 0, nullptr, nullptr);
    EXPECT_TRUE(p.ended_alone);
}

}  // namespace
