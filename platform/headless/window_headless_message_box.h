#pragma once

#include <string>

#include "platform/window.h"

// What the headless window keeps of one message box.

struct HeadlessMessageBox {
    std::string text;
    std::string caption;
    MessageIcon icon;
};
