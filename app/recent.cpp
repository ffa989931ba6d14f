/*
 * Keeps the recent files in app.recent.files and mirrors them in the submenu. recent_add builds a
 * new list and hands it to recent_set, which applies the list's rules and then refreshes the menu.
 */
#include "app/recent.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/resources.h"

namespace {

// A menu text shows "&" as "&&".
std::string menu_text(int index, const std::string& name) {
    // The single "&" marks the digit as the item's key: index 0 with "a&b" gives "&1 a&&b".
    std::string text = "&" + std::to_string(index + 1) + " ";
    for (char c : name) {
        text += c;
        if (c == '&') {
            text += '&';
        }
    }
    return text;
}

}  // namespace

void recent_set(App& app, const std::vector<std::string>& list) {
    std::vector<std::string>& files = app.recent.files;
    // Cleared before list is read, so list must not be app.recent.files itself.
    files.clear();
    for (const std::string& name : list) {
        // The first of two equal names wins. Adding b to a, b, c gives b, a, c.
        if (name.empty() || std::find(files.begin(), files.end(), name) != files.end()) {
            continue;
        }
        if (static_cast<int>(files.size()) == RECENT_COUNT) {
            break;
        }
        files.push_back(name);
    }
    recent_show_in_menu(app);
}

void recent_add(App& app, const std::string& name) {
    if (name.empty() || name == NO_MAZE_FILE) {
        return;
    }
    std::vector<std::string> list = {name};
    list.insert(list.end(), app.recent.files.begin(), app.recent.files.end());
    recent_set(app, list);
}

void recent_show_in_menu(App& app) {
    if (!app.window) {
        return;
    }
    Window& window = *app.window;
    const std::vector<std::string>& files = app.recent.files;
    for (int i = 0; i < RECENT_COUNT; ++i) {
        bool used = i < static_cast<int>(files.size());
        int32_t id = CMD_RECENT_FIRST + i;
        if (used) {
            window_set_menu_item(window, id, id, menu_text(i, files[static_cast<size_t>(i)]));
        }
        window_show_menu_item(window, id, used);
    }
    // Also grayed during a run, so this has to be called again when a run starts or ends.
    window_enable_menu_item(window, CMD_OPEN_RECENT, !files.empty() && !run_session_active(app.session.run));
}
