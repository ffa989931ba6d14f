/*
 * Turns the runs of a grade into what people and other tools read: JSON (and back), a table for
 * the terminal, Gradescope results, JUnit XML, CSV and an exit status; it also merges the books of
 * shards into one. The table, the test reports and the CSV walk the grid of grade_grid, one row
 * per submission and one column per case, in the book's order. An empty cell is a missing run or
 * one that belongs to another shard, which in_part decides. The table and the JUnit report word a
 * failed run through the same functions, so that they agree. The grid points into book.runs, so
 * the book has to stay alive and unchanged while it is used.
 */
#include "tools/grade_report.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>

namespace {

// The three decimals keep every millisecond: 1234 gives "1.234" and 7 gives "0.007".
std::string seconds_text(int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(ms) / 1000.0);
    return text;
}

// With position 0 rfind can match at the start only, so it does not search the rest of a long
// text.
bool starts_with(const std::string& text, const char* lead) { return text.rfind(lead, 0) == 0; }

// Without a newline find gives npos, and substr then the whole text.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// A run's reason, end, counters, detail and standard error, as the
// autograders' outputs show them to the student.
std::string run_summary(const GradedRun& run) {
    const RunReport& r = run.report;
    std::string text;
    if (!r.reason.empty())
        text += r.reason + "\n";
    // An end the rule did not want is what the reason tells already.
    if (!run.failure.empty() && !(grade_failure_is_error(run) && !r.reason.empty()))
        text += "failed: " + run.failure + "\n";
    text += "end: " + r.end;
    if (r.error_code != 0)
        text += " (" + r.error + ", error " + std::to_string(r.error_code) + ")";
    text += "\ncorn collected " + std::to_string(r.result.corn_collected) + ", moves " +
            std::to_string(r.result.moves_made) + ", crashes " + std::to_string(r.result.crashes_against_walls) +
            ", score " + std::to_string(r.result.score) + ", requests " + std::to_string(r.requests) + "\n";
    // The detail is left out when the reason quotes it already, so that the student does not read
    // it twice.
    if (!r.detail.empty() && r.reason.find(r.detail) == std::string::npos)
        text += r.detail + "\n";
    if (!r.controller_exit.empty())
        text += "the controller ended by itself: " + r.controller_exit + "\n";
    // No newline is added after the excerpt, since grade_stderr_excerpt ends each line it keeps
    // with one.
    if (!run.stderr_excerpt.empty())
        text += "standard error:\n" + run.stderr_excerpt;
    return text;
}

// Both kinds of quotes are escaped as well, so the result fits an attribute as well as the text of
// an element.
std::string xml_escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Where char is signed, the bytes of a UTF-8 character are negative and would count as
        // below 0x20; as unsigned they pass through unchanged.
        unsigned char b = static_cast<unsigned char>(c);
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            // XML 1.0 has no way to carry other control characters at all.
            if (b < 0x20 && c != '\n' && c != '\t' && c != '\r')
                out += '?';
            else
                out += c;
        }
    }
    return out;
}

// A field as RFC 4180 quotes it. A text that a spreadsheet would take for a
// formula (=, +, -, @ first) gets a ' before it, so that a name chosen by a
// student never runs as one.
std::string csv_field(const std::string& text) {
    // The apostrophe has to come before the quoting, so that it ends up inside the quotes: =A,B
    // becomes '=A,B and then "'=A,B".
    std::string value = text;
    if (!value.empty() && std::string("=+-@\t\r").find(value[0]) != std::string::npos)
        value = "'" + value;
    if (value.find_first_of(",\"\r\n") == std::string::npos)
        return value;
    std::string out = "\"";
    for (char c : value) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// Whether the run of submission s on case c belongs to the book: every run
// does, but for a shard's book, which holds only those of its part.
bool in_part(const GradeBook& book, size_t s, size_t c) {
    // The %c is there to catch anything after the second number: "2/4x" makes three conversions,
    // not two. A shard that does not read as K/N, or with N of 0, which could not divide, is taken
    // as no shard, and every run belongs.
    size_t k = 0, n = 0;
    char tail = 0;
    if (book.shard.empty() || std::sscanf(book.shard.c_str(), "%zu/%zu%c", &k, &n, &tail) != 2 || n == 0)
        return true;
    // Runs are numbered row by row and dealt out in turn, with K counted from 1. With 3 cases and
    // shard "2/4", submission 1 on case 2 (both from 0) is number 1 * 3 + 2 = 5; 5 % 4 is 1, which
    // is K - 1, so it belongs. The parts fit together only if their books list submissions and
    // cases in the same order.
    return (s * book.cases.size() + c) % n == k - 1;
}

double total_points(const GradeBook& book) {
    double total = 0;
    for (const GradeBook::Case& c : book.cases)
        total += c.points;
    return total;
}

// The next code point of UTF-8 text at i, moving i past it; -1 (and one
// byte) for a byte that does not start a well-formed one.
int32_t next_code_point(const std::string& text, size_t& i) {
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    // The high bits of the first byte tell the length: 0xC3 is 110 in its top three bits, so 2. A
    // continuation byte (0x80 to 0xBF) or one from 0xF8 up gives 0 and is refused, as is a
    // sequence that the end of the text cuts short.
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) {
        i++;
        return -1;
    }
    // The shift leaves the bits of the first byte that carry data: 0x1F for length 2, 0x0F for 3,
    // 0x07 for 4. For C3 A9 the code starts as 3 and becomes 3 << 6 | 0x29 = 0xE9.
    int32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; k++) {
        // Only one byte is passed over on a failure, so that a good character right after a broken
        // start is still read.
        if ((byte(i + k) & 0xC0) != 0x80) {
            i++;
            return -1;
        }
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // The smallest code that needs each length, indexed by the length. A code below it was written
    // longer than necessary: C0 80 decodes to 0, less than 0x80, and is refused. So are surrogates
    // and codes past 0x10FFFF.
    static const int32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        i++;
        return -1;
    }
    i += length;
    return code;
}

// Columns a code point takes on a terminal: 0 for combining marks and
// joiners, 2 for the wide East Asian ranges and emoji, 1 otherwise.
int code_point_width(int32_t c) {
    struct Range {
        int32_t first, last;
    };
    // Both ends of a range belong to it. 0x0301 is in the first range here and takes no column,
    // 0x4E2D is in a wide one and takes two, and a code in neither table takes one.
    static const Range zero[] = {{0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A},
                                 {0x064B, 0x065F}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x1AB0, 0x1AFF},
                                 {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F},
                                 {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}};
    static const Range wide[] = {{0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},  {0x3400, 0x4DBF},
                                 {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},  {0xF900, 0xFAFF},
                                 {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},  {0x1F300, 0x1F64F},
                                 {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}};
    for (const Range& r : zero)
        if (c >= r.first && c <= r.last)
            return 0;
    for (const Range& r : wide)
        if (c >= r.first && c <= r.last)
            return 2;
    return 1;
}

// A text as the table shows it: control characters and bytes that are not
// UTF-8 become '?', so that a name can neither move the cursor nor break
// the columns; width is what it takes on the screen.
std::string screen_text(const std::string& text, size_t& width) {
    std::string out;
    width = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t at = i;
        const int32_t c = next_code_point(text, i);
        // The first comparison also takes the -1 of a malformed byte, so each such byte becomes
        // one '?'. The last one covers the control characters from 0x80 to 0x9F, which some
        // terminals obey.
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
            out += '?';
            width++;
        } else {
            out.append(text, at, i - at);
            width += static_cast<size_t>(code_point_width(c));
        }
    }
    return out;
}

// At most most columns of text, with "..." where it was cut.
std::string screen_cut(const std::string& text, size_t most) {
    size_t width = 0;
    std::string shown = screen_text(text, width);
    if (width <= most)
        return shown;
    std::string out;
    size_t used = 0;
    for (size_t i = 0; i < shown.size();) {
        const size_t at = i;
        const int32_t c = next_code_point(shown, i);
        const size_t w = c < 0 ? 1 : static_cast<size_t>(code_point_width(c));
        // Three columns are kept for the "...", so most must be at least 3, or the unsigned
        // difference wraps. A wide character that does not fit whole is left out: at most 10,
        // three of them take 6 columns, a fourth would make 8 > 7, and the result is 9 wide. A
        // combining mark has width 0 and so stays with its letter.
        if (used + w > most - 3)
            break;
        out.append(shown, at, i - at);
        used += w;
    }
    return out + "...";
}

// The parts of a book's time, for the JSON's "started".
bool parse_time(const std::string& text, int64_t& ms) {
    std::tm tm{};
    int millis = 0;
    int n = 0;
    // %n stores how many characters were read and does not count as a conversion, hence 6 for
    // seven arguments.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec, &n) != 6)
        return false;
    // When the text ends after the seconds, n is its size, and reading a string at its size gives
    // '\0', so the index is valid. Three digits are expected, as grade_time_text writes them.
    if (text[static_cast<size_t>(n)] == '.')
        std::sscanf(text.c_str() + n + 1, "%3d", &millis);
    // struct tm counts years from 1900 and months from 0.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // timegm takes the parts as UTC, as gmtime_r gives them in grade_time_text; mktime would shift
    // the time by the local zone.
    ms = static_cast<int64_t>(timegm(&tm)) * 1000 + millis;
    return true;
}

}  // namespace

// %g drops zeros at the end and keeps six significant digits: 10 gives "10" and 2.50 gives "2.5".
std::string grade_points_text(double points) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", points);
    return text;
}

std::string grade_time_text(int64_t ms, bool milliseconds, bool zone) {
    // The whole seconds go through the calendar and the rest is added as text: 1500 with both
    // flags gives 1970-01-01T00:00:01.500Z.
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    std::string out = text;
    if (milliseconds) {
        std::snprintf(text, sizeof text, ".%03d", static_cast<int>(ms % 1000));
        out += text;
    }
    return zone ? out + "Z" : out;
}

std::string grade_stderr_excerpt(const std::string& text) {
    constexpr size_t LINE_MOST = 300;
    std::string out;
    size_t lines = 0, more = 0;
    // A last line without a newline counts, but a newline at the end starts no further line: for
    // "a\n" at goes from 0 to 2, the size, and one line is kept. Lines past the limit are still
    // walked through, because the closing note tells their number.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        if (lines < GRADE_STDERR_LINES) {
            std::string line = text.substr(at, end - at);
            // The '\r' of a CRLF line end goes first, so that it does not count in the length.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.size() > LINE_MOST)
                line = line.substr(0, LINE_MOST) + "...";
            out += line + "\n";
            lines++;
        } else {
            more++;
        }
        at = end + 1;
    }
    if (more > 0)
        out += "[" + std::to_string(more) + (more == 1 ? " more line]\n" : " more lines]\n");
    return out;
}

nlohmann::ordered_json grade_json(const GradeBook& book) {
    // A default json value is null, so an empty text is written as null, which the text function
    // in grade_from_json reads back as "".
    auto text_or_null = [](const std::string& s) {
        return s.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(s);
    };
    nlohmann::ordered_json doc;
    doc["suite"] = book.suite;
    // A start of 0 means that it is not known, and is written as null rather than as a time in
    // 1970.
    doc["started"] = book.started_ms > 0 ? nlohmann::ordered_json(grade_time_text(book.started_ms, true, true))
                                         : nlohmann::ordered_json();
    doc["host"] = book.host;
    doc["elapsed_ms"] = book.elapsed_ms;
    doc["shard"] = text_or_null(book.shard);
    doc["bounds"] = book.bounds;
    doc["cases"] = nlohmann::ordered_json::array();
    for (const GradeBook::Case& c : book.cases)
        doc["cases"].push_back(
            {{"name", c.name}, {"points", c.points}, {"hidden", c.hidden}, {"visibility", c.visibility}});
    doc["submissions"] = book.submissions;
    doc["runs"] = nlohmann::ordered_json::array();
    for (const GradedRun& run : book.runs) {
        nlohmann::ordered_json r;
        r["submission"] = run.submission;
        r["case"] = run.case_name;
        r["passed"] = run.passed;
        r["points"] = run.points;
        r["max_points"] = run.max_points;
        // The report puts its own fields straight into r, next to those of the run. ordered_json
        // keeps keys in the order they are added, so the order of these statements is the order in
        // the output.
        run_report_json(run.report, r);
        r["bound"] = text_or_null(run.report.bound);
        r["failure"] = text_or_null(run.failure);
        r["reason"] = text_or_null(run.report.reason);
        r["stderr"] = text_or_null(run.stderr_excerpt);
        r["requests_digest"] = text_or_null(run.requests_digest);
        // run.picture holds only the base64 text. The lead that makes it a data URL is added here
        // and taken off again in grade_from_json.
        r["picture"] = run.picture.empty() ? nlohmann::ordered_json()
                                           : nlohmann::ordered_json("data:image/png;base64," + run.picture);
        doc["runs"].push_back(std::move(r));
    }
    // This list is for readers of the JSON: grade_from_json does not take it in, since
    // grade_missing works it out from the other fields.
    doc["missing"] = nlohmann::ordered_json::array();
    for (const auto& [submission, case_name] : grade_missing(book))
        doc["missing"].push_back({{"submission", submission}, {"case", case_name}});
    return doc;
}

bool grade_from_json(const nlohmann::json& in, GradeBook& book, std::string& error) {
    book = GradeBook{};
    // A field a grade of an older version did not write: a default.
    auto text = [](const nlohmann::json& object, const char* key) {
        auto it = object.find(key);
        return it == object.end() || it->is_null() ? std::string() : it->get<std::string>();
    };
    try {
        // at() throws when the key is absent and get() when the type is wrong; the catch below
        // turns both into error. These are the fields a grade cannot do without, while those read
        // with text or contains may be absent. On false, book may be filled in part.
        book.suite = in.at("suite").get<std::string>();
        const std::string started = text(in, "started");
        if (!started.empty() && !parse_time(started, book.started_ms)) {
            error = "\"started\" is not a time: " + started;
            return false;
        }
        book.host = text(in, "host");
        book.shard = text(in, "shard");
        if (in.contains("bounds"))
            book.bounds = in.at("bounds").get<std::vector<std::string>>();
        if (in.contains("elapsed_ms"))
            book.elapsed_ms = in.at("elapsed_ms").get<int64_t>();
        for (const auto& c : in.at("cases")) {
            GradeBook::Case one{c.at("name").get<std::string>(), c.at("points").get<double>()};
            if (c.contains("hidden"))
                one.hidden = c.at("hidden").get<bool>();
            if (c.contains("visibility"))
                one.visibility = c.at("visibility").get<std::string>();
            book.cases.push_back(std::move(one));
        }
        book.submissions = in.at("submissions").get<std::vector<std::string>>();
        for (const auto& r : in.at("runs")) {
            GradedRun run;
            run.submission = r.at("submission").get<std::string>();
            run.case_name = r.at("case").get<std::string>();
            run.passed = r.at("passed").get<bool>();
            run.points = r.at("points").get<double>();
            run.max_points = r.at("max_points").get<double>();
            if (!run_report_from_json(r, run.report)) {
                error = "a run without the fields of a result";
                return false;
            }
            run.failure = text(r, "failure");
            run.report.reason = text(r, "reason");
            run.report.bound = text(r, "bound");
            run.stderr_excerpt = text(r, "stderr");
            run.requests_digest = text(r, "requests_digest");
            const std::string picture = text(r, "picture");
            const std::string lead = "data:image/png;base64,";
            // A picture without this lead is passed over, and run.picture stays empty.
            if (starts_with(picture, lead.c_str()))
                run.picture = picture.substr(lead.size());
            book.runs.push_back(std::move(run));
        }
    } catch (const nlohmann::json::exception& e) {
        error = std::string("not the results of scuttel grade --json: ") + e.what();
        return false;
    }
    return true;
}

bool grade_merge(const std::vector<GradeBook>& parts, GradeBook& out, std::string& error) {
    // The merged book has no shard, so in_part then asks for every run: those of a part that was
    // not handed in show up as missing. On false, out may hold some of the runs.
    out = GradeBook{};
    if (parts.empty()) {
        error = "nothing to merge";
        return false;
    }
    // The first part is the measure for the others, which must have the same suite, cases and
    // submissions in the same order.
    out.suite = parts[0].suite;
    out.cases = parts[0].cases;
    out.submissions = parts[0].submissions;
    std::set<std::pair<std::string, std::string>> seen;
    // A vector instead of a set, so that the hosts are named in the order of the parts.
    std::vector<std::string> hosts;
    int64_t first = INT64_MAX, last = 0;
    for (const GradeBook& part : parts) {
        bool same_cases = part.cases.size() == out.cases.size();
        // Only name and points have to agree; hidden and visibility are taken from the first part
        // without a comparison.
        for (size_t i = 0; same_cases && i < part.cases.size(); i++)
            same_cases = part.cases[i].name == out.cases[i].name && part.cases[i].points == out.cases[i].points;
        if (part.suite != out.suite || !same_cases || part.submissions != out.submissions) {
            error = "the results come from different suites or submissions";
            return false;
        }
        for (const GradedRun& run : part.runs) {
            // insert reports false for a pair that is there already. This finds a part given
            // twice, whose runs would otherwise be counted double.
            if (!seen.insert({run.submission, run.case_name}).second) {
                error = "the run of " + run.submission + " on case " + run.case_name + " appears twice";
                return false;
            }
            out.runs.push_back(run);
        }
        if (!part.host.empty() && std::find(hosts.begin(), hosts.end(), part.host) == hosts.end())
            hosts.push_back(part.host);
        for (const std::string& line : part.bounds)
            if (std::find(out.bounds.begin(), out.bounds.end(), line) == out.bounds.end())
                out.bounds.push_back(line);
        // The merged time runs from the earliest start to the latest end, not the sum: parts that
        // start at 1000 and 1200 and take 500 and 900 ms give a start of 1000 and 2100 - 1000 =
        // 1100 ms. A part without a start is left out of it.
        if (part.started_ms > 0) {
            first = std::min(first, part.started_ms);
            last = std::max(last, part.started_ms + part.elapsed_ms);
        }
    }
    for (const std::string& host : hosts)
        out.host += (out.host.empty() ? "" : ", ") + host;
    if (first != INT64_MAX) {
        out.started_ms = first;
        out.elapsed_ms = last - first;
    }
    grade_sort(out);
    return true;
}

std::vector<std::vector<const GradedRun*>> grade_grid(const GradeBook& book) {
    // The maps give each name its row or column without a search per run. emplace keeps the first
    // index when a name is listed twice.
    std::map<std::string, size_t> sub, cas;
    for (size_t i = 0; i < book.submissions.size(); i++)
        sub.emplace(book.submissions[i], i);
    for (size_t i = 0; i < book.cases.size(); i++)
        cas.emplace(book.cases[i].name, i);
    std::vector<std::vector<const GradedRun*>> g(book.submissions.size(),
                                                 std::vector<const GradedRun*>(book.cases.size(), nullptr));
    for (const GradedRun& run : book.runs) {
        // A run whose submission or case the book does not list gets no cell. When two runs share
        // a cell, the later one stays.
        auto s = sub.find(run.submission);
        auto c = cas.find(run.case_name);
        if (s != sub.end() && c != cas.end())
            g[s->second][c->second] = &run;
    }
    return g;
}

std::vector<std::pair<std::string, std::string>> grade_missing(const GradeBook& book) {
    std::vector<std::pair<std::string, std::string>> missing;
    // An empty cell alone is not enough to be missing: in a shard's book, the cells of other parts
    // are empty as well.
    auto g = grade_grid(book);
    for (size_t s = 0; s < book.submissions.size(); s++)
        for (size_t c = 0; c < book.cases.size(); c++)
            if (!g[s][c] && in_part(book, s, c))
                missing.emplace_back(book.submissions[s], book.cases[c].name);
    return missing;
}

std::string grade_missing_text(const GradeBook& book) {
    std::string text;
    std::string current;
    for (const auto& [submission, case_name] : grade_missing(book)) {
        // grade_missing goes submission by submission, so comparing with the last name is enough
        // to group: s1 without a and b, and s2 without a, give "  s1: a, b" and "  s2: a". The
        // test for an empty text starts the first line even when the submission's name is "".
        if (submission != current || text.empty()) {
            text += (text.empty() ? "  " : "\n  ") + submission + ": " + case_name;
            current = submission;
        } else {
            text += ", " + case_name;
        }
    }
    return text.empty() ? text : text + "\n";
}

void grade_sort(GradeBook& book) {
    std::map<std::string, size_t> sub, cas;
    for (size_t i = 0; i < book.submissions.size(); i++)
        sub.emplace(book.submissions[i], i);
    for (size_t i = 0; i < book.cases.size(); i++)
        cas.emplace(book.cases[i].name, i);
    // The order is that of the book's own lists, by submission and then by case, not that of the
    // alphabet. Runs that compare equal keep the order they had.
    std::stable_sort(book.runs.begin(), book.runs.end(), [&](const GradedRun& a, const GradedRun& b) {
        return std::pair(sub[a.submission], cas[a.case_name]) < std::pair(sub[b.submission], cas[b.case_name]);
    });
}

std::string grade_failure_kind(const GradedRun& run) {
    if (run.passed)
        return "";
    if (grade_failure_is_error(run)) {
        const RunReport& r = run.report;
        // What the reason names goes before how the run ended, because it is more exact: a run
        // stopped with "CPU limit" as its reason is "cpu-limit" even when its end is "timeout".
        // The tests after it go from the end to the controller's exit and the error code, and the
        // first that holds decides.
        const std::string cause = first_line(r.reason);
        if (starts_with(cause, "memory limit"))
            return "memory-limit";
        if (starts_with(cause, "CPU limit"))
            return "cpu-limit";
        if (starts_with(cause, "build failed"))
            return "build";
        if (r.end == "timeout")
            return "timeout";
        if (r.end == "limit")
            return "limit";
        if (starts_with(r.controller_exit, "signal "))
            return "crash";
        if (r.error_code == -9)
            return "start";
        if (r.error_code == -8 && !r.controller_exit.empty())
            return "exit";
        return "protocol";
    }
    // The conditions as pass_rule_holds words them.
    struct Lead {
        const char* text;
        const char* kind;
    };
    static const Lead leads[] = {{"end ", "end"},
                                 {"score ", "score_min"},
                                 {"moves ", "moves_max"},
                                 {"crashes ", "crashes_max"},
                                 {"corn collected ", "corn_collected_min"}};
    const std::string& f = run.failure;
    // This must come before the table, whose "corn collected " would match as well. The two are
    // told apart by the first condition, up to the ';': "corn collected 3 of 5" has " of " and no
    // " < " and is all_corn, while "corn collected 3 < 5" goes on to corn_collected_min.
    if (starts_with(f, "corn collected ") && first_line(f).find(" of ") != std::string::npos &&
        f.substr(0, f.find(';')).find(" < ") == std::string::npos)
        return "all_corn";
    // None of these leads is the start of another, so their order does not matter.
    for (const Lead& lead : leads)
        if (starts_with(f, lead.text))
            return lead.kind;
    return "failed";
}

// Separates a run that went wrong from one that merely missed its goal. With the end "timeout" and
// a failure that begins "end " it is an error; with the same end but a failure that begins "score
// " it is not, since the rule then objected to the score. A run that ended "done" is never one.
bool grade_failure_is_error(const GradedRun& run) {
    if (run.passed || run.report.end == "done")
        return false;
    // The run ended otherwise than the pass rule wanted: it went wrong.
    return starts_with(run.failure, "end ") || run.failure.empty();
}

std::string grade_short_reason(const GradedRun& run) {
    if (run.passed)
        return "";
    // For an error the report's reason tells the cause, where the failure would only say that the
    // end was not the wanted one. Otherwise the failed condition comes first, and the reason
    // serves when there is none.
    if (grade_failure_is_error(run) && !run.report.reason.empty())
        return first_line(run.report.reason);
    return run.failure.empty() ? first_line(run.report.reason) : run.failure;
}

std::string grade_table(const GradeBook& book) {
    auto g = grade_grid(book);
    // The cells are gathered as plain text first, since a column's width is known only when all
    // rows are there; then they are cleaned and measured, and at last padded.
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> head{"submission"};
    for (const GradeBook::Case& c : book.cases)
        head.push_back(c.name);
    head.push_back("points");
    rows.push_back(head);
    std::string total = grade_points_text(total_points(book));
    bool any_reason = false;
    for (size_t s = 0; s < book.submissions.size(); s++) {
        std::vector<std::string> row{book.submissions[s]};
        double points = 0;
        std::vector<std::pair<std::string, std::string>> reasons;  // the reason, and the cases that failed so
        for (size_t c = 0; c < book.cases.size(); c++) {
            const GradedRun* run = g[s][c];
            if (!run) {
                // "missing" is a run this book should have, "-" one that belongs to another shard.
                row.push_back(in_part(book, s, c) ? "missing" : "-");
                continue;
            }
            row.push_back(std::string(run->passed ? "pass " : "FAIL ") + std::to_string(run->report.result.score));
            points += run->points;
            if (run->passed)
                continue;
            const std::string why = grade_short_reason(*run);
            // Cases that failed for the same reason share one entry, in the order the reasons
            // first appear: "a, b: timeout; c: score 3 < 10".
            auto same = std::find_if(reasons.begin(), reasons.end(), [&](const auto& r) { return r.first == why; });
            if (same == reasons.end())
                reasons.emplace_back(why, book.cases[c].name);
            else
                same->second += ", " + book.cases[c].name;
        }
        row.push_back(grade_points_text(points) + "/" + total);
        std::string why;
        for (const auto& [reason, cases] : reasons)
            why += (why.empty() ? "" : "; ") + cases + ": " + reason;
        // Each row gets this cell even when it is empty. If no row has a reason, the heading gets
        // no "why", so columns is one less and the loop below drops the cell.
        row.push_back(why);
        any_reason = any_reason || !why.empty();
        rows.push_back(row);
    }
    if (any_reason)
        rows[0].push_back("why");
    const size_t columns = rows[0].size();
    // Names and reasons are measured as the screen shows them, not in bytes.
    std::vector<std::vector<std::string>> shown(rows.size());
    std::vector<std::vector<size_t>> widths(rows.size());
    std::vector<size_t> width(columns, 0);
    for (size_t r = 0; r < rows.size(); r++) {
        for (size_t i = 0; i < columns && i < rows[r].size(); i++) {
            size_t w = 0;
            // The last column is cut to 160 columns so that a long reason does not swamp the
            // table. screen_cut does not give a width, so its result goes through screen_text once
            // more for w.
            shown[r].push_back(i + 1 == columns && any_reason ? screen_text(screen_cut(rows[r][i], 160), w)
                                                              : screen_text(rows[r][i], w));
            widths[r].push_back(w);
            width[i] = std::max(width[i], w);
        }
    }
    std::string text;
    for (size_t r = 0; r < shown.size(); r++) {
        std::string line;
        size_t last = shown[r].size();
        // Empty cells at the end are dropped and the last one shown is not padded, so that no line
        // ends in blanks.
        while (last > 0 && shown[r][last - 1].empty())
            last--;
        for (size_t i = 0; i < last; i++) {
            line += shown[r][i];
            // The padding is counted in screen columns, not bytes, or names with accents or wide
            // characters would push the next column out of line. width[i] is the largest of its
            // column, so the difference cannot go below 0.
            if (i + 1 < last)
                line += std::string(width[i] - widths[r][i] + 2, ' ');
        }
        text += line + "\n";
    }
    size_t passed = 0;
    // A bool adds 0 or 1, so this counts the runs that passed.
    for (const GradedRun& run : book.runs)
        passed += run.passed;
    text += std::to_string(passed) + " passed, " + std::to_string(book.runs.size() - passed) + " failed";
    const size_t missing = grade_missing(book).size();
    if (missing > 0)
        text += ", " + std::to_string(missing) + " missing";
    return text + "\n";
}

nlohmann::ordered_json grade_gradescope(const GradeBook& book) {
    double score = 0;
    int64_t game_score = 0;
    auto g = grade_grid(book);
    nlohmann::ordered_json tests = nlohmann::ordered_json::array();
    for (size_t s = 0; s < book.submissions.size(); s++) {
        for (size_t c = 0; c < book.cases.size(); c++) {
            const GradeBook::Case& k = book.cases[c];
            const GradedRun* run = g[s][c];
            // Cells of other shards are left out altogether; only a run this book should have is
            // listed as missing.
            if (!run && !in_part(book, s, c))
                continue;
            nlohmann::ordered_json t;
            t["name"] = k.name;
            if (!run) {
                // No score at all: a missing run is not a run worth 0.
                t["max_score"] = k.points;
                t["status"] = "failed";
                t["visibility"] = k.visibility;
                t["output"] = "missing: this case was not run (a part of the grade did not finish)\n";
                tests.push_back(std::move(t));
                continue;
            }
            // Both totals grow only by runs that took place, so a missing one adds nothing to the
            // score or the leaderboard.
            score += run->points;
            game_score += run->report.result.score;
            t["score"] = run->points;
            t["max_score"] = run->max_points;
            t["status"] = run->passed ? "passed" : "failed";
            t["visibility"] = k.visibility;
            t["output"] = run_summary(*run);
            tests.push_back(std::move(t));
        }
    }
    nlohmann::ordered_json doc;
    doc["score"] = score;
    doc["execution_time"] = static_cast<double>(book.elapsed_ms) / 1000.0;
    doc["tests"] = std::move(tests);
    // The braces are, from the outside in, the list of elements, the one object in it, and its two
    // pairs of key and value.
    doc["leaderboard"] = nlohmann::ordered_json::array({{{"name", "Total score"}, {"value", game_score}}});
    return doc;
}

std::string grade_junit(const GradeBook& book) {
    auto g = grade_grid(book);
    const std::string timestamp = grade_time_text(book.started_ms, false, false);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    size_t all_tests = 0, all_failures = 0, all_errors = 0, all_skipped = 0;
    // The counts are attributes of the opening tag, so the content has to be built before it. The
    // same goes for cases within each suite.
    std::string body;
    for (size_t s = 0; s < book.submissions.size(); s++) {
        size_t tests = 0, failures = 0, errors = 0, skipped = 0;
        // A suite's time is the sum of its runs, while the root element below gives the time of
        // the whole grade; the two need not add up when runs overlap.
        int64_t elapsed = 0;
        std::string cases;
        for (size_t c = 0; c < book.cases.size(); c++) {
            const GradedRun* run = g[s][c];
            if (!run && !in_part(book, s, c))
                continue;
            tests++;
            // It stops inside the time attribute, so each branch below has to write the value and
            // the closing quote.
            const std::string head = "    <testcase name=\"" + xml_escape(book.cases[c].name) + "\" classname=\"" +
                                     xml_escape(book.submissions[s]) + "\" time=\"";
            if (!run) {
                skipped++;
                cases += head +
                         "0.000\">\n      <skipped message=\"missing: this case was not run\"/>\n"
                         "    </testcase>\n";
                continue;
            }
            elapsed += run->report.elapsed_ms;
            cases += head + seconds_text(run->report.elapsed_ms) + "\"";
            if (run->passed) {
                cases += "/>\n";
                continue;
            }
            // JUnit counts errors and failures apart, and a test is one or the other, so exactly
            // one counter goes up here and the element's name follows it.
            const bool error = grade_failure_is_error(*run);
            (error ? errors : failures)++;
            const char* element = error ? "error" : "failure";
            cases += ">\n      <" + std::string(element) + " type=\"" + xml_escape(grade_failure_kind(*run)) +
                     "\" message=\"" + xml_escape(grade_short_reason(*run)) + "\">" + xml_escape(run_summary(*run)) +
                     "</" + element + ">\n";
            if (!run->stderr_excerpt.empty())
                cases += "      <system-err>" + xml_escape(run->stderr_excerpt) + "</system-err>\n";
            cases += "    </testcase>\n";
        }
        body += "  <testsuite name=\"" + xml_escape(book.submissions[s]) + "\" tests=\"" + std::to_string(tests) +
                "\" failures=\"" + std::to_string(failures) + "\" errors=\"" + std::to_string(errors) +
                "\" skipped=\"" + std::to_string(skipped) + "\" time=\"" + seconds_text(elapsed) + "\" timestamp=\"" +
                timestamp + "\" hostname=\"" + xml_escape(book.host) + "\">\n" + cases + "  </testsuite>\n";
        all_tests += tests;
        all_failures += failures;
        all_errors += errors;
        all_skipped += skipped;
    }
    xml += "<testsuites name=\"" + xml_escape(book.suite) + "\" tests=\"" + std::to_string(all_tests) +
           "\" failures=\"" + std::to_string(all_failures) + "\" errors=\"" + std::to_string(all_errors) +
           "\" skipped=\"" + std::to_string(all_skipped) + "\" time=\"" + seconds_text(book.elapsed_ms) +
           "\" timestamp=\"" + timestamp + "\">\n" + body + "</testsuites>\n";
    return xml;
}

std::string grade_csv(const GradeBook& book, bool excel) {
    auto g = grade_grid(book);
    // The three bytes are the UTF-8 byte order mark, by which Excel knows the encoding; without it
    // names with accents can come out garbled.
    std::string csv = excel ? "\xEF\xBB\xBF" : "";
    csv += "submission";
    for (const GradeBook::Case& c : book.cases)
        csv += "," + csv_field(c.name);
    csv += ",total\r\n";
    for (size_t s = 0; s < book.submissions.size(); s++) {
        csv += csv_field(book.submissions[s]);
        double total = 0;
        bool complete = true;
        for (size_t c = 0; c < book.cases.size(); c++) {
            // There are three cases: a run gives its points, a missing one the word, and a cell of
            // another shard stays empty without spoiling the total.
            const GradedRun* run = g[s][c];
            csv += ",";
            if (run) {
                csv += grade_points_text(run->points);
                total += run->points;
            } else if (in_part(book, s, c)) {
                csv += "missing";
                complete = false;
            }
        }
        // A sum over only some of the runs would look like a real grade, so one missing run makes
        // the total "missing": points of 2 and 1 beside a missing case do not give 3. The lines
        // end in \r\n, as RFC 4180 has it.
        csv += "," + (complete ? grade_points_text(total) : std::string("missing")) + "\r\n";
    }
    return csv;
}

int grade_status(const GradeBook& book) {
    // The result is 1 when a run failed or is missing, else 0. Runs of other shards do not count,
    // so a shard's book can give 0 by itself, and so does a book without submissions or runs.
    for (const GradedRun& run : book.runs)
        if (!run.passed)
            return 1;
    return grade_missing(book).empty() ? 0 : 1;
}
