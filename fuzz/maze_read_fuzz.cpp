// The maze reader against the C library's scanner, on any bytes: both must
// accept the same files, read the same maze and stop at the same byte, also
// where the input falls across the end of the reader's block; a maze read
// must write and read back as itself, and check without fault.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "maze/maze.h"
#include "maze/maze_check.h"
#include "maze/maze_file.h"
#include "tests/maze/maze_read_reference.h"

namespace {

// Reads with the reader given; null for the empty input, which no stream
// can be opened on in memory.
template <typename Reader>
std::unique_ptr<Maze> read_bytes(Reader reader, const uint8_t* data, size_t size, long& stop) {
    std::FILE* stream = size ? fmemopen(const_cast<uint8_t*>(data), size, "r") : std::fopen("/dev/null", "r");
    if (!stream)
        std::abort();
    std::unique_ptr<Maze> maze = reader(stream);
    stop = std::ftell(stream);
    std::fclose(stream);
    return maze;
}

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "maze_read: %s\n", what);
        std::abort();
    }
}

bool same(const Maze& a, const Maze& b) {
    return a.xext == b.xext && a.yext == b.yext && a.home_x == b.home_x && a.home_y == b.home_y && a.cells == b.cells;
}

void count_fault(void* context, const MazeFault& fault) {
    auto* seen = static_cast<std::pair<const Maze*, int>*>(context);
    // The texts of the first faults, for what they touch.
    if (seen->second++ < 8)
        (void)maze_fault_text(*seen->first, fault);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    long our_stop = 0;
    long their_stop = 0;
    std::unique_ptr<Maze> ours = read_bytes(maze_read, data, size, our_stop);
    std::unique_ptr<Maze> theirs = read_bytes(maze_read_reference, data, size, their_stop);
    require((ours != nullptr) == (theirs != nullptr), "one reader accepts what the other refuses");

    // The same input behind leading blanks (which both readers skip), so
    // that it falls across the end of the reader's first block (of 32 KiB,
    // or 64 bytes in the fuzz build).
#ifndef MAZE_SCAN_BUFFER
#define MAZE_SCAN_BUFFER 32768
#endif
    const size_t pad = MAZE_SCAN_BUFFER - 1 - (size ? data[0] % 8 : 0);
    std::string padded(pad, ' ');
    padded.append(reinterpret_cast<const char*>(data), size);
    long padded_stop = 0;
    std::unique_ptr<Maze> shifted =
        read_bytes(maze_read, reinterpret_cast<const uint8_t*>(padded.data()), padded.size(), padded_stop);
    require((shifted != nullptr) == (ours != nullptr), "the reader decides otherwise across its blocks");
    require(!ours || (same(*shifted, *ours) && padded_stop == our_stop + static_cast<long>(pad)),
            "the maze reads otherwise across the reader's blocks");
    if (!ours)
        return 0;
    require(same(*ours, *theirs), "the readers read different mazes");
    require(our_stop == their_stop, "the readers stop at different bytes");
    require(ours->cells.size() == static_cast<size_t>(ours->xext) * static_cast<size_t>(ours->yext),
            "the block does not fit the extents");

    char* text = nullptr;
    size_t text_size = 0;
    std::FILE* out = open_memstream(&text, &text_size);
    require(out && maze_write(*ours, out) == 0, "the maze cannot be written");
    std::fclose(out);
    long stop = 0;
    std::unique_ptr<Maze> back = read_bytes(maze_read, reinterpret_cast<const uint8_t*>(text), text_size, stop);
    std::free(text);
    require(back && same(*back, *ours), "the written maze reads back otherwise");

    std::pair<const Maze*, int> seen{ours.get(), 0};
    require(maze_check(*ours, count_fault, &seen) == seen.second, "the fault count disagrees");
    return 0;
}
