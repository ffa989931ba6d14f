/*
 * Turns an error code or a ready text into a modal box on the main window; while no window exists,
 * an error falls back on the system's own box and a plain message is dropped.
 */
#include "app/messages.h"

#include <string>

#include "app/app.h"
#include "base/error_code.h"

void report_error(App& app, int32_t code, const std::string& argument, const std::string& detail) {
    std::string text = error_text(code, argument);
    if (!detail.empty()) {
        text += "\n" + detail;
    }
    if (app.window) {
        window_message_box(*app.window, text, WINDOW_TITLE, MessageIcon::Error);
    } else if (app.system.message_box != nullptr) {
        app.system.message_box(text, WINDOW_TITLE, MessageIcon::Error);
    }
}

void report_message(App& app, const std::string& text) {
    if (app.window) {
        window_message_box(*app.window, text, WINDOW_TITLE, MessageIcon::Information);
    }
}
