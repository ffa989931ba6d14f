#include "tools/run_report.h"

#include <cstring>

#include "link/protocol.h"

std::string run_report_exit(const std::string& description) {
    for (const char* lead : {"exited with ", "was killed by "}) {
        const size_t n = std::strlen(lead);
        if (description.compare(0, n, lead) == 0)
            return description.substr(n);
    }
    return "";
}

void run_report_json(const RunReport& report, nlohmann::ordered_json& out) {
    auto text_or_null = [](const std::string& s) {
        return s.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(s);
    };
    out["corn_collected"] = report.result.corn_collected;
    out["moves_made"] = report.result.moves_made;
    out["crashes_against_walls"] = report.result.crashes_against_walls;
    out["score"] = report.result.score;
    out["end"] = report.end;
    out["error_code"] = report.error_code;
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

bool run_report_from_json(const nlohmann::json& in, RunReport& report) {
    if (!in.is_object())
        return false;
    auto integer = [&](const char* key, auto& value) {
        auto it = in.find(key);
        if (it == in.end() || !it->is_number_integer())
            return false;
        value = it->get<std::remove_reference_t<decltype(value)>>();
        return true;
    };
    auto text = [&](const char* key, std::string& value) {
        auto it = in.find(key);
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
