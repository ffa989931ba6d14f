#include "maze/maze.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// Scratch bits of a field while the carving runs.
constexpr Cell CARVE_BACK = 0x0003;     // heading back to where the walk came from
constexpr Cell CARVE_ENTERED = 0x0004;  // the walk has been here

// The C library's rand(), the additive generator x[n] = x[n - 31] + x[n - 3]
// modulo 2^32, each draw the top 31 bits of a word. The words are made a
// block at a time, which costs far less than a ring stepped draw by draw.
constexpr int LAG = RandomStream::LAG;
constexpr int BLOCK = RandomStream::BLOCK;
static_assert(BLOCK % 3 == 0, "the block is made three words at a time");

// Three words at a time, each the sum for the word three on: the sums stay
// in registers (a loop over words[i - 3] would read back what it has just
// stored, and stall on it).
[[gnu::noinline]] void refill(RandomStream& stream) {
    uint32_t* words = stream.words;
    std::memmove(words, words + BLOCK, LAG * sizeof words[0]);
    uint32_t a = words[LAG - 3];
    uint32_t b = words[LAG - 2];
    uint32_t c = words[LAG - 1];
    for (int i = LAG; i < LAG + BLOCK; i += 3) {
        words[i] = a += words[i - 31];
        words[i + 1] = b += words[i - 30];
        words[i + 2] = c += words[i - 29];
    }
    stream.next = 0;
}

uint32_t draw_word(RandomStream& stream) {
    if (stream.next == BLOCK)
        refill(stream);
    return stream.words[LAG + stream.next++] >> 1;
}

// A draw of the stream, made where it is needed: the long loops of
// generation call it without a function pointer between.
[[gnu::always_inline]] inline double stream_value(RandomStream& stream) {
    return (draw_word(stream) & 0x7FFF) * (1.0 / 32768.0);
}

Cell& at(Maze& maze, int32_t x, int32_t y) { return maze.cells[maze_index(maze, x, y)]; }

// The corn is laid out and shuffled over the fields column by column, from
// the bottom of each: index k is field (k / yext, k % yext).
Cell& at_index(Maze& maze, int64_t index) {
    // Within 2^24 fields: 32-bit division is much the cheaper.
    const uint32_t i = static_cast<uint32_t>(index);
    const uint32_t yext = static_cast<uint32_t>(maze.yext);
    return at(maze, static_cast<int32_t>(i / yext), static_cast<int32_t>(i % yext));
}

// trunc(value) when it lies within lo..hi, else fallback. Also catches a
// source that strays outside [0, 1), so no conversion ever overflows.
// (trunc(value) lies in lo..hi exactly when value lies in (lo - 1, hi + 1),
// and the conversion truncates.)
int64_t truncate_within(double value, int64_t lo, int64_t hi, int64_t fallback) {
    if (!(value > static_cast<double>(lo) - 1.0 && value < static_cast<double>(hi) + 1.0))
        return fallback;
    return static_cast<int64_t>(value);
}

void generate_borders(Maze& maze) {
    for (Cell& cell : maze.cells)
        cell = 0;
    for (int32_t y = 0; y < maze.yext; ++y) {
        at(maze, maze.xext - 1, y) |= WALL_EAST;
        at(maze, 0, y) |= WALL_WEST;
    }
    for (int32_t x = 0; x < maze.xext; ++x) {
        at(maze, x, maze.yext - 1) |= WALL_NORTH;
        at(maze, x, 0) |= WALL_SOUTH;
    }
}

// A depth-first walk that keeps its path in the fields: each entered field
// remembers the heading back to its parent, so stepping back needs no stack.
// The border walls keep every step inside the block, which the walk crosses
// by offsets: in file order +y is a row back and -y a row on.
template <typename Draw>
void generate_carve(Maze& maze, Draw random, double p) {
    const ptrdiff_t xext = maze.xext;
    const ptrdiff_t step[4] = {+1, -xext, -1, +xext};
    Cell* here = &at(maze, (maze.xext - 1) / 2, (maze.yext - 1) / 2);
    Heading b0 = static_cast<Heading>(truncate_within(4.0 * random(), 0, 3, 0) & 3);
    *here |= static_cast<Cell>(b0 | CARVE_ENTERED);
    int64_t depth = 1;
    bool entered = false;

    for (;;) {
        // Walls added below are on sides already looked at, so one read of
        // the field serves all three.
        const Cell word = *here;
        const Heading b = word & CARVE_BACK;
        Heading candidates[3];
        int32_t k = 0;
        for (Heading turn = 1; turn <= 3; ++turn) {
            const Heading d = (b + turn) & 3;
            const Direction& dir = DIRECTIONS[static_cast<size_t>(d)];
            if (word & dir.wall)
                continue;
            Cell* next = here + step[d];
            if (!(*next & CARVE_ENTERED)) {
                candidates[k++] = d;
            } else if (entered && (*next & CARVE_BACK) != dir.opposite) {
                if (random() <= p) {
                    *here |= dir.wall;
                    *next |= DIRECTIONS[static_cast<size_t>(dir.opposite)].wall;
                }
            }
        }
        if (k >= 1) {
            // A draw at the very top of the range would pick past the list.
            int64_t i = truncate_within(random() * k, 0, k - 1, k - 1);
            const Heading d = candidates[i];
            here += step[d];
            *here =
                static_cast<Cell>((*here & ~CARVE_BACK) | DIRECTIONS[static_cast<size_t>(d)].opposite | CARVE_ENTERED);
            ++depth;
            entered = true;
        } else {
            if (--depth == 0)
                break;
            here += step[b];
            entered = false;
        }
    }
}

// Fisher-Yates over all fields but the last, which keeps its 0. The draws do
// not depend on the fields, so each is made some steps ahead of its swap and
// the field it picks is fetched while earlier swaps run: in a large maze
// nearly every swap misses the caches.
template <typename Draw>
void generate_shuffle(Maze& maze, Draw random) {
    const int64_t fields = int64_t{maze.xext} * maze.yext;
    constexpr int64_t AHEAD = 32;
    Cell* drawn[AHEAD];
    auto draw = [&](int64_t k) {
        Cell* picked = &at_index(maze, truncate_within(random() * static_cast<double>(k + 1), 0, k, 0));
        __builtin_prefetch(picked, 1);
        drawn[k % AHEAD] = picked;
    };
    for (int64_t k = fields - 2; k >= 0 && k > fields - 2 - AHEAD; --k)
        draw(k);
    for (int64_t k = fields - 2; k >= 0; --k) {
        Cell& b = *drawn[k % AHEAD];
        if (k - AHEAD >= 0)
            draw(k - AHEAD);
        Cell& a = at_index(maze, k);
        Cell corn_a = a & CELL_CORN;
        a = static_cast<Cell>((a & ~CELL_CORN) | (b & CELL_CORN));
        b = static_cast<Cell>((b & ~CELL_CORN) | corn_a);
    }
}

}  // namespace

double random_source() {
    // glibc's rand() yields 31 bits; the maze wants the 15-bit draw.
    return (std::rand() & 0x7FFF) * (1.0 / 32768.0);
}

// As srand seeds rand(): a Lehmer sequence (16807 modulo 2^31 - 1, by
// Schrage's method) gives the first 31 words, the next three repeat the first
// three, and the first 310 draws after them are dropped.
void random_stream_seed(RandomStream& stream, uint32_t value) {
    if (value == 0)
        value = 1;
    uint32_t x[344];
    int32_t word = static_cast<int32_t>(value);
    x[0] = static_cast<uint32_t>(word);
    for (int i = 1; i < 31; ++i) {
        int64_t hi = word / 127773;
        int64_t lo = word % 127773;
        word = static_cast<int32_t>(16807 * lo - 2836 * hi);
        if (word < 0)
            word += 2147483647;
        x[i] = static_cast<uint32_t>(word);
    }
    for (int i = 31; i < 34; ++i)
        x[i] = x[i - 31];
    for (int i = 34; i < 344; ++i)
        x[i] = x[i - 31] + x[i - 3];
    std::memcpy(stream.words + BLOCK, x + 344 - LAG, LAG * sizeof stream.words[0]);
    stream.next = BLOCK;
}

double random_stream_draw(RandomStream& stream) { return stream_value(stream); }

namespace {

// The whole generation with random's draws; none at all without a source.
// A stream's draws are made in place in the long loops; a source is called.
template <typename Draw>
void generate(Maze& maze, bool has_source, Draw random, float wall_probability, int32_t total_corn, int32_t max_heap) {
    const int64_t fields = int64_t{maze.xext} * maze.yext;

    generate_borders(maze);
    if (has_source && wall_probability > 0)
        generate_carve(maze, random, static_cast<double>(wall_probability));

    // Corn: a negative total or heap lays out nothing.
    int64_t heap = std::clamp<int64_t>(max_heap, 0, 255);
    int64_t total = std::clamp<int64_t>(total_corn, 0, heap * (fields - 1));
    if (!has_source)
        heap = fields == 1 ? 0 : (total + fields - 2) / (fields - 1);
    // The low 12 bits take the corn: home mark, spare and scratch bits go.
    for (Cell& cell : maze.cells)
        cell &= CELL_WALLS;
    // Each field takes at least what the fields after it cannot hold (lo) and
    // at most h, so the total always fits and no heap grows beyond the limit.
    // Once the total is laid out, every later field takes 0 without a draw.
    int64_t h = heap;
    for (int64_t k = 0; k < fields && total > 0; ++k) {
        int64_t rest = fields - 2 - k;
        h = std::min(h, total);
        int64_t lo = std::max<int64_t>(total - h * rest, 1);
        int64_t v = h;
        if (has_source && lo < h) {
            double t = std::trunc(random() * static_cast<double>(h - lo + 1) + static_cast<double>(lo));
            if (!(t >= static_cast<double>(lo)))
                v = lo;
            else if (t > static_cast<double>(h))
                v = h;
            else
                v = static_cast<int64_t>(t);
        }
        at_index(maze, k) |= static_cast<Cell>(v);
        total -= v;
    }

    if (has_source)
        generate_shuffle(maze, random);

    int32_t hx = 0;
    int32_t hy = 0;
    if (has_source) {
        hx = static_cast<int32_t>(truncate_within(random() * maze.xext, 0, maze.xext - 1, 0));
        hy = static_cast<int32_t>(truncate_within(random() * maze.yext, 0, maze.yext - 1, 0));
    }
    maze.home_x = hx;
    maze.home_y = hy;
    Cell& home = at(maze, hx, hy);
    at(maze, maze.xext - 1, maze.yext - 1) |= home & CELL_CORN;
    home = static_cast<Cell>((home & 0xFF00) | CELL_HOME);
}

}  // namespace

void maze_generate(Maze& maze, RandomSource random, float wall_probability, int32_t total_corn, int32_t max_heap) {
    generate(maze, random != nullptr, random, wall_probability, total_corn, max_heap);
}

void maze_generate_stream(Maze& maze, RandomStream& stream, float wall_probability, int32_t total_corn,
                          int32_t max_heap) {
    generate(
        maze, true, [&stream] { return stream_value(stream); }, wall_probability, total_corn, max_heap);
}
