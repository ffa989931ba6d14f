/*
 * Judges runs of a suite's cases and carries the results through a tab-separated text and back. A
 * fresh run and a remembered line both go through task_grade, so the text holds only the end and
 * the counters, while the checks, the pass and the points are worked out anew on reading. Writer
 * and reader share the order of the six columns, so a change to one needs the same change in the
 * other.
 */
#include "grade/task.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>

std::vector<size_t> task_visible_cases(const Suite& suite) {
    std::vector<size_t> shown;
    for (size_t i = 0; i < suite.cases.size(); i++) {
        if (!suite.cases[i].hidden)
            shown.push_back(i);
    }
    return shown;
}

TaskResult task_grade(const SuiteCase& c, const std::string& end, const RunResult& result) {
    TaskResult graded;
    graded.end = end;
    graded.result = result;
    graded.checks = pass_rule_checks(c.pass, end, result, c.corn_available);
    std::string why;
    graded.passed = pass_rule_holds(c.pass, end, result, c.corn_available, why);
    graded.points = graded.passed ? c.points : 0;
    return graded;
}

std::string task_end(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::Done:
        return "done";
    case RunOutcome::Error:
        return "error";
    case RunOutcome::Limit:
        return "limit";
    case RunOutcome::None:
    case RunOutcome::Stopped:
        break;
    }
    // The empty end is none that task_results_read accepts, so a line written with it is dropped
    // on reading.
    return "";
}

std::string task_results_text(const std::map<std::string, TaskResult>& results) {
    std::string text;
    for (const auto& [name, r] : results) {
        text += name + "\t" + r.end + "\t" + std::to_string(r.result.corn_collected) + "\t" +
                std::to_string(r.result.moves_made) + "\t" + std::to_string(r.result.crashes_against_walls) + "\t" +
                std::to_string(r.result.score) + "\n";
    }
    return text;
}

namespace {

bool counter(const std::string& word, int32_t& value) {
    if (word.empty())
        return false;
    char* end = nullptr;
    // strtoll leaves errno alone when it succeeds, so an earlier failure would otherwise reject a
    // good number.
    errno = 0;
    const long long v = std::strtoll(word.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

}  // namespace

std::map<std::string, TaskResult> task_results_read(const Suite& suite, const std::string& text) {
    std::map<std::string, TaskResult> results;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> words;
        size_t start = 0;
        // Empty words are kept, so two tabs in a row give an empty column instead of shifting the
        // later ones; the text after the last tab is added below.
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            words.push_back(line.substr(start, tab - start));
        words.push_back(line.substr(start));
        RunResult r;
        if (words.size() != 6 || !counter(words[2], r.corn_collected) || !counter(words[3], r.moves_made) ||
            !counter(words[4], r.crashes_against_walls) || !counter(words[5], r.score))
            continue;
        const std::string& end = words[1];
        if (end != "done" && end != "error" && end != "timeout" && end != "limit")
            continue;
        for (const SuiteCase& c : suite.cases) {
            // A later line for the same case replaces the earlier one.
            if (c.name == words[0] && !c.hidden)
                results[c.name] = task_grade(c, end, r);
        }
    }
    return results;
}
