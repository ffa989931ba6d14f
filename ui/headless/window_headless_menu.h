#pragma once

#include <cstdint>
#include <string>

// What the headless window keeps of one menu item.

struct HeadlessMenuItem {
    int32_t id;
    std::string text;
    bool enabled;
    std::string keys;  // as the menu resource gave them
    bool visible;
};
