/*
 * Puts up modal boxes through the window's ops table, checking the thread first; window_ask hands
 * buttons and both indexes on unchanged and returns the answer of the ops entry as it comes.
 */
#include "ui/window_message_box.h"

#include <string>

#include "ui/window.h"

void window_message_box(Window& window, const std::string& text, const std::string& caption, MessageIcon icon) {
    window_check_thread(window, "window_message_box");
    window.ops->message_box(window, text, caption, icon);
}

int32_t window_ask(Window& window, const std::string& text, const std::string& caption,
                   const std::vector<std::string>& buttons, int32_t default_index, int32_t cancel_index) {
    window_check_thread(window, "window_ask");
    return window.ops->ask(window, text, caption, buttons, default_index, cancel_index);
}
