// The recording reader on what a writer writes, on what hostile or broken
// files hold, and short of memory.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "link/recording.h"
#include "tests/support/files.h"

namespace {

// Feeds recordings to the reader as text in memory and as files, and compares what comes back, or
// the exact error, with what was put in. The first test lets the writer make the file, then reads
// it whole, as a stream and at a single offset. Later tests join these three valid lines with
// lines of their own, so the line number in an expected error follows from how many lines stand
// before the broken one. The last test reads a huge header in a child process with little memory
// left.
const std::string HEADER =
    "{\"format\":\"scuttel-recording\",\"version\":1,\"maze\":\"1 1 0 0\\nf800\\n\",\"controller\":\"c\","
    "\"arguments\":[],\"seed\":null,\"started\":\"2026-12-22T08:05:17Z\"}\n";
const std::string STEP1 = "{\"n\":1,\"ms\":0,\"request\":\"c\",\"reply\":\"c 0 0 0 0 2 0 0\"}\n";
const std::string END =
    "{\"end\":\"done\",\"error_code\":0,\"error\":null,\"detail\":null,\"result\":{\"corn_collected\":0,"
    "\"moves_made\":0,\"crashes_against_walls\":0,\"score\":0}}\n";

struct Read {
    bool ok;
    std::string error;
    Recording recording;
};

// The size is passed along with the pointer, so the text may hold bytes of any value, and an empty
// string reaches the reader as zero bytes.
Read read(const std::string& text) {
    Read r;
    r.ok = recording_read_memory(text.data(), text.size(), r.recording, r.error);
    return r;
}

}  // namespace

TEST(RecordingRead, WhatTheWriterWritesComesBackByteForByte) {
    ScratchFolder scratch("recording-read");
    const std::string path = scratch.file("r.scuttelrec").string();
    RecordingHeader header;
    header.maze = "2 1 0 0\n5800 1000\n";
    // A quote and a backslash need escaping in JSON, byte 1 may not stand raw in a string, and
    // 0xff alone is not UTF-8. The path must still come back as the same bytes.
    header.controller = "/odd \"path\"\\\x01\xff";
    // The two bytes c3 a9 must stay two bytes and not merge into one character, and the empty
    // argument must remain an item of the list.
    header.arguments = {"-x", "\xc3\xa9", ""};
    header.has_seed = true;
    // The leading zeros would be lost if the seed were kept as a number: 007 would come back as 7.
    header.seed = "007";
    header.started = "2026-12-22T08:05:17Z";
    RecordingWriter writer;
    ASSERT_EQ(recording_open(writer, path, header), 0);
    // The line ends, "\r" or "\n", are not part of what is read back, while the two blanks inside
    // "m  0" are. The last request has no line end, and its length is given explicitly as 5 bytes.
    const std::vector<std::string> requests = {"c\r", "m  0\n", "t 0 1\n", std::string("\x01\x80\"\\\t", 5)};
    for (const std::string& request : requests) {
        recording_trace(writer, TraceKind::Request, request.data(), request.size());
        // Only the last request starts with byte 1, so it alone gets no reply and must be read
        // back with has_reply false.
        if (request[0] != '\x01')
            recording_trace(writer, TraceKind::Reply, "r 1 2\n", 6);
    }
    RecordingEnd end;
    end.end = "error";
    end.error_code = -6;
    end.has_error = true;
    end.error = "read error on pipe";
    end.has_detail = true;
    end.detail = "request 4 '\\x01'";
    // The last two values are the largest and smallest 32-bit int. The smallest is written as a
    // subtraction because 2147483648 does not fit an int, so a minus sign in front of it would act
    // on a wider type.
    end.result = {1, -2, 2147483647, -2147483647 - 1};
    ASSERT_EQ(recording_finish(writer, end), 0);

    Recording r;
    std::string error;
    ASSERT_TRUE(recording_read(path, r, error)) << error;
    EXPECT_EQ(r.header.maze, header.maze);
    EXPECT_EQ(r.header.controller, header.controller);
    EXPECT_EQ(r.header.arguments, header.arguments);
    EXPECT_TRUE(r.header.has_seed);
    EXPECT_EQ(r.header.seed, "007");
    // Stops the test on a wrong count, since the lines below index steps 0 to 3.
    ASSERT_EQ(r.steps.size(), 4u);
    EXPECT_EQ(r.steps[0].request, "c");
    EXPECT_EQ(r.steps[1].request, "m  0");
    EXPECT_EQ(r.steps[3].request, std::string("\x01\x80\"\\\t", 5));
    EXPECT_FALSE(r.steps[3].has_reply);
    EXPECT_EQ(r.steps[2].reply, "r 1 2");
    ASSERT_TRUE(r.has_end);
    EXPECT_EQ(r.end.detail, end.detail);
    EXPECT_EQ(r.end.result.crashes_against_walls, 2147483647);
    EXPECT_EQ(r.end.result.score, -2147483647 - 1);

    // Read as a stream, the steps come with where their lines begin.
    RecordingReader reader;
    ASSERT_TRUE(recording_reader_open(reader, path)) << reader.error;
    RecordingStep step;
    bool applied = false;
    std::vector<uint64_t> offsets;
    // The loop ends on anything but a step, an error included, so the count of 4 below is what
    // shows that no step was lost. The offset is taken right after each step, while it still
    // belongs to that step.
    while (recording_reader_next(reader, step, applied) == RecordingNext::Step)
        offsets.push_back(reader.step_offset);
    ASSERT_EQ(offsets.size(), 4u);
    RecordingStep again;
    // Requests count from 1 and the vector from 0, so offsets[2] is where request 3 begins. Asking
    // for request 4 at the same place must fail, because the number in the line is compared with
    // the one asked for. Both calls use the reader's descriptor and so come before it is closed.
    ASSERT_TRUE(recording_read_step_at(reader.fd, offsets[2], 3, again, error)) << error;
    EXPECT_EQ(again.request, "t 0 1");
    EXPECT_FALSE(recording_read_step_at(reader.fd, offsets[2], 4, again, error));
    EXPECT_EQ(error, "request 4: request 3 where 4 was due");
    recording_reader_close(reader);
}

TEST(RecordingRead, OtherLayoutsOfTheSameJsonReadTheSame) {
    // Keys stand in another order with blanks between them, one line ends in "\r\n", and the
    // unknown key "later" holds nested values that must be skipped. The doubled backslashes leave
    // the escapes for the JSON reader to decode.
    const std::string spaced =
        "  { \"version\" : 1 , \"format\":\"scuttel-recording\", \"maze\" : \"1 1 0 0\\u000af800\\n\","
        "\"controller\":\"\\u0063\",\"arguments\":[ \"\\u00e9\", \"\xc3\xa9\" ],\"seed\":12,\"started\":\"s\","
        "\"later\":{\"a\":[1,2.5e3,true,false,null,\"x\"]}}\r\n"
        "{\"reply\":null,\"request\":\"c\\/\",\"ms\":3,\"n\":1}\n";
    Read r = read(spaced);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.recording.header.maze, "1 1 0 0\nf800\n");
    EXPECT_EQ(r.recording.header.controller, "c");
    // An escaped and a raw U+00E9 both become the single byte e9: a character up to U+00FF stands
    // for one byte. To get the bytes c3 a9 back, a line has to hold two characters.
    EXPECT_EQ(r.recording.header.arguments, (std::vector<std::string>{"\xe9", "\xe9"}));
    EXPECT_EQ(r.recording.header.seed, "12");
    ASSERT_EQ(r.recording.steps.size(), 1u);
    EXPECT_EQ(r.recording.steps[0].request, "c/");
    // A recording without an end line still reads as valid; only has_end tells the difference.
    EXPECT_FALSE(r.recording.has_end);
}

TEST(RecordingRead, HostileAndBrokenLinesAreErrorsOfTheirLine) {
    // The brackets are never closed, yet the expected error names the nesting, so the depth limit
    // has to act before the missing ends are noticed.
    const std::string deep = "{\"n\":1,\"x\":" + std::string(60000, '[') + "}\n";
    const std::string wide = "{\"n\":1,\"ms\":0,\"request\":\"" + std::string(70000, 'm') + "\",\"reply\":null}\n";
    // The replace keeps the first and last digit: 1 + 29998 commas + 1 = 30000 characters. At
    // about 30 kB the line must get past the length limit and fail on its syntax.
    const std::string flat = "{\"n\":1,\"x\":[" + std::string(30000, '1').replace(1, 29998, std::string(29998, ',')) +
                             "]}\n";  // "1,,,...,1": not JSON
    std::string many_keys = "{";
    for (int i = 0; i < 17; i++)
        many_keys += "\"k" + std::to_string(i) + "\":0,";
    // Turns the comma after the last of the 17 keys, k0 to k16, into the closing brace. The line
    // is then valid JSON, and only its number of keys can be refused.
    many_keys.back() = '}';
    // The numbers sit just past a limit: 18446744073709551611 is 2^64 - 5 and would pass as -5 if
    // it wrapped around, and 2147483648 is one more than the largest 32-bit int.
    const struct Case {
        const char* what;
        std::string text;
        const char* error;
    } cases[] = {
        {"a score beyond 64 bits",
         HEADER + STEP1 +
             "{\"end\":\"done\",\"error_code\":0,\"error\":null,\"detail\":null,"
             "\"result\":{\"corn_collected\":0,\"moves_made\":0,"
             "\"crashes_against_walls\":0,\"score\":18446744073709551611}}\n",
         "line 3: \"score\" is out of range"},
        {"a score beyond 32 bits",
         HEADER + STEP1 +
             "{\"end\":\"done\",\"error_code\":0,\"error\":null,\"detail\":null,\"result\":{"
             "\"corn_collected\":0,\"moves_made\":0,\"crashes_against_walls\":0,\"score\":2147483648}}\n",
         "line 3: \"score\" is out of range"},
        {"an error code beyond 64 bits",
         HEADER + STEP1 + "{\"end\":\"done\",\"error_code\":18446744073709551615,\"error\":null,\"detail\":null}\n",
         "line 3: \"error_code\" is out of range"},
        {"a count that is not whole", HEADER + "{\"n\":1.0,\"ms\":0,\"request\":\"c\",\"reply\":null}\n",
         "line 2: \"n\" is not a whole number"},
        {"a count as a string", HEADER + "{\"n\":\"1\",\"ms\":0,\"request\":\"c\",\"reply\":null}\n",
         "line 2: \"n\" is not a whole number"},
        {"a time before the start", HEADER + "{\"n\":1,\"ms\":-1,\"request\":\"c\",\"reply\":null}\n",
         "line 2: \"ms\" is out of range"},
        {"a request as a number", HEADER + "{\"n\":1,\"ms\":0,\"request\":7,\"reply\":null}\n",
         "line 2: \"request\" is not a string of bytes"},
        {"a reply beyond a byte", HEADER + "{\"n\":1,\"ms\":0,\"request\":\"c\",\"reply\":\"\xe2\x80\x94\"}\n",
         "line 2: \"reply\" is not a string of bytes"},
        {"a seed beyond a byte",
         "{\"format\":\"scuttel-recording\",\"version\":1,\"maze\":\"\",\"controller\":\"c\","
         "\"arguments\":[],\"seed\":\"\\u0100\",\"started\":\"s\"}\n",
         "line 1: \"seed\" is not a string of bytes"},
        {"a seed as a fraction",
         "{\"format\":\"scuttel-recording\",\"version\":1,\"maze\":\"\",\"controller\":\"c\","
         "\"arguments\":[],\"seed\":1.5,\"started\":\"s\"}\n",
         "line 1: \"seed\" is not a whole number"},
        {"a surrogate pair", HEADER + "{\"n\":1,\"ms\":0,\"request\":\"\\ud83d\\ude00\",\"reply\":null}\n",
         "line 2: \"request\" is not a string of bytes"},
        {"bytes that are not UTF-8", HEADER + "{\"n\":1,\"ms\":0,\"request\":\"\xff\",\"reply\":null}\n",
         "line 2: not JSON"},
        {"a raw control byte", HEADER + "{\"n\":1,\"ms\":0,\"request\":\"\x01\",\"reply\":null}\n", "line 2: not JSON"},
        {"a bad escape", HEADER + "{\"n\":1,\"ms\":0,\"request\":\"\\x41\",\"reply\":null}\n", "line 2: not JSON"},
        {"a key twice", HEADER + "{\"n\":1,\"n\":1,\"ms\":0,\"request\":\"c\",\"reply\":null}\n",
         "line 2: a key twice"},
        {"nesting 60,000 deep", HEADER + deep, "line 2: nested deeper than a recording nests"},
        {"a line of 70 kB", HEADER + wide, "line 2: longer than any recording writes"},
        {"commas without items", HEADER + flat, "line 2: not JSON"},
        {"more keys than a line has", HEADER + many_keys + "\n", "line 2: more keys than a recording's line has"},
        {"an array as the line", HEADER + "[1]\n", "line 2: not a JSON object"},
        {"a blank line", HEADER + "\n", "line 2: not JSON"},
        {"JSON and more", HEADER + STEP1 + "{}x\n", "line 3: not JSON"},
        {"an end line with a step after it", HEADER + STEP1 + END + STEP1, "line 4: a line after the end line"},
        {"no header", "", "line 1: no header line"},
        {"a header cut off", HEADER.substr(0, 20), "line 1: no header line"},
    };
    for (const Case& c : cases) {
        Read r = read(c.text);
        EXPECT_FALSE(r.ok) << c.what;
        // Comparing the whole message catches a line refused for the wrong reason. A failed case
        // does not stop the ones after it.
        EXPECT_EQ(r.error, c.error) << c.what;
    }
}

TEST(RecordingRead, RunningOutOfMemoryIsNotEnoughMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators end the process when memory runs out";
#endif
    // A header line of 64 MB under an address space of 48 MB more than this
    // process has: the reader cannot hold it, and says so.
    const std::string huge =
        "{\"format\":\"scuttel-recording\",\"version\":1,\"maze\":\"" + std::string(size_t{64} << 20, 'a') + "\"}\n";
    ScratchFolder scratch("recording-memory");
    const std::string path = scratch.file("huge.scuttelrec").string();
    write_file(path, huge);
    // The memory limit is set in a child, so it ends with that process and the other tests keep
    // their memory.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The first number in statm is the process's size in pages, and stoull stops at the blank
        // after it. With 10000 pages of 4096 bytes, have is 40960000 and the cap 91291648.
        std::string statm = read_file("/proc/self/statm");
        const rlim_t have = std::stoull(statm) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
        const rlimit cap{have + (rlim_t{48} << 20), have + (rlim_t{48} << 20)};
        setrlimit(RLIMIT_AS, &cap);
        Recording recording;
        std::string error;
        const bool ok = recording_read(path, recording, error);
        // The child reports through its exit status, 0 only for the expected error. _exit skips
        // the exit handlers and buffered output inherited from the test program.
        _exit(!ok && error == "not enough memory" ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal, as after an uncaught exception, counts as a failure too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}
