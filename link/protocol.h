#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "sim/scuttel.h"

struct Sprite;

// One failure of the simulator; error_message gives its text.
enum ErrorCode : int32_t {
    ERROR_NONE = 0,
    ERROR_NO_MEMORY = -1,
    ERROR_OPEN_FILE = -2,
    ERROR_READ_FILE = -3,
    ERROR_WRITE_FILE = -4,
    ERROR_OPEN_PIPE = -5,
    ERROR_READ_PIPE = -6,
    ERROR_WRITE_PIPE = -7,
    ERROR_BROKEN_PIPE = -8,
    ERROR_START_CHILD = -9,
    ERROR_START_THREAD = -10,
    ERROR_UNKNOWN = -11,
};

// The message of code as a format whose one "%s", where there is one, takes
// the file or controller path; a code outside 0..-11 gives that of -11.
const char* error_message(int32_t code);

// The message of code with its "%s" replaced by argument.
std::string error_text(int32_t code, const std::string& argument);

// The run's table of scuttels: one entry, which belongs to id 0. The create
// request fills it; the end of the run empties it.
struct ScuttelSlot {
    std::unique_ptr<Scuttel> scuttel;
    Sprite* sprite = nullptr;  // owned by the window side; may stay null
};

// The two byte streams of the protocol: requests in, replies out.
struct ByteStream {
    void* context = nullptr;
    // Reads one byte: 1 with the byte, 0 at the end of the stream, -1 when
    // the read failed.
    int32_t (*read_byte)(void* context, uint8_t& byte) = nullptr;
    // Writes one whole reply: 0, or -1 when the write failed.
    int32_t (*write_reply)(void* context, const char* bytes, size_t size) = nullptr;
};

// The interpreter of one run: its streams, its slot, what it calls back, and
// its state (the current id, the request counter, the request being read).
struct Protocol {
    ByteStream stream;
    ScuttelSlot* slot = nullptr;
    void* context = nullptr;  // handed to the three callbacks
    // Creates the sprite and then the scuttel in the empty slot: 0, or
    // ERROR_NO_MEMORY. Null creates a scuttel without observer or sprite.
    int32_t (*create)(void* context, ScuttelSlot& slot) = nullptr;
    // Called with true once a request has been parsed, before it is
    // applied, and with false once its reply has been written or it failed.
    // Returning false from the first call refuses the request (the run is
    // being stopped). May be null.
    bool (*hold)(void* context, bool held) = nullptr;
    // Every request as received, from its letter, without the line end that
    // ended it (a request that failed: as far as it was read), and every
    // reply as written, with its LF. May be null.
    void (*trace)(void* context, bool reply, const char* bytes, size_t size) = nullptr;
    Maze* maze = nullptr;     // for creation without the create callback
    int32_t current_id = 0;
    int32_t number = 0;       // requests begun in this run
    std::string text;         // the request being read, from its letter
    std::string detail;       // after a failure: "request 7 'm 3': no scuttel with id 3"
};

// Reads one argument of the current request into value. Returns -1 when a
// CR or LF came before any sign or digit (value 0), 0 when the number was
// ended by a blank, 1 when it was ended by CR or LF; ERROR_READ_PIPE or
// ERROR_BROKEN_PIPE (with protocol.detail set) when the stream failed,
// ended, or brought a byte that the syntax does not allow. Digit strings
// beyond 32 bits wrap modulo 2^32.
int32_t read_number(Protocol& protocol, int32_t& value);

// Reads one request, applies it to the scuttel in the slot and writes its
// reply. Returns 0 when the run goes on, 1 after the done request (its
// reply written, or tried), or a negative ErrorCode, with protocol.detail
// set, when the run must end; nothing more is read or written after that.
int32_t serve_request(Protocol& protocol);

// Shows bytes for a message: printable ASCII as it stands, anything else as
// a C escape ("\n", "\x01"), so the result is one line of ASCII.
std::string protocol_escape(const std::string& bytes);
