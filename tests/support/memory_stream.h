#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "link/protocol.h"

// The request stream and the reply stream of a controller, in memory: the
// requests are read from in, the replies appended to out. Every reply
// remembers how far the requests had been read when it was written.
struct MemoryStream {
    std::string in;
    size_t at = 0;
    std::string out;
    std::vector<size_t> read_when_written;
    bool read_fails = false;  // at the end of in, the read fails instead of ending
    bool write_fails = false;
    size_t arrived = std::string::npos;  // bytes of in that have come; beyond them a read waits
};

// The ByteStream of memory (its read, write and take).
ByteStream memory_byte_stream(MemoryStream& memory);
