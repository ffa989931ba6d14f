#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link/recording.h"
#include "os/safe_save.h"
#include "tools/grade_run.h"

// The logs that scuttel grade --logs keeps of one run, in the submission's
// folder: NAME.log (its standard error), NAME.trace and NAME.scuttelrec,
// NAME being the case's name made to fit a file name. Each is written under
// no name (or a hidden one) and takes its name only once whole, so two
// grades sharing the folder leave each file whole, the last one's; a run
// cut off by a failure or an interrupted grade leaves NAME.*.partial
// beside the old files.
struct CaseLogs {
    bool open = false;
    bool full = false;  // the trace and NAME.log too, not only the recording
    std::string base;   // FOLDER/NAME
    SafeStream trace;
    RecordingWriter recording;
    bool recording_open = false;
    double limit_mb = 0;  // the most of the trace and of the recording, in MB; 0 for no limit
};

// The longest name a file of the logs may be given before its ending
// (".scuttelrec.partial" must still fit in the 255 bytes a folder takes).
constexpr size_t GRADE_LOG_NAME_MOST = 255 - 19;

// The file name of a case's logs: the name itself when it fits, else its
// first bytes (whole UTF-8 characters) and "~" with eight hex digits that
// tell it from every other name cut the same way.
std::string grade_log_name(const std::string& case_name);

// Opens the recording (with header) in folder for a case of that name, and
// when full the trace too, each limited to limit_mb MB of 2^20 bytes (0: no
// limit), and hands them to run. Returns true, or false with every file
// that cannot be opened in messages (what could be opened is used).
bool case_logs_open(CaseLogs& logs, const std::string& folder, const std::string& name, const RecordingHeader& header,
                    double limit_mb, bool full, CaseRun& run, std::vector<std::string>& messages);

// Ends the logs of a run that ended: writes the end of the recording and,
// when full, NAME.log with what the limits dropped, and puts each file in
// place; recorded tells whether the recording is in place. Returns true
// (also for logs never opened), or false with what could not be written
// (and where a part of it is kept) in messages.
bool case_logs_finish(CaseLogs& logs, const CaseOutcome& outcome, std::vector<std::string>& messages, bool& recorded);

// Ends the logs of a run cut off by an interrupted grade: the trace and the
// recording are kept as parts, the old files stay.
void case_logs_abandon(CaseLogs& logs);
