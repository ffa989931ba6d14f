#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/error_code.h"
#include "link/marks.h"
#include "sim/scuttel.h"

// The run's table of scuttels: one entry, which belongs to id 0. The create
// request fills it; the end of the run empties it.
struct ScuttelSlot {
    std::unique_ptr<Scuttel> scuttel;
};

// The two byte streams of the protocol: requests in, replies out.
struct ByteStream {
    void* context = nullptr;
    // Reads one byte: 1 with the byte, 0 at the end of the stream, -1 when
    // the read failed.
    int32_t (*read_byte)(void* context, uint8_t& byte) = nullptr;
    // Writes one whole reply: 0, or -1 when the write failed.
    int32_t (*write_reply)(void* context, const char* bytes, size_t size) = nullptr;
    // Takes one byte only if it has arrived already, never waiting: 1 with
    // the byte, 0 when none is there now (or the stream has ended or
    // failed). May be null: then nothing is ever there.
    int32_t (*take_ready)(void* context, uint8_t& byte) = nullptr;
};

// What a trace line shows: a request as received, a reply as written, or
// the request that was being read when the run ended.
enum class TraceKind { Request, Reply, Unfinished };

// The most bytes of a request that its text, its detail and its trace line
// show; a longer request is shown cut, marked "...".
constexpr size_t REQUEST_SHOWN = 80;

// One request as read. text holds its bytes from the letter as received:
// at most REQUEST_SHOWN + 1 of them before its line end (more than
// REQUEST_SHOWN means the rest was dropped), then the CR or LF that ended
// it, once that has come. However long the line, no more is kept.
struct Request {
    char letter = 0;  // 'c', 'm', 't', 'l', 'd', or a mark: 'p', 'w', 'b', 'e'
    // The id, then the sense or amount; for a mark x and y (from home),
    // then the colour, or the side and the belief.
    int32_t numbers[4] = {0, 0, 0, 0};
    int32_t count = 0;  // how many of numbers the letter took
    // What 'w' writes: up to MARK_TEXT_MOST printable bytes.
    char mark_text[MARK_TEXT_MOST] = {};
    uint8_t mark_text_size = 0;
    std::string text;
    uint64_t length = 0;  // bytes read of it, from the letter
    bool broken = false;  // the stream ended or failed inside it
    // Where the reader stands, for the place of a fault: the last byte
    // read, and the first byte of the last number and its column.
    uint8_t last = 0;
    uint8_t number_first = 0;
    uint64_t number_at = 0;
};

// The status of a mark on a field outside the maze: answered, not drawn.
constexpr int32_t MARK_OUTSIDE = -1;

// What a request is answered with: its letter and the reply's numbers.
struct Reply {
    char letter = 0;
    int32_t values[7] = {};
    int32_t count = 0;
};

// The interpreter of one run: its streams, its slot, what it calls back, and
// its state (the current id, the request counter, the request being read).
struct Protocol {
    ByteStream stream;
    ScuttelSlot* slot = nullptr;
    void* context = nullptr;  // handed to every callback
    // Creates the scuttel (and what shows it) in the empty slot: 0, or
    // ERROR_NO_MEMORY. Null creates a scuttel without observer.
    int32_t (*create)(void* context, ScuttelSlot& slot) = nullptr;
    // Called with true once a request has been parsed, before it is
    // applied, and with false once its reply has been written or it failed.
    // Returning false from the first call refuses the request (the run is
    // being stopped). May be null.
    bool (*hold)(void* context, bool held) = nullptr;
    // Called once a request has been applied, before its reply is written:
    // the reply may be held here. May be null.
    void (*applied)(void* context) = nullptr;
    // Every request as received, from its letter, with the line end that
    // ended it (Request; a request that failed: as quoted in the detail,
    // with its line end when that had come), a request whose stream ended
    // or failed before its line end (Unfinished), and every reply as
    // written, with its LF (Reply; the done request's reply even when the
    // controller no longer took it). A request's bytes are its Request text:
    // see there for how a long one is cut. May be null.
    void (*trace)(void* context, TraceKind kind, const char* bytes, size_t size) = nullptr;
    // Every mark the controller makes on a field of the maze, and every
    // clear, as it is applied (a mark outside the maze is answered, not
    // handed on). May be null: marks are then answered and forgotten.
    void (*mark)(void* context, const Mark& mark) = nullptr;
    // Whether the mark letters are requests; false reads them as the errors
    // they were before marks were known (recordings of that time replay so).
    bool marks = true;
    // The run's maze: where marks fall, and for creation without the create
    // callback.
    Maze* maze = nullptr;
    int32_t current_id = 0;
    int32_t number = 0;  // requests begun in this run
    Request request;     // the request being read, or the last one
    // After a failure: "request 7 'm 3': no scuttel with id 3", or with the
    // place of a fault: "request 2 'move 0': ...; 'o' at column 2".
    std::string detail;
};

// Reads one argument of the current request into value. Returns -1 when a
// CR or LF came before any sign or digit (value 0), 0 when the number was
// ended by a blank, 1 when it was ended by CR or LF; ERROR_READ_PIPE or
// ERROR_BROKEN_PIPE (with protocol.detail set) when the stream failed,
// ended, or brought a byte that the syntax does not allow. Digit strings
// beyond 32 bits wrap modulo 2^32.
int32_t read_number(Protocol& protocol, int32_t& value);

// Reads one request into request: skips whitespace, takes the letter and
// the numbers it takes. Returns 0 with a whole request, or a negative
// ErrorCode with protocol.detail set (the request quoted whole as far as it
// has arrived, the place of a fault marked). Counts the request in
// protocol.number. Reads nothing beyond the line end of a whole request.
int32_t read_request(Protocol& protocol, Request& request);

// Applies a whole request to the scuttel in the slot (creating it for 'c')
// and fills in its reply; a mark goes to the mark callback and is answered
// with its status, 0 when it falls on a field of the maze, MARK_OUTSIDE
// when not (it is then not handed on). Returns 0, or ERROR_READ_PIPE (an id
// without a scuttel) or ERROR_NO_MEMORY, with protocol.detail set.
int32_t apply_request(Protocol& protocol, const Request& request, Reply& reply);

// Writes reply as its line ("m 0 1 0 0 0\n") into out, which holds size
// bytes. Returns the length of the line, which always fits in 128 bytes.
int32_t format_reply(const Reply& reply, char* out, size_t size);

// Reads one request, applies it to the scuttel in the slot and writes its
// reply. Returns 0 when the run goes on, 1 after the done request (its
// reply written, or tried), or a negative ErrorCode, with protocol.detail
// set, when the run must end; nothing more is read or written after that.
int32_t serve_request(Protocol& protocol);

// One line of a trace, without its LF, for what the trace callback got:
// "> m 0" for a request, "< m 0 1 0 0 0" for a reply. CR shows as "\r",
// blanks before the line end as "\x20", other bytes that are not printable
// as C escapes, a cut request with "..." after its first REQUEST_SHOWN
// bytes, and an unfinished one as "> c   [no line end yet]".
std::string protocol_trace_line(TraceKind kind, const char* bytes, size_t size);

// Quotes a request text for a detail: its bytes before the line end,
// escaped, in single quotes, and "..." after the quote when it was cut.
std::string protocol_quote(const std::string& text);

// Shows bytes for a message: printable ASCII as it stands, anything else as
// a C escape ("\n", "\x01"), so the result is one line of ASCII.
std::string protocol_escape(const std::string& bytes);
