#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

#include "link/explain.h"
#include "link/protocol.h"

// The transcript of a run: one line per request (as received, with its
// reply as written and what the two mean), and notes (hints, the error)
// between them. It keeps the newest lines up to its capacity, each in a
// few dozen bytes, so a run of millions of requests costs little and
// never slows down. The reader thread adds lines while the window reads
// them: every call takes the transcript's own lock.

// What a line of the transcript is.
enum class TranscriptKind : uint8_t {
    Pending,     // a request received and not yet answered (held, or being served)
    Answered,    // a request and its reply
    Failed,      // the request that ended the run with an error
    Unfinished,  // the request that was still without its line end at the end
    Note,        // a hint or a message, not a request
};

// One line as shown.
struct TranscriptLine {
    TranscriptKind kind = TranscriptKind::Note;
    int64_t request = 0;   // its request number (a note: the last request before it)
    std::string received;  // the request, escaped as in a trace ("m 0", "c\x20\r")
    std::string sent;      // its reply without the LF ("m 0 3 2 1 0"), "" without one
    std::string meaning;   // the reply's plain words, or the note's text
};

struct Transcript {
    explicit Transcript(size_t capacity = 1000000);

    // Forgets every line (a new run).
    void clear();
    // Forgets every line and goes on as after `requests` requests whose
    // replies left words: the next request is number requests + 1 (a
    // stretch of a recording, made on its own).
    void resume(int64_t requests, const PlainWords& words);
    // A request as the trace gives it (Request: with its line end;
    // Unfinished: as far as it came).
    void request(TraceKind kind, const char* bytes, size_t size);
    // The reply to the newest request, with its LF.
    void reply(const char* bytes, size_t size);
    // Marks the newest request as the one that failed, if it has no reply.
    void fail();
    // A note after the newest line.
    void note(const std::string& text);

    // The lines kept, and how many were ever added (the first kept one is
    // number total() - size()).
    size_t size();
    uint64_t total();
    // Line i of the kept ones, 0 the oldest; an empty note beyond the end.
    TranscriptLine line(size_t i);
    // Line i as one line of text, as copied and saved:
    // "57  > m 0  < m 0 3 2 1 0  moved to (3, 2); corn ahead".
    std::string text(size_t i);
    // The kept line of the failing request, or -1.
    int64_t failed_line();

private:
    struct Row {
        int32_t values[7];
        int64_t request;
        char inline_text[10];  // the request's bytes when they fit ("l 0 -12\r\n")
        uint8_t text_size;     // bytes in inline_text, or LONG_TEXT
        TranscriptKind kind;
        char letter;  // the reply's, 0 without one
        int8_t count;
        int8_t grains;
        uint8_t flags;  // ReplyFacts: crash, turn, home
    };
    // A million lines in under 60 MB.
    static_assert(sizeof(Row) <= 56, "a transcript row has grown");
    static constexpr uint8_t LONG_TEXT = 0xFF;

    void push(Row row, const std::string* long_text);
    TranscriptLine decode(size_t i) const;

    std::mutex mutex_;
    size_t capacity_;
    std::deque<Row> rows_;
    uint64_t first_ = 0;  // the number of rows_[0] among all ever added
    // Texts that do not fit a row (long requests, notes), by line number.
    std::unordered_map<uint64_t, std::string> long_texts_;
    PlainWords words_;
    int64_t requests_ = 0;
};
