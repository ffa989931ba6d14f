/*
 * Keeps a message box as a record in the window's list, under its mutex, instead of showing it; a
 * call that call_cancelled reports leaves none.
 */
#include "platform/headless/window_headless_message_box.h"

#include <mutex>
#include <string>

#include "platform/headless/window_headless_private.h"

namespace headless_window {

void message_box(Window& window, const std::string& text, const std::string& caption,
                 MessageIcon icon) {
    HeadlessWindow& w = self(window);
    if (call_cancelled(w)) {
        return;
    }
    std::lock_guard<std::mutex> lock(w.mutex);
    w.message_boxes.push_back({text, caption, icon});
}

}  // namespace headless_window
