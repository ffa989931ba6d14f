/*
 * Runs dialogs without a screen: the handler gets its messages as usual, while queued answers
 * stand in for the user. A run takes one answer from the front of the queue, loads the edit
 * fields' texts, sends Init and then the scripted steps, and stores a record. The handler works
 * through the ops table on the same map of texts that the steps type into. The window's mutex
 * guards the two queues and is not held while the handler runs.
 */
#include "ui/headless/window_headless_dialog.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "ui/headless/window_headless_private.h"

namespace headless_window {

namespace {

// A dialog while it runs: the texts of its controls.
struct HeadlessDialog : Dialog {
    std::map<int32_t, std::string> texts;
};

void dialog_set_text(Dialog& dialog, int32_t id, const std::string& text) {
    auto& d = static_cast<HeadlessDialog&>(dialog);
    // An id without an entry is ignored, so a handler cannot add a field this way.
    if (d.texts.count(id) != 0) {
        d.texts[id] = text;
    }
}

std::string dialog_text(const Dialog& dialog, int32_t id) {
    const auto& d = static_cast<const HeadlessDialog&>(dialog);
    auto it = d.texts.find(id);
    return it == d.texts.end() ? std::string() : it->second;
}

// Only marks the end: the handler's call still runs to its return, and run_dialog looks at ended
// before the next step.
void dialog_end_run(Dialog& dialog, int32_t value) {
    dialog.ended = true;
    dialog.end_value = value;
}

const DialogOps HEADLESS_DIALOG_OPS = {dialog_set_text, dialog_text, dialog_end_run};

}  // namespace

int32_t run_dialog(Window& window, const DialogResource& resource, DialogProc proc, void* context, const Surface*) {
    HeadlessWindow& w = self(window);
    // Comes before the lock and before the answer is taken, so an answer queued meanwhile still
    // counts for this run.
    run_during_modal(w);
    HeadlessDialogAnswer answer;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        if (!w.dialog_answers.empty()) {
            answer = std::move(w.dialog_answers.front());
            w.dialog_answers.pop_front();
        }
    }

    HeadlessDialog dialog;
    dialog.ops = &HEADLESS_DIALOG_OPS;
    dialog.resource = &resource;
    dialog.ended = false;
    dialog.end_value = -1;
    for (const ControlResource& control : resource.controls) {
        if (control.id >= 0 && control.kind == ControlKind::Edit) {
            dialog.texts[control.id] = control.text;
        }
    }

    HeadlessDialogRecord record{};
    record.resource_id = resource.id;
    // With the mutex free, the handler may open a further dialog, which takes the next answer and
    // is recorded before this one.
    record.init_handled = proc(context, dialog, DialogMessage::Init, 0);
    record.shown = dialog.texts;
    size_t sent = 0;
    for (const HeadlessDialogStep& step : answer.steps) {
        // If the second of three steps ends the dialog, steps_sent is 2 and the third types
        // nothing; if Init ends it, 0.
        if (dialog.ended) {
            break;
        }
        for (const auto& [id, text] : step.type) {
            const ControlResource* control = nullptr;
            for (const ControlResource& c : resource.controls) {
                if (c.id == id && c.kind == ControlKind::Edit) {
                    control = &c;
                }
            }
            // A read-only field takes nothing; a digits-only one takes a
            // paste as it comes, to show what the handler makes of it.
            if (control != nullptr && (control->flags & CONTROL_READ_ONLY) == 0) {
                dialog.texts[id] = text;
            }
        }
        proc(context, dialog, step.message, step.command);
        ++sent;
    }
    record.steps_sent = sent;
    record.ended_by_handler = dialog.ended;
    // A handler may itself end with -1; ended_by_handler tells the two cases apart.
    record.end_value = dialog.ended ? dialog.end_value : -1;
    record.final = dialog.texts;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.dialogs.push_back(record);
    }
    return record.end_value;
}

}  // namespace headless_window

using namespace headless_window;

void window_headless_answer_dialog(Window& window, HeadlessDialogAnswer answer) {
    HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    w.dialog_answers.push_back(std::move(answer));
}
