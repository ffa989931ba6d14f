// The controller libraries, one language at a time. Their starter programs
// run through scuttel run and must do exactly what the C example does; a
// probe controller in each language runs against a scripted simulator that
// answers well, wrongly or not at all, and must get the documented result
// or error, never hang.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// No test case should come near this; a library that hangs is stopped here.
constexpr auto DEADLINE = std::chrono::seconds(30);

struct Language {
    const char* name;
    std::vector<std::string> probe;    // the probe controller's command
    std::vector<std::string> starter;  // the wall-follower's command
    const char* missing;               // why it cannot run here, or ""
    std::vector<std::string> flood;    // the flood fill's command
};

std::vector<Language> languages() {
    return {
        {"C", {SCUTTEL_BIN "/probe_c"}, {SCUTTEL_BIN "/starter_c"}, "", {SCUTTEL_BIN "/flood_fill_c"}},
        {"Cpp", {SCUTTEL_BIN "/probe_cpp"}, {SCUTTEL_BIN "/starter_cpp"}, "", {SCUTTEL_BIN "/flood_fill_cpp"}},
        {"Python",
         {SCUTTEL_PYTHON, SCUTTEL_SOURCE_DIR "/tests/libraries/probe.py"},
         {SCUTTEL_SOURCE_DIR "/libraries/python/follow_wall.py"},
         SCUTTEL_PYTHON[0] ? "" : "no python3 found at configure time",
         {SCUTTEL_SOURCE_DIR "/libraries/python/flood_fill.py"}},
        {"Java",
         {SCUTTEL_JAVA, "-Xshare:auto", "-XX:TieredStopAtLevel=1", "-cp", SCUTTEL_JAVA_CLASSES, "Probe"},
         {SCUTTEL_JAVA, "-Xshare:auto", "-XX:TieredStopAtLevel=1", "-cp", SCUTTEL_JAVA_CLASSES, "FollowWall"},
         SCUTTEL_JAVA[0] ? "" : "no JDK found at configure time (package default-jdk-headless)",
         {SCUTTEL_JAVA, "-Xshare:auto", "-XX:TieredStopAtLevel=1", "-cp", SCUTTEL_JAVA_CLASSES, "FloodFill"}},
        {"JavaScript",
         {SCUTTEL_NODE, SCUTTEL_SOURCE_DIR "/tests/libraries/probe.js"},
         {SCUTTEL_NODE, SCUTTEL_SOURCE_DIR "/libraries/javascript/follow_wall.js"},
         SCUTTEL_NODE[0] ? "" : "no node found at configure time (package nodejs)",
         {SCUTTEL_NODE, SCUTTEL_SOURCE_DIR "/libraries/javascript/flood_fill.js"}},
    };
}

void PrintTo(const Language& language, std::ostream* os) { *os << language.name; }

std::string language_name(const testing::TestParamInfo<Language>& info) { return info.param.name; }

// A child with its three standard streams on pipes.
struct Child {
    pid_t pid = -1;
    int in = -1;   // writes its standard input
    int out = -1;  // reads its standard output
    int err = -1;  // reads its standard error
};

bool start(Child& child, const std::vector<std::string>& command) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return false;
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        rlimit no_core{0, 0};  // an unhandled C++ exception aborts
        setrlimit(RLIMIT_CORE, &no_core);
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    child = {pid, in[1], out[0], err[0]};
    return true;
}

void close_fd(int& fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// Reads what is ready on fd into text; false at its end or on an error.
bool read_some(int fd, std::string& text) {
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0)
        text.append(buffer, static_cast<size_t>(n));
    return n > 0;
}

// Waits for a line on the child's standard output, collecting its standard
// error meanwhile. False when the output ends first or the deadline passes.
bool read_request(Child& child, std::string& pending, std::string& line, std::string& err, Clock::time_point deadline) {
    for (;;) {
        size_t end = pending.find('\n');
        if (end != std::string::npos) {
            line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return true;
        }
        pollfd fds[2] = {{child.out, POLLIN, 0}, {child.err, POLLIN, 0}};
        int wait_ms =
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (wait_ms <= 0 || poll(fds, child.err >= 0 ? 2 : 1, wait_ms) <= 0)
            return false;
        if (fds[1].revents != 0 && !read_some(child.err, err))
            close_fd(child.err);
        if (fds[0].revents != 0 && !read_some(child.out, pending))
            return false;
    }
}

// Reads both outputs to their end, then reaps the child. Returns its wait
// status, or -1 after killing it at the deadline.
int finish(Child& child, std::string& out, std::string& err, Clock::time_point deadline) {
    while (child.out >= 0 || child.err >= 0) {
        pollfd fds[2] = {{child.out, POLLIN, 0}, {child.err, POLLIN, 0}};
        int wait_ms =
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (wait_ms <= 0 || poll(fds, 2, wait_ms) <= 0)
            break;
        if (fds[0].revents != 0 && !read_some(child.out, out))
            close_fd(child.out);
        if (fds[1].revents != 0 && !read_some(child.err, err))
            close_fd(child.err);
    }
    int status = 0;
    bool hung = child.out >= 0 || child.err >= 0;
    if (hung)
        kill(child.pid, SIGKILL);
    waitpid(child.pid, &status, 0);
    close_fd(child.in);
    close_fd(child.out);
    close_fd(child.err);
    return hung ? -1 : status;
}

// One request the scripted simulator expects, and what it does about it.
struct Exchange {
    const char* request;  // the line it expects, without its line end
    const char* reply;    // the bytes it answers; null for none
    enum Then { Go, CloseRequestsFirst, CloseBoth } then = Go;
};

struct Script {
    const char* name;
    std::vector<std::string> calls;  // the probe's arguments
    std::vector<Exchange> exchanges;
    const char* expected;  // the probe's whole standard error, or the start of its error line
    // The languages it is for, "" for all: a float or a number beyond 32
    // bits can only be passed where the types do not see to it.
    const char* only = "";
};

// The languages whose numbers the library itself must check.
const char* const UNTYPED = "Python JavaScript";

// Runs the probe against the script; after the last exchange the simulator
// closes the probe's input, so a library that reads on must fail, not hang.
struct Outcome {
    int status = 0;
    std::string err;
    std::string extra;  // requests written after the script's last one
};

Outcome run_script(const Language& language, const Script& script) {
    Outcome outcome;
    Child child;
    std::vector<std::string> command = language.probe;
    command.insert(command.end(), script.calls.begin(), script.calls.end());
    if (!start(child, command)) {
        ADD_FAILURE() << "cannot start " << command[0];
        return outcome;
    }
    signal(SIGPIPE, SIG_IGN);
    auto deadline = Clock::now() + DEADLINE;
    std::string pending;
    for (const Exchange& exchange : script.exchanges) {
        std::string line;
        if (!read_request(child, pending, line, outcome.err, deadline)) {
            ADD_FAILURE() << "no request '" << exchange.request << "' came";
            break;
        }
        EXPECT_EQ(line, exchange.request);
        if (exchange.then == Exchange::CloseRequestsFirst)
            close_fd(child.out);
        if (exchange.reply != nullptr && write(child.in, exchange.reply, std::strlen(exchange.reply)) < 0)
            ADD_FAILURE() << "cannot write the reply " << exchange.reply;
        if (exchange.then == Exchange::CloseBoth) {
            close_fd(child.out);
            close_fd(child.in);
        }
    }
    close_fd(child.in);
    outcome.extra = pending;
    outcome.status = finish(child, outcome.extra, outcome.err, deadline);
    EXPECT_NE(outcome.status, -1) << "the probe hung; its standard error:\n" << outcome.err;
    return outcome;
}

// What the probe logs after each call: the call, its result (1 or 0 for a
// move, the grains moved for a load), x, y, heading, look, corn here, load.
const char* const FULL_RUN =
    "create 0 0 0 0 1 0 0\n"
    "m 1 1 0 0 2 3 0\n"
    "p 3 1 0 0 2 0 3\n"
    "l 0 1 0 1 0 0 3\n"
    "m 0 1 0 1 2 0 3\n"
    "r 0 1 0 0 2 0 3\n"
    "t:0 0 1 0 1 0 0 3\n"
    "t:-7 0 1 0 0 0 0 3\n"
    "P 3 1 0 0 0 3 0\n"
    "p:2 2 1 0 0 0 1 2\n"
    "P:1 1 1 0 0 0 2 1\n"
    "d 0 1 0 0 0 2 1\n"
    "ok\n";

// What the probe logs once the scuttel is created.
#define CREATED_LOG "create 0 0 0 0 1 0 0\n"

const std::vector<Exchange> CREATED = {{"c", "c 0 0 0 0 1 0 0\n"}};

std::vector<Exchange> created_then(std::vector<Exchange> more) {
    std::vector<Exchange> all = CREATED;
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

const std::vector<Script>& scripts() {
    static const std::vector<Script> table = {
        // Every verb, every field of every reply, the defaults of the load
        // calls, a crash, and replies with CR LF and tabs.
        {"FullRun",
         {"m", "p", "l", "m", "r", "t:0", "t:-7", "P", "p:2", "P:1", "d"},
         created_then({{"m 0", "m 0 1 0 2 3\n"},
                       {"l 0 12", "l 0 0 3\n"},
                       {"t 0 1", "t 0 1 0\n"},
                       {"m 0", "m 0 1 0 2 0\n"},
                       {"t 0 -1", "t 0 0 2\n"},
                       {"t 0 0", "t 0 1 0\r\n"},
                       {"t 0 -7", "t\t0 0\t0\n"},
                       {"l 0 -12", "l 0 3 0\n"},
                       {"l 0 2", "l 0 1 2\n"},
                       {"l 0 -1", "l 0 2 1\n"},
                       {"d 0", "d 0\n"}}),
         FULL_RUN},
        {"Refused", {"m"}, {{"c", "c -1\n"}}, "error refused create (c): "},
        {"CreateReplyShort",
         {"m"},
         {{"c", "c 0 0 0 0\n"}},
         "error out_of_step create (c): reply out of step: expected 'c' with 7 numbers"},
        {"CreateReplyOtherLetter",
         {"m"},
         {{"c", "m 0 0 0 0 0 0 0\n"}},
         "error out_of_step create (c): reply out of step"},
        {"CreateLoadOutOfRange",
         {"m"},
         {{"c", "c 0 0 0 0 0 0 13\n"}},
         "error out_of_step create (c): reply out of step: load 13 is out of range"},
        {"OtherLetter",
         {"m"},
         created_then({{"m 0", "t 0 1 2\n"}}),
         CREATED_LOG "error out_of_step move (m 0): reply out of step: expected 'm' with 5 numbers, got \"t 0 1 2\""},
        {"NumberMissing",
         {"m"},
         created_then({{"m 0", "m 0 1 0 2\n"}}),
         CREATED_LOG "error out_of_step move (m 0): reply out of step: expected 'm' with 5 numbers"},
        {"NumberTooMany",
         {"r"},
         created_then({{"t 0 -1", "t 0 1 2 3\n"}}),
         CREATED_LOG "error out_of_step turn right (t 0 -1): reply out of step: expected 't' with 3 numbers"},
        {"NotANumber",
         {"p"},
         created_then({{"l 0 12", "l 0 1.5 3\n"}}),
         CREATED_LOG "error out_of_step pick up (l 0 12): reply out of step"},
        {"NumberTooBig",
         {"p"},
         created_then({{"l 0 12", "l 0 99999999999 3\n"}}),
         CREATED_LOG "error out_of_step pick up (l 0 12): reply out of step"},
        {"EmptyLine",
         {"l"},
         created_then({{"t 0 1", "\n"}}),
         CREATED_LOG "error out_of_step turn left (t 0 1): reply out of step"},
        {"OtherId",
         {"m"},
         created_then({{"m 0", "m 1 0 0 0 0\n"}}),
         CREATED_LOG "error out_of_step move (m 0): reply out of step: expected id 0, got 1"},
        {"LookOutOfRange",
         {"l"},
         created_then({{"t 0 1", "t 0 1 7\n"}}),
         CREATED_LOG "error out_of_step turn left (t 0 1): reply out of step: look 7 is out of range"},
        {"DoneReplyWrong",
         {"d"},
         created_then({{"d 0", "m 0\n"}}),
         CREATED_LOG "error out_of_step done (d 0): reply out of step"},
        // The simulator gone: no reply at all, half a reply, a closed pipe
        // for the request itself.
        {"GoneBeforeReply",
         {"m"},
         created_then({{"m 0", nullptr}}),
         CREATED_LOG "error gone move (m 0): the simulator has gone"},
        {"GoneInReply",
         {"m"},
         created_then({{"m 0", "m 0 1", Exchange::CloseBoth}}),
         CREATED_LOG "error gone move (m 0): the simulator has gone in the middle of the reply \"m 0 1\""},
        {"GoneBeforeCreateReply", {}, {{"c", nullptr}}, "error gone create (c): the simulator has gone"},
        {"GoneForTheRequest",
         {"m"},
         {{"c", "c 0 0 0 0 1 0 0\n", Exchange::CloseRequestsFirst}},
         CREATED_LOG "error gone move (m 0): the simulator has gone: cannot send the request"},
        // Calls the library refuses before they reach the simulator.
        {"AfterDone",
         {"d", "m"},
         created_then({{"d 0", "d 0\n"}}),
         CREATED_LOG "d 0 0 0 0 1 0 0\nerror usage move (m 0): the run is over"},
        // An argument a call does not take: one rule in every language,
        // one message that names the call, never a request that was not sent.
        {"NegativeAmount",
         {"p:-1"},
         CREATED,
         CREATED_LOG "error usage pick up: amount -1 is not a whole number from 0 to 2147483647"},
        {"NegativePutDown",
         {"P:-3"},
         CREATED,
         CREATED_LOG "error usage put down: amount -3 is not a whole number from 0 to 2147483647"},
        {"ColourOutOfRange",
         {"K:1,1,17"},
         CREATED,
         CREATED_LOG "error usage paint: colour 17 is not a whole number from 0 to 16"},
        {"SideOutOfRange",
         {"B:1,1,4,2"},
         CREATED,
         CREATED_LOG "error usage believe: side 4 is not a whole number from 0 to 3"},
        {"TextTooLong",
         {"W:1,1,123456789"},
         CREATED,
         CREATED_LOG "error usage write: text \"123456789\" is not 0 to 8 printable ASCII characters"},
        {"SenseBeyond32Bits",
         {"t:2147483648"},
         CREATED,
         CREATED_LOG "error usage turn: sense 2147483648 is not a whole number from -2147483648 to 2147483647",
         UNTYPED},
        {"HalfAGrain",
         {"p:2.5"},
         CREATED,
         CREATED_LOG "error usage pick up: amount 2.5 is not a whole number from 0 to 2147483647",
         UNTYPED},
        // The marks: each call's request and its result (1 on a field of the
        // maze, 0 outside it); nothing of the state changes.
        {"Marks",
         {"K:3,2,9", "W:3,2,12", "W:3,2,", "W:-1,0,a b", "B:3,2,1,2", "K:30,0,1", "E", "d"},
         created_then({{"p 3 2 9", "p 0\n"},
                       {"w 3 2 12", "w 0\n"},
                       {"w 3 2", "w 0\n"},
                       {"w -1 0 a b", "w -1\n"},
                       {"b 3 2 1 2", "b 0\n"},
                       {"p 30 0 1", "p -1\n"},
                       {"e", "e 0\n"},
                       {"d 0", "d 0\n"}}),
         CREATED_LOG "K:3,2,9 1 0 0 0 1 0 0\n"
                     "W:3,2,12 1 0 0 0 1 0 0\n"
                     "W:3,2, 1 0 0 0 1 0 0\n"
                     "W:-1,0,a b 0 0 0 0 1 0 0\n"
                     "B:3,2,1,2 1 0 0 0 1 0 0\n"
                     "K:30,0,1 0 0 0 0 1 0 0\n"
                     "E 0 0 0 0 1 0 0\n"
                     "d 0 0 0 0 1 0 0\n"
                     "ok\n"},
        {"MarkReplyWrong",
         {"K:1,1,1"},
         created_then({{"p 1 1 1", "p 0 0\n"}}),
         CREATED_LOG "error out_of_step paint (p 1 1 1): reply out of step: expected 'p' with 1 number"},
        {"MarkStatusOutOfRange",
         {"B:1,1,0,2"},
         created_then({{"b 1 1 0 2", "b 3\n"}}),
         CREATED_LOG "error out_of_step believe (b 1 1 0 2): reply out of step: status 3 is out of range"},
        // The helpers read as the state is read; called, they fail loudly.
        {"HelpersAreProperties",
         {"Q", "m", "Q", "l", "Q"},
         created_then({{"m 0", "m 0 1 0 2 0\n"}, {"t 0 1", "t 0 1 0\n"}}),
         CREATED_LOG "Q 3 0 0 0 1 0 0\n"
                     "m 1 1 0 0 2 0 0\n"
                     "Q 4 1 0 0 2 0 0\n"
                     "l 0 1 0 1 0 0 0\n"
                     "Q 0 1 0 1 0 0 0\n"
                     "ok\n",
         UNTYPED},
        {"AHelperCalledFailsLoudly", {"Q()"}, CREATED, CREATED_LOG "error typeerror", UNTYPED},
    };
    return table;
}

class Libraries : public testing::TestWithParam<Language> {
protected:
    void SetUp() override {
        if (GetParam().missing[0] != '\0')
            GTEST_SKIP() << GetParam().missing;
    }
};

// Each script, with what the probe logged; the probe exits with 3 after an
// error and sends nothing after it.
TEST_P(Libraries, AnswersEachScriptAsDocumented) {
    for (const Script& script : scripts()) {
        if (script.only[0] != '\0' &&
            (" " + std::string(script.only) + " ").find(" " + std::string(GetParam().name) + " ") == std::string::npos)
            continue;
        SCOPED_TRACE(script.name);
        Outcome outcome = run_script(GetParam(), script);
        EXPECT_EQ(outcome.extra, "") << "requests after the script's last one";
        std::string expected = script.expected;
        if (expected.find("error ") == std::string::npos) {
            EXPECT_EQ(outcome.err, expected);
            EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.err;
            continue;
        }
        // The error line: its start is fixed, the reason's details are the
        // library's own (the system's text for a closed pipe).
        size_t at = outcome.err.find("error ");
        std::string before = expected.substr(0, expected.find("error "));
        EXPECT_EQ(outcome.err.substr(0, at == std::string::npos ? outcome.err.size() : at), before) << outcome.err;
        std::string line = at == std::string::npos ? "" : outcome.err.substr(at);
        std::string wanted = expected.substr(before.size());
        EXPECT_EQ(line.substr(0, wanted.size()), wanted) << outcome.err;
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << outcome.err;
        EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 3) << outcome.err;
    }
}

// An error the program does not handle ends it with the language's own
// report, which carries the library's message, and a failure status.
TEST_P(Libraries, AnUnhandledErrorEndsTheProgramWithTheMessage) {
    Script script{"Unhandled", {"--unchecked", "m", "m"}, created_then({{"m 0", "x\n"}}), ""};
    Outcome outcome = run_script(GetParam(), script);
    EXPECT_EQ(outcome.extra, "") << "requests after the failed one";
    EXPECT_NE(outcome.err.find("move (m 0): reply out of step: expected 'm' with 5 numbers, got \"x\""),
              std::string::npos)
        << outcome.err;
    EXPECT_FALSE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.err;
    EXPECT_EQ(outcome.err.find("\nok"), std::string::npos) << outcome.err;
    // In C the call after the unchecked error ends the program, with -code;
    // in C++ the uncaught exception does, with the same status, not an abort.
    const std::string name = GetParam().name;
    if (name == "C" || name == "Cpp") {
        EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 2) << outcome.err;
    }
    if (name == "Cpp" || name == "Python") {
        EXPECT_NE(outcome.err.find("scuttel: move (m 0): reply out of step"), std::string::npos) << outcome.err;
    }
}

// The simulator gone while a request is written: the library's message,
// not the system's error chained before it (Python's BrokenPipeError).
TEST_P(Libraries, AGoneSimulatorShowsOnlyTheLibrarysMessage) {
    Script script{"Gone", {"--unchecked", "m", "m"}, {{"c", "c 0 0 0 0 1 0 0\n", Exchange::CloseRequestsFirst}}, ""};
    Outcome outcome = run_script(GetParam(), script);
    EXPECT_NE(outcome.err.find("move (m 0): the simulator has gone: cannot send the request"), std::string::npos)
        << outcome.err;
    EXPECT_FALSE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.err;
    for (const char* noise : {"BrokenPipeError", "During handling", "Traceback"})
        EXPECT_EQ(outcome.err.find(noise), std::string::npos) << noise << " in\n" << outcome.err;
}

// Runs a command through the shell and returns its standard output.
std::string output_of(const std::string& command, int& status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return out;
    }
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    int s = pclose(pipe);
    status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return out;
}

std::string shell_word(const std::string& word) { return "'" + word + "'"; }

std::string read_whole(const std::string& path) {
    std::string text;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        fclose(f);
    }
    return text;
}

// The mazes of the comparison: seeded random ones of several shapes, one
// with thick walls, one without corn, the cleared default.
const char* const MAZES[] = {
    "--seed 1",
    "--seed 7",
    "--seed 23 --size 30x20 --corn 900",
    "--seed 5 --size 8x3 --walls 1",
    "--seed 11 --size 12x12 --walls 0.3 --corn 0",
    "--clear",
};

// One program of a language and its C reference on the same maze, both
// through scuttel run: their results (from elapsed_ms on left out: the
// run's timing and how its controller happened to end are no part of what
// it did) and their traces (without the reply to the done request, which a
// program that does not read it may or may not see).
struct SideBySide {
    std::string reference_result, result;
    std::string reference_trace, trace;
    int status = 0;
};

SideBySide run_beside(const std::string& reference, const std::vector<std::string>& command, const std::string& options,
                      const std::string& name) {
    SideBySide out;
    const std::string scuttel = shell_word(SCUTTEL_BIN "/scuttel");
    std::string program;
    for (const std::string& word : command)
        program += " " + shell_word(word);
    // Named by process: other builds may run this test at the same time.
    const std::string maze = testing::TempDir() + "libraries_" + std::to_string(getpid()) + "_" + name + ".maz";
    int status;
    output_of(scuttel + " generate " + options + " -o " + shell_word(maze), status);
    EXPECT_EQ(status, 0);
    const std::string trace_c = maze + ".c.trace", trace = maze + ".trace";
    auto outcome = [](const std::string& json) { return json.substr(0, json.find(",\"elapsed_ms\"")); };
    out.reference_result = outcome(output_of(scuttel + " run --json --trace " + shell_word(trace_c) + " --maze " +
                                                 shell_word(maze) + " -- " + shell_word(reference),
                                             status));
    EXPECT_EQ(status, 0) << out.reference_result;
    out.result = outcome(output_of(
        scuttel + " run --json --trace " + shell_word(trace) + " --maze " + shell_word(maze) + " --" + program,
        out.status));
    out.reference_trace = output_of("grep -v '^< d ' " + shell_word(trace_c), status);
    out.trace = output_of("grep -v '^< d ' " + shell_word(trace), status);
    output_of("rm -f " + shell_word(maze) + " " + shell_word(trace_c) + " " + shell_word(trace), status);
    return out;
}

// The starter program is the C example written with the library: on every
// maze the same result, and the same requests in the same order.
TEST_P(Libraries, StarterDoesWhatTheCExampleDoes) {
    int i = 0;
    for (const char* options : MAZES) {
        SCOPED_TRACE(options);
        const SideBySide run = run_beside(SCUTTEL_BIN "/follow_wall", GetParam().starter, options,
                                          std::string(GetParam().name) + std::to_string(i++));
        EXPECT_EQ(run.status, 0) << run.result;
        EXPECT_EQ(run.result, run.reference_result);
        EXPECT_EQ(run.trace, run.reference_trace);
        EXPECT_NE(run.trace.find("> d 0"), std::string::npos);
    }
}

// The flood fill of the learner's guide is the same program in every
// language: on every maze it sends the requests the C one sends, and it
// colours every field it can reach and writes a distance on it.
TEST_P(Libraries, FloodFillDoesWhatTheCOneDoes) {
    int i = 0;
    for (const char* options : {"--seed 3 --size 16x16 --corn 0", "--seed 9 --size 11x7 --walls 0.5"}) {
        SCOPED_TRACE(options);
        const SideBySide run = run_beside(SCUTTEL_BIN "/flood_fill_c", GetParam().flood, options,
                                          std::string("flood_") + GetParam().name + std::to_string(i++));
        EXPECT_EQ(run.status, 0) << run.result;
        EXPECT_NE(run.result.find("\"end\":\"done\""), std::string::npos) << run.result;
        EXPECT_EQ(run.trace, run.reference_trace);
        if (i == 1) {  // every field of the 16 x 16 maze coloured, none outside
            size_t painted = 0;
            for (size_t at = run.trace.find("> p "); at != std::string::npos; at = run.trace.find("> p ", at + 1))
                painted++;
            EXPECT_EQ(painted, 256u);
            for (const char* outside : {"< p -1", "< w -1", "< b -1"})
                EXPECT_EQ(run.trace.find(outside), std::string::npos) << "a mark outside the maze";
        }
    }
}

// The guide shows each flood fill as the file has it.
TEST(LibraryExamples, TheLearnersGuideShowsEachFloodFillAsItIs) {
    const std::string guide = read_whole(SCUTTEL_SOURCE_DIR "/docs/learner-guide.md");
    for (const char* file : {"c/flood_fill.c", "cpp/flood_fill.cpp", "python/flood_fill.py", "java/FloodFill.java",
                             "javascript/flood_fill.js"}) {
        const std::string text = read_whole(std::string(SCUTTEL_SOURCE_DIR "/libraries/") + file);
        ASSERT_FALSE(text.empty()) << file;
        EXPECT_NE(guide.find("\n" + text + "```\n"), std::string::npos) << file << " is not in the guide as it is";
    }
}

// make install: the programs, each library with its starter, the headers
// where a compiler finds them; a staged install (DESTDIR) works from there.
TEST(Install, PutsProgramsLibrariesAndHeadersInPlace) {
    std::string stage = testing::TempDir() + "libraries_install_" + std::to_string(getpid());
    int status;
    output_of("rm -rf " + shell_word(stage), status);
    std::string log = output_of("DESTDIR=" + shell_word(stage) + " " + shell_word(SCUTTEL_CMAKE) + " --install " +
                                    shell_word(SCUTTEL_BUILD_DIR) + " --prefix /opt/scuttel 2>&1",
                                status);
    ASSERT_EQ(status, 0) << log;
    std::string prefix = stage + "/opt/scuttel";
    for (const char* program : {"bin/scuttel", "bin/cscuttel"})
        EXPECT_EQ(access((prefix + "/" + program).c_str(), X_OK), 0) << program;
    for (const char* file :
         {"include/scuttel.h", "include/scuttel.hpp", "share/scuttel/libraries/c/scuttel.h",
          "share/scuttel/libraries/c/follow_wall.c", "share/scuttel/libraries/c/flood_fill.c",
          "share/scuttel/libraries/cpp/scuttel.hpp", "share/scuttel/libraries/java/FloodFill.java",
          "share/scuttel/libraries/cpp/follow_wall.cpp", "share/scuttel/libraries/python/scuttel.py",
          "share/scuttel/libraries/java/Scuttel.java", "share/scuttel/libraries/java/FollowWall.java",
          "share/scuttel/libraries/javascript/scuttel.js", "share/scuttel/libraries/javascript/scuttel.cjs",
          "share/scuttel/libraries/javascript/package.json"})
        EXPECT_EQ(access((prefix + "/" + file).c_str(), R_OK), 0) << file;
    for (const char* starter :
         {"share/scuttel/libraries/python/follow_wall.py", "share/scuttel/libraries/javascript/follow_wall.js",
          "share/scuttel/libraries/python/flood_fill.py", "share/scuttel/libraries/javascript/flood_fill.js"})
        EXPECT_EQ(access((prefix + "/" + starter).c_str(), X_OK), 0) << starter;

    // A program that includes the installed headers as <scuttel.h> and
    // <scuttel.hpp>, run by the installed scuttel.
    struct Program {
        const char* compiler;
        const char* source;
        const char* text;
    };
    const Program programs[] = {
        {SCUTTEL_CC " -std=c99", "one_step.c",
         "#include <scuttel.h>\nint main(void) { Scuttel s; if (scuttel_create(&s) < 0) return 1;\n"
         "scuttel_move(&s); return scuttel_done(&s) < 0; }\n"},
        {SCUTTEL_CXX " -std=c++17", "one_step.cpp",
         "#include <scuttel.hpp>\nint main() { scuttel::Scuttel s; s.move(); s.done(); }\n"},
    };
    for (const Program& program : programs) {
        std::string source = stage + "/" + program.source, binary = source + ".bin";
        FILE* f = fopen(source.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(program.text, f);
        fclose(f);
        log = output_of(std::string(program.compiler) + " -I " + shell_word(prefix + "/include") + " -o " +
                            shell_word(binary) + " " + shell_word(source) + " 2>&1",
                        status);
        ASSERT_EQ(status, 0) << log;
        std::string out = output_of(shell_word(prefix + "/bin/scuttel") + " run -- " + shell_word(binary), status);
        EXPECT_EQ(status, 0) << program.source << "\n" << out;
        EXPECT_NE(out.find("Moves made: 1\n"), std::string::npos) << program.source << "\n" << out;
    }
    output_of("rm -rf " + shell_word(stage), status);
}

// In a folder whose package.json says "type": "module", a program that
// imports the library and one that requires it both work, and so does the
// starter in a copy of the library's folder.
TEST(JavaScript, WorksInAModuleFolderByImportAndRequire) {
    if (SCUTTEL_NODE[0] == '\0')
        GTEST_SKIP() << "no node found at configure time (package nodejs)";
    const std::string dir = testing::TempDir() + "libraries_module_" + std::to_string(getpid());
    int status;
    output_of("rm -rf " + shell_word(dir) + " && mkdir -p " + shell_word(dir) + " && cp -r " +
                  shell_word(SCUTTEL_SOURCE_DIR "/libraries/javascript") + " " + shell_word(dir + "/lib") + " && cp " +
                  shell_word(SCUTTEL_SOURCE_DIR "/libraries/javascript/scuttel.cjs") + " " + shell_word(dir) +
                  " && printf '{\"type\": \"module\"}\\n' > " + shell_word(dir + "/package.json"),
              status);
    ASSERT_EQ(status, 0);
    struct Program {
        const char* file;
        const char* text;
    };
    const Program programs[] = {
        {"imports.js",
         "import { Scuttel, log, LIGHT_BLUE } from './scuttel.cjs';\n"
         "const s = new Scuttel();\nlog('painted', s.paint(0, 0, LIGHT_BLUE));\ns.done();\n"},
        {"requires.cjs",
         "const { Scuttel, log, LIGHT_BLUE } = require('./scuttel.cjs');\n"
         "const s = new Scuttel();\nlog('painted', s.paint(0, 0, LIGHT_BLUE));\ns.done();\n"},
    };
    for (const Program& program : programs) {
        SCOPED_TRACE(program.file);
        FILE* f = fopen((dir + "/" + program.file).c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(program.text, f);
        fclose(f);
        Language node{"JavaScript", {SCUTTEL_NODE, dir + "/" + program.file}, {}, "", {}};
        Script script{program.file, {}, created_then({{"p 0 0 9", "p 0\n"}, {"d 0", "d 0\n"}}), ""};
        Outcome outcome = run_script(node, script);
        EXPECT_EQ(outcome.err, "painted true\n");
        EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.err;
    }
    std::string out = output_of(shell_word(SCUTTEL_BIN "/scuttel") + " run -- " + shell_word(SCUTTEL_NODE) + " " +
                                    shell_word(dir + "/lib/follow_wall.js") + " 2>&1",
                                status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Moves made: "), std::string::npos) << out;
    output_of("rm -rf " + shell_word(dir), status);
}

INSTANTIATE_TEST_SUITE_P(, Libraries, testing::ValuesIn(languages()), language_name);

}  // namespace
