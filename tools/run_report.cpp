/*
 * Turns the outcome of a run into a plain-language reason and into JSON fields, and reads those
 * fields back. The reason is built by branching on the report's end: a timeout is explained from
 * its detail text, an error from the diagnosis or, without one, from the controller's exit and the
 * error code. Much of this works by matching fixed phrases in detail and controller_exit, so a
 * change to the wording of those texts changes the result here. Nothing is kept between calls.
 */
#include "tools/run_report.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "link/explain.h"
#include "link/protocol.h"

std::string run_report_exit(const std::string& description) {
    for (const char* lead : {"exited with ", "was killed by "}) {
        const size_t n = std::strlen(lead);
        // compare clips the range to the text's length, so a description shorter than the lead
        // just fails to match. What remains starts with "status " or "signal ", the prefixes that
        // error_cause and run_report_reason test for.
        if (description.compare(0, n, lead) == 0)
            return description.substr(n);
    }
    return "";
}

namespace {

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The number after lead in text ("request 3" -> 3); 0 when there is none.
int64_t number_after(const std::string& text, const std::string& lead) {
    const size_t at = text.find(lead);
    // strtoll stops at the first character that is no digit, so "3; nothing received" gives 3;
    // with no digits after lead it gives 0.
    return at == std::string::npos ? 0 : std::strtoll(text.c_str() + at + lead.size(), nullptr, 10);
}

// A timeout's reason from its detail, "stopped after 5 s waiting for
// request 3; nothing received since reply 2": the cause, the detail, and
// the hint scuttel run gives after a silence.
std::string timeout_reason(const std::string& detail, const std::string& diagnosis) {
    const int64_t request = number_after(detail, "request ");
    // strtod reads the 5 of "stopped after 5 s" and stops at the space. The min keeps the pointer
    // inside a detail shorter than that lead, so an empty one gives 0 seconds.
    const double seconds =
        std::strtod(detail.c_str() + std::min(detail.size(), std::strlen("stopped after ")), nullptr);
    std::string text = "time limit";
    // Tested first, because a detail about serving can carry a request number too and would
    // otherwise be reported as waiting.
    if (has(detail, "while serving"))
        text += ": while serving request " + std::to_string(request);
    else if (request > 0)
        text += ": waiting for request " + std::to_string(request);
    if (!detail.empty())
        text += "\n" + detail;
    if (!diagnosis.empty()) {
        // A diagnosis takes the place of the silence hint; the two never appear together.
        text += "\n" + diagnosis;
    } else if (has(detail, "waiting for request")) {
        std::string partial;
        const size_t open = detail.find('\'');
        const size_t close = detail.rfind('\'');
        // Taking the first and the last quote keeps quotes inside the partial text. A lone quote
        // makes open equal close and leaves partial empty.
        if (has(detail, "had no line end") && open != std::string::npos && close > open)
            partial = detail.substr(open + 1, close - open - 1);
        // Seconds are rounded and raised to at least 1: 0.3 gives 1, 4.6 gives 5.
        text += "\n" + silence_hint(request, std::max<int64_t>(1, std::llround(seconds)), partial);
    }
    return text;
}

// The few words that name why a run with an error ended.
std::string error_cause(const RunReport& report) {
    const std::string& exit = report.controller_exit;
    // Goes before the error code, so a killed controller is named as such whichever error its
    // death surfaced as.
    if (exit.rfind("signal ", 0) == 0)
        return "killed by " + exit;
    switch (report.error_code) {
    case ERROR_START_CHILD:
        return "could not be started";
    case ERROR_BROKEN_PIPE:
        if (!exit.empty())
            return "ended with " + exit + " before d 0";
        return has(report.detail, "inside the request") ? "ended in the middle of a request"
                                                        : "closed its output before d 0";
    case ERROR_WRITE_PIPE:
        return "closed its input before the last reply";
    case ERROR_READ_PIPE:
    // The braces give detail a scope of its own; without them the jump to default would cross its
    // initialization and not compile.
    case ERROR_UNKNOWN: {
        // "request 5 'move 0': a request is one letter ...; 'o' at column 2"
        const std::string& detail = report.detail;
        const size_t colon = detail.find(": ");
        if (detail.rfind("request ", 0) != 0 || colon == std::string::npos)
            return "could not read a request";
        // Keeps the part before the colon: the example above becomes "request 5 'move 0': not one
        // of c, m, t, l, d".
        if (has(detail, "a request is one letter") || has(detail, "no request starts with"))
            return detail.substr(0, colon) + ": not one of c, m, t, l, d";
        // Without a semicolon find gives npos, and substr then returns the whole detail.
        return detail.substr(0, detail.find(';'));
    }
    default:
        return report.error.empty() ? "error " + std::to_string(report.error_code) : report.error;
    }
}

}  // namespace

// The last line of text with anything on it, cut after about 100 bytes.
std::string last_said(const std::string& text) {
    const size_t end = text.find_last_not_of(" \t\r\n");
    if (end == std::string::npos)
        return "";
    // Searching back from end skips trailing blank lines: in "a\nError x\n\n" end is 8 and the
    // newline found is at 1, so the line is "Error x".
    const size_t newline = text.rfind('\n', end);
    const size_t start = newline == std::string::npos ? 0 : newline + 1;
    const std::string line = text.substr(start, end + 1 - start);
    return line.size() > 100 ? line.substr(0, 100) + "..." : line;
}

std::string run_report_reason(const RunReport& report, const std::string& diagnosis, const std::string& errors) {
    if (report.end == "timeout")
        return timeout_reason(report.detail, diagnosis);
    if (report.end == "limit")
        return "request limit: the run was ended after " + std::to_string(report.requests) + " requests";
    // Besides "done", this also covers "bound" and "build failed", which get no reason here.
    if (report.end != "error")
        return "";
    // "Your program crashed: signal 11 (segmentation fault)" leads as
    // "crashed: signal 11 (segmentation fault)".
    const std::string lead = "Your program ";
    std::string cause = diagnosis.rfind(lead, 0) == 0 ? diagnosis.substr(lead.size()) : diagnosis;
    if (cause.empty()) {
        cause = error_cause(report);
        // "ended with status 1 before d 0: Error: Could not find or load main class Controller"
        const std::string said = last_said(errors);
        // Applies only when there was no diagnosis and the controller exited with a status; after
        // a signal its last output line is left out.
        if (report.controller_exit.rfind("status ", 0) == 0 && !said.empty())
            cause += ": " + said;
    }
    std::string text = cause + "\n" + learner_advice(report.error_code, report.detail);
    if (!report.detail.empty())
        text += "\n" + report.detail;
    return text;
}

void run_report_json(const RunReport& report, nlohmann::ordered_json& out) {
    auto text_or_null = [](const std::string& s) {
        // A default-constructed ordered_json is null.
        return s.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(s);
    };
    out["corn_collected"] = report.result.corn_collected;
    out["moves_made"] = report.result.moves_made;
    out["crashes_against_walls"] = report.result.crashes_against_walls;
    out["score"] = report.result.score;
    out["end"] = report.end;
    out["error_code"] = report.error_code;
    // The error code decides the form: with an error, an empty detail stays "", while without one
    // it becomes null.
    if (report.error_code != 0) {
        out["error"] = report.error;
        out["detail"] = report.detail;
    } else {
        out["error"] = nullptr;
        out["detail"] = text_or_null(report.detail);  // a timeout's: what the run waited for
    }
    out["elapsed_ms"] = report.elapsed_ms;
    out["requests"] = report.requests;
    out["controller_exit"] = text_or_null(report.controller_exit);
}

// Fields are stored as they are checked, so after false the report may be partly overwritten. Keys
// not asked for are ignored, and reason and bound stay as they were.
bool run_report_from_json(const nlohmann::json& in, RunReport& report) {
    if (!in.is_object())
        return false;
    auto integer = [&](const char* key, auto& value) {
        auto it = in.find(key);
        // A number written as 5.0 is a float to the parser and is refused.
        if (it == in.end() || !it->is_number_integer())
            return false;
        value = it->get<std::remove_reference_t<decltype(value)>>();
        return true;
    };
    auto text = [&](const char* key, std::string& value) {
        auto it = in.find(key);
        // Null is accepted because run_report_json writes it for an absent text; it comes back as
        // "".
        if (it == in.end() || !(it->is_string() || it->is_null()))
            return false;
        value = it->is_null() ? "" : it->get<std::string>();
        return true;
    };
    return integer("corn_collected", report.result.corn_collected) && integer("moves_made", report.result.moves_made) &&
           integer("crashes_against_walls", report.result.crashes_against_walls) &&
           integer("score", report.result.score) && text("end", report.end) &&
           integer("error_code", report.error_code) && text("error", report.error) && text("detail", report.detail) &&
           integer("elapsed_ms", report.elapsed_ms) && integer("requests", report.requests) &&
           text("controller_exit", report.controller_exit);
}
