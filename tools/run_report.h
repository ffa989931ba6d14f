#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "link/run.h"

// How one run ended, as scuttel run and scuttel grade report it.
struct RunReport {
    RunResult result;
    std::string end;  // "done", "error", "timeout", "limit", "bound" or "build failed"
    int32_t error_code = 0;
    std::string error;   // the error's message; "" for none
    std::string detail;  // which request went wrong, and why; after a timeout, what the run waited for
    int64_t elapsed_ms = 0;
    int64_t requests = 0;         // requests served; a last d counts even when its reply found no reader
    std::string controller_exit;  // "status 0", "signal 11 (SIGSEGV)"; "" while it still ran
    // Why the run did not end with done, in plain words for the one who wrote
    // the controller: a first line that names the cause in a few words
    // ("time limit: waiting for request 3", "killed by signal 11 (SIGSEGV)",
    // "memory limit"), then what to do, a line each. "" after done.
    std::string reason;
    // The bound a run with end "bound" hit: "memory", "cpu", "processes" or
    // "file_size"; "" for none.
    std::string bound;
};

// How a controller ended by itself, as a report gives it ("status 0",
// "signal 11 (SIGSEGV)"), from the run's description of it ("exited with
// status 0", "was killed by signal 11 (SIGSEGV)"); "" when the run ended it
// (or it never started).
std::string run_report_exit(const std::string& description);

// The reason of a report as its end, error, detail and controller_exit
// tell it, with diagnosis (link/diagnosis.h: of the end after an error, of
// the silence after a timeout; "" when there is none): the cause (the
// diagnosis where there is one), then what scuttel run prints: the advice
// and the detail after an error, the detail and the hint of the silence
// after a timeout. A controller that exited before d 0 with nothing more
// to tell has the last line of its standard error (errors) after the
// cause. "" for a run that ended with done.
std::string run_report_reason(const RunReport& report, const std::string& diagnosis, const std::string& errors = "");

// Adds the fields of a run's JSON object to out, in their order: the
// counters, end, error_code, error, detail, elapsed_ms, requests,
// controller_exit (null for "" where a text can be absent).
void run_report_json(const RunReport& report, nlohmann::ordered_json& out);

// Reads those fields back from a JSON object; false when one is missing or
// has the wrong type.
bool run_report_from_json(const nlohmann::json& in, RunReport& report);
