#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ui/window.h"

// How the headless window runs dialogs: the script that answers them, and
// the record of each run.

// One thing the script does in a dialog: type texts into controls (as a
// paste would, digits-only fields included), then send a message.
struct HeadlessDialogStep {
    std::vector<std::pair<int32_t, std::string>> type;
    DialogMessage message;  // Command or Close
    int32_t command;        // for Command: DIALOG_OK, DIALOG_CANCEL, ...
};

// The answer to one dialog run. The steps are sent in order until the
// dialog ends; a dialog still open after the last step is closed by force
// and ends with -1 (recorded as not ended by its handler).
struct HeadlessDialogAnswer {
    std::vector<HeadlessDialogStep> steps;
};

// What happened in one dialog run.
struct HeadlessDialogRecord {
    int32_t resource_id;
    std::map<int32_t, std::string> shown;  // texts after the Init message
    std::map<int32_t, std::string> final;  // texts when it ended
    bool init_handled;
    bool ended_by_handler;
    size_t steps_sent;  // until the handler ended it
    int32_t end_value;
};

// Queues the answer to the next dialog run.
void window_headless_answer_dialog(Window& window, HeadlessDialogAnswer answer);
