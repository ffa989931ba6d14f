#include "tools/grade_report.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace {

std::string points_text(double points) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", points);
    return text;
}

// A run's end, counters and detail as the autograders' outputs show them.
std::string run_summary(const GradedRun& run) {
    const RunReport& r = run.report;
    std::string text = "end: " + r.end;
    if (r.error_code != 0)
        text += " (" + r.error + ", error " + std::to_string(r.error_code) + ")";
    text += "\ncorn collected " + std::to_string(r.result.corn_collected) + ", moves " +
            std::to_string(r.result.moves_made) + ", crashes " + std::to_string(r.result.crashes_against_walls) +
            ", score " + std::to_string(r.result.score) + ", requests " + std::to_string(r.requests) + "\n";
    if (!r.detail.empty())
        text += r.detail + "\n";
    if (!r.controller_exit.empty())
        text += "the controller ended by itself: " + r.controller_exit + "\n";
    if (!run.failure.empty())
        text += "failed: " + run.failure + "\n";
    return text;
}

std::string xml_escape(const std::string& text) {
    std::string out;
    for (char c : text) {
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

std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// The runs of the book by (submission, case) index; null where a run is missing.
std::vector<std::vector<const GradedRun*>> grid(const GradeBook& book) {
    std::map<std::string, size_t> sub, cas;
    for (size_t i = 0; i < book.submissions.size(); i++)
        sub.emplace(book.submissions[i], i);
    for (size_t i = 0; i < book.cases.size(); i++)
        cas.emplace(book.cases[i].name, i);
    std::vector<std::vector<const GradedRun*>> g(book.submissions.size(),
                                                 std::vector<const GradedRun*>(book.cases.size(), nullptr));
    for (const GradedRun& run : book.runs) {
        auto s = sub.find(run.submission);
        auto c = cas.find(run.case_name);
        if (s != sub.end() && c != cas.end())
            g[s->second][c->second] = &run;
    }
    return g;
}

double total_points(const GradeBook& book) {
    double total = 0;
    for (const GradeBook::Case& c : book.cases)
        total += c.points;
    return total;
}

}  // namespace

nlohmann::ordered_json grade_json(const GradeBook& book) {
    nlohmann::ordered_json doc;
    doc["suite"] = book.suite;
    doc["cases"] = nlohmann::ordered_json::array();
    for (const GradeBook::Case& c : book.cases)
        doc["cases"].push_back({{"name", c.name}, {"points", c.points}});
    doc["submissions"] = book.submissions;
    doc["runs"] = nlohmann::ordered_json::array();
    for (const GradedRun& run : book.runs) {
        nlohmann::ordered_json r;
        r["submission"] = run.submission;
        r["case"] = run.case_name;
        r["passed"] = run.passed;
        r["points"] = run.points;
        r["max_points"] = run.max_points;
        run_report_json(run.report, r);
        r["failure"] = run.failure.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(run.failure);
        doc["runs"].push_back(std::move(r));
    }
    return doc;
}

bool grade_from_json(const nlohmann::json& in, GradeBook& book, std::string& error) {
    book = GradeBook{};
    try {
        book.suite = in.at("suite").get<std::string>();
        for (const auto& c : in.at("cases"))
            book.cases.push_back({c.at("name").get<std::string>(), c.at("points").get<double>()});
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
            const auto& failure = r.at("failure");
            run.failure = failure.is_null() ? "" : failure.get<std::string>();
            book.runs.push_back(std::move(run));
        }
    } catch (const nlohmann::json::exception& e) {
        error = std::string("not the results of scuttel grade --json: ") + e.what();
        return false;
    }
    return true;
}

bool grade_merge(const std::vector<GradeBook>& parts, GradeBook& out, std::string& error) {
    out = GradeBook{};
    if (parts.empty()) {
        error = "nothing to merge";
        return false;
    }
    out.suite = parts[0].suite;
    out.cases = parts[0].cases;
    out.submissions = parts[0].submissions;
    std::set<std::pair<std::string, std::string>> seen;
    for (const GradeBook& part : parts) {
        bool same_cases = part.cases.size() == out.cases.size();
        for (size_t i = 0; same_cases && i < part.cases.size(); i++)
            same_cases = part.cases[i].name == out.cases[i].name && part.cases[i].points == out.cases[i].points;
        if (part.suite != out.suite || !same_cases || part.submissions != out.submissions) {
            error = "the results come from different suites or submissions";
            return false;
        }
        for (const GradedRun& run : part.runs) {
            if (!seen.insert({run.submission, run.case_name}).second) {
                error = "the run of " + run.submission + " on case " + run.case_name + " appears twice";
                return false;
            }
            out.runs.push_back(run);
        }
    }
    grade_sort(out);
    return true;
}

void grade_sort(GradeBook& book) {
    std::map<std::string, size_t> sub, cas;
    for (size_t i = 0; i < book.submissions.size(); i++)
        sub.emplace(book.submissions[i], i);
    for (size_t i = 0; i < book.cases.size(); i++)
        cas.emplace(book.cases[i].name, i);
    std::stable_sort(book.runs.begin(), book.runs.end(), [&](const GradedRun& a, const GradedRun& b) {
        return std::pair(sub[a.submission], cas[a.case_name]) < std::pair(sub[b.submission], cas[b.case_name]);
    });
}

std::string grade_table(const GradeBook& book) {
    auto g = grid(book);
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> head{"submission"};
    for (const GradeBook::Case& c : book.cases)
        head.push_back(c.name);
    head.push_back("points");
    rows.push_back(head);
    std::string total = points_text(total_points(book));
    for (size_t s = 0; s < book.submissions.size(); s++) {
        std::vector<std::string> row{book.submissions[s]};
        double points = 0;
        for (size_t c = 0; c < book.cases.size(); c++) {
            const GradedRun* run = g[s][c];
            if (!run) {
                row.push_back("-");
                continue;
            }
            row.push_back(std::string(run->passed ? "pass " : "FAIL ") + std::to_string(run->report.result.score));
            points += run->points;
        }
        row.push_back(points_text(points) + "/" + total);
        rows.push_back(row);
    }
    std::vector<size_t> width(head.size(), 0);
    for (const auto& row : rows)
        for (size_t i = 0; i < row.size(); i++)
            width[i] = std::max(width[i], row[i].size());
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); i++) {
            line += row[i];
            if (i + 1 < row.size())
                line += std::string(width[i] - row[i].size() + 2, ' ');
        }
        text += line + "\n";
    }
    size_t passed = 0;
    for (const GradedRun& run : book.runs)
        passed += run.passed;
    text += std::to_string(passed) + " passed, " + std::to_string(book.runs.size() - passed) + " failed\n";
    return text;
}

nlohmann::ordered_json grade_gradescope(const GradeBook& book) {
    double score = 0;
    int64_t elapsed = 0;
    int64_t game_score = 0;
    nlohmann::ordered_json tests = nlohmann::ordered_json::array();
    for (const GradedRun& run : book.runs) {
        score += run.points;
        elapsed += run.report.elapsed_ms;
        game_score += run.report.result.score;
        nlohmann::ordered_json t;
        t["name"] = run.case_name;
        t["score"] = run.points;
        t["max_score"] = run.max_points;
        t["status"] = run.passed ? "passed" : "failed";
        t["output"] = run_summary(run);
        tests.push_back(std::move(t));
    }
    nlohmann::ordered_json doc;
    doc["score"] = score;
    doc["execution_time"] = static_cast<double>(elapsed) / 1000.0;
    doc["tests"] = std::move(tests);
    doc["leaderboard"] = nlohmann::ordered_json::array({{{"name", "Total score"}, {"value", game_score}}});
    return doc;
}

std::string grade_junit(const GradeBook& book) {
    auto g = grid(book);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<testsuites name=\"" + xml_escape(book.suite) + "\">\n";
    for (size_t s = 0; s < book.submissions.size(); s++) {
        size_t tests = 0, failures = 0;
        int64_t elapsed = 0;
        for (const GradedRun* run : g[s]) {
            if (!run)
                continue;
            tests++;
            failures += !run->passed;
            elapsed += run->report.elapsed_ms;
        }
        char time[32];
        std::snprintf(time, sizeof time, "%.3f", static_cast<double>(elapsed) / 1000.0);
        xml += "  <testsuite name=\"" + xml_escape(book.submissions[s]) + "\" tests=\"" + std::to_string(tests) +
               "\" failures=\"" + std::to_string(failures) + "\" errors=\"0\" time=\"" + time + "\">\n";
        for (const GradedRun* run : g[s]) {
            if (!run)
                continue;
            std::snprintf(time, sizeof time, "%.3f", static_cast<double>(run->report.elapsed_ms) / 1000.0);
            xml += "    <testcase name=\"" + xml_escape(run->case_name) + "\" classname=\"" +
                   xml_escape(run->submission) + "\" time=\"" + time + "\"";
            if (run->passed) {
                xml += "/>\n";
                continue;
            }
            xml += ">\n      <failure message=\"" + xml_escape(run->failure) + "\">" + xml_escape(run_summary(*run)) +
                   "</failure>\n    </testcase>\n";
        }
        xml += "  </testsuite>\n";
    }
    xml += "</testsuites>\n";
    return xml;
}

std::string grade_csv(const GradeBook& book) {
    auto g = grid(book);
    std::string csv = "submission";
    for (const GradeBook::Case& c : book.cases)
        csv += "," + csv_field(c.name);
    csv += ",total\r\n";
    for (size_t s = 0; s < book.submissions.size(); s++) {
        csv += csv_field(book.submissions[s]);
        double total = 0;
        for (const GradedRun* run : g[s]) {
            csv += ",";
            if (run) {
                csv += points_text(run->points);
                total += run->points;
            }
        }
        csv += "," + points_text(total) + "\r\n";
    }
    return csv;
}

int grade_status(const GradeBook& book) {
    for (const GradedRun& run : book.runs)
        if (!run.passed)
            return 1;
    return 0;
}
