// Marks through the scuttel command: scuttel run answers them and ends a run
// at a malformed one, recordings keep them, scuttel replay --check checks
// their replies.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/files.h"
#include "tests/support/png_image.h"
#include "tests/support/program.h"

namespace {

namespace fs = std::filesystem;

std::string base64_decoded(const std::string& text) {
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t word = 0;
    int bits = 0;
    for (char c : text) {
        const size_t at = digits.find(c);
        if (at == std::string::npos)
            break;  // the padding, or the end of the picture
        word = (word << 6) | static_cast<uint32_t>(at);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((word >> bits) & 0xFF);
        }
    }
    return out;
}

// A shell controller that sends each request and reads its reply.
std::string script_of(const std::vector<std::string>& requests) {
    std::string body;
    for (const std::string& request : requests)
        body += "printf '%s\\n' " + shell_quoted(request) + "; read r\n";
    return body;
}

class MarkCommands : public ::testing::Test {
protected:
    Ran scuttel(const std::string& args) { return run_shell("'" SCUTTEL_BIN "/scuttel' " + args, dir.string()); }
    std::string controller(const std::string& name, const std::vector<std::string>& requests) {
        return write_script(dir / name, script_of(requests));
    }
    ScratchFolder scratch{"mark-commands"};
    const fs::path dir = scratch.path();
};

const std::vector<std::string> MARKS_WALK = {"m 0", "t 0 1", "m 0", "m 0", "t 0 -1", "m 0", "l 0 12"};

std::vector<std::string> with_marks() {
    return {"p 0 0 9", "c",        "p 0 0 9", "w 0 0 0",   "m 0",    "t 0 1", "b 1 0 1 2", "w 1 0 1",        "m 0",
            "p 1 1 3", "p 50 0 1", "m 0",     "b 1 2 0 1", "t 0 -1", "e",     "m 0",       "w 2 2 far away", "l 0 12"};
}

// The same walk with and without marks: the same result, and each mark
// answered with its status (a field outside the maze with -1) in the trace.
TEST_F(MarkCommands, RunAnswersMarksAndTheyChangeNothing) {
    ASSERT_EQ(scuttel("generate --seed 4 --size 12x9 --corn 80 -o m.maz").status, 0);
    std::vector<std::string> plain = {"c"};
    plain.insert(plain.end(), MARKS_WALK.begin(), MARKS_WALK.end());
    plain.push_back("d 0");
    std::vector<std::string> marked = with_marks();
    marked.push_back("d 0");
    controller("plain", plain);
    controller("marked", marked);
    Ran a = scuttel("run --json --maze m.maz ./plain");
    Ran b = scuttel("run --json --maze m.maz --trace t.txt ./marked");
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    nlohmann::json ja = nlohmann::json::parse(a.out), jb = nlohmann::json::parse(b.out);
    for (const char* key : {"corn_collected", "moves_made", "crashes_against_walls", "score", "end"})
        EXPECT_EQ(ja[key], jb[key]) << key;
    const std::string trace = read_file(dir / "t.txt");
    for (const char* exchange : {"> p 0 0 9\n< p 0\n", "> w 0 0 0\n< w 0\n", "> b 1 0 1 2\n< b 0\n",
                                 "> p 50 0 1\n< p -1\n", "> e\n< e 0\n", "> w 2 2 far away\n< w 0\n"})
        EXPECT_NE(trace.find(exchange), std::string::npos) << exchange << " in\n" << trace;
}

// A malformed mark ends the run like any malformed request: the advice, the
// request quoted with the column of the fault, the message.
TEST_F(MarkCommands, AMalformedMarkEndsTheRunWithItsColumn) {
    struct Case {
        const char* request;
        const char* advice;
        const char* detail;
    };
    const Case cases[] = {
        {"p 3 2 17", "Your program sent a mark with a number out of its range",
         "request 2 'p 3 2 17': colour 17 is not one of 0 to 16; '1' at column 7"},
        {"w 0 0 123456789", "Your program wrote a text that a field cannot show",
         "request 2 'w 0 0 123456789': a text is at most 8 bytes; '9' at column 15"},
        {"b 0 0 1", "Your program left out a number of its request",
         "request 2 'b 0 0 1': the belief is missing; '\\n' at column 8"},
    };
    for (const Case& c : cases) {
        controller("bad", {"c", c.request, "d 0"});
        Ran ran = scuttel("run ./bad");
        EXPECT_EQ(ran.status, 1) << c.request;
        EXPECT_EQ(ran.err.rfind(std::string("scuttel run: ") + c.advice, 0), 0u) << ran.err;
        EXPECT_NE(ran.err.find(std::string("\n") + c.detail + "\nread error on pipe (-6)\n"), std::string::npos)
            << ran.err;
    }
}

// A recording keeps the marks in order with the other requests, in a
// recording of version 2; replay --check checks their replies.
TEST_F(MarkCommands, RecordingsKeepMarksAndReplayChecksThem) {
    ASSERT_EQ(scuttel("generate --seed 4 --size 12x9 --corn 80 -o m.maz").status, 0);
    std::vector<std::string> requests = with_marks();
    requests.push_back("d 0");
    controller("marked", requests);
    Ran ran = scuttel("run --maze m.maz --record r.scuttelrec ./marked");
    ASSERT_EQ(ran.status, 0) << ran.err;
    std::vector<std::string> lines = text_lines(read_file(dir / "r.scuttelrec"));
    ASSERT_EQ(lines.size(), requests.size() + 2);
    EXPECT_EQ(nlohmann::json::parse(lines[0])["version"], 2);
    for (size_t i = 0; i < requests.size(); i++)
        EXPECT_EQ(nlohmann::json::parse(lines[i + 1])["request"], requests[i]);
    EXPECT_EQ(nlohmann::json::parse(lines[11])["reply"], "p -1");  // p 50 0 1: outside

    Ran check = scuttel("replay --check r.scuttelrec");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_EQ(check.out, std::to_string(requests.size()) + " requests replayed, every reply and the result agree\n");

    // A mark's reply changed is named, as any other.
    std::vector<std::string> edited = lines;
    nlohmann::json step = nlohmann::json::parse(edited[11]);
    step["reply"] = "p 0";
    edited[11] = step.dump();
    write_file(dir / "edited.scuttelrec", lines_text(edited));
    check = scuttel("replay --check edited.scuttelrec");
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out, "request 11 'p 50 0 1' differs: recorded 'p 0', computed 'p -1'\n");
}

// A recording of version 1 was made when the mark letters were errors: its
// run ended at the first of them, and it replays and checks as it did.
TEST_F(MarkCommands, AVersion1RecordingReplaysAsBefore) {
    ASSERT_EQ(scuttel("generate --clear -o m.maz").status, 0);
    nlohmann::json header = {{"format", "scuttel-recording"},        {"version", 1},
                             {"maze", read_file(dir / "m.maz")},     {"controller", "./old"},
                             {"arguments", nlohmann::json::array()}, {"seed", nullptr},
                             {"started", "2025-01-01T00:00:00Z"}};
    const std::string detail = "request 3 'p 1 0 3': no request starts with 'p'; 'p' at column 1";
    nlohmann::json end = {
        {"end", "error"},
        {"error_code", -6},
        {"error", "read error on pipe"},
        {"detail", detail},
        {"result", {{"corn_collected", 0}, {"moves_made", 1}, {"crashes_against_walls", 0}, {"score", -1}}}};
    // The create and move replies of this maze, from a run of today.
    controller("now", {"c", "m 0", "d 0"});
    ASSERT_EQ(scuttel("run --maze m.maz --record now.scuttelrec ./now").status, 0);
    std::vector<std::string> now = text_lines(read_file(dir / "now.scuttelrec"));
    const nlohmann::json create = nlohmann::json::parse(now[1]), move = nlohmann::json::parse(now[2]);
    ASSERT_EQ(move["reply"].get<std::string>().substr(0, 6), "m 0 1 ") << "the move must not be a crash";
    const std::string old = lines_text(
        {header.dump(), create.dump(), move.dump(), R"({"n":3,"ms":0,"request":"p 1 0 3","reply":null})", end.dump()});
    write_file(dir / "old.scuttelrec", old);
    Ran check = scuttel("replay --check old.scuttelrec");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    Ran json = scuttel("replay --json old.scuttelrec");
    EXPECT_EQ(nlohmann::json::parse(json.out)["score"], -1) << json.out;
    // A recording of a version still to come is refused, naming it.
    header["version"] = 3;
    write_file(dir / "new.scuttelrec", lines_text({header.dump()}));
    check = scuttel("replay --check new.scuttelrec");
    EXPECT_EQ(check.status, 2);
    EXPECT_NE(check.err.find("line 1: version 3 is not known"), std::string::npos) << check.err;
}

// scuttel grade keeps the marks in its logs, and the class report's
// pictures show them: the home field coloured light blue.
TEST_F(MarkCommands, GradeLogsAndTheClassReportShowTheMarks) {
    ASSERT_EQ(scuttel("generate --clear --size 8x6 -o small.maz").status, 0);
    write_file(dir / "suite.toml", "name = \"marks\"\n[[case]]\nname = \"small\"\nmaze = \"small.maz\"\n");
    std::filesystem::create_directories(dir / "alice");
    controller("alice/controller", {"c", "p 0 0 9", "w 1 0 42", "m 0", "d 0"});
    Ran ran = scuttel("grade --logs logs --html class.html suite.toml alice");
    ASSERT_EQ(ran.status, 0) << ran.err;
    const std::string log = read_file(dir / "logs" / "alice" / "small.scuttelrec");
    EXPECT_NE(log.find("\"request\":\"p 0 0 9\",\"reply\":\"p 0\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"request\":\"w 1 0 42\",\"reply\":\"w 0\""), std::string::npos) << log;

    const std::string page = read_file(dir / "class.html");
    const std::string start = "data:image/png;base64,";
    const size_t at = page.find(start);
    ASSERT_NE(at, std::string::npos);
    write_file(dir / "picture.png", base64_decoded(page.substr(at + start.size())));
    const PngImage picture = png_image_read(dir / "picture.png");
    ASSERT_FALSE(picture.pixels.empty());
    size_t light_blue = 0;
    for (uint32_t pixel : picture.pixels)
        light_blue += pixel == 0x96C3F5;  // 150, 195, 245
    EXPECT_GT(light_blue, 20u);
}

}  // namespace
