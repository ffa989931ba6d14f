#include "maze/micromouse.h"

#include <algorithm>
#include <new>

#include "maze/maze_check.h"

namespace {

// A field's text is three characters between two walls or posts: a row of
// n fields is 4 n + 1 characters wide.
constexpr int64_t FIELD_WIDTH = 4;

// Mended borders are said one field at a time; a maze open all round says
// the first few and how many more.
constexpr size_t MENDED_SAID = 20;

std::string at(int64_t line, int64_t column) {
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
}

std::string shown(unsigned char c) {
    if (c >= 0x20 && c < 0x7f)
        return std::string("'") + static_cast<char>(c) + "'";
    const char* hex = "0123456789abcdef";
    return std::string("byte 0x") + hex[c >> 4] + hex[c & 15];
}

// The lines of a stream one by one, read in blocks. A line keeps at most
// cap bytes; what lies beyond is only looked at, so an endless line costs
// no memory: long_mark tells whether anything but blanks stood beyond the
// cap, and where.
class LineReader {
public:
    explicit LineReader(std::FILE* stream) : stream_(stream) {}

    // The next line without its LF (and without the CR of a CR LF); false at
    // the end of the stream.
    bool next(std::string& line, size_t cap) {
        line.clear();
        beyond_ = 0;
        bool any = false;
        int64_t column = 0;
        for (;;) {
            if (at_ == end_ && !fill())
                break;
            any = true;
            unsigned char c = buffer_[at_++];
            if (c == '\n')
                break;
            if (line.size() < cap)
                line.push_back(static_cast<char>(c));
            else if (c != ' ' && c != '\r' && beyond_ == 0)
                beyond_ = column + 1;
            ++column;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return any;
    }

    // The column of the first byte other than a blank beyond the cap of the
    // last line, or 0.
    int64_t long_mark() const { return beyond_; }

private:
    bool fill() {
        at_ = 0;
        end_ = std::fread(buffer_, 1, sizeof buffer_, stream_);
        return end_ > 0;
    }

    std::FILE* stream_;
    unsigned char buffer_[65536];
    size_t at_ = 0;
    size_t end_ = 0;
    int64_t beyond_ = 0;
};

class Reader {
public:
    Reader(const MicromouseOptions& options, MicromouseReport& report, int64_t first_lines)
        : options_(options), report_(report), line_number_(first_lines) {}

    std::unique_ptr<Maze> read(std::FILE* stream);

private:
    bool fail(int64_t column, const std::string& why) {
        report_.error = at(line_number_, column) + why;
        return false;
    }
    bool first_posts(const std::string& line);
    bool posts(const std::string& line);
    bool fields(const std::string& line);
    void close_border();
    void mended(int32_t x, int32_t y, Heading side);

    const MicromouseOptions& options_;
    MicromouseReport& report_;
    int64_t line_number_;
    int64_t width_ = 0;  // the maze's columns
    int64_t rows_ = 0;   // rows of fields read so far
    // The walls of the last row of posts, one per column, waiting for the
    // row of fields below it.
    std::vector<bool> above_;
    // The fields from the top row down, as Maze::cells keeps them.
    std::vector<Cell> cells_;
    int64_t start_line_ = 0;
    int64_t start_column_ = 0;
    int64_t start_row_ = -1;  // from the top
    int64_t start_x_ = -1;
    size_t mended_ = 0;
};

bool Reader::first_posts(const std::string& line) {
    size_t length = line.find_last_not_of(' ') + 1;
    if (line.empty() || line[0] != 'o')
        return fail(1, "a maze text starts with a row of posts (o---o...)");
    if ((length - 1) % FIELD_WIDTH != 0 || length < 5)
        return fail(static_cast<int64_t>(length), "the row does not end with a post (o) after whole fields");
    width_ = static_cast<int64_t>(length - 1) / FIELD_WIDTH;
    if (width_ > MAZE_MAX_FIELDS)
        return fail(1, "the maze has more than " + std::to_string(MAZE_MAX_FIELDS) + " fields");
    above_.assign(static_cast<size_t>(width_), false);
    return posts(line);
}

bool Reader::posts(const std::string& line) {
    // A line may have lost its trailing blanks: what is missing counts as
    // blanks, so a row of posts cut short lacks a post.
    const int64_t length = 4 * width_ + 1;
    const int64_t size = static_cast<int64_t>(line.size());
    for (int64_t i = 0; i < std::max(length, size); ++i) {
        unsigned char c = i < size ? static_cast<unsigned char>(line[static_cast<size_t>(i)]) : ' ';
        if (i >= length) {
            if (c != ' ')
                return fail(i + 1, "the line is longer than the first row of posts");
            continue;
        }
        if (i % FIELD_WIDTH == 0) {
            if (c != 'o')
                return fail(i + 1, c == ' ' ? "a post (o) is missing" : "a post (o) must stand here, not " + shown(c));
            continue;
        }
        if (i % FIELD_WIDTH != 1)
            continue;
        std::string three = i < size ? line.substr(static_cast<size_t>(i), 3) : std::string();
        three.resize(3, ' ');
        if (three != "---" && three != "   ") {
            for (int64_t j = 0; j < 3; ++j) {
                unsigned char d = static_cast<unsigned char>(three[static_cast<size_t>(j)]);
                if (d != '-' && d != ' ')
                    return fail(i + j + 1, d == '|' || d == 'o' || d == 'S' || d == 'G'
                                               ? shown(d) + " cannot stand between two posts"
                                               : "unknown mark " + shown(d));
            }
            return fail(i + 1, "a wall between two posts is --- or three blanks");
        }
        above_[static_cast<size_t>(i / FIELD_WIDTH)] = three == "---";
    }
    // The walls above the fields of the row before are now known: they are
    // the south walls of that row.
    if (rows_ > 0) {
        Cell* row = &cells_[static_cast<size_t>((rows_ - 1) * width_)];
        for (int64_t x = 0; x < width_; ++x)
            if (above_[static_cast<size_t>(x)])
                row[x] |= WALL_SOUTH;
    }
    return true;
}

bool Reader::fields(const std::string& line) {
    const int64_t length = 4 * width_ + 1;
    if ((rows_ + 1) * width_ > MAZE_MAX_FIELDS)
        return fail(1, "the maze has more than " + std::to_string(MAZE_MAX_FIELDS) + " fields");
    try {
        cells_.resize(static_cast<size_t>((rows_ + 1) * width_), 0);
    } catch (const std::bad_alloc&) {
        report_.error = "not enough memory";
        return false;
    }
    Cell* row = &cells_[static_cast<size_t>(rows_ * width_)];
    for (int64_t x = 0; x < width_; ++x)
        if (above_[static_cast<size_t>(x)])
            row[x] |= WALL_NORTH;
    for (int64_t i = 0; i < std::max<int64_t>(length, static_cast<int64_t>(line.size())); ++i) {
        unsigned char c =
            i < static_cast<int64_t>(line.size()) ? static_cast<unsigned char>(line[static_cast<size_t>(i)]) : ' ';
        if (i >= length) {
            if (c != ' ')
                return fail(i + 1, "the line is longer than the first row of posts");
            continue;
        }
        const int64_t x = i / FIELD_WIDTH;
        if (i % FIELD_WIDTH == 0) {
            if (c == '|') {
                if (x > 0)
                    row[x - 1] |= WALL_EAST;
                if (x < width_)
                    row[x] |= WALL_WEST;
            } else if (c != ' ') {
                return fail(i + 1, c == '-' || c == 'o' ? shown(c) + " cannot stand beside a field"
                                                        : "unknown mark " + shown(c));
            }
            continue;
        }
        if (c == ' ')
            continue;
        if (c != 'S' && c != 'G')
            return fail(i + 1, c == '-' || c == '|' || c == 'o' ? shown(c) + " cannot stand inside a field"
                                                                : "unknown mark " + shown(c));
        // One mark a field, anywhere in its three characters.
        const int64_t first = x * FIELD_WIDTH + 1;
        for (int64_t j = first; j < i; ++j)
            if (j < static_cast<int64_t>(line.size()) && line[static_cast<size_t>(j)] != ' ')
                return fail(i + 1, "a field holds one mark, S or G");
        if (c == 'S') {
            if (start_row_ >= 0)
                return fail(i + 1, "a second start (the first is at line " + std::to_string(start_line_) + ", column " +
                                       std::to_string(start_column_) + ")");
            start_row_ = rows_;
            start_x_ = x;
            start_line_ = line_number_;
            start_column_ = i + 1;
        } else {
            row[x] = static_cast<Cell>((row[x] & ~CELL_CORN) | static_cast<Cell>(options_.goal_corn & CELL_CORN));
        }
    }
    ++rows_;
    return true;
}

void Reader::mended(int32_t x, int32_t y, Heading side) {
    ++mended_;
    if (mended_ <= MENDED_SAID)
        report_.mended.push_back("field (" + std::to_string(x) + ", " + std::to_string(y) +
                                 ") had no border wall on its " + maze_side_name(side) + " side: closed");
}

void Reader::close_border() {
    const int32_t xext = static_cast<int32_t>(width_);
    const int32_t yext = static_cast<int32_t>(rows_);
    auto cell = [&](int32_t x, int32_t y) -> Cell& {
        return cells_[static_cast<size_t>(yext - 1 - y) * static_cast<size_t>(xext) + static_cast<size_t>(x)];
    };
    // In the order scuttel check names faults: from the top row down, left
    // to right.
    for (int32_t y = yext - 1; y >= 0; --y)
        for (int32_t x = 0; x < xext; ++x)
            for (Heading side = 0; side < 4; ++side) {
                const Direction& d = DIRECTIONS[static_cast<size_t>(side)];
                const int32_t nx = x + d.dx;
                const int32_t ny = y + d.dy;
                if (nx >= 0 && nx < xext && ny >= 0 && ny < yext)
                    continue;
                if (!(cell(x, y) & d.wall)) {
                    cell(x, y) |= d.wall;
                    mended(x, y, side);
                }
            }
    if (mended_ > MENDED_SAID)
        report_.mended.push_back("and " + std::to_string(mended_ - MENDED_SAID) + " more border sides: closed");
}

std::unique_ptr<Maze> Reader::read(std::FILE* stream) {
    LineReader lines(stream);
    std::string line;
    bool after_posts = false;
    bool first = true;
    // Blank lines after the last row of posts end the text; one before it
    // is a broken row.
    int64_t blank_at = 0;
    for (;;) {
        const size_t cap = first ? static_cast<size_t>(4 * MAZE_MAX_FIELDS + 2) : static_cast<size_t>(4 * width_ + 2);
        if (!lines.next(line, cap))
            break;
        ++line_number_;
        if (first && line.find_first_not_of(' ') == std::string::npos)
            continue;
        if (lines.long_mark() > 0) {
            fail(lines.long_mark(), "the line is longer than the first row of posts");
            return nullptr;
        }
        if (!first && line.find_first_not_of(' ') == std::string::npos) {
            if (blank_at == 0)
                blank_at = line_number_;
            continue;
        }
        if (blank_at != 0) {
            line_number_ = blank_at;
            fail(1, "a blank line inside the maze");
            return nullptr;
        }
        bool ok = first ? first_posts(line) : after_posts ? fields(line) : posts(line);
        if (!ok)
            return nullptr;
        first = false;
        after_posts = !after_posts;
    }
    if (first) {
        report_.error = at(line_number_ + 1, 1) + "no maze in the text";
        return nullptr;
    }
    if (!after_posts || rows_ == 0) {
        line_number_ = blank_at != 0 ? blank_at : line_number_ + 1;
        fail(1, rows_ == 0 ? "a row of fields is missing below the first row of posts"
                           : "a row of posts (o---o...) is missing below the last row of fields");
        return nullptr;
    }
    if (std::ferror(stream)) {
        report_.error = "read error";
        return nullptr;
    }
    close_border();

    std::unique_ptr<Maze> maze(new (std::nothrow) Maze);
    if (!maze) {
        report_.error = "not enough memory";
        return nullptr;
    }
    maze->xext = static_cast<int32_t>(width_);
    maze->yext = static_cast<int32_t>(rows_);
    // The start is the home; without one, the contest's rule: the
    // bottom-left field.
    maze->home_x = start_row_ >= 0 ? static_cast<int32_t>(start_x_) : 0;
    maze->home_y = start_row_ >= 0 ? static_cast<int32_t>(rows_ - 1 - start_row_) : 0;
    maze->cells = std::move(cells_);
    // A field holds one mark, so the start is never a goal.
    maze->cells[maze_index(*maze, maze->home_x, maze->home_y)] |= CELL_HOME;
    return maze;
}

}  // namespace

bool micromouse_recognised(int c) { return c == 'o'; }

std::unique_ptr<Maze> micromouse_read(std::FILE* stream, const MicromouseOptions& options, MicromouseReport& report,
                                      int64_t first_lines) {
    report = MicromouseReport{};
    try {
        return Reader(options, report, first_lines).read(stream);
    } catch (const std::bad_alloc&) {
        report.error = "not enough memory";
        return nullptr;
    }
}

std::string micromouse_fits(const Maze& maze) {
    const auto name = [](int32_t x, int32_t y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; };
    if (maze.home_x < 0 || maze.home_x >= maze.xext || maze.home_y < 0 || maze.home_y >= maze.yext)
        return "the maze has no home field, and a maze text always has a start";
    int32_t heap = 0;
    int32_t heap_x = 0;
    int32_t heap_y = 0;
    for (int32_t y = maze.yext - 1; y >= 0; --y)
        for (int32_t x = 0; x < maze.xext; ++x) {
            const Cell cell = maze_cell(maze, x, y);
            const int32_t corn = cell & CELL_CORN;
            if (corn != 0 && x == maze.home_x && y == maze.home_y)
                return "the home field " + name(x, y) + " holds corn, and the start cannot be a goal";
            if (corn != 0 && heap != 0 && corn != heap)
                return "field " + name(x, y) + " holds " + std::to_string(corn) + " corn and field " +
                       name(heap_x, heap_y) + " " + std::to_string(heap) +
                       ": a maze text has goals, all with the same corn";
            if (corn != 0 && heap == 0) {
                heap = corn;
                heap_x = x;
                heap_y = y;
            }
            for (Heading side : {Heading{0}, Heading{1}}) {
                const Direction& d = DIRECTIONS[static_cast<size_t>(side)];
                if (x + d.dx >= maze.xext || y + d.dy >= maze.yext)
                    continue;
                const bool here = (cell & d.wall) != 0;
                const bool there =
                    (maze_cell(maze, x + d.dx, y + d.dy) & DIRECTIONS[static_cast<size_t>(d.opposite)].wall) != 0;
                if (here != there)
                    return "fields " + name(x, y) + " and " + name(x + d.dx, y + d.dy) +
                           " disagree on the wall between them";
            }
        }
    return "";
}

int micromouse_write(const Maze& maze, std::FILE* stream) {
    std::string line;
    line.reserve(static_cast<size_t>(4 * maze.xext + 2));
    bool ok = true;
    auto put = [&] {
        line += '\n';
        ok = ok && std::fputs(line.c_str(), stream) >= 0;
        line.assign("o");
    };
    // The row of posts above each row of fields: its north walls, or the
    // south walls of the row above; then the fields with the walls between
    // them; last the bottom border.
    line.assign("o");
    for (int32_t y = maze.yext - 1; y >= 0 && ok; --y) {
        for (int32_t x = 0; x < maze.xext; ++x) {
            const bool wall =
                (maze_cell(maze, x, y) & WALL_NORTH) || (y + 1 < maze.yext && (maze_cell(maze, x, y + 1) & WALL_SOUTH));
            line += wall ? "---o" : "   o";
        }
        put();
        line.clear();
        for (int32_t x = 0; x < maze.xext; ++x) {
            const Cell cell = maze_cell(maze, x, y);
            const bool west = (cell & WALL_WEST) || (x > 0 && (maze_cell(maze, x - 1, y) & WALL_EAST));
            line += west ? '|' : ' ';
            line += x == maze.home_x && y == maze.home_y ? " S " : (cell & CELL_CORN) ? " G " : "   ";
        }
        line += (maze_cell(maze, maze.xext - 1, y) & WALL_EAST) ? '|' : ' ';
        put();
    }
    for (int32_t x = 0; x < maze.xext; ++x)
        line += (maze_cell(maze, x, 0) & WALL_SOUTH) ? "---o" : "   o";
    put();
    return ok && std::fflush(stream) == 0 && !std::ferror(stream) ? 0 : -1;
}
