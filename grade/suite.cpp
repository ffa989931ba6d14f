#include "grade/suite.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <set>

// toml++ 3.3.0 asserts preconditions that its own parser does not keep
// (a table's name that begins with '#' or a line end, a value that ends
// where it begins): as assertions they abort a build with them, as
// assumptions (clang's optimised builds) they are undefined behaviour. Here
// they are neither, and the parser's own checks that follow report the
// fault as a syntax error.
#pragma push_macro("NDEBUG")
#undef NDEBUG
#define TOML_ASSERT(expr) static_cast<void>(0)
#include <toml++/toml.h>
#pragma pop_macro("NDEBUG")

#include "link/run.h"
#include "maze/maze_load.h"
#include "os/command_words.h"

namespace {

namespace fs = std::filesystem;

// A fault in the suite, thrown inside this file only and turned into the
// error text by suite_read.
struct SuiteFault {
    uint32_t line;
    std::string key;
    std::string what;
};

[[noreturn]] void fault(const toml::node& node, const std::string& key, const std::string& what) {
    throw SuiteFault{node.source().begin.line, key, what};
}

// The keys a table may hold; any other is refused, so that a misspelt
// condition never passes silently.
void only_keys(const toml::table& table, const std::string& prefix, std::initializer_list<const char*> known) {
    for (auto&& [key, value] : table) {
        bool found = false;
        for (const char* k : known)
            found = found || key.str() == k;
        if (!found)
            throw SuiteFault{key.source().begin.line, prefix + std::string(key.str()), "unknown key"};
    }
}

int64_t integer(const toml::node& node, const std::string& key, int64_t least, int64_t most) {
    const auto* v = node.as_integer();
    if (!v)
        fault(node, key, "expected an integer");
    int64_t value = v->get();
    if (value < least || value > most)
        fault(node, key,
              "expected an integer from " + std::to_string(least) + " to " + std::to_string(most) + ", got " +
                  std::to_string(value));
    return value;
}

double number(const toml::node& node, const std::string& key) {
    if (const auto* i = node.as_integer())
        return static_cast<double>(i->get());
    if (const auto* f = node.as_floating_point())
        return f->get();
    fault(node, key, "expected a number");
}

std::string text(const toml::node& node, const std::string& key) {
    const auto* v = node.as_string();
    if (!v)
        fault(node, key, "expected a string");
    return v->get();
}

bool boolean(const toml::node& node, const std::string& key) {
    const auto* v = node.as_boolean();
    if (!v)
        fault(node, key, "expected true or false");
    return v->get();
}

const toml::table& table_of(const toml::node& node, const std::string& key) {
    const auto* t = node.as_table();
    if (!t)
        fault(node, key, "expected a table");
    return *t;
}

// A case name becomes a file name of the logs and a column of the table.
void check_case_name(const toml::node& node, const std::string& key, const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        fault(node, key, "a case needs a name that can be a file name");
    for (char c : name) {
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            fault(node, key, "a case name holds no '/' and no control character");
    }
}

// The extents as scuttel generate takes them: XxY, each whole and at least 1.
bool parse_size(const std::string& size, int32_t& xext, int32_t& yext) {
    size_t cross = size.find_first_of("xX");
    if (cross == std::string::npos || cross == 0 || cross > 8 || size.size() - cross - 1 > 8 ||
        cross + 1 == size.size())
        return false;
    int64_t extent[2] = {0, 0};
    const std::string parts[2] = {size.substr(0, cross), size.substr(cross + 1)};
    for (int i = 0; i < 2; i++) {
        for (char c : parts[i]) {
            if (c < '0' || c > '9')
                return false;
            extent[i] = extent[i] * 10 + (c - '0');
        }
    }
    if (extent[0] < 1 || extent[1] < 1 || extent[0] * extent[1] > MAZE_MAX_FIELDS)
        return false;
    xext = static_cast<int32_t>(extent[0]);
    yext = static_cast<int32_t>(extent[1]);
    return true;
}

// Makes the maze scuttel generate makes for the same values. rand() is the
// generator's source, so this runs before any run thread exists.
std::shared_ptr<const Maze> generate(const toml::table& table, const std::string& prefix, uint32_t default_seed,
                                     const SuiteLimits& limits) {
    only_keys(table, prefix, {"size", "walls", "corn", "heap", "seed", "clear"});
    int32_t xext = 20, yext = 15;
    float walls = 0.75f;
    int32_t corn = 500, heap = 8;
    uint32_t seed = default_seed;
    bool clear = false;
    if (const toml::node* n = table.get("size")) {
        std::string size = text(*n, prefix + "size");
        if (!parse_size(size, xext, yext))
            fault(*n, prefix + "size",
                  "expected XxY (such as 20x15) with extents of at least 1 and at most " +
                      std::to_string(MAZE_MAX_FIELDS) + " fields in all, got '" + size + "'");
    }
    if (const toml::node* n = table.get("walls")) {
        double p = number(*n, prefix + "walls");
        if (!(p >= 0.0 && p <= 1.0))
            fault(*n, prefix + "walls", "expected a probability from 0 to 1");
        walls = static_cast<float>(p);
    }
    if (const toml::node* n = table.get("corn"))
        corn = static_cast<int32_t>(integer(*n, prefix + "corn", 0, std::numeric_limits<int32_t>::max()));
    if (const toml::node* n = table.get("heap"))
        heap = static_cast<int32_t>(integer(*n, prefix + "heap", 1, 255));
    if (const toml::node* n = table.get("seed"))
        seed = static_cast<uint32_t>(integer(*n, prefix + "seed", 0, UINT32_MAX));
    if (const toml::node* n = table.get("clear"))
        clear = boolean(*n, prefix + "clear");

    if (int64_t{xext} * yext > limits.most_fields)
        fault(table, prefix + "size", "more than " + std::to_string(limits.most_fields) + " fields");
    std::unique_ptr<Maze> maze = maze_create(xext, yext);
    if (!maze)
        fault(table, prefix, "not enough memory for the maze");
    if (clear) {
        maze_generate(*maze, nullptr, walls, corn, heap);
    } else {
        std::srand(seed);
        maze_generate(*maze, random_source, walls, corn, heap);
    }
    return maze;
}

std::shared_ptr<const Maze> read_maze(const toml::node& node, const std::string& key, const fs::path& base,
                                      int32_t goal_corn, const SuiteLimits& limits) {
    const std::string file = text(node, key);
    if (!limits.open_files)
        fault(node, key, "no maze files are read here");
    fs::path path = fs::path(file).is_absolute() ? fs::path(file) : base / file;
    std::FILE* stream = std::fopen(path.c_str(), "r");
    if (!stream)
        fault(node, key, "cannot open file " + path.string() + ": " + std::strerror(errno));
    MazeLoadReport loaded;
    std::unique_ptr<Maze> maze = maze_load(stream, MazeLoadOptions{goal_corn}, loaded);
    std::fclose(stream);
    if (!maze)
        fault(node, key,
              "read error on file " + path.string() + (loaded.error.empty() ? std::string() : ": " + loaded.error));
    return maze;
}

PassRule read_pass(const toml::table& table, const std::string& prefix) {
    only_keys(table, prefix, {"end", "score_min", "corn_collected_min", "moves_max", "crashes_max", "all_corn"});
    PassRule rule;
    constexpr int64_t LEAST = std::numeric_limits<int32_t>::min();
    constexpr int64_t MOST = std::numeric_limits<int32_t>::max();
    if (const toml::node* n = table.get("end")) {
        rule.end = text(*n, prefix + "end");
        if (rule.end != "done" && rule.end != "error" && rule.end != "timeout" && rule.end != "limit" &&
            rule.end != "any")
            fault(*n, prefix + "end",
                  "expected \"done\", \"error\", \"timeout\", \"limit\" or \"any\", got \"" + rule.end + "\"");
    }
    struct Bound {
        const char* key;
        bool PassRule::*has;
        int64_t PassRule::*value;
    };
    const Bound bounds[] = {
        {"score_min", &PassRule::has_score_min, &PassRule::score_min},
        {"corn_collected_min", &PassRule::has_corn_collected_min, &PassRule::corn_collected_min},
        {"moves_max", &PassRule::has_moves_max, &PassRule::moves_max},
        {"crashes_max", &PassRule::has_crashes_max, &PassRule::crashes_max},
    };
    for (const Bound& b : bounds) {
        if (const toml::node* n = table.get(b.key)) {
            rule.*(b.has) = true;
            rule.*(b.value) = integer(*n, prefix + b.key, LEAST, MOST);
        }
    }
    if (const toml::node* n = table.get("all_corn"))
        rule.all_corn = boolean(*n, prefix + "all_corn");
    return rule;
}

int64_t corn_outside_home(const Maze& maze) {
    int64_t total = 0;
    for (int32_t x = 0; x < maze.xext; x++) {
        for (int32_t y = 0; y < maze.yext; y++) {
            if (x != maze.home_x || y != maze.home_y)
                total += maze_cell(maze, x, y) & CELL_CORN;
        }
    }
    return total;
}

// Gradescope's words for who sees a test.
std::string visibility(const toml::node& node, const std::string& key, bool hidden_only) {
    const std::string value = text(node, key);
    for (const char* known : {"visible", "hidden", "after_due_date", "after_published"}) {
        if (value == known && !(hidden_only && value == "visible"))
            return value;
    }
    fault(node, key,
          std::string("expected ") + (hidden_only ? "" : "\"visible\", ") +
              "\"hidden\", \"after_due_date\" or \"after_published\", got \"" + value + "\"");
}

// hidden and visibility: a case is hidden when it says so or when its
// visibility keeps it from the students; a hidden case that names no
// visibility takes the suite's.
void read_visibility(const toml::table& table, const std::string& prefix, const std::string& hidden_visibility,
                     SuiteCase& c) {
    const toml::node* hidden = table.get("hidden");
    const toml::node* shown = table.get("visibility");
    if (hidden)
        c.hidden = boolean(*hidden, prefix + "hidden");
    if (shown) {
        c.visibility = visibility(*shown, prefix + "visibility", false);
        if (c.hidden && c.visibility == "visible")
            fault(*shown, prefix + "visibility", "a hidden case cannot be \"visible\"");
        c.hidden = c.visibility != "visible";
    } else if (c.hidden) {
        c.visibility = hidden_visibility;
    }
}

SuiteCase read_case(const toml::table& table, size_t index, const fs::path& base, const Suite& suite) {
    std::string prefix = "case[" + std::to_string(index) + "].";
    only_keys(table, prefix,
              {"name", "maze", "goal_corn", "generate", "seed", "points", "pass", "hidden", "visibility"});
    SuiteCase c;
    c.seed = static_cast<uint32_t>(index);
    const toml::node* name = table.get("name");
    if (!name)
        fault(table, prefix + "name", "every case needs a name");
    c.name = text(*name, prefix + "name");
    check_case_name(*name, prefix + "name", c.name);
    if (const toml::node* n = table.get("seed"))
        c.seed = static_cast<uint32_t>(integer(*n, prefix + "seed", 0, UINT32_MAX));
    if (const toml::node* n = table.get("points")) {
        c.points = number(*n, prefix + "points");
        if (!(c.points >= 0) || !std::isfinite(c.points))
            fault(*n, prefix + "points", "expected a number of points of 0 or more");
    }
    const toml::node* maze = table.get("maze");
    const toml::node* gen = table.get("generate");
    if (maze && gen)
        fault(*gen, prefix + "generate", "a case has either maze or generate, not both");
    if (!maze && !gen)
        fault(table, prefix + "maze", "a case needs maze (a file) or generate (the options of scuttel generate)");
    int32_t goal_corn = 1;
    if (const toml::node* n = table.get("goal_corn"))
        goal_corn = static_cast<int32_t>(integer(*n, prefix + "goal_corn", 1, 255));
    if (maze)
        c.maze = read_maze(*maze, prefix + "maze", base, goal_corn, suite.limits);
    else
        c.maze = generate(table_of(*gen, prefix + "generate"), prefix + "generate.", static_cast<uint32_t>(index),
                          suite.limits);
    c.corn_available = corn_outside_home(*c.maze);
    if (const toml::node* n = table.get("pass"))
        c.pass = read_pass(table_of(*n, prefix + "pass"), prefix + "pass.");
    read_visibility(table, prefix, suite.hidden_visibility, c);
    return c;
}

// The description file's text; it lies beside the suite unless its path is
// absolute, as a maze file does.
std::string read_description(const toml::node& node, const fs::path& base) {
    const std::string file = text(node, "description_file");
    const fs::path path = fs::path(file).is_absolute() ? fs::path(file) : base / file;
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (!stream)
        fault(node, "description_file", "cannot open file " + path.string() + ": " + std::strerror(errno));
    std::string description;
    char block[8192];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, stream)) > 0 && description.size() <= SUITE_DESCRIPTION_MOST)
        description.append(block, got);
    const bool failed = std::ferror(stream) != 0;
    std::fclose(stream);
    if (failed)
        fault(node, "description_file", "read error on file " + path.string());
    if (description.size() > SUITE_DESCRIPTION_MOST)
        fault(node, "description_file",
              path.string() + " is longer than " + std::to_string(SUITE_DESCRIPTION_MOST >> 20) + " MiB");
    return description;
}

// description or description_file, and hints: what a learner reads.
void read_task(const toml::table& top, const fs::path& base, Suite& suite) {
    const toml::node* inline_text = top.get("description");
    const toml::node* file = top.get("description_file");
    if (inline_text && file)
        fault(*file, "description_file", "a suite has either description or description_file, not both");
    if (inline_text)
        suite.description = text(*inline_text, "description");
    if (file) {
        suite.description_file = text(*file, "description_file");
        if (!suite.limits.open_files)
            fault(*file, "description_file", "no files are read here");
        suite.description = read_description(*file, base);
    }
    if (const toml::node* n = top.get("hints")) {
        const toml::array* list = n->as_array();
        if (!list)
            fault(*n, "hints", "expected a list of strings");
        for (const toml::node& hint : *list) {
            suite.hints.push_back(text(hint, "hints"));
            if (suite.hints.back().empty())
                fault(hint, "hints", "a hint is not empty");
        }
    }
}

// A command that runs a submission: it must split into words.
std::string run_command(const toml::node& node, const std::string& key) {
    std::string command = text(node, key);
    std::vector<std::string> words;
    std::string why;
    if (!command_split(command, words, why))
        fault(node, key, why);
    if (words.empty())
        fault(node, key, "expected a command, got nothing");
    return command;
}

// [build]: one command for all, or the languages' rules with the changes
// of [build.LANGUAGE].
SuiteBuild read_build(const toml::table& table) {
    SuiteBuild build;
    build.on = true;
    build.rules = build_default_rules();
    std::vector<const char*> keys{"command", "run"};
    for (const BuildRule& rule : build.rules)
        keys.push_back(rule.language.c_str());
    for (auto&& [key, value] : table) {
        bool found = false;
        for (const char* k : keys)
            found = found || key.str() == k;
        if (!found)
            throw SuiteFault{key.source().begin.line, "build." + std::string(key.str()),
                             "unknown key (a build has command, run, and the languages c, cpp, java, python, node)"};
    }
    if (const toml::node* n = table.get("command"))
        build.command = text(*n, "build.command");
    if (const toml::node* n = table.get("run"))
        build.run = run_command(*n, "build.run");
    for (BuildRule& rule : build.rules) {
        const toml::node* n = table.get(rule.language);
        if (!n)
            continue;
        const std::string prefix = "build." + rule.language + ".";
        const toml::table& language = table_of(*n, "build." + rule.language);
        only_keys(language, prefix, {"command", "run"});
        if (const toml::node* c = language.get("command"))
            rule.command = text(*c, prefix + "command");
        if (const toml::node* r = language.get("run"))
            rule.run = run_command(*r, prefix + "run");
    }
    return build;
}

void read_suite(const toml::table& top, Suite& suite) {
    only_keys(top, "",
              {"name", "timeout", "max_requests", "hidden_visibility", "description", "description_file", "hints",
               "run", "env", "build_timeout", "build", "case"});
    suite.name = fs::path(suite.path).stem().string();
    if (const toml::node* n = top.get("name"))
        suite.name = text(*n, "name");
    if (const toml::node* n = top.get("timeout")) {
        suite.timeout = number(*n, "timeout");
        if (!(suite.timeout > 0) || suite.timeout > 1e6)
            fault(*n, "timeout", "expected a number of seconds above 0");
    }
    if (const toml::node* n = top.get("max_requests"))
        suite.max_requests = integer(*n, "max_requests", 1, std::numeric_limits<int64_t>::max());
    if (const toml::node* n = top.get("hidden_visibility"))
        suite.hidden_visibility = visibility(*n, "hidden_visibility", true);
    if (const toml::node* n = top.get("run"))
        suite.run = run_command(*n, "run");
    if (const toml::node* n = top.get("build_timeout")) {
        suite.build_timeout = number(*n, "build_timeout");
        if (!(suite.build_timeout > 0) || suite.build_timeout > 1e6)
            fault(*n, "build_timeout", "expected a number of seconds above 0");
    }
    if (const toml::node* n = top.get("env")) {
        const toml::array* list = n->as_array();
        if (!list)
            fault(*n, "env", "expected a list of NAME or NAME=VALUE");
        for (const toml::node& entry : *list) {
            std::string value = text(entry, "env"), why;
            if (!suite_env_entry_ok(value, why))
                fault(entry, "env", why);
            suite.env.push_back(value);
        }
    }
    if (const toml::node* n = top.get("build"))
        suite.build = read_build(table_of(*n, "build"));

    const toml::node* cases = top.get("case");
    if (!cases)
        throw SuiteFault{0, "case", "the suite has no [[case]]"};
    const toml::array* list = cases->as_array();
    if (!list || !list->is_array_of_tables() || list->empty())
        fault(*cases, "case", "expected [[case]] tables");
    fs::path base = fs::path(suite.path).parent_path();
    read_task(top, base, suite);
    std::set<std::string> names;
    size_t number = 0;
    for (const toml::node& node : *list) {
        number++;
        SuiteCase c = read_case(*node.as_table(), number, base, suite);
        if (!names.insert(c.name).second)
            fault(*node.as_table()->get("name"), "case[" + std::to_string(number) + "].name",
                  "a second case named \"" + c.name + "\"");
        suite.cases.push_back(std::move(c));
    }
}

// What the look before parsing found: the line and what is wrong; line 0
// when all is well.
struct Refusal {
    uint32_t line = 0;
    std::string what;
};

// The code point of the UTF-8 sequence at text[i], its length in n; false
// when the bytes there are not UTF-8.
bool utf8_at(const std::string& text, size_t i, uint32_t& cp, size_t& n) {
    const auto b = static_cast<unsigned char>(text[i]);
    uint32_t least;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2, cp = b & 0x1F, least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3, cp = b & 0x0F, least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4, cp = b & 0x07, least = 0x10000;
    } else {
        return false;
    }
    if (i + n > text.size())
        return false;
    for (size_t k = 1; k < n; k++) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80)
            return false;
        cp = (cp << 6) | (c & 0x3F);
    }
    return cp >= least && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

// A code point as a TOML escape: \uXXXX, or \UXXXXXXXX beyond the BMP.
void append_escape(std::string& out, uint32_t cp) {
    char escape[12];
    if (cp <= 0xFFFF)
        std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(cp));
    else
        std::snprintf(escape, sizeof escape, "\\U%08X", static_cast<unsigned>(cp));
    out += escape;
}

// The text as the TOML library gets it: the same suite in ASCII alone, and
// nothing it cannot take safely. Its parser overflows its stack on a key or
// table name of very many dotted parts, and on arrays and inline tables
// nested very deep: more than SUITE_PARTS_MOST of either are refused. Any
// letter beyond ASCII can send it to a point it must never reach (where it
// asks whether the letter is a blank: in a bare key "Übung", after a
// line-ending backslash, in the rest of a faulty value): inside strings
// every such letter becomes its escape (a literal string becomes a basic
// one, so that it can hold escapes), in comments a '?', and anywhere else,
// where TOML allows none, it is refused. Lines stay as they were, so the
// library's faults name the right line.
Refusal suite_text_for_toml(const std::string& text, std::string& out) {
    enum class Mode { Key, Header, Value };
    Mode mode = Mode::Key;
    std::string nest;  // the open '[' and '{' of values
    int parts = 1;     // of the key or table name being read
    bool line_start = true;
    bool header_begins = false;  // nothing of a table's name read yet
    uint32_t line = 1;
    const size_t n = text.size();
    out.clear();
    out.reserve(n + n / 8);
    auto refuse = [&](const std::string& what) { return Refusal{line, what}; };
    auto starts = [&](size_t at, const char* with) { return text.compare(at, std::strlen(with), with) == 0; };
    for (size_t i = 0; i < n; i++) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The library takes the first byte after a table's opening bracket
        // and its blanks for a key's without looking (and asserts so).
        if (header_begins && b != ' ' && b != '\t' && b != '"' && b != '\'' && b != ']' && !std::isalnum(b) &&
            b != '_' && b != '-')
            return refuse("a table's name begins with a letter, a digit, '_', '-' or a quote");
        if (b == '\n') {
            out += '\n';
            line++;
            if (nest.empty()) {
                mode = Mode::Key;
                parts = 1;
                line_start = true;
            }
            continue;
        }
        if (b == '#') {
            for (; i < n && text[i] != '\n'; i++) {
                uint32_t cp;
                size_t len;
                if (static_cast<unsigned char>(text[i]) < 0x80) {
                    out += text[i];
                } else if (utf8_at(text, i, cp, len)) {
                    out += '?';
                    i += len - 1;
                } else {
                    return refuse("a comment that is not UTF-8");
                }
            }
            i--;  // the line end, if any, is the loop's
            continue;
        }
        if (b == '"' || b == '\'') {
            // A string up to its closing quote, as TOML reads it; what is
            // not a string (no closing quote on its line) is the library's
            // to refuse, with every letter escaped all the same.
            const bool basic = b == '"';
            const bool multi = starts(i, basic ? "\"\"\"" : "'''");
            const char* close = basic ? (multi ? "\"\"\"" : "\"") : (multi ? "'''" : "'");
            out += multi ? "\"\"\"" : "\"";
            i += multi ? 3 : 1;
            for (; i < n && !starts(i, close); i++) {
                const auto c = static_cast<unsigned char>(text[i]);
                if (c == '\n') {
                    if (!multi)
                        break;
                    line++;
                    out += '\n';
                } else if (c >= 0x80) {
                    uint32_t cp;
                    size_t len;
                    if (!utf8_at(text, i, cp, len))
                        return refuse("a string that is not UTF-8");
                    append_escape(out, cp);
                    i += len - 1;
                } else if (basic && c == '\\' && i + 1 < n && static_cast<unsigned char>(text[i + 1]) >= 0x80) {
                    return refuse("a backslash before a letter beyond ASCII, which no escape is");
                } else if (basic && c == '\\' && i + 1 < n && text[i + 1] != '\n' && text[i + 1] != '\r') {
                    out += text[i++];  // an escape: its next byte is its own
                    out += text[i];
                } else if (!basic && (c == '\\' || c == '"')) {
                    out += '\\';  // a literal string's byte, in a basic string
                    out += static_cast<char>(c);
                } else {
                    out += static_cast<char>(c);
                }
            }
            if (i < n && starts(i, close)) {
                // Up to two quotes of a run before the closing three are
                // the string's own.
                size_t run = std::strlen(close);
                while (multi && run < 5 && i + run < n && text[i + run] == b)
                    run++;
                for (size_t extra = std::strlen(close); extra < run; extra++)
                    out += basic ? "\"" : "'";
                out += multi ? "\"\"\"" : "\"";
                i += run - 1;
            } else {
                i--;  // a line end, or the end of the text
            }
            line_start = false;
            header_begins = false;
            continue;
        }
        if (b >= 0x80)
            return refuse(
                "a letter beyond ASCII outside a string or a comment, where TOML allows none (a key of other "
                "letters goes in quotes: \"\u00dcbung\" = 1)");
        out += static_cast<char>(b);
        if (b == ' ' || b == '\t' || b == '\r')
            continue;
        const bool first = line_start;
        line_start = false;
        switch (mode) {
        case Mode::Key:
        case Mode::Header:
            header_begins = false;
            if (b == '.' && ++parts > SUITE_PARTS_MOST)
                return refuse("a key or table name of more than " + std::to_string(SUITE_PARTS_MOST) + " parts");
            if (mode == Mode::Key && b == '[' && first && nest.empty()) {
                mode = Mode::Header;
                header_begins = true;
                if (starts(i, "[["))
                    out += text[++i];
            } else if (mode == Mode::Key && b == '=') {
                mode = Mode::Value;
            } else if (mode == Mode::Header && b == ']') {
                mode = Mode::Value;  // the rest of the line is the library's
            } else if (mode == Mode::Key && b == '}' && !nest.empty()) {
                nest.pop_back();  // an empty inline table
                mode = Mode::Value;
            }
            break;
        case Mode::Value:
            if (b == '[' || b == '{') {
                nest += static_cast<char>(b);
                if (nest.size() > static_cast<size_t>(SUITE_PARTS_MOST))
                    return refuse("arrays and tables nested more than " + std::to_string(SUITE_PARTS_MOST) + " deep");
                if (b == '{') {
                    mode = Mode::Key;
                    parts = 1;
                }
            } else if ((b == ']' || b == '}') && !nest.empty()) {
                nest.pop_back();
            } else if (b == ',' && !nest.empty() && nest.back() == '{') {
                mode = Mode::Key;
                parts = 1;
            }
            break;
        }
    }
    return {};
}

}  // namespace

bool suite_env_entry_ok(const std::string& text, std::string& why) {
    const std::string name = text.substr(0, text.find('='));
    bool ok = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
    for (char c : name)
        ok = ok && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
    if (!ok) {
        why = "expected NAME or NAME=VALUE, a name of letters, digits and _, got '" + text + "'";
        return false;
    }
    if (name == "SCUTTEL_SEED") {
        why = "SCUTTEL_SEED is each case's own seed (its seed key)";
        return false;
    }
    return true;
}

bool suite_read(const std::string& path, Suite& suite, std::string& error) {
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (!stream) {
        suite = Suite{};
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    char block[1 << 16];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, stream)) > 0) {
        if (text.size() + got > SUITE_BYTES_MOST) {
            std::fclose(stream);
            suite = Suite{};
            error = path + ": longer than " + std::to_string(SUITE_BYTES_MOST >> 20) + " MB, more than any suite needs";
            return false;
        }
        text.append(block, got);
    }
    const bool failed = std::ferror(stream) != 0;
    std::fclose(stream);
    if (failed) {
        suite = Suite{};
        error = path + ": the file could not be read";
        return false;
    }
    return suite_read_text(text, path, suite, error);
}

bool suite_read_text(const std::string& text, const std::string& path, Suite& suite, std::string& error,
                     const SuiteLimits& limits) {
    suite = Suite{};
    suite.path = path;
    suite.limits = limits;
    std::string ascii;
    const Refusal refusal = suite_text_for_toml(text, ascii);
    if (refusal.line != 0) {
        error = path + ":" + std::to_string(refusal.line) + ": " + refusal.what;
        return false;
    }
    try {
        toml::table top = toml::parse(ascii, path);
        read_suite(top, suite);
    } catch (const toml::parse_error& e) {
        if (e.source().begin.line == 0) {
            error = path + ": " + std::string(e.description());  // the file itself could not be read
        } else {
            error = path + ":" + std::to_string(e.source().begin.line) + ": " + std::string(e.description());
        }
        return false;
    } catch (const SuiteFault& f) {
        error = path + (f.line ? ":" + std::to_string(f.line) : std::string()) + ": key '" + f.key + "': " + f.what;
        return false;
    } catch (const std::bad_alloc&) {
        error = path + ": not enough memory";
        return false;
    }
    return true;
}

std::vector<PassCheck> pass_rule_checks(const PassRule& rule, const std::string& end, const RunResult& result,
                                        int64_t corn_available) {
    std::vector<PassCheck> checks;
    const bool any_end = rule.end == "any";
    checks.push_back({"end", end, any_end ? "any end" : "wanted " + rule.end, any_end || end == rule.end,
                      "end " + end + ", wanted " + rule.end});
    // A bound: the name shown, the run's value, the limit, whether it is a
    // least (else a most) and the words of a miss.
    auto bound = [&](const char* name, int64_t value, int64_t limit, bool least, const char* miss_name) {
        const std::string v = std::to_string(value);
        const std::string l = std::to_string(limit);
        checks.push_back({name, v, (least ? "at least " : "at most ") + l, least ? value >= limit : value <= limit,
                          std::string(miss_name) + " " + v + (least ? " < " : " > ") + l});
    };
    if (rule.has_score_min)
        bound("score", result.score, rule.score_min, true, "score");
    if (rule.has_corn_collected_min)
        bound("corn home", result.corn_collected, rule.corn_collected_min, true, "corn collected");
    if (rule.has_moves_max)
        bound("moves", result.moves_made, rule.moves_max, false, "moves");
    if (rule.has_crashes_max)
        bound("crashes", result.crashes_against_walls, rule.crashes_max, false, "crashes");
    if (rule.all_corn) {
        const std::string v = std::to_string(result.corn_collected);
        const std::string all = std::to_string(corn_available);
        checks.push_back({"corn home", v, "all " + all, result.corn_collected >= corn_available,
                          "corn collected " + v + " of " + all});
    }
    return checks;
}

std::string pass_check_text(const PassCheck& check) {
    return check.name + ": " + check.measured + ", " + check.wanted + ": " + (check.held ? "yes" : "no");
}

bool pass_rule_holds(const PassRule& rule, const std::string& end, const RunResult& result, int64_t corn_available,
                     std::string& why) {
    why.clear();
    for (const PassCheck& check : pass_rule_checks(rule, end, result, corn_available)) {
        if (check.held)
            continue;
        if (!why.empty())
            why += "; ";
        why += check.missed;
    }
    return why.empty();
}
