#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The window's modal message box.

struct Window;

enum class MessageIcon { Error, Warning, Information };

// Shows a modal message box with an OK button; returns when the user has
// closed it.
void window_message_box(Window& window, const std::string& text, const std::string& caption, MessageIcon icon);

// Asks a question in a modal box with a button for each text of buttons
// ("&Save", "&Discard", "&Cancel"); returns the index of the button the
// user pressed. Enter presses button default_index; Escape and the close box
// give cancel_index.
int32_t window_ask(Window& window, const std::string& text, const std::string& caption,
                   const std::vector<std::string>& buttons, int32_t default_index, int32_t cancel_index);
