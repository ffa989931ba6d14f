/*
 * Passes the message box request unchanged to the backend through the window's ops table.
 */
#include "platform/window_message_box.h"

#include <string>

#include "platform/window.h"

void window_message_box(Window& window, const std::string& text,
                        const std::string& caption, MessageIcon icon) {
    window.ops->message_box(window, text, caption, icon);
}
