/*
 * Forwards menu changes and queries to the window's ops table, each after a thread check, and
 * matches one shortcut against a "; " list without needing a window.
 */
#include "ui/window_menu.h"

#include <cstdint>
#include <string>

#include "ui/window.h"

void window_enable_menu_item(Window& window, int32_t id, bool enabled) {
    window_check_thread(window, "window_enable_menu_item");
    window.ops->enable_menu_item(window, id, enabled);
}

void window_set_menu_item(Window& window, int32_t id, int32_t new_id, const std::string& text) {
    window_check_thread(window, "window_set_menu_item");
    window.ops->set_menu_item(window, id, new_id, text);
}

MenuItemState window_menu_item(const Window& window, int32_t id) {
    window_check_thread(window, "window_menu_item");
    return window.ops->menu_item(window, id);
}

void window_show_menu_item(Window& window, int32_t id, bool visible) {
    window_check_thread(window, "window_show_menu_item");
    window.ops->show_menu_item(window, id, visible);
}

bool menu_keys_contain(const std::string& keys, const std::string& key) {
    // Without this, an empty key would match an empty list.
    if (key.empty()) {
        return false;
    }
    size_t start = 0;
    // For "Ctrl+=; Ctrl++" start goes 0, 8, 16 and passes the size, 14; the bound also keeps
    // compare from throwing.
    while (start <= keys.size()) {
        size_t end = keys.find("; ", start);
        if (end == std::string::npos) {
            end = keys.size();
        }
        if (keys.compare(start, end - start, key) == 0) {
            return true;
        }
        start = end + 2;
    }
    return false;
}
