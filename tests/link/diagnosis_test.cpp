// The diagnoses of a failed run: from texts and made-up ends first, then
// from real controllers that fail the ways learners' programs do.

#include "link/diagnosis.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "link/explain.h"
#include "link/run.h"
#include "maze/maze.h"
#include "tests/support/files.h"

namespace {

// Real standard error of uncaught errors, as the interpreters print them.
const char* const PYTHON_TRACEBACK =
    "c sent\n"
    "Traceback (most recent call last):\n"
    "  File \"/tmp/tb/mine.py\", line 5, in <module>\n"
    "    f()\n"
    "  File \"/tmp/tb/mine.py\", line 3, in f\n"
    "    return 1/0\n"
    "           ~^~\n"
    "ZeroDivisionError: division by zero\n";
// A syntax error has no Traceback header: the text starts at the File line, and the source line
// and caret stand between it and the error line.
const char* const PYTHON_SYNTAX =
    "  File \"/tmp/tb/syn.py\", line 1\n"
    "    print(\"a\"\n"
    "         ^\n"
    "SyntaxError: '(' was never closed\n";
// Here the place comes first, as path:line, and the error line is followed by stack frames and a
// version line, so neither the first nor the last line is the error. The expected place is
// mine.js:1, without the column that the frames carry.
const char* const NODE_EXCEPTION =
    "/tmp/tb/mine.js:1\n"
    "function f(){ return undefined.x; }\n"
    "                               ^\n"
    "\n"
    "TypeError: Cannot read properties of undefined (reading 'x')\n"
    "    at f (/tmp/tb/mine.js:1:32)\n"
    "    at Object.<anonymous> (/tmp/tb/mine.js:2:1)\n"
    "    at node:internal/main/run_main_module:28:49\n"
    "\n"
    "Node.js v20.20.2\n";
// The error shares its line with the thread prefix, which the expected text drops, and the place
// is in the parentheses of the tab-indented frame below it.
const char* const JAVA_EXCEPTION =
    "Exception in thread \"main\" java.lang.ArithmeticException: / by zero\n"
    "\tat Controller.main(Controller.java:4)\n";

TEST(DiagnosisTraceback, FindsTheErrorLineAndWhereItHappened) {
    struct Case {
        const char* errors;
        const char* line;
    };
    // Unix paths are cut to the file name, while the Windows path stays whole and its carriage
    // returns are dropped. The last three texts hold no error and must give an empty string; two
    // of them contain the word "at", which also begins a stack frame in Java and Node.
    const Case cases[] = {
        {PYTHON_TRACEBACK, "ZeroDivisionError: division by zero (mine.py, line 3)"},
        {PYTHON_SYNTAX, "SyntaxError: '(' was never closed (syn.py, line 1)"},
        {NODE_EXCEPTION, "TypeError: Cannot read properties of undefined (reading 'x') (mine.js:1)"},
        {JAVA_EXCEPTION, "java.lang.ArithmeticException: / by zero (Controller.java:4)"},
        {"Traceback (most recent call last):\r\n  File \"C:\\x\\m.py\", line 2, in <module>\r\nKeyError: 3\r\n",
         "KeyError: 3 (C:\\x\\m.py, line 2)"},
        {"at start\nnothing else\n", ""},
        {"", ""},
        {"   at the end", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(diagnosis_traceback(c.errors), c.line) << c.errors;
}

// Builds the end of a controller that started and exited by itself. W_EXITCODE packs the status as
// waitpid reports it, so 127 becomes 0x7f00. The path is meant not to exist, so that only the
// status, the error text and the last request decide the diagnosis.
ControllerEnd exited(int status, const std::string& errors = "", const std::string& request = "") {
    ControllerEnd end;
    end.controller = "/nowhere/mine.py";
    end.started = true;
    end.ended_alone = true;
    end.wait_status = W_EXITCODE(status, 0);
    end.error_tail = errors;
    end.last_request = request;
    return end;
}

// Starts from a normal exit and replaces the whole wait status. A bare signal number there, such
// as 11 for SIGSEGV, reads as a death by that signal without a core dump.
ControllerEnd killed(int signal) {
    ControllerEnd end = exited(0);
    end.wait_status = signal;  // as waitpid tells a death by that signal
    return end;
}

// Builds the end of a controller that the run stopped because of what it wrote. With ended_alone
// false the zero exit status says nothing about the program, and the last request is the evidence.
ControllerEnd ended_by_run(const std::string& request) {
    ControllerEnd end = exited(0, "", request);
    end.ended_alone = false;
    return end;
}

TEST(DiagnosisOfEnd, NamesTheCauseOfAFailedRun) {
    // An empty said means that no diagnosis may be given. The number of requests matters because a
    // status such as 127 only points to a failed start while no request has arrived.
    struct Case {
        int32_t code;
        int64_t requests;
        ControllerEnd end;
        std::string said;
    };
    // Rows differ in one thing at a time. Status 127 is explained after 0 requests but not after
    // 2, and a traceback counts with status 1 but not with status 0. The last row has code 0, a
    // run without an error, so even a segmentation fault stays unmentioned. The number 10 for
    // SIGUSR1 is the Linux one on x86 and ARM.
    const Case cases[] = {
        {ERROR_BROKEN_PIPE, 3, killed(SIGSEGV), "Your program crashed: signal 11 (segmentation fault)"},
        {ERROR_BROKEN_PIPE, 3, killed(SIGABRT), "Your program crashed: signal 6 (aborted)"},
        {ERROR_BROKEN_PIPE, 3, killed(SIGUSR1), "Your program crashed: signal 10 (SIGUSR1)"},
        {ERROR_BROKEN_PIPE, 1, exited(1, PYTHON_TRACEBACK),
         "Your program crashed: ZeroDivisionError: division by zero (mine.py, line 3)"},
        {ERROR_BROKEN_PIPE, 0, exited(1, JAVA_EXCEPTION),
         "Your program crashed: java.lang.ArithmeticException: / by zero (Controller.java:4)"},
        // A traceback of an exit with status 0 was handled by the program.
        {ERROR_BROKEN_PIPE, 3, exited(0, PYTHON_TRACEBACK), ""},
        {ERROR_BROKEN_PIPE, 3, exited(2, "bad things\n"), ""},
        {ERROR_BROKEN_PIPE, 0, exited(127, "/usr/bin/env: 'pythn3': No such file or directory\n"),
         "Your program exited with status 127 before its first request: a program it starts was not found "
         "(/usr/bin/env: 'pythn3': No such file or directory)"},
        {ERROR_BROKEN_PIPE, 0, exited(126),
         "Your program exited with status 126 before its first request: not executable: a program it starts may "
         "not be run"},
        {ERROR_BROKEN_PIPE, 2, exited(127), ""},
        {ERROR_READ_PIPE, 1, ended_by_run("I am at 1 0"),
         "Your program wrote 'I am at 1 0' where a request belongs: this looks like text meant for you: write "
         "debugging output to standard error (`log()` in the libraries)"},
        {ERROR_READ_PIPE, 1, ended_by_run("x=3"),
         "Your program wrote 'x=3' where a request belongs: this looks "
         "like text meant for you: write debugging output to standard "
         "error (`log()` in the libraries)"},
        {ERROR_READ_PIPE, 1, ended_by_run("created"),
         "Your program wrote 'created' where a request belongs: this "
         "looks like text meant for you: write debugging output to "
         "standard error (`log()` in the libraries)"},
        // A request in words, or one letter wrong, is a request: its own
        // advice says what is wrong with it.
        {ERROR_READ_PIPE, 1, ended_by_run("move 0"), ""},
        {ERROR_READ_PIPE, 1, ended_by_run("turn 0 -1"), ""},
        {ERROR_READ_PIPE, 1, ended_by_run("m 0 1"), ""},
        {ERROR_READ_PIPE, 1, ended_by_run("x 0"), ""},
        {0, 3, killed(SIGSEGV), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(diagnosis_of_end(c.code, c.requests, c.end), c.said) << c.said;
}

// These cases need real files, because the exit status alone cannot tell a bad first line from a
// missing program.
TEST(DiagnosisOfEnd, ReadsTheProgramFileForItsFirstLine) {
    ScratchFolder scratch("diagnosis");
    const std::string windows = scratch.file("mine.py").string();
    // The carriage return becomes part of the interpreter's name, so env looks for a program
    // called python3 plus CR and exits with 127.
    write_file(windows, "#!/usr/bin/env python3\r\nprint('c')\r\n");
    chmod(windows.c_str(), 0755);
    // The counterpart with the same status but Unix line ends, which must get the general message.
    const std::string plain = write_script(scratch.file("plain.sh"), "exit 127\n");
    const std::string closed = scratch.file("closed.py").string();
    write_file(closed, "#!/usr/bin/env python3\n");
    // No execute bit is set, so the mode is the only thing wrong with this file.
    chmod(closed.c_str(), 0644);

    ControllerEnd end = exited(127);
    end.controller = windows;
    const std::string cr_lf =
        "mine.py: the first line ends with a Windows line end (CR LF): save the file with Unix line ends";
    EXPECT_EQ(diagnosis_of_end(ERROR_BROKEN_PIPE, 0, end), cr_lf);
    // The line end is harmless once the script has begun.
    EXPECT_EQ(diagnosis_of_end(ERROR_BROKEN_PIPE, 1, end), "");
    // Only the path changes here. The error text is empty, so the message ends without the
    // parentheses seen in the table above.
    end.controller = plain;
    EXPECT_EQ(diagnosis_of_end(ERROR_BROKEN_PIPE, 0, end),
              "Your program exited with status 127 before its first request: a program it starts was not found");

    // Stands for a program that could not be started at all, so there is no exit status to go by
    // and only the file can explain the failure.
    ControllerEnd never = ControllerEnd{};
    never.controller = windows;
    EXPECT_EQ(diagnosis_of_end(ERROR_START_CHILD, 0, never), cr_lf);
    never.controller = closed;
    EXPECT_EQ(diagnosis_of_end(ERROR_START_CHILD, 0, never),
              "closed.py: not executable: make it executable (chmod +x closed.py)");
    // With no file to look at there is nothing to add, and the diagnosis must stay empty instead
    // of blaming the mode or the line ends.
    never.controller = scratch.file("missing").string();
    EXPECT_EQ(diagnosis_of_end(ERROR_START_CHILD, 0, never), "");
}

// Builds a silence in which the run waits for request 3. A partial is text that has arrived
// without its line end.
Silence silent(int64_t waited_ms, ControllerActivity activity, const std::string& partial = "") {
    Silence s;
    s.request = 3;
    s.waiting = true;
    s.waited_ms = waited_ms;
    s.partial = partial;
    s.activity = activity;
    return s;
}

TEST(DiagnosisSilence, TellsALoopFromAMissingFlush) {
    EXPECT_EQ(diagnosis_silence(silent(2400, ControllerActivity::Busy)),
              "Waiting for request 3: your program has been busy for 2 s without sending a request: an endless loop?");
    // Both sides are waiting for each other: the run for a request, the program for the reply.
    // That can only be if the request was written but never left the program's buffer.
    EXPECT_EQ(diagnosis_silence(silent(2000, ControllerActivity::ReadingInput)),
              std::string("Waiting for request 3 for 2 s while your program waits for its reply: the request is "
                          "still in its output buffer: ") +
                  FLUSH_ADVICE);
    // When the activity does not settle the cause, the text must equal the general hint for the
    // same request, whole seconds and partial.
    for (ControllerActivity unsure : {ControllerActivity::Idle, ControllerActivity::Unknown})
        EXPECT_EQ(diagnosis_silence(silent(2000, unsure)), silence_hint(3, 2, ""));
    // A line end missing is what to mend, whatever the program does.
    EXPECT_EQ(diagnosis_silence(silent(2000, ControllerActivity::Busy, "m 0")), silence_hint(3, 2, "m 0"));

    // The status line grows in steps: nothing at 900 ms, the bare wait at 1500 ms, and a guess at
    // the cause from 2000 ms. Seconds are cut, not rounded, so 1500 ms reads as 1 s.
    EXPECT_EQ(diagnosis_silence_status(silent(900, ControllerActivity::Busy)), "");
    EXPECT_EQ(diagnosis_silence_status(silent(1500, ControllerActivity::Busy)), "Waiting for request 3 since 1 s");
    EXPECT_EQ(diagnosis_silence_status(silent(2000, ControllerActivity::Busy)),
              "Waiting for request 3 since 2 s: an endless loop?");
    EXPECT_EQ(diagnosis_silence_status(silent(3000, ControllerActivity::ReadingInput)),
              "Waiting for request 3 since 3 s: flush standard output after every request?");
    EXPECT_EQ(diagnosis_silence_status(silent(2000, ControllerActivity::Idle, "m 0")),
              "Waiting for request 3 since 2 s: received 'm 0' but no line end yet");
    // While the run is not waiting for a request, the silence is not the program's, so even 5 s of
    // it gives no text.
    Silence serving = silent(5000, ControllerActivity::Busy);
    serving.waiting = false;
    EXPECT_EQ(diagnosis_silence_status(serving), "");
}

// CPU time is a running total of the process, so a single reading says little. The share is taken
// between the first look of a silence and the present one.
TEST(SilenceObserve, CountsTheCpuTimeSinceTheFirstLook) {
    struct Look {
        int64_t at_ms;
        ProcessActivity activity;
        ControllerActivity said;
    };
    // In these values the second field is the CPU time in ms, the third tells whether the process
    // runs and the fourth whether it reads its input.
    const ProcessActivity reading{true, 500, false, true};
    const auto cpu = [](int64_t ms, bool running) { return ProcessActivity{true, ms, running, false}; };
    // The order matters, since all looks feed one watch. The first sets the base at 1000 ms with
    // 100 ms of CPU time. At 1500 the share is (360 - 100) / (1500 - 1000), or 52 percent, which
    // is busy; at 2000 it is 400 / 1000, or 40 percent, which is idle.
    const Look looks[] = {
        {1000, cpu(100, true), ControllerActivity::Busy},   // the first look: it runs
        {1100, cpu(150, false), ControllerActivity::Idle},  // too soon to count: it does not run
        {1500, cpu(360, false), ControllerActivity::Busy},  // 260 ms of 500
        {2000, cpu(500, true), ControllerActivity::Idle},   // 400 ms of 1000: less than half, running or not
        {2000, reading, ControllerActivity::ReadingInput}, {2000, ProcessActivity{}, ControllerActivity::Unknown},
    };
    SilenceWatch watch;
    silence_start(watch, 0);
    for (const Look& look : looks)
        EXPECT_EQ(silence_observe(watch, look.activity, look.at_ms), look.said) << look.at_ms;
    // A reply begins a new silence, with a first look of its own.
    silence_replied(watch, 1, 3000);
    EXPECT_EQ(silence_observe(watch, cpu(500, false), 4000), ControllerActivity::Idle);
    // From the new base this is 400 ms of 500, so busy. Counted from the old base it would be 800
    // ms of 3500 and idle, so this line fails if a reply does not reset the first look.
    EXPECT_EQ(silence_observe(watch, cpu(900, false), 4500), ControllerActivity::Busy);
}

// Real controllers, each failing as a learner's might.
class RunDiagnosis : public testing::Test {
protected:
    void SetUp() override {
        maze = maze_create(20, 15);
        run.reset(run_create(RunHooks{}));
        ASSERT_NE(run, nullptr);
    }
    // GoogleTest calls this even when SetUp failed, hence the check for null. It also stops a
    // controller that a failed assertion left running, and it quits a second time after tests that
    // have already quit their run.
    void TearDown() override {
        if (run)
            run_quit(*run);
    }
    // Runs controller to its end and gives the diagnosis.
    std::string diagnose(const std::string& controller, const std::vector<std::string>& arguments = {}) {
        // The result of the start is not checked, because a failed start is one of the ends to
        // diagnose.
        run_start(*run, *maze, controller, arguments);
        // The deadline is a point on the run's clock, 60 s from now. EXPECT is used since ASSERT
        // cannot stand in a function that returns a value.
        EXPECT_TRUE(run_wait_idle(*run, run_clock_ms() + 60000));
        run_quit(*run);
        return run_diagnosis(*run);
    }
    // The name is the same each time, so a test with two scripts must quit the first run before it
    // writes the second.
    std::string script(const std::string& body) { return write_script(scratch.file("ctl"), body); }
    // Waits, briefly, until the reader waits for request with the
    // controller's process looked at as doing what was expected.
    ControllerActivity activity_after(int64_t request, ControllerActivity expected) {
        ControllerActivity seen = ControllerActivity::Unknown;
        // Gives up after 2000 tries with 5 ms of sleep between them, at least 10 s. The last
        // activity seen is then returned, so the caller's comparison shows what it was instead.
        for (int i = 0; i < 2000 && seen != expected; i++) {
            // One reading of the clock serves both calls below, so that now - s.waited_ms is the
            // moment this silence began.
            const int64_t now = run_clock_ms();
            Silence s = run_silence(*run, now);
            if (s.waiting && s.request == request) {
                // As if a second had passed: the process is looked at.
                seen = run_silence(*run, now - s.waited_ms + SILENCE_LOOK_MS).activity;
            }
            if (seen != expected)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return seen;
    }
    // Members are destroyed in reverse order: the run goes first, then the maze it was started
    // with, and the folder holding its script last.
    ScratchFolder scratch{"diagnosis"};
    std::unique_ptr<Maze> maze;
    RunPtr run;
};

TEST_F(RunDiagnosis, ACrashIsNamedByItsSignal) {
    // The script sends one request and reads the reply before it kills itself, so the crash falls
    // in the middle of a run and not at its start.
    EXPECT_EQ(diagnose(script("printf 'c\\n'; read r; kill -SEGV $$\n")),
              "Your program crashed: signal 11 (segmentation fault)");
    // The error text begins with it.
    const RunError error = run_error(*run);
    // The run still answers after run_quit. Its text is split at the first line end: the diagnosis
    // comes before it, and the usual error text must follow unchanged.
    const std::string text = run_error_text(*run, error.code, error.detail, "ctl");
    EXPECT_EQ(text.substr(0, text.find('\n')), "Your program crashed: signal 11 (segmentation fault)");
    EXPECT_EQ(text.substr(text.find('\n') + 1), learner_error_text(error.code, error.detail, "ctl"));
}

// A shell script prints the traceback, so the test needs no Python: the text on standard error and
// exit status 1 are enough.
TEST_F(RunDiagnosis, AScriptCrashIsNamedByItsTraceback) {
    EXPECT_EQ(diagnose(script("printf 'c\\n'; read r\n"
                              "echo 'Traceback (most recent call last):' >&2\n"
                              "echo '  File \"/home/me/mine.py\", line 9, in <module>' >&2\n"
                              "echo 'ZeroDivisionError: division by zero' >&2\n"
                              "exit 1\n")),
              "Your program crashed: ZeroDivisionError: division by zero (mine.py, line 9)");
}

TEST_F(RunDiagnosis, TextOnStandardOutputIsMeantForTheLearner) {
    // The last read keeps the script alive after the bad line, so that the run ends it and the
    // script does not exit by itself.
    EXPECT_EQ(diagnose(script("printf 'c\\n'; read r; printf 'I am at 1 0\\n'; read r\n")),
              "Your program wrote 'I am at 1 0' where a request belongs: this looks like text meant for you: write "
              "debugging output to standard error (`log()` in the libraries)");
}

TEST_F(RunDiagnosis, AWindowsLineEndInTheFirstLine) {
    // Here the script does start, since env exists; env then fails to find the interpreter, and
    // the program ends before its first request.
    const std::string env_line = scratch.file("env_line").string();
    write_file(env_line, "#!/usr/bin/env sh\r\nprintf 'c\\n'\r\n");
    chmod(env_line.c_str(), 0755);
    EXPECT_EQ(diagnose(env_line),
              "env_line: the first line ends with a Windows line end (CR LF): save the file "
              "with Unix line ends");
    // Here the kernel itself looks for the interpreter /bin/sh plus CR, so the start fails. Both
    // ways must lead to the same diagnosis.
    const std::string direct = scratch.file("direct").string();
    write_file(direct, "#!/bin/sh\r\nprintf 'c\\n'\r\n");
    chmod(direct.c_str(), 0755);
    EXPECT_EQ(diagnose(direct),
              "direct: the first line ends with a Windows line end (CR LF): save the file with "
              "Unix line ends");
}

TEST_F(RunDiagnosis, AProgramThatMayNotRun) {
    const std::string closed = scratch.file("closed.sh").string();
    write_file(closed, "#!/bin/sh\nprintf 'c\\n'\n");
    // Without an execute bit for anyone, Linux refuses to start the file even for root.
    chmod(closed.c_str(), 0644);
    EXPECT_EQ(diagnose(closed), "closed.sh: not executable: make it executable (chmod +x closed.sh)");
}

TEST_F(RunDiagnosis, ABusyControllerIsToldFromOneThatWaitsForItsReply) {
    // The loop uses only shell builtins, so the CPU time is spent in the controller's own process.
    // Request 1 has been answered, so the silence to watch is the one before request 2.
    ASSERT_EQ(run_start(*run, *maze, script("printf 'c\\n'; read r; while :; do :; done\n"), {}), 0);
    EXPECT_EQ(activity_after(2, ControllerActivity::Busy), ControllerActivity::Busy);
    // The loop never ends by itself, and the same run object is started again below, so the first
    // controller must be stopped here.
    run_quit(*run);
    // It wrote "m 0" but did not flush: it waits in a read of its input,
    // here in a process of its own (an interpreter the script started).
    ASSERT_EQ(run_start(*run, *maze, script("printf 'c\\n'; read r; sh -c 'read r'\n"), {}), 0);
    EXPECT_EQ(activity_after(2, ControllerActivity::ReadingInput), ControllerActivity::ReadingInput);
    run_quit(*run);
}

}  // namespace
