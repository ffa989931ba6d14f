/*
 * Answers file dialogs from a queue instead of a user: each call records what the dialog was
 * opened with, then takes the oldest answer and writes its choice back into the caller's
 * FileDialog. Without an answer, or with one that does not confirm, it returns false and leaves
 * the dialog as it was.
 */
#include "ui/headless/window_headless_file_dialog.h"

#include <mutex>
#include <string>
#include <utility>

#include "ui/headless/window_headless_private.h"

namespace headless_window {

bool open_file(Window& window, FileDialog& dialog) {
    HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    // Recorded before anything is written to dialog, so the record keeps the opening name and
    // filter, for cancelled dialogs too.
    w.file_dialogs.push_back({dialog.title, dialog.filters, dialog.filter_index, dialog.file_name,
                              dialog.default_extension, dialog.must_exist, dialog.saving});
    if (w.file_answers.empty()) {
        return false;
    }
    HeadlessFileAnswer answer = std::move(w.file_answers.front());
    w.file_answers.pop_front();
    if (!answer.confirm) {
        return false;
    }
    dialog.file_name = file_dialog_chosen_name(dialog, answer.name);
    // Without a folder in the answer, the name's own is used: "mazes/a.maz" gives "mazes", and
    // "a.maz" gives "".
    const size_t slash = answer.name.rfind('/');
    dialog.folder = !answer.folder.empty()       ? answer.folder
                    : slash == std::string::npos ? std::string()
                                                 : answer.name.substr(0, slash);
    if (answer.filter_index >= 0) {
        dialog.filter_index = answer.filter_index;
    }
    return true;
}

}  // namespace headless_window

using namespace headless_window;

void window_headless_answer_file(Window& window, HeadlessFileAnswer answer) {
    HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    w.file_answers.push_back(std::move(answer));
}
