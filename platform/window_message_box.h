#pragma once

#include <string>

// The window's modal message box.

struct Window;

enum class MessageIcon { Error, Warning, Information };

// Shows a modal message box with an OK button; returns when the user has
// closed it. Callable from any thread: the box runs on the main thread.
void window_message_box(Window& window, const std::string& text,
                        const std::string& caption, MessageIcon icon);
