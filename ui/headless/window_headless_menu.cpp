/*
 * Keeps the menu as a plain list of items that calls change and read by id, under the window's
 * mutex. Each search stops at the first item with the id, and an unknown id changes nothing.
 */
#include "ui/headless/window_headless_menu.h"

#include <cstdint>
#include <mutex>
#include <string>

#include "ui/headless/window_headless_private.h"

namespace headless_window {

void enable_menu_item(Window& window, int32_t id, bool enabled) {
    HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    for (HeadlessMenuItem& item : w.menu_items) {
        if (item.id == id) {
            item.enabled = enabled;
            return;
        }
    }
}

// Gives the item a new id as well as a new text, so later calls must use new_id. Whether it is
// enabled or visible, and its keys, stay as they were.
void set_menu_item(Window& window, int32_t id, int32_t new_id, const std::string& text) {
    HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    for (HeadlessMenuItem& item : w.menu_items) {
        if (item.id == id) {
            item.id = new_id;
            item.text = text;
            return;
        }
    }
}

void show_menu_item(Window& window, int32_t id, bool visible) {
    HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    for (HeadlessMenuItem& item : w.menu_items) {
        if (item.id == id) {
            item.visible = visible;
            return;
        }
    }
}

MenuItemState menu_item(const Window& window, int32_t id) {
    const HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    for (const HeadlessMenuItem& item : w.menu_items) {
        if (item.id == id) {
            // The leading true marks an item that was found; the texts are copied while the lock
            // is held.
            return {true, item.enabled, item.text, item.keys, item.visible};
        }
    }
    return {false, false, std::string()};
}

}  // namespace headless_window
