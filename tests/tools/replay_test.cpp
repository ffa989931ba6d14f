// scuttel run --record and scuttel replay, run as processes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/files.h"
#include "tests/support/program.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

class Recordings : public ::testing::Test {
protected:
    std::string controller(const std::string& name, const std::string& body) { return write_script(dir / name, body); }
    Ran scuttel(const std::string& args) { return run_shell("'" SCUTTEL_BIN "/scuttel' " + args, dir.string()); }
    void write(const std::string& name, const std::string& text) { write_file(dir / name, text); }
    // The wall-follower on a generated maze with corn, recorded.
    std::string record_follower() {
        Ran made = scuttel("generate --seed 7 --size 12x9 --corn 60 -o m.maz");
        EXPECT_EQ(made.status, 0) << made.err;
        Ran ran = scuttel("run --json --maze m.maz --record r.scuttelrec '" SCUTTEL_BIN "/follow_wall'");
        EXPECT_EQ(ran.status, 0) << ran.err;
        run_json = ran.out;
        return read_file(dir / "r.scuttelrec");
    }
    ScratchFolder scratch{"replay"};
    const fs::path dir = scratch.path();
    std::string run_json;
};

TEST_F(Recordings, ARecordedRunReplaysToTheSameRepliesAndResult) {
    std::vector<std::string> lines = lines_of(record_follower());
    ASSERT_GT(lines.size(), 100u);

    nlohmann::json header = nlohmann::json::parse(lines.front());
    EXPECT_EQ(header["format"], "scuttel-recording");
    EXPECT_EQ(header["version"], 2);
    EXPECT_EQ(header["maze"], read_file(dir / "m.maz"));
    EXPECT_EQ(header["controller"], SCUTTEL_BIN "/follow_wall");
    EXPECT_EQ(header["arguments"], nlohmann::json::array());
    EXPECT_TRUE(header["seed"].is_null());
    EXPECT_EQ(header["started"].get<std::string>().size(), 20u);  // 2026-12-22T08:05:17Z

    nlohmann::json first = nlohmann::json::parse(lines[1]);
    EXPECT_EQ(first["n"], 1);
    EXPECT_EQ(first["request"], "c");
    int64_t last_ms = 0;
    for (size_t i = 1; i + 1 < lines.size(); i++) {
        nlohmann::json step = nlohmann::json::parse(lines[i]);
        ASSERT_EQ(step["n"], i) << lines[i];
        ASSERT_GE(step["ms"].get<int64_t>(), last_ms);
        last_ms = step["ms"];
        ASSERT_EQ(step["reply"].get<std::string>()[0], step["request"].get<std::string>()[0]);
    }
    nlohmann::json end = nlohmann::json::parse(lines.back());
    nlohmann::json ran = nlohmann::json::parse(run_json);
    EXPECT_EQ(end["end"], "done");
    EXPECT_EQ(end["result"]["moves_made"], ran["moves_made"]);
    EXPECT_EQ(end["result"]["score"], ran["score"]);

    Ran check = scuttel("replay r.scuttelrec --check");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_EQ(check.err, "");
    Ran json = scuttel("replay r.scuttelrec --json");
    EXPECT_EQ(json.status, 0);
    // The run's object up to what a recording does not keep: its wall time,
    // its count of requests and how the controller ended.
    std::string kept = run_json.substr(0, run_json.find(",\"elapsed_ms\":")) + "}\n";
    EXPECT_EQ(json.out, kept);
}

TEST_F(Recordings, TheSeedAndTheArgumentsAreRecorded) {
    std::string path = controller("ctl", "printf 'c\\nd 0\\n'; read r; read r\n");
    Ran ran = scuttel("run --record r.scuttelrec -- '" + path + "' -x 'two words'");
    ASSERT_EQ(ran.status, 0) << ran.err;
    nlohmann::json header = nlohmann::json::parse(lines_of(read_file(dir / "r.scuttelrec")).front());
    EXPECT_EQ(header["arguments"], nlohmann::json({"-x", "two words"}));
    ran = scuttel("run --record r.scuttelrec -- '" + path + "'");
    setenv("SCUTTEL_SEED", "12345", 1);
    ran = scuttel("run --record r.scuttelrec '" + path + "'");
    EXPECT_EQ(nlohmann::json::parse(lines_of(read_file(dir / "r.scuttelrec")).front())["seed"], 12345);
    setenv("SCUTTEL_SEED", "abc", 1);
    ran = scuttel("run --record r.scuttelrec '" + path + "'");
    EXPECT_EQ(nlohmann::json::parse(lines_of(read_file(dir / "r.scuttelrec")).front())["seed"], "abc");
    unsetenv("SCUTTEL_SEED");
}

TEST_F(Recordings, AChangedReplyOrResultIsNamedWithExit1) {
    std::vector<std::string> lines = lines_of(record_follower());
    // The first move's reply, one number changed.
    size_t at = 0;
    nlohmann::json step;
    for (at = 1; at < lines.size(); at++) {
        step = nlohmann::json::parse(lines[at]);
        if (step["request"] == "m 0")
            break;
    }
    ASSERT_LT(at, lines.size());
    std::string recorded = step["reply"];
    std::string changed = recorded;
    changed[4] = changed[4] == '9' ? '8' : static_cast<char>(changed[4] + 1);  // the x
    step["reply"] = changed;
    std::vector<std::string> edited = lines;
    edited[at] = step.dump();
    write("edited.scuttelrec", joined(edited));
    Ran check = scuttel("replay edited.scuttelrec --check");
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out, "request " + std::to_string(at) + " 'm 0' differs: recorded '" + changed + "', computed '" +
                             recorded + "'\n");

    // Every reply right, the result wrong.
    edited = lines;
    nlohmann::json end = nlohmann::json::parse(lines.back());
    end["result"]["score"] = end["result"]["score"].get<int>() + 1;
    edited.back() = end.dump();
    write("edited.scuttelrec", joined(edited));
    check = scuttel("replay edited.scuttelrec --check");
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find("the result differs"), std::string::npos) << check.out;
}

TEST_F(Recordings, ACutRecordingReplaysUpToItsLastWholeLine) {
    std::string text = record_follower();
    std::vector<std::string> lines = lines_of(text);
    // Cut in the middle of line 40 (request 39).
    size_t offset = 0;
    for (size_t i = 0; i < 39; i++)
        offset += lines[i].size() + 1;
    write("cut.scuttelrec", text.substr(0, offset + lines[39].size() / 2));
    int moves = 0;
    for (size_t i = 1; i < 39; i++)
        moves += nlohmann::json::parse(lines[i])["request"] == "m 0";

    Ran check = scuttel("replay cut.scuttelrec --check");
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_NE(check.err.find("cut off inside line 40"), std::string::npos) << check.err;
    Ran json = scuttel("replay cut.scuttelrec --json");
    EXPECT_EQ(json.status, 0);
    nlohmann::json result = nlohmann::json::parse(json.out);
    EXPECT_EQ(result["moves_made"], moves);
    EXPECT_EQ(result["end"], "cut");

    // Cut at a line's end, before the end line: the same, without a warning of a cut line.
    write("cut.scuttelrec", text.substr(0, offset));
    check = scuttel("replay cut.scuttelrec --check");
    EXPECT_EQ(check.status, 0);
    EXPECT_NE(check.err.find("before its end line"), std::string::npos) << check.err;
}

TEST_F(Recordings, AFileThatCannotBeReadIsExit2WithItsLine) {
    std::string text = record_follower();
    std::vector<std::string> lines = lines_of(text);
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    };
    std::vector<std::string> skipped = lines;
    skipped.erase(skipped.begin() + 3);
    std::vector<std::string> after_end = lines;
    after_end.push_back(lines[1]);
    std::vector<std::string> bad_json = lines;
    bad_json[5] = "{\"n\":5,";
    std::vector<std::string> wide = lines;
    wide[2] = "{\"n\":2,\"ms\":0,\"request\":\"m 0\\u0100\",\"reply\":\"m\"}";
    const Case cases[] = {
        {"empty", "", "line 1: no header line"},
        {"not a recording", "{\"format\":\"other\"}\n", "line 1: not a scuttel recording"},
        {"a later version", "{\"format\":\"scuttel-recording\",\"version\":3}\n", "line 1: version 3 is not known"},
        {"a request left out", joined(skipped), "line 4: request 4 where 3 was due"},
        {"not JSON", joined(bad_json), "line 6: not JSON"},
        {"a character beyond a byte", joined(wide), "line 3: \"request\" is not a string of bytes"},
        {"a line after the end", joined(after_end), "a line after the end line"},
    };
    for (const Case& c : cases) {
        write("bad.scuttelrec", c.text);
        Ran check = scuttel("replay bad.scuttelrec --check");
        EXPECT_EQ(check.status, 2) << c.name;
        EXPECT_NE(check.err.find(c.error), std::string::npos) << c.name << ": " << check.err;
    }
    Ran missing = scuttel("replay missing.scuttelrec --check");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("missing.scuttelrec"), std::string::npos);
}

TEST_F(Recordings, OddRequestBytesComeBackExactly) {
    // CR line ends, two blanks between letter and id, and a last request of
    // bytes that are neither ASCII nor UTF-8, which ends the run.
    std::string path = controller("ctl",
                                  "printf 'c\\r\\n'; read r; printf 'm  0\\n'; read r; "
                                  "printf '\\001\\377\"\\\\\\200x\\n'; exec sleep 100\n");
    Ran ran = scuttel("run --record r.scuttelrec '" + path + "'");
    EXPECT_EQ(ran.status, 1) << ran.err;
    std::vector<std::string> lines = lines_of(read_file(dir / "r.scuttelrec"));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1].substr(lines[1].find("\"request\"")), "\"request\":\"c\",\"reply\":\"c 0 0 0 0 0 0 0\"}");
    EXPECT_NE(lines[2].find("\"request\":\"m  0\",\"reply\":\"m 0 1 0 0 0\""), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("\"request\":\"\\u0001\\u00ff\\\"\\\\\\u0080x\",\"reply\":null"), std::string::npos)
        << lines[3];
    nlohmann::json end = nlohmann::json::parse(lines[4]);
    EXPECT_EQ(end["end"], "error");
    EXPECT_EQ(end["error_code"], -6);
    EXPECT_EQ(end["detail"], "request 3 '\\x01\\xff\"\\\\\\x80x': no request starts with '\\x01'; '\\x01' at column 1");

    // The replay fails the same request the same way, and agrees.
    Ran check = scuttel("replay r.scuttelrec --check");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
}

TEST_F(Recordings, AStoppedRunKeepsItsUnfinishedRequest) {
    std::string path = controller("ctl", "printf 'c\\n'; read r; printf 't 0 '; exec sleep 100\n");
    Ran ran = scuttel("run --timeout 0.3 --record r.scuttelrec '" + path + "'");
    EXPECT_EQ(ran.status, 3);
    std::vector<std::string> lines = lines_of(read_file(dir / "r.scuttelrec"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[2].find("\"request\":\"t 0 \",\"reply\":null"), std::string::npos) << lines[2];
    EXPECT_EQ(nlohmann::json::parse(lines[3])["end"], "timeout");
    EXPECT_EQ(scuttel("replay r.scuttelrec --check").status, 0);
}

// A last request without a reply: refused by a timeout or a stop before
// it was applied, so it is not replayed; after an error it may have been
// applied before its reply found the controller gone, so it is.
TEST_F(Recordings, ALastRequestWithoutAReplyIsReplayedAsTheEndTellsIt) {
    std::vector<std::string> lines = lines_of(record_follower());
    nlohmann::json end = nlohmann::json::parse(lines.back());
    lines.pop_back();
    lines.pop_back();               // "d 0"
    const size_t n = lines.size();  // the number of the new last request
    // One more move, which the recorded result does not count.
    lines.push_back("{\"n\":" + std::to_string(n) + ",\"ms\":9,\"request\":\"m 0\",\"reply\":null}");
    struct Case {
        const char* end;
        int status;
    };
    for (const Case c : {Case{"timeout", 0}, Case{"stopped", 0}, Case{"limit", 0}, Case{"error", 1}}) {
        end["end"] = c.end;
        std::vector<std::string> edited = lines;
        edited.push_back(end.dump());
        write("edited.scuttelrec", joined(edited));
        Ran check = scuttel("replay edited.scuttelrec --check");
        EXPECT_EQ(check.status, c.status) << c.end << ": " << check.out << check.err;
    }
}

// A request that fails ends the run: nothing after it is applied, by
// replay as by render (and the window's player, whose test is its own), so
// a recording edited to go on after a failure gives one result everywhere.
TEST_F(Recordings, AfterAFailedRequestNothingMoreIsReplayedAnywhere) {
    std::vector<std::string> lines = lines_of(record_follower());
    ASSERT_GT(lines.size(), 40u);
    // Request 20 asks for scuttel 3, which fails; the rest stays as it was.
    nlohmann::json step = nlohmann::json::parse(lines[20]);
    step["request"] = "m 3";
    step["reply"] = nullptr;
    std::vector<std::string> edited = lines;
    edited[20] = step.dump();
    write("edited.scuttelrec", joined(edited));
    // The same run as it would have been recorded had it ended there.
    std::vector<std::string> ended(edited.begin(), edited.begin() + 21);
    write("ended.scuttelrec", joined(ended));

    Ran json = scuttel("replay --json edited.scuttelrec");
    ASSERT_EQ(json.status, 0) << json.err;
    Ran expected = scuttel("replay --json ended.scuttelrec");
    ASSERT_EQ(expected.status, 0) << expected.err;
    nlohmann::json got = nlohmann::json::parse(json.out), want = nlohmann::json::parse(expected.out);
    for (const char* key : {"corn_collected", "moves_made", "crashes_against_walls", "score"})
        EXPECT_EQ(got[key], want[key]) << key;

    Ran check = scuttel("replay --check edited.scuttelrec");
    EXPECT_EQ(check.status, 1);
    const std::string next = nlohmann::json::parse(lines[21])["request"];
    EXPECT_EQ(check.out.rfind("request 21 '" + next + "' differs: recorded ", 0), 0u) << check.out;
    EXPECT_NE(check.out.find(", computed nothing: the run ended at request 20\n"), std::string::npos) << check.out;

    ASSERT_EQ(scuttel("render --recording edited.scuttelrec --trail -o edited.png").status, 0);
    ASSERT_EQ(scuttel("render --recording ended.scuttelrec --trail -o ended.png").status, 0);
    EXPECT_EQ(read_file(dir / "edited.png"), read_file(dir / "ended.png"));
}

TEST_F(Recordings, ARecordingThatCannotBeCreatedOrWrittenIsStatus2) {
    Ran ran = scuttel("run --record /no/such/folder/r.scuttelrec");
    EXPECT_EQ(ran.status, 2);
    EXPECT_NE(ran.err.find("cannot open file"), std::string::npos);
    ran = scuttel("run --record /dev/full");
    EXPECT_EQ(ran.status, 2);
    EXPECT_NE(ran.err.find("write error on file"), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("/dev/full"), std::string::npos) << ran.err;
}

}  // namespace

namespace {

// A recording whose header carries 40 MB of maze text.
void write_huge_header(const fs::path& path) {
    write_file(path, "{\"format\":\"scuttel-recording\",\"version\":1,\"maze\":\"" +
                         std::string(size_t{40} << 20, 'a') + "\"}\n");
}

}  // namespace

// Short of memory (an address space of 96 MB, set by prlimit), replay says
// so and exits 2; it does not abort. The sanitizers' allocators end the
// process instead, so there it is not tried.
TEST_F(Recordings, ShortOfMemoryReplaySaysNotEnoughMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators end the process when memory runs out";
#endif
    write_huge_header(dir / "huge.scuttelrec");
    Ran ran =
        run_shell("prlimit --as=100663296 '" SCUTTEL_BIN "/scuttel' replay --check huge.scuttelrec", dir.string());
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.err, "scuttel replay: huge.scuttelrec: not enough memory\n");
}
