// scuttel run, run as a process with real controllers.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "link/explain.h"
#include "maze/maze.h"
#include "maze/maze_file.h"
#include "tests/process_marks.h"
#include "tests/support/files.h"
#include "tests/support/program.h"

namespace {

namespace fs = std::filesystem;

std::string quoted(const std::string& arg) { return shell_quoted(arg); }

std::string contents(const fs::path& path) { return read_file(path); }

class ScuttelRun : public ::testing::Test {
protected:
    // A controller written as a shell script in the scratch folder.
    std::string controller(const std::string& name, const std::string& body) { return write_script(dir / name, body); }
    // Runs "scuttel run" with arguments (quoted for the shell) in the folder.
    Ran run(const std::string& args) { return run_shell("'" SCUTTEL_BIN "/scuttel' run " + args, dir.string()); }
    nlohmann::json json(const Ran& ran) {
        nlohmann::json j = nlohmann::json::parse(ran.out, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << ran.out;
        return j;
    }
    ScratchFolder scratch{"run-command"};
    const fs::path dir = scratch.path();
};

TEST_F(ScuttelRun, RunsTheSampleControllerOnTheClearedMaze) {
    Ran ran = run("");
    EXPECT_EQ(ran.status, 0) << ran.err;
    // No corn and no crash: 50 steps of one point each.
    EXPECT_EQ(ran.out, "Corn collected: 0\nMoves made: 50\nCrashes against walls: 0\nScore: -50\n");
    EXPECT_EQ(ran.err, "");

    ran = run("--json");
    // One object on one line, its fields in this order.
    ASSERT_EQ(std::count(ran.out.begin(), ran.out.end(), '\n'), 1);
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(ran.out);
    std::vector<std::string> keys;
    for (const auto& item : j.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"corn_collected", "moves_made", "crashes_against_walls", "score", "end",
                                        "error_code", "error", "detail", "elapsed_ms", "requests", "controller_exit"}));
    EXPECT_EQ(j["moves_made"], 50);
    EXPECT_EQ(j["score"], -50);
    EXPECT_EQ(j["end"], "done");
    EXPECT_TRUE(j["error"].is_null());
    // c, 50 moves, some turns, and d: every request had its reply.
    EXPECT_GE(j["requests"], 52);
    EXPECT_GE(j["elapsed_ms"], 0);
}

// How the controller ended, when it ended by itself: its status or signal.
TEST_F(ScuttelRun, TellsHowTheControllerEndedAndHowManyRequestsItMade) {
    struct Case {
        const char* body;
        int64_t requests;
        const char* exit;  // null: it was still running when the run ended
    } cases[] = {
        {"printf 'c\\n'; read r; printf 'm 0\\n'; read r; exit 4\n", 2, "status 4"},
        {"printf 'c\\n'; read r; kill -SEGV $$\n", 1, "signal 11 (SIGSEGV)"},
        {"printf 'c\\n'; read r; exec sleep 100\n", 1, nullptr},
    };
    for (const Case& c : cases) {
        std::string path = controller("ctl", c.body);
        nlohmann::json j = json(run("--json --timeout 0.3 '" + path + "'"));
        EXPECT_EQ(j["requests"], c.requests) << c.body;
        if (c.exit)
            EXPECT_EQ(j["controller_exit"], c.exit) << c.body;
        else
            EXPECT_TRUE(j["controller_exit"].is_null()) << c.body;
    }
}

// A controller that leaves straight after its "d" may be gone before the
// reply is written: the "d" was served all the same, every time.
TEST_F(ScuttelRun, CountsTheLastDoneWhoseReplyFoundNoReader) {
    std::string path = controller("leaves", "printf 'c\\n'; read r; printf 'd 0\\n'\n");
    for (int i = 0; i < 20; i++) {
        nlohmann::json j = json(run("--json '" + path + "'"));
        EXPECT_EQ(j["end"], "done");
        EXPECT_EQ(j["requests"], 2) << "run " << i;
    }
}

struct Ending {
    const char* name;
    const char* body;
    int status;
    const char* end;
    int error_code;
};

// Every one of them ends, by itself or by the timeout.
const Ending ENDINGS[] = {
    {"finishes", "printf 'c\\n'; read r; printf 'd 0\\n'; read r\n", 0, "done", 0},
    {"exits early", "printf 'c\\n'; read r; exit 1\n", 1, "error", -8},
    {"writes garbage", "printf 'hello\\n'; exec sleep 100\n", 1, "error", -6},
    {"never writes", "exec sleep 100\n", 3, "timeout", 0},
    {"never reads", "printf 'c\\n'; while :; do printf 'm 0\\n'; done\n", 3, "timeout", 0},
    {"floods stderr", "printf 'c\\n'; while :; do echo noise >&2; done\n", 3, "timeout", 0},
    {"forks a child holding the pipes", "sleep 100 & printf 'c\\n'; read r; exec sleep 100\n", 3, "timeout", 0},
    {"leaves a child holding the pipes", "sleep 100 & exit 0\n", 1, "error", -8},
};

TEST_F(ScuttelRun, EndsEveryRunByItselfOrByTheTimeout) {
    for (const Ending& e : ENDINGS) {
        std::string path = controller("ctl", e.body);
        Ran ran = run("--json --timeout 0.5 '" + path + "'");
        EXPECT_EQ(ran.status, e.status) << e.name << "\n" << ran.err.substr(0, 300);
        nlohmann::json j = json(ran);
        EXPECT_EQ(j["end"], e.end) << e.name;
        EXPECT_EQ(j["error_code"], e.error_code) << e.name;
        EXPECT_EQ(j["error"].is_null(), e.error_code == 0) << e.name;
    }
}

// --max-requests ends a run as a suite's max_requests does; its recording
// says so too.
TEST_F(ScuttelRun, EndsARunAtTheRequestLimit) {
    std::string path = controller("walker", "printf 'c\\n'; read r; while :; do printf 't 0 1\\n'; read r; done\n");
    Ran ran = run("--json --max-requests 7 --record walk.scuttelrec '" + path + "'");
    EXPECT_EQ(ran.status, 4) << ran.err;
    nlohmann::json j = json(ran);
    EXPECT_EQ(j["end"], "limit");
    EXPECT_EQ(j["requests"], 7);
    EXPECT_EQ(j["error_code"], 0);
    const std::string recording = read_file(dir / "walk.scuttelrec");
    EXPECT_NE(recording.find("\"end\":\"limit\""), std::string::npos) << recording;
    EXPECT_EQ(run("--max-requests 0 '" + path + "'").status, 2);
}

TEST_F(ScuttelRun, PrintsTheErrorAndItsDetail) {
    std::string path = controller("ctl", "printf 'c\\n'; read r; printf 'm 3\\n'; read r\n");
    Ran ran = run("'" + path + "'");
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err,
              "scuttel run: Your program asked for a scuttel that does not exist. Use the id that the reply to c "
              "gave: always 0.\nrequest 2 'm 3': no scuttel with id 3\nread error on pipe (-6)\n");
    EXPECT_EQ(ran.out, "Corn collected: 0\nMoves made: 0\nCrashes against walls: 0\nScore: 0\n");
}

TEST_F(ScuttelRun, ACommandThatIsNoProgramIsError9) {
    std::string path = (dir / "missing").string();
    Ran ran = run("--json '" + path + "'");
    EXPECT_EQ(ran.status, 1);
    nlohmann::json j = json(ran);
    EXPECT_EQ(j["error_code"], -9);
    // The message alone, so that results group by it; the path in the detail,
    // and once on standard error.
    EXPECT_EQ(j["error"], "cannot start child process");
    EXPECT_EQ(j["detail"], "'" + path + "': No such file or directory");
    EXPECT_EQ(ran.err, "scuttel run: " + learner_advice(ERROR_START_CHILD, "") + "\n'" + path +
                           "': No such file or directory\ncannot start child process (-9)\n");
}

TEST_F(ScuttelRun, EscapesEveryByteOfADetailInJson) {
    std::string path = controller("ctl", "printf '\"\\\\\\001\\377'; exec sleep 100\n");
    nlohmann::json j = json(run("--json '" + path + "'"));
    EXPECT_EQ(j["detail"], "request 1 '\"\\\\\\x01\\xff': no request starts with '\"'; '\"' at column 1");
    path = controller("ctl2", "printf 'm\\377\\n'; exec sleep 100\n");
    j = json(run("--json '" + path + "'"));
    EXPECT_EQ(j["detail"], "request 1 'm\\xff': unexpected byte '\\xff' before a number; '\\xff' at column 2");
}

TEST_F(ScuttelRun, PassesArgumentsAndStandardErrorThrough) {
    std::string path = controller("ctl", "echo \"args: $*\" >&2; printf 'd 0\\n'; read r\n");
    Ran ran = run("-- '" + path + "' -x 'two words'");
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.err, "args: -x two words\n");
}

TEST_F(ScuttelRun, TracesTheRequestsAndRepliesAndSavesTheMaze) {
    auto maze = maze_create(4, 3);
    maze_set_cell(*maze, 1, 0, CELL_CORN, 5);
    std::FILE* file = std::fopen((dir / "in.maz").c_str(), "w");
    ASSERT_EQ(maze_write(*maze, file), 0);
    std::fclose(file);

    std::string path =
        controller("ctl", "for r in 'c' 'm 0' 'l 0 12' 'd 0'; do printf '%s\\r\\n' \"$r\"; read x; done\n");
    Ran ran = run("--maze in.maz --save out.maz --trace trace.txt '" + path + "'");
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(contents(dir / "trace.txt"),
              "> c\\r\n< c 0 0 0 0 1 0 0\n> m 0\\r\n< m 0 1 0 0 5\n> l 0 12\\r\n< l 0 0 5\n> d 0\\r\n< d 0\n");
    file = std::fopen((dir / "out.maz").c_str(), "r");
    ASSERT_NE(file, nullptr);
    auto saved = maze_read(file);
    std::fclose(file);
    ASSERT_TRUE(saved);
    EXPECT_EQ(maze_cell(*saved, 1, 0) & CELL_CORN, 0);
}

TEST_F(ScuttelRun, TracesTheUnfinishedLineAndKeepsALongLineShort) {
    // Stopped by the timeout inside its second request.
    std::string path = controller("ctl", "printf 'c\\n'; read r; printf 't 0 '; exec sleep 100\n");
    Ran ran = run("--json --timeout 0.3 --trace trace.txt '" + path + "'");
    EXPECT_EQ(ran.status, 3) << ran.err;
    EXPECT_EQ(contents(dir / "trace.txt"), "> c\n< c 0 0 0 0 0 0 0\n> t 0\\x20   [no line end yet]\n");

    // 20 MB of blanks before a bad byte: the detail shows 80 bytes of them.
    path = controller("ctl2", "printf m; head -c 20000000 /dev/zero | tr '\\0' ' '; printf 'x\\n'; exec sleep 100\n");
    ran = run("--json --trace trace.txt '" + path + "'");
    EXPECT_EQ(ran.status, 1);
    std::string detail =
        "request 1 'm" + std::string(79, ' ') + "'...: unexpected byte 'x' before a number; 'x' at column 20000002";
    EXPECT_EQ(json(ran)["detail"], detail);
    EXPECT_LT(ran.out.size(), 400u);
    EXPECT_EQ(contents(dir / "trace.txt"), "> m" + std::string(79, ' ') + "...\n");
}

TEST_F(ScuttelRun, RefusesBadUsageWithStatus2) {
    const char* usages[] = {
        "--timeout -1",     "--timeout abc", "--timeout nan", "--timeout -nan",     "--timeout 0",
        "--timeout -1e300", "--timeout 5x",  "--bogus",       "--maze missing.maz", "--trace /no/such/folder/t",
    };
    for (const char* args : usages) {
        Ran ran = run(args);
        EXPECT_EQ(ran.status, 2) << args;
        EXPECT_EQ(ran.out, "") << args;
    }
}

// A timeout too long to count in milliseconds is no limit: it neither stops
// the run at once nor wraps.
TEST_F(ScuttelRun, HugeTimeoutsMeanNoLimit) {
    for (const char* timeout : {"9.3e15", "1e300", "inf", "1e-300"}) {
        const std::string path = controller("ctl", "printf 'c\\n'; read r; sleep 0.2; printf 'd 0\\n'; read r\n");
        Ran ran = run(std::string("--json --timeout ") + timeout + " '" + path + "'");
        if (std::string(timeout) == "1e-300") {  // a real limit, and a short one
            EXPECT_EQ(ran.status, 3) << timeout;
            continue;
        }
        EXPECT_EQ(ran.status, 0) << timeout << "\n" << ran.err;
        EXPECT_EQ(json(ran)["end"], "done") << timeout;
    }
}

// Everything after the controller's path reaches it byte for byte, with or
// without a "--" before the path: brackets, commas, braces, empty strings,
// leading dashes (our own options too) and bytes that are not UTF-8.
TEST_F(ScuttelRun, PassesEveryArgumentByteForByte) {
    const std::string path =
        controller("ctl", "for a in \"$@\"; do printf '%s\\0' \"$a\"; done >args; printf 'd 0\\n'; read r\n");
    const std::vector<std::vector<std::string>> cases = {
        {"[x]"},
        {"[a, b]", "[a,b]", "[]", "["},
        {"{c}", "{a,b}", "a,b", ",", ""},
        {"", "", "-"},
        {"-x", "--json", "--timeout", "1", "--maze=x", "--", "-h", "--help"},
        {"\xff\xfe", "caf\xc3\xa9", "two words", "it's", "$HOME", "a\tb"},
    };
    for (const std::vector<std::string>& args : cases) {
        std::string expected;
        std::string line;
        for (const std::string& a : args) {
            expected += a + '\0';
            line += " " + quoted(a);
        }
        for (const char* mark : {"", "-- ", "--json -- "}) {
            fs::remove(dir / "args");
            Ran ran = run(std::string(mark) + quoted(path) + line);
            EXPECT_EQ(ran.status, 0) << mark << line << "\n" << ran.err;
            EXPECT_EQ(contents(dir / "args"), expected) << mark << line;
        }
    }
}

// --save is checked before the controller starts: never the maze it runs
// on, never a file that cannot be written.
TEST_F(ScuttelRun, RefusesASaveItCouldNotMakeBeforeTheRun) {
    auto maze = maze_create(4, 3);
    std::FILE* file = std::fopen((dir / "class.maz").c_str(), "w");
    ASSERT_EQ(maze_write(*maze, file), 0);
    std::fclose(file);
    const std::string before = contents(dir / "class.maz");
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "class.maz", dir / "link.maz");
    const std::string path = controller("ctl", "touch started; printf 'c\\n'; read r; printf 'd 0\\n'; read r\n");
    struct Case {
        const char* options;
        const char* message;
    };
    const Case cases[] = {
        {"--maze class.maz --save class.maz", "scuttel run: --save would overwrite the maze file class.maz\n"},
        {"--maze class.maz --save ./class.maz", "scuttel run: --save would overwrite the maze file class.maz\n"},
        {"--maze class.maz --save link.maz", "scuttel run: --save would overwrite the maze file class.maz\n"},
        {"--save no/such/folder.maz", "scuttel run: cannot open file\nno/such/folder.maz\n"},
        {"--save folder", "scuttel run: cannot open file\nfolder\n"},
    };
    for (const Case& c : cases) {
        Ran ran = run(std::string(c.options) + " '" + path + "'");
        EXPECT_EQ(ran.status, 2) << c.options;
        EXPECT_EQ(ran.err, c.message) << c.options;
        EXPECT_EQ(ran.out, "") << c.options;
        EXPECT_FALSE(fs::exists(dir / "started")) << c.options;
    }
    EXPECT_EQ(contents(dir / "class.maz"), before);
}

// A result or a trace that did not reach its file whole is an error.
TEST_F(ScuttelRun, WriteErrorsOfTheResultAndTheTraceAreStatus2) {
    struct Case {
        const char* options;
        const char* output;
        const char* message;
    };
    const Case cases[] = {
        {"--trace /dev/full", "out", "scuttel run: write error on file\n/dev/full\n"},
        {"", "/dev/full", "scuttel run: write error on file\nstandard output\n"},
        {"--json", "/dev/full", "scuttel run: write error on file\nstandard output\n"},
    };
    for (const Case& c : cases) {
        const std::string command = "cd '" + dir.string() + "' && '" SCUTTEL_BIN "/scuttel' run " + c.options +
                                    " </dev/null >" + c.output + " 2>err";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << c.options << " >" << c.output;
        EXPECT_EQ(contents(dir / "err"), c.message) << c.options << " >" << c.output;
    }
}

// Killed from outside, scuttel run ends the controller and all it started,
// then dies of the same signal. Killed with SIGKILL it can end nothing
// itself, and still nothing stays behind.
TEST_F(ScuttelRun, DiesOfTheSignalThatKillsItAndTakesTheRunAlong) {
    for (int number : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(strsignal(number));
        // The mark is in the controller's path (the exec helper's and the
        // controller's arguments), in its environment and in the arguments
        // of the daemon it leaves.
        const std::string mark = process_mark_new();
        const std::string path =
            controller("ctl-" + mark, "export SCUTTEL_TEST_MARK=" + mark + "\n" + process_mark_daemon(mark) +
                                          "sleep 300 & echo $! >helper; echo $$ >pid; printf 'c\\n'; read r; "
                                          "exec sleep 300\n");
        fs::remove(dir / "pid");
        fs::remove(dir / "helper");
        const std::string program = SCUTTEL_BIN "/scuttel";
        const pid_t scuttel = fork();
        ASSERT_GE(scuttel, 0);
        if (scuttel == 0) {
            if (chdir(dir.c_str()) == 0)
                execl(program.c_str(), program.c_str(), "run", path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Wait until the controller has sent its first request.
        pid_t pid = 0;
        pid_t helper = 0;
        for (int i = 0; i < 500 && (pid == 0 || helper == 0); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            pid = std::atoi(contents(dir / "pid").c_str());
            helper = std::atoi(contents(dir / "helper").c_str());
        }
        ASSERT_GT(pid, 0);
        ASSERT_GT(helper, 0);
        // scuttel, the exec helper, the controller, its job and its daemon.
        EXPECT_EQ(process_mark_wait(mark, [](int n) { return n >= 5; }), 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(kill(scuttel, number), 0);
        int status = 0;
        ASSERT_EQ(waitpid(scuttel, &status, 0), scuttel);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << "status " << status;
        if (number != SIGKILL) {
            // Everything was ended and reaped before scuttel died.
            EXPECT_EQ(kill(pid, 0), -1);
            EXPECT_EQ(errno, ESRCH);
            EXPECT_EQ(process_mark_count(mark), 0);
        }
        // After a SIGKILL the exec helper ends it all a moment later.
        EXPECT_EQ(process_mark_wait(mark, [](int n) { return n == 0; }), 0);
        EXPECT_FALSE(process_alive(helper));
    }
}

// A daemon that the controller leaves holding its pipes does not keep the
// run going once the controller has exited (no timeout comes into it), and
// does not outlive the run.
TEST_F(ScuttelRun, ADaemonOfTheControllerNeitherKeepsTheRunNorOutlivesIt) {
    struct Case {
        const char* what;
        const char* rest;  // the controller, after starting its daemon
        int status;
        const char* end;
        int error_code;
    };
    const Case cases[] = {
        {"exits without d", "printf 'c\\n'; read r; exit 0\n", 1, "error", -8},
        {"exits after d", "printf 'c\\n'; read r; printf 'd 0\\n'; read r\n", 0, "done", 0},
        {"is killed", "printf 'c\\n'; read r; kill -KILL $$\n", 1, "error", -8},
    };
    for (const Case& c : cases) {
        const std::string mark = process_mark_new();
        for (bool double_fork : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (double_fork ? ", double-forked daemon" : ", setsid daemon"));
            const std::string daemon = double_fork ? process_mark_daemon(mark)
                                                   : "setsid '" + process_mark_bin() + "/process_probe' sleep daemon-" +
                                                         mark + " &\n" + process_mark_await("daemon-" + mark);
            const std::string path = controller("ctl", daemon + c.rest);
            // Far longer than the run takes: only a run kept alive meets it.
            Ran ran = run("--json --timeout 120 '" + path + "'");
            EXPECT_EQ(ran.status, c.status) << ran.err;
            nlohmann::json j = json(ran);
            EXPECT_EQ(j["end"], c.end);
            EXPECT_EQ(j["error_code"], c.error_code);
            EXPECT_EQ(process_mark_count(mark), 0);
        }
    }
}

}  // namespace

namespace {

struct Silent {
    const char* body;
    const char* detail;
};

// What the run was waiting for when the timeout came.
const Silent SILENT[] = {
    {"exec sleep 100\n", "stopped after 0.5 s waiting for request 1; nothing received since the start"},
    {"printf 'c\\n'; read r; exec sleep 100\n",
     "stopped after 0.5 s waiting for request 2; nothing received since reply 1"},
    {"printf 'c\\n'; read r; printf 'm 0'; exec sleep 100\n",
     "stopped after 0.5 s waiting for request 2; request 2 'm 0' had no line end"},
};

}  // namespace

TEST_F(ScuttelRun, ATimeoutSaysWhatTheRunWaitedFor) {
    for (const Silent& s : SILENT) {
        std::string path = controller("ctl", s.body);
        Ran ran = run("--json --timeout 0.5 '" + path + "'");
        EXPECT_EQ(ran.status, 3) << s.body << ran.err;
        EXPECT_EQ(json(ran)["detail"], s.detail) << s.body;
        EXPECT_EQ(ran.err, std::string("scuttel run: ") + s.detail + "\n") << s.body;  // no hint before 2 s
    }
}

// After two seconds without a whole request the hint comes, once.
TEST_F(ScuttelRun, HintsAtASilentController) {
    std::string path = controller("ctl", "printf 'c\\n'; read r; printf 'm 0'; exec sleep 100\n");
    Ran ran = run("--timeout 3 '" + path + "'");
    EXPECT_EQ(ran.status, 3);
    const std::string hint = "scuttel run: Waiting for request 2 for 2 s: received 'm 0' but no line end yet.";
    const size_t at = ran.err.find(hint);
    ASSERT_NE(at, std::string::npos) << ran.err;
    EXPECT_EQ(ran.err.find("Waiting for", at + hint.size()), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("stopped after 3 s waiting for request 2; request 2 'm 0' had no line end"),
              std::string::npos)
        << ran.err;
}

// What most likely went wrong comes first, in the same words as the window's.
TEST_F(ScuttelRun, SaysFirstWhatMostLikelyWentWrong) {
    struct Case {
        const char* body;
        const char* first;
    };
    const Case cases[] = {
        {"printf 'c\\n'; read r; kill -SEGV $$\n",
         "scuttel run: Your program crashed: signal 11 (segmentation fault)\n"},
        {"printf 'I am at 1 0\\n'; read r\n",
         "scuttel run: Your program wrote 'I am at 1 0' where a request belongs: this looks like text meant for you: "
         "write debugging output to standard error (`log()` in the libraries)\n"},
    };
    for (const Case& c : cases) {
        Ran ran = run("'" + controller("ctl", c.body) + "'");
        EXPECT_EQ(ran.status, 1) << c.body;
        EXPECT_EQ(ran.err.substr(0, ran.err.find('\n') + 1), c.first) << ran.err;
    }
    // A timeout tells what the controller did meanwhile.
    Ran ran = run("--timeout 1.05 '" + controller("busy", "printf 'c\\n'; read r; while :; do :; done\n") + "'");
    EXPECT_EQ(ran.status, 3);
    EXPECT_NE(ran.err.find("scuttel run: Waiting for request 2: your program has been busy for 1 s without sending a "
                           "request: an endless loop?\n"),
              std::string::npos)
        << ran.err;
}
