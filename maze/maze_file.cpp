#include "maze/maze_file.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include <sys/stat.h>

namespace {

// The reader accepts what the C library's scanner accepted when each header
// number was read with "%i" and each word with "%04hx" (C locale):
//
// - Blanks are the six of isspace: space, \t, \n, \v, \f, \r. Any number of
//   them (none included) may stand before each number and word.
// - A header number: an optional sign, then "0x"/"0X" and hex digits, "0" and
//   octal digits, or decimal digits. "0x" with no hex digit after it reads as
//   0 and its x is gone; a leading 0 stops at the first 8 or 9, which starts
//   the next number. The value must fit a 32-bit int.
// - A word: at most four characters, sign and "0x" prefix included, of an
//   optional sign, an optional "0x", and hex digits of either case; a minus
//   negates the value modulo 2^16. A fifth digit starts the next word.
// - Whatever follows the last word is never looked at.

// The fuzz build takes tiny blocks, so that every input falls across their
// ends many times.
#ifndef MAZE_SCAN_BUFFER
#define MAZE_SCAN_BUFFER 32768
#endif
constexpr size_t SCAN_BUFFER = MAZE_SCAN_BUFFER;
static_assert(SCAN_BUFFER >= 8);
constexpr int SCAN_END = -1;

// Characters by class: bit 0 blank, bit 1 hex digit.
constexpr unsigned char CLASS_BLANK = 1;
constexpr unsigned char CLASS_HEX = 2;

struct CharTables {
    unsigned char kind[256];
    unsigned char value[256];  // of a hex digit
};

constexpr CharTables make_tables() {
    CharTables t{};
    for (int c : {' ', '\t', '\n', '\v', '\f', '\r'})
        t.kind[c] = CLASS_BLANK;
    for (int c = 0; c < 10; ++c) {
        t.kind['0' + c] = CLASS_HEX;
        t.value['0' + c] = static_cast<unsigned char>(c);
    }
    for (int c = 0; c < 6; ++c) {
        t.kind['a' + c] = t.kind['A' + c] = CLASS_HEX;
        t.value['a' + c] = t.value['A' + c] = static_cast<unsigned char>(10 + c);
    }
    return t;
}

constexpr CharTables TABLES = make_tables();

bool is_hex(int c) { return c >= 0 && (TABLES.kind[c] & CLASS_HEX); }

// A window on the stream: bytes are taken from it in blocks, and a word is
// always scanned from memory.
struct Scanner {
    explicit Scanner(std::FILE* from) : stream(from) {}

    std::FILE* stream;
    size_t pos = 0;
    size_t end = 0;
    bool drained = false;  // the stream gave its last byte (or failed)
    unsigned char bytes[SCAN_BUFFER];

    // Makes at least want bytes available from pos, fewer only at the end
    // of the stream. Returns the number available.
    size_t fill(size_t want) {
        if (end - pos >= want || drained)
            return end - pos;
        std::memmove(bytes, bytes + pos, end - pos);
        end -= pos;
        pos = 0;
        while (end < want && !drained) {
            size_t got = std::fread(bytes + end, 1, SCAN_BUFFER - end, stream);
            end += got;
            if (got == 0)
                drained = true;
        }
        return end - pos;
    }

    int peek() { return fill(1) ? bytes[pos] : SCAN_END; }

    void skip_blanks() {
        for (;;) {
            while (pos < end && (TABLES.kind[bytes[pos]] & CLASS_BLANK))
                ++pos;
            if (pos < end || fill(1) == 0)
                return;
        }
    }

    // Gives back what was taken beyond the last byte scanned, where the
    // stream can seek.
    void finish() {
        if (end > pos)
            fseeko(stream, -static_cast<off_t>(end - pos), SEEK_CUR);
    }
};

// One header number as "%i" reads it; false when there is none or it lies
// outside the range of a 32-bit int.
bool scan_header_number(Scanner& s, int32_t& number) {
    s.skip_blanks();
    bool negative = false;
    bool digits = false;
    int c = s.peek();
    if (c == '+' || c == '-') {
        negative = c == '-';
        ++s.pos;
        c = s.peek();
    }
    uint32_t base = 10;
    if (c == '0') {
        digits = true;
        ++s.pos;
        c = s.peek();
        if (c == 'x' || c == 'X') {
            base = 16;
            ++s.pos;
            c = s.peek();
        } else {
            base = 8;
        }
    }
    // The digits are all taken even once the value is out of range; past
    // 2^32 the magnitude stops growing, which is enough to refuse it.
    uint64_t magnitude = 0;
    for (;; c = s.peek()) {
        uint32_t digit;
        if (base == 16 ? is_hex(c) : (c >= '0' && c < static_cast<int>('0' + base)))
            digit = TABLES.value[c];
        else
            break;
        digits = true;
        ++s.pos;
        if (magnitude <= 0xFFFFFFFFu)
            magnitude = magnitude * base + digit;
    }
    if (!digits)
        return false;
    if (magnitude > (negative ? uint64_t{0x80000000u} : uint64_t{0x7FFFFFFFu}))
        return false;
    number = static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude));
    return true;
}

// One word as "%04hx" reads it; false when there is none.
bool scan_word(Scanner& s, Cell& word) {
    s.skip_blanks();
    // A whole word is in memory, unless the stream ends first.
    const size_t available = s.fill(4);
    if (available == 0)
        return false;
    const unsigned char* p = s.bytes + s.pos;
    const size_t width = std::min<size_t>(available, 4);
    size_t n = 0;
    bool negative = false;
    bool digits = false;
    if (p[0] == '+' || p[0] == '-') {
        negative = p[0] == '-';
        n = 1;
    }
    if (n < width && p[n] == '0') {
        digits = true;
        ++n;
        if (n < width && (p[n] == 'x' || p[n] == 'X'))
            ++n;
    }
    uint32_t value = 0;
    for (; n < width && (TABLES.kind[p[n]] & CLASS_HEX); ++n) {
        value = value * 16 + TABLES.value[p[n]];
        digits = true;
    }
    if (!digits)
        return false;
    s.pos += n;
    word = static_cast<Cell>(negative ? 0u - value : value);
    return true;
}

}  // namespace

std::unique_ptr<Maze> maze_read(std::FILE* stream) {
    Scanner s(stream);
    int32_t header[4];
    for (int32_t& number : header)
        if (!scan_header_number(s, number))
            return nullptr;
    const int32_t xext = header[0] <= 0 ? 1 : header[0];
    const int32_t yext = header[1] <= 0 ? 1 : header[1];
    const int64_t fields = int64_t{xext} * yext;
    if (fields > MAZE_MAX_FIELDS)
        return nullptr;

    // The header alone proves nothing: the block grows only as the words
    // arrive, so a short file that claims a huge maze costs no more than its
    // size. A file of known size cannot hold more than one word for every
    // two bytes (the last may go without its blank), so the block is sized
    // once for it.
    std::unique_ptr<Maze> maze;
    try {
        maze = std::make_unique<Maze>();
        std::vector<Cell>& words = maze->cells;
        size_t capacity = 1024;
        struct stat st;
        if (fstat(fileno(stream), &st) == 0 && S_ISREG(st.st_mode))
            capacity = static_cast<size_t>(st.st_size) / 2 + 1;
        words.reserve(static_cast<size_t>(std::min<int64_t>(fields, static_cast<int64_t>(capacity))));
        for (int64_t i = 0; i < fields; ++i) {
            Cell word = 0;
            if (!scan_word(s, word))
                return nullptr;
            if (words.size() == words.capacity())
                words.reserve(static_cast<size_t>(std::min<int64_t>(fields, 2 * static_cast<int64_t>(words.size()))));
            words.push_back(word);
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    s.finish();
    maze->xext = xext;
    maze->yext = yext;
    maze->home_x = header[2];
    maze->home_y = header[3];
    return maze;
}

namespace {

// "0000" to "ffff" by halves: the two digits of each byte.
struct HexPairs {
    char digits[256][2];
};

constexpr HexPairs make_pairs() {
    HexPairs h{};
    const char* hex = "0123456789abcdef";
    for (int i = 0; i < 256; ++i) {
        h.digits[i][0] = hex[i >> 4];
        h.digits[i][1] = hex[i & 15];
    }
    return h;
}

constexpr HexPairs PAIRS = make_pairs();

}  // namespace

int maze_write(const Maze& maze, std::FILE* stream) {
    char text[SCAN_BUFFER];
    int size = std::snprintf(text, sizeof text, "%d %d %d %d\n", static_cast<int>(maze.xext),
                             static_cast<int>(maze.yext), static_cast<int>(maze.home_x), static_cast<int>(maze.home_y));
    size_t used = static_cast<size_t>(size);
    const size_t xext = static_cast<size_t>(maze.xext);
    const Cell* cell = maze.cells.data();
    const Cell* last = cell + maze.cells.size();
    size_t column = 0;
    // The block holds the fields in file order: rows from the top down.
    while (cell < last) {
        if (used > sizeof text - 5) {
            if (std::fwrite(text, 1, used, stream) != used)
                return -1;
            used = 0;
        }
        Cell word = *cell++;
        std::memcpy(text + used, PAIRS.digits[word >> 8], 2);
        std::memcpy(text + used + 2, PAIRS.digits[word & 0xFF], 2);
        text[used + 4] = ++column == xext ? '\n' : ' ';
        if (column == xext)
            column = 0;
        used += 5;
    }
    if (used > 0 && std::fwrite(text, 1, used, stream) != used)
        return -1;
    return std::ferror(stream) ? -1 : 0;
}
