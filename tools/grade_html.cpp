/*
 * Builds the class report as one string of HTML from a GradeBook. grade_html makes the grid g
 * once, where g[s][c] points to the run of submission s on case c or is null when there is none,
 * and the other functions read it by the same two indexes as book.submissions and book.cases. Each
 * helper returns a finished piece of markup that is appended as it stands, so names, reasons and
 * standard error have to be escaped where the piece is made. Runs that are absent are treated
 * differently by each part: skipped in the case table, a reason to leave a submission out of the
 * histogram, and a cell of their own in the table of submissions.
 */
#include "tools/grade_html.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

namespace {

// Both kinds of quote are replaced as well as the angle brackets and ampersand, so the result fits
// inside a quoted attribute, such as the alt text in run_cell, as well as between tags.
std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        // The cast to unsigned char matters: where char is signed, the bytes of a UTF-8 character
        // above 0x7F are negative and would compare below 0x20, turning each into a question mark.
        // A carriage return does become one.
        default:
            // Control characters other than line ends and tabs have no place in HTML text.
            out += static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t' ? '?' : c;
        }
    }
    return out;
}

// Below ten seconds two decimals are kept, above that none: 1234 ms gives "1.23 s" and 12345 ms
// gives "12 s".
std::string seconds_text(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, ms < 10000 ? "%.2f s" : "%.0f s", ms / 1000.0);
    return text;
}

// Takes its own copy because it sorts, leaving the caller's order alone. An even count gives the
// mean of the two middle values: 1, 2, 4, 9 has half = 2 and yields (2 + 4) / 2 = 3. They become
// double before the sum, so two large integers cannot overflow. No values give 0.
template <typename T>
double median(std::vector<T> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t half = values.size() / 2;
    return values.size() % 2 ? static_cast<double>(values[half])
                             : (static_cast<double>(values[half - 1]) + static_cast<double>(values[half])) / 2;
}

// The class names here are those the functions below write into their markup; renaming one means
// changing both places. The text goes into the style element unescaped.
const char* const STYLE = R"(
body { font-family: sans-serif; margin: 1.5em; color: #222; background: #fff; }
h1 { font-size: 1.5em; margin-bottom: 0.2em; }
h2 { font-size: 1.15em; margin-top: 1.6em; }
p.meta { color: #555; margin-top: 0; }
table { border-collapse: collapse; }
th, td { border: 1px solid #bbb; padding: 4px 6px; vertical-align: top; text-align: left; }
th { background: #eee; }
td.n { text-align: right; }
td.run { min-width: 140px; max-width: 210px; font-size: 0.85em; }
td.pass { background: #c9efc9; }
td.fail { background: #f7cccc; }
td.missing { background: #ddd; color: #555; }
.example { color: #555; font-size: 0.85em; }
td.total { font-weight: bold; white-space: nowrap; }
img.trail { display: block; max-width: 200px; height: auto; border: 1px solid #999; }
.verdict { font-weight: bold; }
.why { margin-top: 2px; }
pre { white-space: pre-wrap; font-size: 0.9em; margin: 2px 0; max-height: 12em; overflow: auto; }
.hidden-case { color: #855; font-weight: normal; font-size: 0.85em; }
svg text { font-family: sans-serif; font-size: 11px; }
)";

// The pass rate, spread of scores and times, and commonest failure of each case.
std::string case_table(const GradeBook& book, const std::vector<std::vector<const GradedRun*>>& g) {
    std::string html =
        "<table class=\"cases\">\n<tr><th>case</th><th>points</th><th>passed</th>"
        "<th>score: least</th><th>median</th><th>largest</th><th>median time</th>"
        "<th>commonest failure</th></tr>\n";
    for (size_t c = 0; c < book.cases.size(); c++) {
        const GradeBook::Case& k = book.cases[c];
        std::vector<int64_t> scores, times;
        size_t passed = 0;
        std::map<std::string, size_t> kinds;
        std::map<std::string, std::string> example;
        for (size_t s = 0; s < book.submissions.size(); s++) {
            // Runs that do not exist count neither as passed nor as failed, so the rates below are
            // of the runs made, not of all submissions.
            const GradedRun* run = g[s][c];
            if (!run)
                continue;
            scores.push_back(run->report.result.score);
            times.push_back(run->report.elapsed_ms);
            passed += run->passed;
            if (!run->passed) {
                const std::string kind = grade_failure_kind(*run);
                // The first failure of a kind, in the order of the submissions, supplies its
                // example; later ones only raise the count.
                if (kinds[kind]++ == 0)
                    example[kind] = grade_short_reason(*run);
            }
        }
        std::string commonest = "none";
        size_t most = 0;
        for (const auto& [kind, n] : kinds) {
            // The map goes through the kinds in alphabetical order and only a larger count
            // replaces the leader, so a tie goes to the kind that sorts first and the report comes
            // out the same each time.
            if (n > most) {
                most = n;
                // Escaped here and not when appended, since the text carries a div of its own. The
                // second number is the failures of every kind: with 5 runs, 2 passed and a
                // commonest kind seen twice, it reads "2 of 3 failed".
                commonest = escape(kind) + ": " + std::to_string(n) + " of " + std::to_string(scores.size() - passed) +
                            " failed<div class=\"example\">" + escape(example[kind]) + "</div>";
            }
        }
        const bool any = !scores.empty();
        html += "<tr><th>" + escape(k.name) + (k.hidden ? " <span class=\"hidden-case\">hidden</span>" : "") +
                "</th><td class=\"n\">" + grade_points_text(k.points) + "</td><td class=\"n\">" +
                std::to_string(passed) + " of " + std::to_string(scores.size()) +
                (any ? " (" + grade_points_text(std::round(100.0 * passed / scores.size())) + "%)" : "") + "</td>";
        // The least and largest are read through iterators that may not be dereferenced for an
        // empty list, and the percentage above would divide by zero, so both depend on there being
        // a run.
        if (any) {
            html += "<td class=\"n\">" + std::to_string(*std::min_element(scores.begin(), scores.end())) +
                    "</td><td class=\"n\">" + grade_points_text(median(scores)) + "</td><td class=\"n\">" +
                    std::to_string(*std::max_element(scores.begin(), scores.end())) + "</td><td class=\"n\">" +
                    seconds_text(median(times)) + "</td>";
        } else {
            // Four empty cells stand for least, median, largest and time, keeping the last column
            // under its heading.
            html += "<td></td><td></td><td></td><td></td>";
        }
        html += "<td>" + commonest + "</td></tr>\n";
    }
    return html + "</table>\n";
}

// A bar chart of the submissions' total points: a bar per total where the
// totals are few whole numbers, else ten bars of equal width.
std::string histogram(const GradeBook& book, const std::vector<std::vector<const GradedRun*>>& g) {
    double most = 0;
    for (const GradeBook::Case& c : book.cases)
        most += c.points;
    std::vector<double> totals;
    size_t incomplete = 0;
    // One bar per total needs whole numbers throughout: the points possible, at most 30 so the
    // chart stays narrow, and each total counted below. A single total of 7.5 switches the chart
    // to ten ranges.
    bool whole = std::floor(most) == most && most <= 30;
    for (size_t s = 0; s < book.submissions.size(); s++) {
        double total = 0;
        bool complete = true;
        for (const GradedRun* run : g[s]) {
            complete = complete && run;
            total += run ? run->points : 0;
        }
        // A total with a run absent would look like a low mark, so the submission is only counted
        // for the note under the chart. It has no say in whether the totals are whole either.
        if (!complete) {
            incomplete++;
            continue;
        }
        totals.push_back(total);
        whole = whole && std::floor(total) == total;
    }
    // One more bar than the points, because 0 has a bar too: 10 points give 11 bars, labelled 0 to
    // 10.
    const size_t bins = whole ? static_cast<size_t>(most) + 1 : 10;
    std::vector<size_t> counts(bins, 0);
    std::vector<std::string> labels(bins);
    for (size_t b = 0; b < bins; b++) {
        if (whole)
            labels[b] = grade_points_text(static_cast<double>(b));
        else
            labels[b] = grade_points_text(most * b / bins) + "-" + grade_points_text(most * (b + 1) / bins);
    }
    for (double t : totals) {
        // In ranges, 17.5 of 50 points gives 17.5 / 50 * 10 = 3.5, so bar 3, labelled 15-20. A
        // full 50 gives 10, one past the end, and is put into the last bar. With no points to win
        // the division is avoided.
        size_t b = whole      ? static_cast<size_t>(t)
                   : most > 0 ? std::min(bins - 1, static_cast<size_t>(t / most * bins))
                              : 0;
        counts[std::min(b, bins - 1)]++;
    }
    // At least 1, because the bar heights are divided by it and every count is 0 when no
    // submission is complete.
    const size_t highest = std::max<size_t>(1, *std::max_element(counts.begin(), counts.end()));
    // The bars for ranges are wider to hold labels such as 15-20. top leaves room for the count
    // above the tallest bar, and bottom for the labels under the axis.
    const int bar = whole ? 28 : 44, gap = 6, height = 120, top = 16, bottom = 20;
    const int width = static_cast<int>(bins) * (bar + gap) + gap;
    std::string svg = "<svg class=\"histogram\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
                      "\" height=\"" + std::to_string(height + top + bottom) +
                      "\" role=\"img\" aria-label=\"submissions by total points\">\n";
    svg += "<line x1=\"0\" y1=\"" + std::to_string(top + height) + "\" x2=\"" + std::to_string(width) + "\" y2=\"" +
           std::to_string(top + height) + "\" stroke=\"#444\"/>\n";
    for (size_t b = 0; b < bins; b++) {
        const int x = gap + static_cast<int>(b) * (bar + gap);
        // Multiplied before dividing, since these are integers: a count of 1 where the highest is
        // 3 gives 120 / 3 = 40, while 1 / 3 first would give 0. As y grows downwards, this bar
        // starts at 16 + 120 - 40 = 96.
        const int h = static_cast<int>(counts[b] * height / highest);
        svg += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(top + height - h) + "\" width=\"" +
               std::to_string(bar) + "\" height=\"" + std::to_string(h) + "\" fill=\"#4a7fc1\"><title>" +
               std::to_string(counts[b]) + " with " + labels[b] + " points</title></rect>\n";
        if (counts[b] > 0)
            svg += "<text x=\"" + std::to_string(x + bar / 2) + "\" y=\"" + std::to_string(top + height - h - 3) +
                   "\" text-anchor=\"middle\">" + std::to_string(counts[b]) + "</text>\n";
        svg += "<text x=\"" + std::to_string(x + bar / 2) + "\" y=\"" + std::to_string(top + height + 14) +
               "\" text-anchor=\"middle\">" + labels[b] + "</text>\n";
    }
    svg += "</svg>\n";
    if (incomplete > 0)
        svg += "<p>" + std::to_string(incomplete) + " submission" + (incomplete == 1 ? "" : "s") +
               " with missing runs left out.</p>\n";
    return svg;
}

// One run's cell: the verdict, points and score, the reason, the picture
// and the standard error.
std::string run_cell(const GradedRun* run, const GradeBook::Case& c, const std::string& submission, bool missing) {
    // An absent run has two meanings: one the grade should have made is marked missing, any other
    // belongs to a part of the grade that this book does not cover. Past these two returns run is
    // not null.
    if (!run && !missing)
        return "<td class=\"run\">not in this part</td>";
    if (!run)
        return "<td class=\"run missing\"><span class=\"verdict\">missing</span><div class=\"why\">not run: a part of "
               "the grade did not finish</div></td>";
    std::string html = "<td class=\"run " + std::string(run->passed ? "pass" : "fail") + "\">";
    // The picture goes into the address unescaped, so it has to be plain base64, as grade_picture
    // returns it.
    if (!run->picture.empty())
        html += "<img class=\"trail\" src=\"data:image/png;base64," + run->picture + "\" alt=\"the trail of " +
                escape(submission) + " on " + escape(c.name) + "\">";
    html += "<span class=\"verdict\">" + std::string(run->passed ? "pass" : "FAIL") + "</span> " +
            grade_points_text(run->points) + "/" + grade_points_text(run->max_points) + ", score " +
            std::to_string(run->report.result.score) + ", " + seconds_text(static_cast<double>(run->report.elapsed_ms));
    if (!run->passed)
        html += "<div class=\"why\">" + escape(grade_short_reason(*run)) + "</div>";
    const std::string& reason = run->report.reason;
    // The short reason is already in the cell, so the details open only for a reason of several
    // lines or for some standard error. The text in run->failure does not open them by itself, but
    // is shown when they are there.
    if (!run->passed && (reason.find('\n') != std::string::npos || !run->stderr_excerpt.empty())) {
        html += "<details><summary>more</summary>";
        if (!reason.empty())
            html += "<pre>" + escape(reason) + "</pre>";
        if (!run->failure.empty())
            html += "<pre>failed: " + escape(run->failure) + "</pre>";
        if (!run->stderr_excerpt.empty())
            html += "<div>standard error:</div><pre>" + escape(run->stderr_excerpt) + "</pre>";
        html += "</details>";
    }
    return html + "</td>";
}

// Submissions whose runs sent the same requests on every case, each group
// of two or more; runs of fewer than ten requests in all say too little.
std::vector<std::vector<size_t>> identical_runs(const GradeBook& book,
                                                const std::vector<std::vector<const GradedRun*>>& g) {
    // The key is the list of request digests in the order of the cases, so two submissions meet
    // under one key only when they agree on every case.
    std::map<std::vector<std::string>, std::vector<size_t>> by;
    for (size_t s = 0; s < book.submissions.size(); s++) {
        std::vector<std::string> key;
        int64_t requests = 0;
        bool known = !g[s].empty();
        for (const GradedRun* run : g[s]) {
            // One absent run or empty digest rules the submission out: nothing can be said of that
            // case, and two unknown digests would otherwise compare equal.
            known = known && run && !run->requests_digest.empty();
            if (!known)
                break;
            key.push_back(run->requests_digest);
            requests += run->report.requests;
        }
        // The requests are summed over all cases, so three cases of 3 requests make 9 and are left
        // out, while 4, 3 and 3 are enough.
        if (known && requests >= 10)
            by[key].push_back(s);
    }
    std::vector<std::vector<size_t>> groups;
    for (const auto& [key, members] : by)
        if (members.size() > 1)
            groups.push_back(members);
    // The map is ordered by digest, which means nothing to a reader. Members were added in rising
    // order, so sorting puts the groups in the order of their first submission: 1, 4 before 2, 3.
    std::sort(groups.begin(), groups.end());
    return groups;
}

}  // namespace

std::string grade_html(const GradeBook& book) {
    const auto g = grade_grid(book);
    size_t passed = 0;
    for (const GradedRun& run : book.runs)
        passed += run.passed;
    const auto missing_runs = grade_missing(book);
    // Pairs of submission and case name, as a set because every cell of the table below looks
    // itself up.
    const std::set<std::pair<std::string, std::string>> missing_set(missing_runs.begin(), missing_runs.end());
    const size_t missing = missing_runs.size();
    double most = 0;
    for (const GradeBook::Case& c : book.cases)
        most += c.points;

    // The policy refuses every source and then allows two things the page needs: pictures held in
    // data: addresses and the inline style element. Without these exceptions the trails and the
    // styling would be blocked.
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
        "style-src 'unsafe-inline'\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
        escape(book.suite) + ": class report</title>\n<style>" + STYLE + "</style>\n</head>\n<body>\n";
    html += "<h1>" + escape(book.suite) + "</h1>\n<p class=\"meta\">";
    // Position 10 is the character just after a date written as YYYY-MM-DD, replaced by a space.
    // The time text has to be at least that long, or replace throws.
    if (book.started_ms > 0)
        html += "Graded " + grade_time_text(book.started_ms, false, false).replace(10, 1, " ") + " UTC";
    if (!book.host.empty())
        html += " on " + escape(book.host);
    if (book.elapsed_ms > 0)
        html += " in " + seconds_text(static_cast<double>(book.elapsed_ms));
    // Failed means run and not passed; missing runs are counted apart and named only when there
    // are some.
    html += ": " + std::to_string(book.submissions.size()) + " submissions, " + std::to_string(book.cases.size()) +
            " cases, " + std::to_string(passed) + " runs passed, " + std::to_string(book.runs.size() - passed) +
            " failed" + (missing ? ", " + std::to_string(missing) + " missing" : "") + ".</p>\n";

    html += "<h2>Cases</h2>\n" + case_table(book, g);
    html += "<h2>Total points</h2>\n" + histogram(book, g);

    html += "<h2>Submissions</h2>\n<table class=\"runs\">\n<tr><th>submission</th><th>points</th>";
    for (const GradeBook::Case& c : book.cases)
        html += "<th>" + escape(c.name) + (c.hidden ? " <span class=\"hidden-case\">hidden</span>" : "") + "</th>";
    html += "</tr>\n";
    for (size_t s = 0; s < book.submissions.size(); s++) {
        // Unlike in the histogram, an absent run counts as 0 here and the submission keeps its
        // row, with the total set against the points of all cases.
        double total = 0;
        for (const GradedRun* run : g[s])
            total += run ? run->points : 0;
        html += "<tr><th>" + escape(book.submissions[s]) + "</th><td class=\"total\">" + grade_points_text(total) +
                "/" + grade_points_text(most) + "</td>";
        // Goes by the cases and in the order of the heading row, so each cell falls under its own
        // case.
        for (size_t c = 0; c < book.cases.size(); c++)
            html += run_cell(g[s][c], book.cases[c], book.submissions[s],
                             missing_set.count({book.submissions[s], book.cases[c].name}) > 0);
        html += "</tr>\n";
    }
    html += "</table>\n";

    html += "<h2>Identical runs</h2>\n";
    const auto groups = identical_runs(book, g);
    if (groups.empty()) {
        html += "<p>No two submissions sent the same requests on every case.</p>\n";
    } else {
        html +=
            "<p>These submissions sent exactly the same requests on every case; look at them together.</p>\n"
            "<ul class=\"identical\">\n";
        for (const auto& group : groups) {
            html += "<li>";
            for (size_t i = 0; i < group.size(); i++)
                html += (i ? ", " : "") + escape(book.submissions[group[i]]);
            html += "</li>\n";
        }
        html += "</ul>\n";
    }
    return html + "</body>\n</html>\n";
}
