#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/window.h"

// What the headless window keeps of one message box.

struct HeadlessMessageBox {
    std::string text;
    std::string caption;
    MessageIcon icon;
};

// What the headless window keeps of one question (window_ask).
struct HeadlessQuestion {
    std::string text;
    std::string caption;
    std::vector<std::string> buttons;
    int32_t default_index;
    int32_t cancel_index;
    int32_t answer;
};

// Scripts the button the next question is answered with (an index of its
// buttons); a question without a scripted answer is cancelled.
void window_headless_answer_question(Window& window, int32_t button);
