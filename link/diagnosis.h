#pragma once

#include <cstdint>
#include <string>

#include "link/run.h"
#include "link/silence.h"

// Diagnoses: what most likely went wrong with a learner's controller, in a
// sentence that names the cause, found from the run and from what Linux
// tells of the controller's process. The window, scuttel run and scuttel
// grade give the same ones:
//   Waiting for request 3: your program has been busy for 2 s without
//     sending a request: an endless loop?
//   Your program crashed: signal 11 (segmentation fault)
//   Your program crashed: ZeroDivisionError: division by zero (mine.py, line 7)
//   Your program wrote 'I am at 1 0' where a request belongs: this looks like
//     text meant for you: write debugging output to standard error (`log()`
//     in the libraries)
//   mine.py: the first line ends with a Windows line end (CR LF): save the
//     file with Unix line ends
//   mine.py: not executable: make it executable (chmod +x mine.py)

// The hint after a silence of SILENCE_HINT_MS (run_silence_due): a busy
// controller is asked about an endless loop; one that waits for a reply, or
// that the run cannot see into, about its output buffer (flush); a request
// without its line end about the line end.
std::string diagnosis_silence(const Silence& silence);

// The same, short, for a status line; "" while the silence is shorter than
// a second: "Waiting for request 3 since 2 s: an endless loop?".
std::string diagnosis_silence_status(const Silence& silence);

// What went wrong in a run that ended with the error code after requests
// requests, as far as the end of its controller tells, in one sentence
// (no full stop); "" when nothing more is known than the error's own advice
// (learner_advice) says, and always for code 0. The program file is read
// for its first line (a #! line with a CR in it).
std::string diagnosis_of_end(int32_t code, int64_t requests, const ControllerEnd& end);

// diagnosis_of_end of the last run; call it once the run has ended (or
// from its report_error or show_result hook).
std::string run_diagnosis(ControllerRun& run);

// The whole error text of a failed run (learner_error_text) with the
// diagnosis, when there is one, on a line of its own before it.
std::string run_error_text(ControllerRun& run, int32_t code, const std::string& detail, const std::string& controller);

// The last line of a traceback or an uncaught exception in a program's
// standard error (Python, Java, JavaScript), with where it happened when
// the traceback tells: "ZeroDivisionError: division by zero (mine.py, line
// 7)". "" when errors holds none.
std::string diagnosis_traceback(const std::string& errors);

// The name of a signal for a learner: "segmentation fault", "aborted"; its
// abbreviation ("SIGUSR1") for the rest, "" for an unknown number.
std::string diagnosis_signal_name(int signal);
