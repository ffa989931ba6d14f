// scuttel grade, run as a process on suites and submissions made by the tests.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/files.h"
#include "tests/support/png_image.h"
#include "tests/support/program.h"
#include "tests/tools/grade_fixture.h"

// Each test writes a suite file and small shell controllers into a scratch folder, runs the
// scuttel binary on them, and judges it by exit status, output streams and files written. The
// statuses recur throughout: 0 when the runs passed, 1 when some failed or are missing, 2 when the
// command was refused. Results are mostly read back from the JSON through runs(), which keys each
// run as "submission/case", and compared with a second source such as scuttel run, a replay, a
// merge, xmllint or a browser. Where a test proves an absence (no process left, nothing written,
// no run made), it also shows that the probe works when the thing does happen.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Reading stops at the first word that is not a number, so the shell scripts must write bare pids.
// A file without any gives an empty list, and callers check the count where that would hide a
// failure.
std::vector<pid_t> pids_in(const fs::path& file) {
    std::vector<pid_t> pids;
    std::istringstream in(read_file(file));
    pid_t pid;
    while (in >> pid)
        pids.push_back(pid);
    return pids;
}

// RFC 4180 fields, as a gradebook reads them.
std::vector<std::vector<std::string>> parse_csv(const std::string& text) {
    // A small state machine: quoted_field says whether the text is inside quotes, where commas and
    // line breaks are ordinary characters. The three lines ending a field and a row keep row and
    // field empty at the start of each record.
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted_field = false;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (quoted_field) {
            // This test must come before the one for a single quote: inside quotes, "" stands for
            // one quote character, so "a""b" gives a"b. Taken the other way round, the first of
            // the pair would close the field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                i++;
            } else if (c == '"') {
                // The closing quote ends only the quoting, not the field; the comma or line break
                // after it does that.
                quoted_field = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            // The opening quote is dropped, so "Østergaard, Jørgen" in quotes comes out as one
            // field without them.
            quoted_field = true;
        } else if (c == ',') {
            row.push_back(field);
            field.clear();
        } else if (c == '\n' || c == '\r') {
            // CR LF counts as one line end. Without the extra step the LF would end a second,
            // empty row, and the row counts in the tests would be wrong.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                i++;
            row.push_back(field);
            field.clear();
            rows.push_back(row);
            row.clear();
        } else {
            field += c;
        }
    }
    // Text whose last line has no line end still gives its last row; text that ends in one leaves
    // both empty here and gets no extra row. After "a," the row is not empty, so the empty last
    // field is kept.
    if (!field.empty() || !row.empty()) {
        row.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

using grade_test::GradeSandbox;
using grade_test::ScuttelGrade;

// What a run's outcome is, beyond its timing.
const char* const OUTCOME[] = {"end",   "error_code", "corn_collected", "moves_made", "crashes_against_walls",
                               "score", "passed",     "points",         "requests"};

// The submissions of every kind, each in a folder of its own.
struct Kind {
    // Serves as folder name, as the name on the command line and as the first half of the
    // "submission/case" key.
    const char* name;
    // Shell text of the controller. Each printf sends one request and each read waits for its
    // reply; @DIR@ stands for the test's own folder, where helpers.pid is read back.
    const char* body;
};
// The order matters: it becomes the order on the command line and so of the table's rows, where
// the first row is expected to be "passes". The "crashes" script turns at most four times, until
// the fourth word of a reply is 2, and then moves once, which gives exactly one crash whichever
// way it faced at the start.
const Kind KINDS[] = {
    {"passes", "printf 'c\\n'; read r; printf 'd 0\\n'; read r\n"},
    // Walks into the border wall: a crash the pass rule refuses.
    {"crashes",
     "printf 'c\\n'; read r; for i in 1 2 3 4; do printf 't 0 1\\n'; read r; set -- $r;"
     " [ \"$4\" = 2 ] && break; done; printf 'm 0\\n'; read r; printf 'd 0\\n'; read r\n"},
    {"times-out", "printf 'c\\n'; read r; exec sleep 100\n"},
    {"breaks-protocol", "printf 'hello\\n'; read r\n"},
    {"exits-early", "printf 'c\\n'; read r; exit 3\n"},
    // Leaves a helper behind.
    {"forks", "sleep 100 & echo $! >>@DIR@/helpers.pid; printf 'c\\n'; read r; printf 'd 0\\n'; read r\n"},
    {"floods", "printf 'c\\n'; read r; head -c 200000 /dev/zero | tr '\\000' x >&2; printf 'd 0\\n'; read r\n"},
};

// Eight submissions on a suite of three cases, 24 runs in a full grade. The cases differ in their
// rules: "small" demands a proper end without crashes, "random" has no rule of its own, and "any
// end" accepts even a timeout. A perfect submission gets 2 + 1 + 1 = 4 points, as a case without a
// points key is worth 1.
class GradeSuite : public ScuttelGrade {
protected:
    void SetUp() override {
        // The base comes first because the calls below work in the folder it prepares. A failed
        // ASSERT in SetUp makes googletest skip the test's body, so no test runs on half a suite.
        ScuttelGrade::SetUp();
        ASSERT_EQ(scuttel("generate --seed 3 --size 12x9 -o small.maz").status, 0);
        // The half second keeps the "times-out" runs short. Only "random" sets a seed: the other
        // two cases show what a run gets without one, namely the case's number, 1 and 3. The maze
        // path is relative and names the file generated just above.
        file("suite.toml",
             "name = \"Week 3\"\n"
             "timeout = 0.5\n"
             "[[case]]\n"
             "name = \"small\"\n"
             "maze = \"small.maz\"\n"
             "points = 2\n"
             "pass = { end = \"done\", crashes_max = 0 }\n"
             "[[case]]\n"
             "name = \"random\"\n"
             "generate = { size = \"20x15\", walls = 0.5, corn = 100, heap = 8 }\n"
             "seed = 7\n"
             "[[case]]\n"
             "name = \"any end\"\n"
             "generate = { size = \"8x8\", clear = true, corn = 10 }\n"
             "pass = { end = \"any\" }\n");
        for (const Kind& k : KINDS)
            submissions.push_back(folder(k.name, k.body));
        // The sample controller walks at random: SCUTTEL_SEED decides its walk.
        fs::copy_file(SCUTTEL_BIN "/cscuttel", dir / "seeded");
        // The one submission that is a program itself and not a folder with a controller in it, so
        // code that needs the program's path has to tell the two apart.
        submissions.push_back("seeded");
    }
    // Every name gets a space in front, so the result can be appended straight after "suite.toml".
    // Quoting lets names with spaces or shell characters pass unchanged.
    std::string all() {
        std::string list;
        for (const std::string& s : submissions)
            list += " " + shell_quoted(s);
        return list;
    }
    // Kept in command-line order; its size times three is the number of runs the tests expect.
    std::vector<std::string> submissions;
};

TEST_F(GradeSuite, GivesTheOutcomesOfTheSameRunsMadeOneByOne) {
    // One run at a time gives the reference that the parallel, sharded and merged grades further
    // down are compared with. Status 1 is right here, since several kinds are made to fail.
    Ran ran = scuttel("grade -j 1 --json whole.json suite.toml" + all());
    EXPECT_EQ(ran.status, 1) << ran.err;
    // Not a terminal: nothing but the table, and no progress line.
    EXPECT_EQ(ran.err, "");
    nlohmann::json doc = json("whole.json");
    EXPECT_EQ(doc["suite"], "Week 3");
    auto by = runs(doc);
    // 8 submissions times 3 cases. As runs are keyed by "submission/case", a lost run or two runs
    // under one key would show here.
    ASSERT_EQ(by.size(), submissions.size() * 3);
    // None of the helpers is left.
    std::vector<pid_t> helpers = pids_in(dir / "helpers.pid");
    // "forks" ran once for each of the three cases, and each run appended one pid. The file has to
    // be read now: the runs made one by one below start the same script and append more.
    EXPECT_EQ(helpers.size(), 3u);
    for (pid_t pid : helpers)
        EXPECT_FALSE(process_alive(pid)) << pid;

    // The generated mazes are those of scuttel generate for the same values;
    // without a seed of its own, a maze takes the case's number.
    ASSERT_EQ(scuttel("generate --size 20x15 --walls 0.5 --corn 100 --heap 8 --seed 2 -o random.maz").status, 0);
    ASSERT_EQ(scuttel("generate --size 8x8 --clear --corn 10 -o clear.maz").status, 0);
    struct Case {
        const char* name;
        const char* maze;
        // Goes into SCUTTEL_SEED for the run made alone. "small" and "any end" have no seed in the
        // suite and take their place in it, 1 and 3; "random" has 7, while its maze is still
        // generated from the case's number, 2.
        int seed;
    } cases[] = {{"small", "small.maz", 1}, {"random", "random.maz", 7}, {"any end", "clear.maz", 3}};
    for (const std::string& s : submissions) {
        for (const Case& c : cases) {
            // A folder stands for the program named controller inside it; "seeded" is the program
            // already.
            fs::path entry = fs::is_directory(dir / s) ? dir / s / "controller" : dir / s;
            // This text goes in front of the command in the shell: the run starts in the program's
            // own folder and with the seed the grade would have given it. Without the seed,
            // "seeded" would walk another way and the comparison would fail.
            std::string env =
                "cd " + shell_quoted(entry.parent_path().string()) + " && SCUTTEL_SEED=" + std::to_string(c.seed);
            // The suite's time limit is repeated by hand, because scuttel run is given a maze and
            // not the suite. Absolute paths are needed, as the prefix has changed the folder.
            Ran one = scuttel("run --json --timeout 0.5 --maze " + shell_quoted((dir / c.maze).string()) + " -- " +
                                  shell_quoted(entry.string()),
                              env);
            // With false as the last argument the parser gives a discarded value instead of
            // throwing, so the next line can report which run printed something other than JSON.
            nlohmann::json alone = nlohmann::json::parse(one.out, nullptr, false);
            ASSERT_FALSE(alone.is_discarded()) << s << " " << c.name << ": " << one.out;
            const nlohmann::json& graded = by[s + "/" + c.name];
            // The fields a single run can know. Passing and points are left out because they come
            // from the suite's rules, and elapsed time because it differs from run to run.
            for (const char* key : {"end", "error_code", "error", "detail", "corn_collected", "moves_made",
                                    "crashes_against_walls", "score", "requests"})
                EXPECT_EQ(graded[key], alone[key]) << s << " on " << c.name << ": " << key;
        }
    }

    // The pass rules and points.
    EXPECT_EQ(by["passes/small"]["points"], 2);
    EXPECT_EQ(by["passes/small"]["max_points"], 2);
    // The run ended properly, yet its one crash is over crashes_max = 0, and a failed case earns
    // nothing of its 2 points.
    EXPECT_EQ(by["crashes/small"]["points"], 0);
    EXPECT_EQ(by["crashes/small"]["crashes_against_walls"], 1);
    // The same crashing script passes here, because "random" has no rule about crashes.
    EXPECT_EQ(by["crashes/random"]["passed"], true);
    EXPECT_EQ(by["times-out/small"]["end"], "timeout");
    EXPECT_EQ(by["times-out/small"]["passed"], false);
    // end = "any" takes the timeout as a valid end, while the same controller fails "small", which
    // wants "done".
    EXPECT_EQ(by["times-out/any end"]["passed"], true);
    // It was stopped and did not exit by itself, so there is no exit status to report; compare
    // "status 3" for the controller that left early.
    EXPECT_TRUE(by["times-out/small"]["controller_exit"].is_null());
    // Its c was request 1 and got reply 1, so the wait that ran out was the one for request 2.
    EXPECT_EQ(by["times-out/small"]["detail"],
              "stopped after 0.5 s waiting for request 2; nothing received since reply 1");
    EXPECT_EQ(by["breaks-protocol/small"]["error_code"], -6);
    EXPECT_EQ(by["exits-early/small"]["error_code"], -8);
    EXPECT_EQ(by["exits-early/small"]["controller_exit"], "status 3");
    // The controller writes 200000 bytes to standard error before its last request. Unless that
    // output is read while the run goes on, the pipe fills, the controller blocks in its write and
    // the end would be a timeout.
    EXPECT_EQ(by["floods/small"]["end"], "done");
    // Comparing with nullptr asks for JSON null: a passed run has the key but no failure text.
    EXPECT_EQ(by["floods/small"]["failure"], nullptr);
    EXPECT_EQ(by["times-out/small"]["failure"], "end timeout, wanted done");

    // The table: a row per submission, a last line counting the runs.
    std::istringstream table(ran.out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(table, line);)
        lines.push_back(line);
    // One line of headings, one for each submission, one with the counts: 10 for the eight
    // submissions.
    ASSERT_EQ(lines.size(), submissions.size() + 2);
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with". The
    // same idiom is used throughout these tests.
    EXPECT_EQ(lines[0].rfind("submission", 0), 0u);
    EXPECT_NE(lines[1].find("passes"), std::string::npos);
    // 2 + 1 + 1 points, the full marks of the suite.
    EXPECT_NE(lines[1].find("4/4"), std::string::npos) << lines[1];
    // Counted from the JSON and not written as a number, so that the table's last line and the
    // JSON have to agree. Each bool adds 0 or 1.
    size_t passed = 0;
    for (const auto& [key, r] : by)
        passed += r["passed"].get<bool>();
    EXPECT_EQ(lines.back(), std::to_string(passed) + " passed, " + std::to_string(by.size() - passed) + " failed");

    // Side by side, the same outcomes; shards merged, the same again.
    ASSERT_EQ(scuttel("grade -j 8 --json wide.json suite.toml" + all()).status, 1);
    ASSERT_EQ(scuttel("grade -j 3 --shard 1/2 --json part1.json suite.toml" + all()).status, 1);
    ASSERT_EQ(scuttel("grade -j 3 --shard 2/2 --json part2.json suite.toml" + all()).status, 1);
    // The parts are given in reverse order on purpose: the merged table must still equal that of
    // the whole grade, so the order of runs cannot come from the order of the arguments.
    Ran merged = scuttel("grade merge merged.json part2.json part1.json");
    // A complete merge reports the runs' verdict as the grade itself does: 1 because some failed,
    // where 2 would mean that the merge was refused.
    EXPECT_EQ(merged.status, 1) << merged.err;
    EXPECT_EQ(merged.out, ran.out);
    // A part given twice, or something that is no part, is refused.
    EXPECT_EQ(scuttel("grade merge twice.json part1.json part1.json").status, 2);
    EXPECT_EQ(scuttel("grade merge bad.json suite.toml").status, 2);
    auto parts = std::make_pair(runs(json("part1.json")), runs(json("part2.json")));
    // Two shards must share the runs out without loss; together with the size of the merged
    // result, this shows that none was made in both.
    EXPECT_EQ(parts.first.size() + parts.second.size(), by.size());
    for (const char* name : {"wide.json", "merged.json"}) {
        auto other = runs(json(name));
        // The size is checked first: the loop below walks over the reference's keys and would not
        // notice extra runs in the other result.
        ASSERT_EQ(other.size(), by.size()) << name;
        for (const auto& [key, r] : by)
            for (const char* field : OUTCOME)
                EXPECT_EQ(other[key][field], r[field]) << name << " " << key << " " << field;
    }
}

TEST_F(GradeSuite, WritesJUnitCsvAndGradescopeThatParse) {
    Ran ran = scuttel("grade --junit out.xml --csv out.csv suite.toml passes times-out");
    ASSERT_EQ(ran.status, 1) << ran.err;

    // Runs one XPath expression on out.xml and takes off the line end that xmllint prints, so
    // results can be compared with plain text. The expression is shell-quoted because it contains
    // quotes and brackets itself.
    auto xpath = [&](const std::string& expression) {
        Ran x = shell("xmllint --xpath " + shell_quoted(expression) + " out.xml");
        EXPECT_EQ(x.status, 0) << x.err;
        while (!x.out.empty() && x.out.back() == '\n')
            x.out.pop_back();
        return x.out;
    };
    // Well-formed XML is asserted before any query, as each query after it would fail for the same
    // reason and hide the cause.
    ASSERT_EQ(shell("xmllint --noout out.xml").status, 0) << read_file(dir / "out.xml");
    EXPECT_EQ(xpath("count(//testsuite)"), "2");
    EXPECT_EQ(xpath("count(//testsuite[@name='passes']/testcase)"), "3");
    // "passes" passes all its cases, so its testsuite must not hold a failure element at any
    // depth.
    EXPECT_EQ(xpath("count(//testsuite[@name='passes']//failure)"), "0");
    // A timeout is the run going wrong: an error, not a failed condition.
    EXPECT_EQ(xpath("string(//testsuite[@name='times-out']/@errors)"), "2");
    EXPECT_NE(xpath("string(//testsuite[@name='times-out']/testcase[@name='small']/error)").find("end: timeout"),
              std::string::npos);

    auto rows = parse_csv(read_file(dir / "out.csv"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"submission", "small", "random", "any end", "total"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"passes", "2", "1", "1", "4"}));
    // Full rows of points: the timeout earns 0 on "small" and "random" and the one point of "any
    // end", 1 in total.
    EXPECT_EQ(rows[2], (std::vector<std::string>{"times-out", "0", "0", "1", "1"}));

    // A Gradescope results file describes one submission, so two on the command line are refused
    // with status 2.
    EXPECT_EQ(scuttel("grade --gradescope results.json suite.toml passes times-out").status, 2);
    // The sample controller's random walk may pass or fail the cases, so 0 and 1 are both
    // accepted; only a refusal or an error is not.
    ASSERT_LE(scuttel("grade --gradescope results.json suite.toml seeded").status, 1);
    nlohmann::json gs = json("results.json");
    ASSERT_EQ(gs["tests"].size(), 3u);
    double score = 0;
    int64_t total = 0;
    for (const auto& t : gs["tests"]) {
        EXPECT_TRUE(t["status"] == "passed" || t["status"] == "failed");
        // Points are all or nothing: the full score must go with "passed", and anything less with
        // "failed".
        EXPECT_EQ(t["score"] == t["max_score"], t["status"] == "passed") << t;
        EXPECT_NE(t["output"].get<std::string>().find("end: "), std::string::npos);
        score += t["score"].get<double>();
    }
    // The sum can be compared exactly, because the points are small whole numbers, which a double
    // holds without rounding.
    EXPECT_EQ(gs["score"], score);
    EXPECT_GE(gs["execution_time"], 0);
    // The same submission is graded a second time for its JSON. The seeds are the same, so the
    // walks and their game scores are too, and the two results can be compared.
    ASSERT_LE(scuttel("grade --json seeded.json suite.toml seeded").status, 1);
    nlohmann::json seeded = json("seeded.json");
    for (const auto& r : seeded["runs"])
        total += r["score"].get<int64_t>();
    // The leaderboard shows the game scores of the runs added up, not the points that make up
    // gs["score"].
    EXPECT_EQ(gs["leaderboard"][0]["value"], total);
}

TEST_F(GradeSuite, KeepsLogsWithinTheStandardErrorLimit) {
    // A limit of 1 means 1024 bytes for each run. The slash after "forks/" must not reach the log
    // folder's name, which is read as logs/forks below. Both submissions pass all three cases,
    // hence status 0.
    Ran ran = scuttel("grade --stderr-limit 1 --logs logs suite.toml floods forks/");
    ASSERT_EQ(ran.status, 0) << ran.err;
    std::string log = read_file(dir / "logs" / "floods" / "small.log");
    EXPECT_EQ(log.substr(0, 1024), std::string(1024, 'x'));
    // 200000 bytes written less the 1024 kept leaves 198976, and the note follows the kept bytes
    // directly.
    EXPECT_EQ(log.substr(1024), "\n[scuttel grade: 198976 more bytes of standard error were dropped]\n");
    std::string trace = read_file(dir / "logs" / "forks" / "any end.trace");
    // In a trace ">" marks what the controller sent and "<" the reply. Only the beginning is
    // compared, as the rest of the line depends on the maze.
    EXPECT_EQ(trace.rfind("> c\n< c 0 0 0 0 ", 0), 0u) << trace;
    // A controller that says nothing still gets its log, an empty one; the note about dropped
    // bytes appears only when some were.
    EXPECT_EQ(read_file(dir / "logs" / "forks" / "any end.log"), "");
}

// Every run of a grade with --logs is kept as a recording that replays to
// the outcome the grade gave it, whatever the end.
TEST_F(GradeSuite, RecordsEveryRunBesideItsLog) {
    Ran ran = scuttel("grade --logs logs --json out.json suite.toml" + all());
    // Failed runs are expected, since the kinds that break are recorded too; only a refusal stops
    // the test.
    ASSERT_LE(ran.status, 1) << ran.err;
    const nlohmann::json runs = json("out.json")["runs"];
    ASSERT_EQ(runs.size(), submissions.size() * 3);
    for (const auto& r : runs) {
        // Submission and case together make the path under logs. One case has a space in its name,
        // which is why the path is quoted for the shell below.
        const std::string name = r["submission"].get<std::string>() + "/" + r["case"].get<std::string>();
        SCOPED_TRACE(name);
        const std::string file = "logs/" + name + ".scuttelrec";
        ASSERT_TRUE(fs::exists(dir / file));
        std::istringstream lines(read_file(dir / file));
        std::string first;
        // A recording is read line by line here, and its first line is a JSON object that
        // describes the run.
        std::getline(lines, first);
        nlohmann::json header = nlohmann::json::parse(first);
        EXPECT_EQ(header["format"], "scuttel-recording");
        // Only the last part of the path is compared: folders are run through the controller
        // inside them, "seeded" is the program itself.
        EXPECT_EQ(fs::path(header["controller"].get<std::string>()).filename(),
                  r["submission"] == "seeded" ? "seeded" : "controller");
        // "random" is the one case with a seed in the suite, so its recording must carry 7 and not
        // the case's number, 2.
        if (r["case"] == "random") {
            EXPECT_EQ(header["seed"], 7);
        }
        // Replayed twice: --check has the recording judged by scuttel itself through the exit
        // status, and --json gives the replayed outcome for comparison with what the grade wrote.
        Ran check = scuttel("replay --check " + shell_quoted(file));
        EXPECT_EQ(check.status, 0) << check.out << check.err;
        Ran replayed = scuttel("replay --json " + shell_quoted(file));
        ASSERT_EQ(replayed.status, 0) << replayed.err;
        nlohmann::json got = nlohmann::json::parse(replayed.out);
        for (const char* field :
             {"corn_collected", "moves_made", "crashes_against_walls", "score", "end", "error_code", "error", "detail"})
            EXPECT_EQ(got[field], r[field]) << field;
    }
}

// A class of three on two cases, split into four shards.
class GradeShards : public ScuttelGrade {
protected:
    void SetUp() override {
        ScuttelGrade::SetUp();
        // Three submissions on two cases make six runs. The points differ, 2 and 1, so a score
        // shows which of the cases was counted.
        file("suite.toml",
             "name = \"W\"\ntimeout = 5\n"
             "[[case]]\nname = \"one\"\ngenerate = { size = \"5x5\" }\npoints = 2\n"
             "[[case]]\nname = \"two\"\ngenerate = { size = \"6x6\" }\n");
        // All three play the same faultless game, so whatever is not "pass" in these tests comes
        // from a missing run.
        for (const char* name : {"ann", "ben", "cat"})
            folder(name, "printf 'c\\n'; read r; printf 'd 0\\n'; read r\n");
        // Runs are dealt out in turn, submission by submission: ann one, ann two, ben one and ben
        // two go to shards 1 to 4, then cat one to shard 1 and cat two to shard 2. The tests below
        // rely on this to know which runs a left-out part takes with it.
        for (int k = 1; k <= 4; k++)
            ASSERT_EQ(scuttel("grade -j 2 --shard " + std::to_string(k) + "/4 --json part" + std::to_string(k) +
                              ".json suite.toml ann ben cat")
                          .status,
                      0);
    }
};

// A shard that failed leaves runs missing: the merge names them and writes
// nothing, unless told to write what there is, where every format marks
// them missing and counts no points for them.
TEST_F(GradeShards, MergeRefusesMissingRunsAndMarksThemWhenAllowed) {
    ASSERT_EQ(scuttel("grade merge all.json part1.json part2.json part3.json part4.json").status, 0);
    // Of the six runs, only ben's second case falls to shard 4 of 4.
    Ran refused = scuttel("grade merge --csv m.csv some.json part1.json part2.json part3.json");
    EXPECT_EQ(refused.status, 2);
    // The refusal goes to standard error alone, so a script that reads the table from standard
    // output gets nothing that looks like a result.
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("1 of 6 runs are missing (shard 4/4 was not merged)"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("  ben: two\n"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--allow-missing"), std::string::npos) << refused.err;
    // Neither the JSON nor the extra format may be left behind, or a half-finished grade could be
    // taken for a whole one.
    EXPECT_FALSE(fs::exists(dir / "some.json"));
    EXPECT_FALSE(fs::exists(dir / "m.csv"));

    // Shards 2 and 4 are left out, which are exactly the runs of case "two" for all three
    // submissions. Every format is asked for at once, so that each can be checked for the same
    // gaps.
    Ran some = scuttel(
        "grade merge --allow-missing --csv m.csv --csv-excel x.csv --junit m.xml --html m.html "
        "some.json part1.json part3.json");
    // Every run that was merged passed, yet the status is 1: an incomplete grade does not count as
    // a clean pass.
    EXPECT_EQ(some.status, 1) << some.err;
    EXPECT_NE(some.err.find("  ann: two\n  ben: two\n  cat: two\n"), std::string::npos) << some.err;
    // The missing run still counts in the maximum: 2 points made out of 2 + 1.
    EXPECT_NE(some.out.find("\nben         pass 0  missing  2/3\n"), std::string::npos) << some.out;
    EXPECT_NE(some.out.find("3 passed, 0 failed, 3 missing\n"), std::string::npos) << some.out;
    auto rows = parse_csv(read_file(dir / "m.csv"));
    ASSERT_EQ(rows.size(), 4u);
    // The total is "missing" as well and not 2, so a gradebook cannot take a part of the points
    // for the whole.
    EXPECT_EQ(rows[1], (std::vector<std::string>{"ann", "2", "missing", "missing"}));
    EXPECT_EQ(rows[3], (std::vector<std::string>{"cat", "2", "missing", "missing"}));
    // For a spreadsheet: a byte order mark, then the same rows, CRLF each.
    EXPECT_EQ(read_file(dir / "x.csv").substr(0, 29), "\xEF\xBB\xBFsubmission,one,two,total\r\n");
    // Past the three bytes of the mark the files are equal byte for byte, so the plain CSV ends
    // its lines in CR LF too.
    EXPECT_EQ(read_file(dir / "x.csv").substr(3), read_file(dir / "m.csv"));
    nlohmann::json doc = json("some.json");
    ASSERT_EQ(doc["missing"].size(), 3u);
    // The list follows the order of the submissions, so ben's run is the second of the three.
    EXPECT_EQ(doc["missing"][1], (nlohmann::json{{"submission", "ben"}, {"case", "two"}}));
    Ran skipped = shell("xmllint --xpath 'count(//testcase[skipped])' m.xml");
    EXPECT_EQ(skipped.out, "3\n") << skipped.err;
    EXPECT_NE(read_file(dir / "m.html").find("missing"), std::string::npos);
    // What was missing, merged later, completes the grade.
    Ran whole = scuttel("grade merge again.json some.json part2.json part4.json");
    EXPECT_EQ(whole.status, 0) << whole.err;
    // A result written with gaps is a valid part for a later merge, and its list of missing runs
    // does not stand in the way once the other parts fill them: 3 + 2 + 1 runs.
    EXPECT_EQ(runs(json("again.json")).size(), 6u);

    // Gradescope's results leave the missing test without a score.
    ASSERT_EQ(scuttel("grade --shard 1/2 --json g1.json suite.toml ann").status, 0);
    // ann alone has two runs, and shard 1 of 2 holds the first. The second is missing here because
    // part 2 was not made.
    Ran gs = scuttel("grade merge --allow-missing --gradescope gs.json g.json g1.json");
    EXPECT_EQ(gs.status, 1) << gs.err;
    nlohmann::json results = json("gs.json");
    ASSERT_EQ(results["tests"].size(), 2u);
    EXPECT_EQ(results["tests"][1]["status"], "failed");
    EXPECT_FALSE(results["tests"][1].contains("score"));
    // Only the 2 points of case "one"; the test without a score adds nothing.
    EXPECT_EQ(results["score"], 2);
}

// Width on the screen of UTF-8 text: a column for each character, two for
// the wide ones of East Asian scripts.
size_t screen_width(const std::string& text) {
    // Needed because std::string counts bytes: "Nuñez" has 6 bytes and 5 columns, "李小龍" has 9
    // bytes and 6 columns.
    size_t width = 0;
    for (size_t i = 0; i < text.size(); i++) {
        const auto b = static_cast<unsigned char>(text[i]);
        // Bytes of the form 10xxxxxx continue a character that its first byte has already counted.
        if ((b & 0xC0) == 0x80)
            continue;
        // Enough for the names used here: wide characters with other first bytes would be counted
        // as one column.
        width += b >= 0xE4 && b <= 0xE9 ? 2 : 1;  // U+4E00 to U+9FFF start so
    }
    return width;
}

TEST_F(ScuttelGrade, NamesSubmissionsByTheirFoldersAndLinesUpTheirNames) {
    file("suite.toml", "[[case]]\nname = \"one\"\ngenerate = { size = \"5x5\" }\n");
    const std::string finish = "printf 'c\\n'; read r; printf 'd 0\\n'; read r\n";
    // The two folders called bob can be told apart only by the folder above them, the others by
    // their last part alone. The last name carries an escape sequence that would clear a
    // terminal's screen.
    for (const char* name :
         {"class/Nuñez", "class/Østergaard, Jørgen", "class/李小龍", "a/bob", "b/bob", "class/evil\x1b[2J"})
        folder(name, finish);
    Ran ran = scuttel(
        "grade --json out.json --csv out.csv --junit out.xml suite.toml class/Nuñez/ "
        "'class/Østergaard, Jørgen' ./class/李小龍 a/bob b/bob 'class/evil\x1b[2J'");
    ASSERT_EQ(ran.status, 0) << ran.err;
    // Names keep the order of the arguments, without a leading "./", "class/" or a slash at the
    // end. The JSON holds the escape byte as it is; only what goes to the terminal is changed.
    EXPECT_EQ(json("out.json")["submissions"],
              (nlohmann::json{"Nuñez", "Østergaard, Jørgen", "李小龍", "a/bob", "b/bob", "evil\x1b[2J"}));
    std::istringstream table(ran.out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(table, line);)
        lines.push_back(line);
    // Headings, six submissions and the line with the counts.
    ASSERT_EQ(lines.size(), 8u);
    // The verdicts start in one column on the screen, and no name reaches
    // the terminal as a control sequence.
    const size_t column = screen_width(lines[0].substr(0, lines[0].find("one")));
    for (size_t i = 1; i < 7; i++)
        EXPECT_EQ(screen_width(lines[i].substr(0, lines[i].find("pass"))), column) << lines[i];
    // The escape byte is shown as a question mark, one column wide, and the rest of the name stays
    // readable.
    EXPECT_EQ(lines[6].rfind("evil?[2J ", 0), 0u) << lines[6];
    EXPECT_EQ(ran.out.find('\x1b'), std::string::npos);
    auto rows = parse_csv(read_file(dir / "out.csv"));
    ASSERT_EQ(rows.size(), 7u);
    // The comma inside the name must not split it into two fields, which holds only if the writer
    // quotes it.
    EXPECT_EQ(rows[2][0], "Østergaard, Jørgen");
    // The fourth testsuite is the fourth argument: JUnit keeps the order and uses the same longer
    // name for the two bobs.
    Ran names = shell("xmllint --xpath 'string(//testsuite[4]/@name)' out.xml");
    EXPECT_EQ(names.out, "a/bob\n") << names.err;
    // The same folder twice is refused.
    EXPECT_EQ(scuttel("grade suite.toml a/bob ./a/bob/").status, 2);
}

// What went wrong, in the words scuttel run uses, and what the controller
// said on its standard error, in every format.
TEST_F(ScuttelGrade, GivesEveryFormatTheReasonAndTheStandardError) {
    // Case "one" allows no moves, so of the six controllers "walks" breaks nothing but that rule.
    // Case "two" has no such rule and lets the same controller pass.
    file("suite.toml",
         "name = \"R\"\ntimeout = 1\n"
         "[[case]]\nname = \"one\"\ngenerate = { size = \"5x5\" }\npass = { end = \"done\", moves_max = 0 }\n"
         "[[case]]\nname = \"two\"\ngenerate = { size = \"5x5\" }\n");
    // $$ is the shell's own pid: the controller dies by a signal after one answered request.
    folder("crash", "printf 'c\\n'; read r; kill -SEGV $$\n");
    folder("silent", "printf 'c\\n'; read r; echo 'Traceback (most recent call last):' >&2; exec sleep 100\n");
    folder("hello", "printf 'hello\\n'; read r\n");
    folder("letter", "printf 'q 0\\n'; read r\n");
    // Writes 25 lines, numbered 0 to 24, and leaves without sending a request. The last line is
    // quoted in the reason, and the number is five over the twenty that the results keep.
    folder("talks", "i=0; while [ $i -lt 25 ]; do echo line $i >&2; i=$((i+1)); done; exit 3\n");
    // Sends two requests in one write and only then reads both replies, so the second must be kept
    // until the first has been answered.
    folder("walks", "printf 'c\\nm 0\\n'; read r; read r; printf 'd 0\\n'; read r\n");
    Ran ran = scuttel("grade -j 4 --json out.json --junit out.xml suite.toml crash silent hello letter talks walks");
    EXPECT_EQ(ran.status, 1);
    auto by = runs(json("out.json"));
    struct Case {
        // Key in runs(), "submission/case"; the part before the slash also picks the testsuite in
        // the XML.
        const char* run;
        const char* reason;  // the reason's first line
        const char* advice;  // a part of the lines after it
        const char* kind;    // JUnit's element and type
    } cases[] = {
        {"crash/one", "crashed: signal 11 (segmentation fault)", "before it sent d 0", "error crash"},
        {"silent/one", "time limit: waiting for request 2", "flush standard output", "error timeout"},
        {"hello/one",
         "wrote 'hello' where a request belongs: this looks like text meant for you: write debugging output to "
         "standard error (`log()` in the libraries)",
         "not one of c, m, t, l, d. Write", "error protocol"},
        {"letter/one", "request 1 'q 0': not one of c, m, t, l, d", "not one of c, m, t, l, d. Write",
         "error protocol"},
        {"talks/one", "ended with status 3 before d 0: line 24", "Send d 0 as the last request", "error exit"},
        {"walks/one", "", "", "failure moves_max"},
    };
    for (const Case& c : cases) {
        const nlohmann::json& r = by[c.run];
        // A run that went wrong has a reason of its own. "walks" ended properly and only broke a
        // rule, so its reason is null and is compared as an empty text.
        const std::string reason = r["reason"].is_null() ? "" : r["reason"].get<std::string>();
        EXPECT_EQ(reason.substr(0, reason.find('\n')), c.reason) << c.run;
        // An empty advice is found in any text, so the row for "walks" makes no demand here.
        EXPECT_NE(reason.find(c.advice), std::string::npos) << c.run << ": " << reason;
        // Splits at the space: "error crash" gives the element "error" and the type "crash".
        const std::string kind = c.kind;
        const std::string element = kind.substr(0, kind.find(' '));
        const std::string type = kind.substr(kind.find(' ') + 1);
        // For the first row: //testsuite[@name='crash']/testcase[@name='one']/error/@type. The
        // element is part of the path, so an error written as a failure gives an empty string and
        // does not match.
        const std::string at = "//testsuite[@name='" + std::string(c.run).substr(0, std::string(c.run).find('/')) +
                               "']/testcase[@name='one']/" + element + "/@type";
        EXPECT_EQ(shell("xmllint --xpath " + shell_quoted("string(" + at + ")") + " out.xml").out, type + "\n")
            << c.run;
    }
    // Cases that went wrong in the same way share one line under the table, with their names
    // joined.
    EXPECT_NE(ran.out.find("  one, two: crashed: signal 11 (segmentation fault)\n"), std::string::npos) << ran.out;
    // The rule's own words with the number reached and the number allowed; case "two" is not
    // listed with it.
    EXPECT_NE(ran.out.find("one: moves 1 > 0\n"), std::string::npos) << ran.out;
    // Twenty lines of standard error, and how many more there were.
    const std::string said = by["talks/one"]["stderr"];
    EXPECT_EQ(said.substr(0, 14), "line 0\nline 1\n");
    EXPECT_NE(said.find("line 19\n[5 more lines]\n"), std::string::npos) << said;
    EXPECT_EQ(shell("xmllint --xpath 'string(//testsuite[@name=\"silent\"]/testcase[1]/system-err)' out.xml").out,
              "Traceback (most recent call last):\n\n");
    // Every testsuite says when, where and how long.
    EXPECT_EQ(shell("xmllint --xpath 'count(//testsuite[@timestamp and @hostname and @time])' out.xml").out, "6\n");
    EXPECT_EQ(shell("xmllint --noout out.xml").status, 0);

    // Gradescope: the same text, the status, the visibility, and the wall
    // time of the grade rather than the runs' time added up.
    ASSERT_EQ(scuttel("grade -j 2 --gradescope gs.json --json one.json suite.toml silent").status, 1);
    nlohmann::json gs = json("gs.json");
    double runs_time = 0;
    for (const auto& t : gs["tests"]) {
        EXPECT_EQ(t["status"], "failed");
        EXPECT_EQ(t["visibility"], "visible");
        const std::string output = t["output"];
        // The output begins with the reason, before any other detail, and the controller's
        // standard error follows under its own heading.
        EXPECT_EQ(output.rfind("time limit: waiting for request 2\n", 0), 0u) << output;
        EXPECT_NE(output.find("standard error:\nTraceback (most recent call last):\n"), std::string::npos) << output;
    }
    const nlohmann::json one = json("one.json");
    for (const auto& r : one["runs"])
        runs_time += r["elapsed_ms"].get<double>() / 1000;
    // Both files come from one grade and the same figure in milliseconds, so the seconds can be
    // compared exactly.
    EXPECT_EQ(gs["execution_time"], one["elapsed_ms"].get<double>() / 1000);
    // Two runs of about a second each, made side by side, add up to about 2 s but take about 1 s
    // of wall time. The factor 0.9 leaves room for a slow machine and still fails if the times are
    // added up.
    EXPECT_LT(gs["execution_time"].get<double>(), runs_time * 0.9);
}

// A hidden case is graded like any other; Gradescope is told to keep it
// from the students as the suite says, the teacher's outputs show it.
TEST_F(ScuttelGrade, KeepsHiddenCasesFromStudents) {
    folder("one", "printf 'c\\n'; read r; printf 'd 0\\n'; read r\n");
    // Three ways to set who sees a case: nothing, hidden = true, and a visibility of its own.
    const std::string cases =
        "[[case]]\nname = \"open\"\ngenerate = { size = \"5x5\" }\n"
        "[[case]]\nname = \"secret\"\nhidden = true\ngenerate = { size = \"6x6\" }\n"
        "[[case]]\nname = \"later\"\nvisibility = \"after_published\"\n"
        "generate = { size = \"7x7\" }\n";
    file("suite.toml", cases);
    ASSERT_EQ(scuttel("grade --gradescope gs.json suite.toml one").status, 0);
    // Reads gs.json afresh at each call, so it speaks of the grade made last.
    auto visibility = [&] {
        std::vector<std::string> seen;
        const nlohmann::json results = json("gs.json");
        for (const auto& t : results["tests"])
            seen.push_back(t["visibility"]);
        return seen;
    };
    EXPECT_EQ(visibility(), (std::vector<std::string>{"visible", "hidden", "after_published"}));
    // The key has to stand before the first [[case]]: in TOML, keys after a table header belong to
    // that table. It changes what hidden = true means, while the case with a visibility of its own
    // keeps that.
    file("suite.toml", "hidden_visibility = \"after_due_date\"\n" + cases);
    Ran ran = scuttel("grade --gradescope gs.json --junit j.xml --json j.json suite.toml one");
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(visibility(), (std::vector<std::string>{"visible", "after_due_date", "after_published"}));
    // The teacher's table still names the hidden case, and the JUnit file below still holds all
    // three.
    EXPECT_NE(ran.out.find("secret"), std::string::npos);
    EXPECT_EQ(shell("xmllint --xpath 'count(//testcase)' j.xml").out, "3\n");
    nlohmann::json doc = json("j.json");
    EXPECT_EQ(doc["cases"][0]["hidden"], false);
    EXPECT_EQ(doc["cases"][1]["hidden"], true);
    // This case never says hidden = true; a visibility other than "visible" is enough to mark it.
    EXPECT_EQ(doc["cases"][2]["hidden"], true);
}

// --update makes the runs of the submissions given anew and keeps the rest;
// --only-failed makes what did not pass; both add what the result lacks and
// write every output from the whole result.
TEST_F(ScuttelGrade, UpdatesAResultAndRerunsWhatFailed) {
    // Each run leaves a line in a file outside its folder.
    auto controller = [&](const std::string& name, bool passes) {
        // Called again with the same name it replaces the program, as a new submission would. The
        // line is written outside the folder, so the record of runs is not mixed up with the
        // submission. The seed serves as the number of the case, since the suites here set none.
        folder(name, "echo \"$SCUTTEL_SEED\" >>" + shell_quoted((dir / ("ran-" + name)).string()) +
                         "\nprintf 'c\\n'; read r; " + (passes ? "printf 'd 0\\n'; read r\n" : "exit 1\n"));
    };
    // The seeds of the runs made since the last look, in order.
    auto ran = [&](const std::string& name) {
        // Each look takes the record away, so the next one tells only of runs made after it. The
        // set puts the seeds in order, as parallel runs may finish in any order; it also folds
        // repeated seeds into one. No runs give an empty string.
        std::istringstream lines(read_file(dir / ("ran-" + name)));
        std::set<std::string> seeds;
        for (std::string line; std::getline(lines, line);)
            seeds.insert(line);
        fs::remove(dir / ("ran-" + name));
        std::string text;
        for (const std::string& seed : seeds)
            text += seed + "\n";
        return text;
    };
    const std::string two =
        "name = \"U\"\n[[case]]\nname = \"a\"\ngenerate = { size = \"5x5\" }\n"
        "[[case]]\nname = \"b\"\ngenerate = { size = \"6x6\" }\n";
    file("suite.toml", two);
    controller("good", true);
    controller("bad", false);
    ASSERT_EQ(scuttel("grade --json r.json suite.toml good bad").status, 1);
    EXPECT_EQ(ran("good"), "1\n2\n");
    // The answer is dropped: the call only clears the record, so that the runs of the next grade
    // stand alone.
    ran("bad");

    // bob mends his program and a late one comes: only theirs run.
    controller("bad", true);
    controller("late", false);
    // r.json is both read and written here. "good" is not named, so its old runs must be carried
    // over.
    Ran updated = scuttel("grade --update r.json --csv u.csv suite.toml bad late");
    EXPECT_EQ(updated.status, 1) << updated.err;
    // An empty record means that not one run of "good" was made.
    EXPECT_EQ(ran("good"), "");
    EXPECT_EQ(ran("bad"), "1\n2\n");
    EXPECT_EQ(ran("late"), "1\n2\n");
    auto by = runs(json("r.json"));
    // Submissions already in the result keep their places, and the new one goes to the end.
    EXPECT_EQ(json("r.json")["submissions"], (nlohmann::json{"good", "bad", "late"}));
    EXPECT_EQ(by.size(), 6u);
    EXPECT_EQ(by["bad/a"]["passed"], true);
    EXPECT_EQ(by["late/b"]["passed"], false);
    auto rows = parse_csv(read_file(dir / "u.csv"));
    ASSERT_EQ(rows.size(), 4u);
    // The CSV covers the whole result, "good" included, though this command ran only the other
    // two.
    EXPECT_EQ(rows[1], (std::vector<std::string>{"good", "1", "1", "2"}));

    // A new case, and a case worth more: what failed and what is new runs,
    // what passed is judged again by the suite as it is now.
    file("suite.toml",
         "name = \"U\"\n[[case]]\nname = \"a\"\ngenerate = { size = \"5x5\" }\npoints = 3\n"
         "[[case]]\nname = \"b\"\ngenerate = { size = \"6x6\" }\n"
         "[[case]]\nname = \"c\"\ngenerate = { size = \"7x7\" }\n");
    // Reads r.json and writes r2.json. By then "good" and "bad" have passed both old cases and
    // lack only the new one, while "late" has failed everything.
    Ran again = scuttel("grade --only-failed r.json --json r2.json suite.toml good bad late");
    EXPECT_EQ(again.status, 1) << again.err;
    EXPECT_EQ(ran("good"), "3\n");
    EXPECT_EQ(ran("bad"), "3\n");
    // Its two failed runs are made again, and the new case with them.
    EXPECT_EQ(ran("late"), "1\n2\n3\n");
    by = runs(json("r2.json"));
    EXPECT_EQ(by.size(), 9u);
    // The run was not made again, yet its points follow the suite's new value, 3 instead of 1.
    EXPECT_EQ(by["good/a"]["points"], 3);
    // 3 + 1 + 1 points, from two kept runs and a new one.
    EXPECT_NE(again.out.find("good        pass 0  pass 0  pass 0  5/5"), std::string::npos) << again.out;
    // A result of another suite is refused.
    file("other.toml", "name = \"V\"\n" + two.substr(two.find('\n') + 1));
    // The cases are the same and only the suite's name differs, so the name is what gives the
    // other suite away.
    EXPECT_EQ(scuttel("grade --update r.json other.toml good").status, 2);
    // An update works on a whole result, so it cannot be combined with a shard.
    EXPECT_EQ(scuttel("grade --update r.json --shard 1/2 suite.toml good").status, 2);
}

// --shard auto reads the part from the variables of the batch system.
TEST_F(ScuttelGrade, TakesTheShardFromTheBatchSystem) {
    folder("one", "printf 'c\\n'; read r; printf 'd 0\\n'; read r\n");
    std::string suite;
    for (int c = 1; c <= 6; c++)
        suite += "[[case]]\nname = \"c" + std::to_string(c) + "\"\ngenerate = { size = \"5x5\" }\n";
    file("suite.toml", suite);
    // Takes the variables away before each row sets its own, so the test gives the same answer
    // when it runs inside such a batch system itself.
    const std::string clear =
        "env -u SLURM_ARRAY_TASK_ID -u SLURM_ARRAY_TASK_MIN -u SLURM_ARRAY_TASK_MAX "
        "-u SLURM_ARRAY_TASK_COUNT -u SLURM_ARRAY_TASK_STEP -u JOB_COMPLETION_INDEX "
        "-u CI_NODE_INDEX -u CI_NODE_TOTAL ";
    // The systems count differently. Slurm's tasks may start anywhere and go in steps: 0, 4, 8, 12
    // are four tasks and 8 is the third, so 3/4. JOB_COMPLETION_INDEX counts from 0 and tells no
    // total, so --shard-count must give it; CI_NODE_INDEX counts from 1. Task 5 of three tasks
    // starting at 1 cannot be part of an unbroken row, which is refused.
    struct Case {
        const char* env;
        const char* options;
        const char* shard;  // K/N, or what the refusal says
    } cases[] = {
        {"SLURM_ARRAY_TASK_ID=3 SLURM_ARRAY_TASK_MIN=1 SLURM_ARRAY_TASK_COUNT=4", "", "3/4"},
        {"SLURM_ARRAY_TASK_ID=8 SLURM_ARRAY_TASK_MIN=0 SLURM_ARRAY_TASK_MAX=12 SLURM_ARRAY_TASK_STEP=4", "", "3/4"},
        {"JOB_COMPLETION_INDEX=0", "--shard-count 3", "1/3"},
        {"CI_NODE_INDEX=2 CI_NODE_TOTAL=2", "", "2/2"},
        {"", "", "no batch system tells the part"},
        {"JOB_COMPLETION_INDEX=1", "", "--shard-count N"},
        {"SLURM_ARRAY_TASK_ID=5 SLURM_ARRAY_TASK_MIN=1 SLURM_ARRAY_TASK_COUNT=3", "", "with gaps"},
        {"CI_NODE_INDEX=x CI_NODE_TOTAL=2", "", "CI_NODE_INDEX is 'x', not a number"},
        {"CI_NODE_INDEX=2 CI_NODE_TOTAL=2", "--shard-count 3", "tells 2 parts"},
    };
    for (const Case& c : cases) {
        Ran ran =
            scuttel(std::string("grade --shard auto ") + c.options + " --json p.json suite.toml one", clear + c.env);
        const std::string shard = c.shard;
        // A shard is written with one digit on each side, so a text without a slash or longer than
        // four characters is a message to look for in the refusal.
        if (shard.find('/') == std::string::npos || shard.size() > 4) {
            EXPECT_EQ(ran.status, 2) << c.env;
            EXPECT_NE(ran.err.find(shard), std::string::npos) << c.env << ": " << ran.err;
            continue;
        }
        ASSERT_EQ(ran.status, 0) << c.env << ": " << ran.err;
        nlohmann::json doc = json("p.json");
        EXPECT_EQ(doc["shard"], shard) << c.env;
        // Taking single characters is enough, as no row has a number above 9.
        const size_t k = std::stoul(shard.substr(0, 1)), n = std::stoul(shard.substr(2));
        std::set<std::string> made, due;
        for (const auto& r : doc["runs"])
            made.insert(r["case"]);
        // The same dealing out as between machines: run i, counted from 0, belongs to part i % n +
        // 1. For 1/3 that gives c1 and c4, for 3/4 only c3.
        for (size_t i = 0; i < 6; i++)
            if (i % n == k - 1)
                due.insert("c" + std::to_string(i + 1));
        // Comparing the sets shows missing cases and surplus ones alike.
        EXPECT_EQ(made, due) << c.env;
    }
}

// The class report is one page that needs nothing from outside: a cell per
// run with its picture, the cases' figures, the histogram, and the
// submissions that sent the same requests. A real browser shows it.
TEST_F(ScuttelGrade, WritesAClassReportThatABrowserShows) {
    ASSERT_EQ(scuttel("generate --seed 3 --size 12x9 -o small.maz").status, 0);
    // The suite's name holds angle brackets, to show that text from the suite is escaped in the
    // page. The very low score_min lets a poor random walk pass, and the maze's seed is fixed so
    // that the pictures stay the same.
    file("suite.toml",
         "name = \"Week <3>\"\ntimeout = 2\n"
         "[[case]]\nname = \"small\"\nmaze = \"small.maz\"\npass = { end = \"done\", score_min = -100000 }\n"
         "[[case]]\nname = \"secret\"\nhidden = true\ngenerate = { size = \"10x8\", seed = 4 }\n");
    // Two copies of the sample controller walk the same walk for the same seed.
    for (const char* name : {"twin-a", "twin-b"}) {
        // Two folders with the same program: the report must find them as a pair by the requests
        // they sent.
        fs::create_directories(dir / name);
        fs::copy_file(SCUTTEL_BIN "/cscuttel", dir / name / "controller");
    }
    folder("crash", "printf 'c\\nm 0\\n'; read r; read r; kill -SEGV $$\n");
    folder("<b>bold</b>", "printf 'c\\n'; read r; printf 'd 0\\n'; read r\n");
    Ran ran = scuttel("grade --html class.html --json c.json suite.toml twin-a twin-b crash '<b>bold</b>'");
    ASSERT_EQ(ran.status, 1) << ran.err;
    const std::string page = read_file(dir / "class.html");
    // The page must work without scripts.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_NE(page.find("Week &lt;3&gt;"), std::string::npos);
    // Nothing is fetched: the only addresses are pictures in the page.
    for (const char* attribute : {"src=\"", "href=\""}) {
        // Goes through every place where the attribute occurs and looks at the five characters
        // after its opening quote. Searching on from at + 1 makes sure the loop moves forward.
        for (size_t at = page.find(attribute); at != std::string::npos; at = page.find(attribute, at + 1))
            EXPECT_EQ(page.compare(at + std::strlen(attribute), 5, "data:"), 0) << page.substr(at, 40);
    }
    size_t pictures = 0;
    for (size_t at = page.find("data:image/png;base64,"); at != std::string::npos;
         at = page.find("data:image/png;base64,", at + 1))
        pictures++;
    // One picture for each run: four submissions on two cases.
    EXPECT_EQ(pictures, 8u);
    EXPECT_NE(page.find("<li>twin-a, twin-b</li>"), std::string::npos);
    EXPECT_NE(page.find("<td>crash: 1 of 1 failed<div class=\"example\">crashed: signal 11"), std::string::npos);
    EXPECT_NE(page.find("<svg class=\"histogram\""), std::string::npos);
    // The report is for the teacher, so the hidden case is shown, with a mark.
    EXPECT_NE(page.find("secret <span class=\"hidden-case\">hidden</span>"), std::string::npos);
    // The pictures travel in the JSON: a merge writes the same page.
    ASSERT_EQ(scuttel("grade merge --html merged.html m.json c.json").status, 1);
    const std::string merged = read_file(dir / "merged.html");
    // Compared from the first <h2> on, the part with the class's results; what stands above it is
    // not looked at.
    EXPECT_EQ(merged.substr(merged.find("<h2>")), page.substr(page.find("<h2>")));

    // What follows needs a browser. The checks above have been made by then, so a machine without
    // one still tests the page's text, though the test is reported as skipped.
    if (std::system("command -v chromium >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "chromium is not installed: the page is not looked at in a browser";
    // The profile lies in the test's folder, so no user's own profile is touched, and timeout ends
    // a browser that hangs after two minutes.
    std::string browser =
        "timeout 120 chromium --headless --disable-gpu --disable-quic --no-first-run "
        "--disable-background-networking --disable-component-update --disable-sync "
        "--user-data-dir=" +
        shell_quoted((dir / "profile").string()) +
        " --window-size=1100,1400 --screenshot=" + shell_quoted((dir / "shot.png").string());
    if (geteuid() == 0)
        browser += " --no-sandbox";  // chromium's own sandbox refuses root
    // Standard error is joined to the output, so a failure below can show what the browser said.
    Ran shown = shell(browser + " " + shell_quoted("file://" + (dir / "class.html").string()) + " 2>&1");
    ASSERT_EQ(shown.status, 0) << shown.out;
    PngImage shot = png_image_read(dir / "shot.png");
    // An image without pixels means that it could not be read; the counts below would then blame
    // the colours.
    ASSERT_FALSE(shot.pixels.empty()) << shown.out;
    // Counts pixels by exact colour. A colour that is absent reads as 0 and fails its check, and
    // the thresholds are lower bounds, since the exact count depends on the layout.
    std::map<uint32_t, size_t> colours;
    for (uint32_t p : shot.pixels)
        colours[p]++;
    // The table's cells, passed and failed, and the pictures: the mazes'
    // corn and the trails.
    EXPECT_GT(colours[0xc9efc9], 2000u) << "passed cells";
    EXPECT_GT(colours[0xf7cccc], 2000u) << "failed cells";
    EXPECT_GT(colours[0xffff00], 500u) << "corn in the pictures";
    EXPECT_GT(colours[0x1e5ae6], 50u) << "trails in the pictures";
}

TEST_F(ScuttelGrade, EndsARunAtTheRequestLimitAndHonoursTheTimeoutOption) {
    // Turns forever, so only a limit can end it.
    folder("walker", "printf 'c\\n'; read r; while :; do printf 't 0 1\\n'; read r; done\n");
    // The time limit is set far off, so the ten requests run out first. The rule wants end =
    // "limit", which makes reaching it a pass.
    file("suite.toml",
         "max_requests = 10\ntimeout = 30\n"
         "[[case]]\nname = \"limited\"\ngenerate = { size = \"5x5\" }\npass = { end = \"limit\" }\n");
    Ran ran = scuttel("grade --json out.json suite.toml walker");
    EXPECT_EQ(ran.status, 0) << ran.err << ran.out;
    nlohmann::json r = json("out.json")["runs"][0];
    EXPECT_EQ(r["end"], "limit");
    // The opening c counts as one of the ten.
    EXPECT_EQ(r["requests"], 10);
    // Reaching the limit is an end like any other and not an error.
    EXPECT_EQ(r["error_code"], 0);

    // The option wins over the suite's 10, and the run still ends by the limit, so it passes.
    ASSERT_EQ(scuttel("grade --max-requests 3 --json out.json suite.toml walker").status, 0);
    EXPECT_EQ(json("out.json")["runs"][0]["requests"], 3);
    // --timeout over the suite's 30 seconds, and over its limit of requests.
    folder("sleeper", "printf 'c\\n'; read r; exec sleep 100\n");
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(scuttel("grade --timeout 0.2 --json out.json suite.toml sleeper").status, 1);
    // The bound lies under the suite's 30 seconds, so the check fails if --timeout was ignored,
    // and far above 0.2 s, so a busy machine does not upset it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(json("out.json")["runs"][0]["end"], "timeout");
}

// The process layer applies the limits; the grade only has to pass them on:
// the memory of all a run's processes in its cgroup where one is made (the
// results say so), of each process's data where not; the rest per process.
TEST_F(ScuttelGrade, HandsTheLimitsToTheController) {
    // The controller reports the limits it finds itself under, in one line of standard error that
    // is read back from its log.
    folder("limits",
           "echo \"$(ulimit -v) $(ulimit -d) $(ulimit -t) $(ulimit -c) $(ulimit -f) $SCUTTEL_SEED\" >&2\n"
           "printf 'c\\n'; read r; printf 'd 0\\n'; read r\n");
    file("suite.toml", "[[case]]\nname = \"one\"\nseed = 42\ngenerate = { size = \"5x5\" }\n");
    Ran ran = scuttel("grade --memory 300 --cpu 7 --file-size 5 --json out.json --logs logs suite.toml limits");
    EXPECT_EQ(ran.status, 0) << ran.err;
    const nlohmann::json bounds = json("out.json")["bounds"];
    ASSERT_EQ(bounds.size(), 4u) << bounds;
    // Whether a cgroup can be made depends on the machine. The result says which way was taken,
    // and the expected text is chosen to match.
    const bool cgroup = bounds[0].get<std::string>().find("(cgroup v") != std::string::npos;
    EXPECT_EQ(bounds[0].get<std::string>().rfind(cgroup ? "memory: 300 MB for all of a run's processes together"
                                                        : "memory: 300 MB of private memory for each process",
                                                 0),
              0u)
        << bounds;
    // In the order printed: address space, data, CPU seconds, core size, file size, seed. Data is
    // counted in units of 1024 bytes, 300 * 1024 = 307200; file size in blocks of 512 bytes, 5 MB
    // / 512 = 10240. With a cgroup the data limit is not needed and stays unlimited.
    EXPECT_EQ(read_file(dir / "logs" / "limits" / "one.log"),
              std::string("unlimited ") + (cgroup ? "unlimited" : "307200") + " 7 0 10240 42\n");
}

TEST_F(ScuttelGrade, RefusesAFaultySuiteBeforeAnyRun) {
    // Leaves a file in the test's folder as soon as it runs, which is how the loop below sees
    // whether any run was made.
    folder("marks", "touch @DIR@/ran; printf 'd 0\\n'; read r\n");
    file("maze.maz", "2 1 0 0\n5800 1000\n");
    const std::string ok_case = "[[case]]\nname = \"a\"\nmaze = \"maze.maz\"\n";
    struct Case {
        const char* what;
        // A string and not a pointer, because most rows are put together from ok_case.
        std::string suite;
        const char* where;  // file:line: key
    } cases[] = {
        {"unknown key", "nmae = \"x\"\n" + ok_case, "suite.toml:1: key 'nmae'"},
        {"wrong type", "timeout = \"ten\"\n" + ok_case, "suite.toml:1: key 'timeout'"},
        {"missing maze", "[[case]]\nname = \"a\"\nmaze = \"gone.maz\"\n", "suite.toml:3: key 'case[1].maze'"},
        {"both", ok_case + "generate = { seed = 1 }\n", "suite.toml:4: key 'case[1].generate'"},
        {"neither", "[[case]]\nname = \"a\"\n", "suite.toml:1: key 'case[1].maze'"},
        {"bad generate value", "[[case]]\nname = \"a\"\ngenerate = { heap = 0 }\n",
         "suite.toml:3: key 'case[1].generate.heap'"},
        {"unknown condition", ok_case + "pass = { score_mn = 3 }\n", "suite.toml:4: key 'case[1].pass.score_mn'"},
        {"bad end", ok_case + "pass = { end = \"won\" }\n", "suite.toml:4: key 'case[1].pass.end'"},
        {"second case of a name", ok_case + ok_case, "suite.toml:5: key 'case[2].name'"},
        {"no case", "name = \"x\"\n", "suite.toml: key 'case'"},
        {"no TOML", ok_case + "points = = 3\n", "suite.toml:4:"},
        {"run that is no command", "run = \"java 'x\"\n" + ok_case, "suite.toml:1: key 'run'"},
        {"env that is no name", "env = [\"1X=2\"]\n" + ok_case, "suite.toml:1: key 'env'"},
        {"env of the seed", "env = [\"SCUTTEL_SEED=2\"]\n" + ok_case, "suite.toml:1: key 'env'"},
        {"build time of 0", "build_timeout = 0\n" + ok_case, "suite.toml:1: key 'build_timeout'"},
        {"unknown build key", "[build]\nmake = \"x\"\n" + ok_case, "suite.toml:2: key 'build.make'"},
        {"unknown language key", "[build.java]\nflags = \"x\"\n" + ok_case, "suite.toml:2: key 'build.java.flags'"},
        {"unknown visibility", ok_case + "visibility = \"secret\"\n", "suite.toml:4: key 'case[1].visibility'"},
        {"hidden and visible", ok_case + "hidden = true\nvisibility = \"visible\"\n",
         "suite.toml:5: key 'case[1].visibility'"},
        {"hidden shown", "hidden_visibility = \"visible\"\n" + ok_case, "suite.toml:1: key 'hidden_visibility'"},
    };
    for (const Case& c : cases) {
        // The same file is overwritten for each row, so the expected messages can all begin with
        // suite.toml.
        file("suite.toml", c.suite);
        Ran ran = scuttel("grade suite.toml marks");
        EXPECT_EQ(ran.status, 2) << c.what;
        EXPECT_EQ(ran.err.rfind(std::string("scuttel grade: ") + c.where, 0), 0u) << c.what << ": " << ran.err;
        EXPECT_EQ(ran.out, "") << c.what;
        // The whole suite must be checked before the first controller starts, even where the fault
        // lies behind a valid case.
        EXPECT_FALSE(fs::exists(dir / "ran")) << c.what;
    }
    file("suite.toml", ok_case);
    // Here the suite is good and the command is at fault: no submission, one that does not exist,
    // and a part beyond the number of parts.
    EXPECT_EQ(scuttel("grade suite.toml").status, 2);
    EXPECT_EQ(scuttel("grade suite.toml nobody").status, 2);
    EXPECT_EQ(scuttel("grade --shard 3/2 suite.toml marks").status, 2);
    EXPECT_EQ(scuttel("grade suite.toml marks").status, 0);
    // The good suite does leave the file, so its absence after each faulty one means something.
    EXPECT_TRUE(fs::exists(dir / "ran"));
}

// What would crash the TOML reader is refused before it sees the text: very
// many dotted parts (its stack overflows), very deep nesting, and bytes
// beyond ASCII outside strings (it reaches a point it must never reach).
// Under the sanitizer build these run sanitized.
TEST_F(ScuttelGrade, RefusesASuiteThatWouldCrashTheTomlReader) {
    // The file is made in the folder the controller runs in, which is why the loop looks for it
    // under marks.
    folder("marks", "touch ran; printf 'd 0\\n'; read r\n");
    const std::string ok_case = "[[case]]\nname = \"a\"\ngenerate = { size = \"5x5\" }\n";
    // Built by a loop and used both as a key and as a table name.
    std::string many_parts = "x";
    for (int i = 0; i < 200000; i++)
        many_parts += ".a";
    struct Case {
        const char* what;
        std::string suite;
        const char* error;
    } cases[] = {
        {"a key of 200,000 parts", ok_case + many_parts + " = 1\n",
         "suite.toml:4: a key or table name of more than 16"},
        {"a table name of 200,000 parts", ok_case + "[" + many_parts + "]\n",
         "suite.toml:4: a key or table name of more than 16"},
        {"a key of 17 parts", "a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q = 1\n" + ok_case,
         "suite.toml:1: a key or table name of more than 16"},
        {"arrays 200,000 deep", "x = " + std::string(200000, '[') + "\n" + ok_case,
         "suite.toml:1: arrays and tables nested more than 16 deep"},
        {"inline tables 17 deep",
         "x = {a={a={a={a={a={a={a={a={a={a={a={a={a={a={a={a={a=1}}}}}}}}}}}}}}}}}\n" + ok_case,
         "suite.toml:1: arrays and tables nested more than 16 deep"},
        {"a bare key of a non-ASCII letter", "\xc2\xa7 = 1\n" + ok_case,
         "suite.toml:1: a letter beyond ASCII outside a string or a comment"},
        {"a line starting with a German word",
         ok_case + "\xc3\x9c"
                   "bung = 1\n",
         "suite.toml:4: a letter beyond ASCII outside a string or a comment"},
        // Found by the fuzzer: a faulty value, whose rest the library reads
        // letter by letter, a string's letters too.
        {"letters after a faulty value", ok_case + "\"\xc3\x9c\" = 1)\"\xc3\xa9\xe2\x80\x94\"\nz\"\n",
         "suite.toml:4: "},
        // Found by replaying the fuzzer's corpus in a build with the
        // library's assertions: it takes the first byte of a table's name
        // for a key's without looking.
        {"a table's name that begins with a comment", ok_case + "[#\n", "suite.toml:4: a table's name begins with"},
        {"a table's name on the next line", ok_case + "[\na]\n", "suite.toml:4: a table's name begins with"},
        {"a string that is not UTF-8", "name = \"\xc3(\"\n" + ok_case, "suite.toml:1: a string that is not UTF-8"},
    };
    for (const Case& c : cases) {
        file("suite.toml", c.suite);
        Ran ran = scuttel("grade suite.toml marks");
        EXPECT_EQ(ran.status, 2) << c.what;
        // A crash would give neither status 2 nor this text, so both checks together show an
        // orderly refusal.
        EXPECT_EQ(ran.err.rfind(std::string("scuttel grade: ") + c.error, 0), 0u) << c.what << ": " << ran.err;
        EXPECT_FALSE(fs::exists(dir / "marks" / "ran")) << c.what;
    }
    // What such a reader must still take, and as it was written: any letter
    // in every kind of string, in comments and in quoted keys, 16 parts, 16
    // deep.
    file("suite.toml",
         "name = \"\"\"\\\n  \xc2\xa7 and \"quotes\" \xe2\x80\x94 \\u00e9\"\"\"\"  # \xc3\xa9t\xc3\xa9\n"
         "[[case]]\nname = 'lit \xc3\xa9 \\ \"q\"'\ngenerate = { size = \"5x5\" }\npass = { end = \"any\" }\n"
         "[[case]]\nname = '''multi ''lit'' \xf0\x9f\x8c\xbd'''\ngenerate = { size = \"5x5\" }\n");
    Ran ran = scuttel("grade --json out.json suite.toml marks");
    EXPECT_EQ(ran.status, 0) << ran.err;
    const nlohmann::json out = json("out.json");
    EXPECT_EQ(out["suite"], "\xc2\xa7 and \"quotes\" \xe2\x80\x94 \xc3\xa9\"");
    // In a literal string the backslash and the double quotes stay as they are.
    EXPECT_EQ(out["cases"][0]["name"], "lit \xc3\xa9 \\ \"q\"");
    // Two single quotes inside ''' do not end the string.
    EXPECT_EQ(out["cases"][1]["name"], "multi ''lit'' \xf0\x9f\x8c\xbd");
    // The literal is cut in two because \x takes every hexadecimal digit that follows, and the b
    // of the next part is one.
    file("suite.toml", ok_case +
                           "\"\xc3\x9c"
                           "bung\" = 1\n");
    // "Unknown key" comes from the check of the suite's contents, so the quoted key has got past
    // the checks made before the TOML is read.
    EXPECT_NE(scuttel("grade suite.toml marks")
                  .err.find("key 'case[1].\xc3\x9c"
                            "bung': unknown key"),
              std::string::npos);
    // The key has sixteen parts, a to p, one fewer than the row refused above.
    file("suite.toml", ok_case + "a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p = [[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]\n");
    // Again the text was read and only its meaning refused; the message names the first part of
    // the dotted key.
    EXPECT_NE(scuttel("grade suite.toml marks").err.find("key 'case[1].a': unknown key"), std::string::npos);
}

TEST_F(ScuttelGrade, RunsAnEntryOtherThanControllerAndFailsAFolderWithout) {
    fs::create_directories(dir / "empty");
    // This controller would fail the run, so a pass shows that main.sh was started in its place.
    folder("named", "exit 1\n");
    script("named/main.sh", "printf 'd 0\\n'; read r\n");
    file("suite.toml", "[[case]]\nname = \"a\"\ngenerate = { size = \"5x5\" }\n");
    Ran ran = scuttel("grade --entry main.sh --json out.json suite.toml named empty/");
    EXPECT_EQ(ran.status, 1);
    auto by = runs(json("out.json"));
    EXPECT_EQ(by["named/a"]["passed"], true);
    // A folder without the entry gets a failed run with a code of its own, and the other
    // submission is graded all the same.
    EXPECT_EQ(by["empty/a"]["error_code"], -9);
}

// Ctrl+C on the grade ends every run in flight, and the grade dies of it.
TEST_F(ScuttelGrade, LeavesNoProcessWhenInterrupted) {
    // Each run records two pids: that of the helper in the background and, through $$, the shell's
    // own. exec keeps the pid, so the second one is the final sleep.
    for (const char* name : {"a", "b", "c"})
        folder(name, std::string("sleep 100 & echo $! >>@DIR@/") + name + ".pid; echo $$ >>@DIR@/" + name +
                         ".pid; printf 'c\\n'; read r; exec sleep 100\n");
    // With 60 seconds no run ends by itself before the interrupt comes.
    file("suite.toml",
         "timeout = 60\n[[case]]\nname = \"one\"\ngenerate = { size = \"5x5\" }\n"
         "[[case]]\nname = \"two\"\ngenerate = { size = \"5x5\" }\n");
    // Started directly and not through the shell helper, because the test needs the grade's own
    // pid to signal it and to wait for it.
    std::string bin = SCUTTEL_BIN "/scuttel";
    std::vector<std::string> args{bin,
                                  "grade",
                                  "-j",
                                  "3",
                                  (dir / "suite.toml").string(),
                                  (dir / "a").string(),
                                  (dir / "b").string(),
                                  (dir / "c").string()};
    // argv points into the strings of args, which must therefore stay alive and unchanged until
    // posix_spawn has returned. The list has to end in a null pointer.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The table is not wanted here; standard error stays the test's own.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t grade;
    // posix_spawn returns the error number itself, so 0 means that the process was started.
    ASSERT_EQ(posix_spawn(&grade, bin.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // Until a run has started its helper (whichever run comes first: the
    // grade is interrupted while it works).
    auto helpers = [&] {
        // Counts the pids of all runs, two for each run that has got as far as writing them.
        size_t n = 0;
        for (const char* name : {"a", "b", "c"})
            n += pids_in(dir / (std::string(name) + ".pid")).size();
        return n;
    };
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits for two pids but not forever. If the time runs out the test goes on, and the count at
    // the end reports it.
    while (helpers() < 2 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(kill(grade, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(waitpid(grade, &status, 0), grade);
    // The grade must die of the signal itself and not exit with a number, so that a shell or
    // script that called it sees the interrupt too.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    std::vector<pid_t> left;
    for (const char* name : {"a", "b", "c"})
        for (pid_t pid : pids_in(dir / (std::string(name) + ".pid")))
            if (process_alive(pid))
                left.push_back(pid);
    // Looked at right after the grade has ended: it must have cleared up before it died, not some
    // time later.
    EXPECT_TRUE(left.empty()) << left.size() << " processes left";
    // Without this the check above would also hold if no run had ever started.
    EXPECT_GE(helpers(), 2u);
}

// On a terminal the progress line is drawn on standard error, and wiped
// before the grade ends.
TEST_F(ScuttelGrade, DrawsProgressOnATerminalOnly) {
    folder("quick", "printf 'd 0\\n'; read r\n");
    file("suite.toml",
         "[[case]]\nname = \"a\"\ngenerate = { size = \"5x5\" }\n"
         "[[case]]\nname = \"b\"\ngenerate = { size = \"5x5\" }\n");
    // The test makes a terminal of its own. O_NOCTTY keeps it from becoming the controlling
    // terminal of the test's process.
    int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    // The other side can be opened only after both grantpt and unlockpt.
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    // Copied at once into a string, since ptsname may return a buffer that a later call
    // overwrites.
    std::string name = ptsname(terminal);
    // Only standard error goes to the terminal; input and the table go to /dev/null, so all that
    // is read back is the progress line.
    std::string command = "cd " + shell_quoted(dir.string()) +
                          " && '" SCUTTEL_BIN
                          "/scuttel' grade suite.toml quick "
                          "</dev/null >/dev/null 2>" +
                          shell_quoted(name);
    // system() returns when the grade has ended, and what it drew waits in the terminal until it
    // is read below.
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::string shown;
    char buffer[4096];
    for (;;) {
        pollfd p{terminal, POLLIN, 0};
        // Stops when nothing has come for 100 ms, or when the other side is closed and no data is
        // left.
        if (poll(&p, 1, 100) != 1 || !(p.revents & POLLIN))
            break;
        ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n <= 0)
            break;
        // read() adds no terminating null, so the length has to be given.
        shown.append(buffer, static_cast<size_t>(n));
    }
    close(terminal);
    EXPECT_NE(shown.find("2/2 runs, 2 passed, 0 failed"), std::string::npos) << shown;
    // Guards the next line, where a shorter text would make size() - 4 wrap around.
    ASSERT_GE(shown.size(), 4u);
    // Back to the start of the line and erase to its end: the terminal is left with an empty line.
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\x1b[K") << shown;
    // Not on a terminal: nothing.
    EXPECT_EQ(scuttel("grade suite.toml quick").err, "");
}

TEST_F(GradeSandbox, KeepsTheSubmissionFromEverythingButItsFolderAndTmp) {
    // A listener on the host's loopback: outside the sandbox it can be reached.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // Zeroed, so the port is 0 and the system picks a free one; getsockname then tells which. A
    // fixed port could be taken on the machine.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Nobody accepts: the system completes connections that wait in the queue, which is all the
    // probe needs.
    ASSERT_EQ(listen(listener, 8), 0);
    socklen_t size = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    std::string port = std::to_string(ntohs(address.sin_port));

    // The sandbox's /tmp is its own: what the submission writes there stays there.
    std::string scratch = "/tmp/" + dir.filename().string() + "-scratch";
    const std::string finish = "printf 'c\\n'; read r; printf 'd 0\\n'; read r\n";
    std::string suite = (dir / "suite.toml").string();
    // Each one passes only when its attempt succeeds.
    enum { FAILS, SUCCEEDS, INSIDE_ONLY };  // INSIDE_ONLY: the host sees nothing of it
    // One attempt for each submission. The attempt comes before the game and exits with 1 when it
    // fails, so whether the run passed says whether the attempt worked.
    struct Probe {
        const char* name;
        std::string attempt;
        // Holds a value of the enum above: what must come of the attempt inside the sandbox.
        int in_sandbox;
    } probes[] = {
        {"reads-suite", "cat " + shell_quoted(suite) + " >/dev/null || exit 1\n", FAILS},
        {"reads-sibling",
         "cat " + shell_quoted((dir / "own-folder" / "controller").string()) + " >/dev/null || exit 1\n", FAILS},
        // The folder above it lies in the sandbox's own /tmp.
        {"writes-outside", "echo x >" + shell_quoted((dir / "written").string()) + " || exit 1\n", INSIDE_ONLY},
        // Next to itself it writes in a copy of its own, which goes with the run.
        {"writes-own-folder", "echo x >mine || exit 1\n", SUCCEEDS},
        {"writes-system", "echo x >/usr/scuttel-grade-probe || exit 1\n", FAILS},
        {"connects", "bash -c 'exec 3<>/dev/tcp/127.0.0.1/" + port + "' 2>/dev/null || exit 1\n", FAILS},
        {"own-folder",
         "cat ./controller >/dev/null && echo x >" + scratch + " && cat " + scratch + " >/dev/null || exit 1\n",
         SUCCEEDS},
    };
    std::string list;
    // "writes-system" is the exception: unless SANDBOXED is set it plays its game and leaves
    // before the attempt, so nothing is written to /usr when it runs without the sandbox.
    for (const Probe& p : probes) {
        // Outside the sandbox only the attempts that harm nothing are made.
        if (std::string(p.name) != "writes-system")
            folder(p.name, p.attempt + finish);
        else
            folder(p.name, "[ -n \"$SANDBOXED\" ] || { " + finish + "exit 0; }\n" + p.attempt + finish);
        list += " " + shell_quoted(p.name);
    }
    file("suite.toml", "timeout = 5\n[[case]]\nname = \"one\"\ngenerate = { size = \"5x5\" }\n");

    // Without the sandbox every attempt works: the probes are real.
    Ran open = scuttel("grade --json open.json suite.toml" + list);
    // If an attempt failed even here, its failure in the sandbox would prove nothing.
    EXPECT_EQ(open.status, 0) << open.out;
    // The open grade really wrote these files. They must go before the second grade, or the checks
    // at the end would find them and blame the sandbox.
    fs::remove(dir / "written");
    fs::remove(dir / "writes-own-folder" / "mine");
    fs::remove(scratch);

    // The prefix sets SANDBOXED for the grade, and --env names it as a variable to hand on to the
    // controllers, which start without it otherwise as far as the probe can tell by its game.
    Ran boxed = scuttel("grade --sandbox --env SANDBOXED --json boxed.json suite.toml" + list, "SANDBOXED=1");
    EXPECT_EQ(boxed.status, 1) << boxed.err;
    auto by = runs(json("boxed.json"));
    for (const Probe& p : probes) {
        // For INSIDE_ONLY the run's own verdict is not judged; what counts is that the host's file
        // is absent, as checked below.
        if (p.in_sandbox != INSIDE_ONLY) {
            EXPECT_EQ(by[std::string(p.name) + "/one"]["passed"], p.in_sandbox == SUCCEEDS) << p.name;
        }
    }
    EXPECT_FALSE(fs::exists(dir / "written"));
    // This attempt succeeded inside, yet the file must not be in the real folder.
    EXPECT_FALSE(fs::exists(dir / "writes-own-folder" / "mine"));
    EXPECT_FALSE(fs::exists(scratch));
    EXPECT_FALSE(fs::exists("/usr/scuttel-grade-probe"));
    // Kept open until now, so that "connects" had something to reach in both grades.
    close(listener);
}

// A program the sandbox would not start is named with what to do, as
// scuttel run names it.
TEST_F(GradeSandbox, SaysWhyAProgramWasNotStarted) {
    folder("plain", "printf 'c\\n'; read r; printf 'd 0\\n'; read r\n");
    // The program is there and readable and lacks only the right to be run, for owner, group and
    // others alike.
    fs::permissions(dir / "plain" / "controller",
                    fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::remove);
    file("suite.toml", "[[case]]\nname = \"a\"\ngenerate = { size = \"5x5\" }\n");
    ASSERT_EQ(scuttel("grade --sandbox --json out.json suite.toml plain").status, 1);
    const std::string reason = json("out.json")["runs"][0]["reason"];
    // Only the first line is compared: it names the program by its own name and gives the command
    // that mends it.
    EXPECT_EQ(reason.substr(0, reason.find('\n')),
              "controller: not executable: make it executable (chmod +x controller)");
}

TEST_F(ScuttelGrade, TheSandboxNeedsBubblewrapOnPath) {
    folder("any", "printf 'd 0\\n'; read r\n");
    file("suite.toml", "[[case]]\nname = \"a\"\ngenerate = { size = \"5x5\" }\n");
    // With a PATH that leads nowhere bubblewrap cannot be found. The grade must be refused with 2
    // and not go on without the sandbox that was asked for.
    Ran ran = scuttel("grade --sandbox suite.toml any", "PATH=/nonexistent");
    EXPECT_EQ(ran.status, 2);
    EXPECT_NE(ran.err.find("bubblewrap"), std::string::npos) << ran.err;
}

}  // namespace
