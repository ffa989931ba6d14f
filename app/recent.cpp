#include "app/recent.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "app/changes.h"
#include "app/main_window.h"
#include "app/maze_files.h"
#include "app/resources.h"
#include "app/settings.h"

namespace {

// A menu text shows "&" as "&&".
std::string menu_text(int index, const std::string& name) {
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

const std::vector<std::string>& recent_files() { return app.recent.files; }

bool recent_any() { return app.recent.any.load(); }

void recent_set(const std::vector<std::string>& list) {
    app.recent.files.clear();
    for (const std::string& name : list) {
        const std::vector<std::string>& files = app.recent.files;
        if (name.empty() || std::find(files.begin(), files.end(), name) != files.end()) {
            continue;
        }
        if (static_cast<int>(app.recent.files.size()) == RECENT_COUNT) {
            break;
        }
        app.recent.files.push_back(name);
    }
    app.recent.any.store(!app.recent.files.empty());
    recent_show_in_menu();
}

void recent_add(const std::string& name) {
    if (name.empty() || name == NO_MAZE_FILE) {
        return;
    }
    std::vector<std::string> list = {name};
    list.insert(list.end(), app.recent.files.begin(), app.recent.files.end());
    recent_set(list);
}

void recent_show_in_menu() {
    if (!app.window) {
        return;
    }
    Window& window = *app.window;
    for (int i = 0; i < RECENT_COUNT; ++i) {
        bool used = i < static_cast<int>(app.recent.files.size());
        int32_t id = CMD_RECENT_FIRST + i;
        if (used) {
            window_set_menu_item(window, id, id, menu_text(i, app.recent.files[static_cast<size_t>(i)]));
        }
        window_show_menu_item(window, id, used);
    }
    window_enable_menu_item(window, CMD_OPEN_RECENT, !app.recent.files.empty() && !app_run_active());
}

bool open_maze_file(const std::string& name) {
    if (app_run_active() || !changes_settle()) {
        return false;
    }
    // Read as Reload reads the current file: its errors in a box, and a
    // file that could not be read leaves the maze and its name.
    const std::string before = app.settings.maze_file_name;
    app.settings.maze_file_name = name;
    if (maze_file_command(0) != 0) {
        app.settings.maze_file_name = before;
        return false;
    }
    if (app.window) {
        fit_window(*app.window);
    }
    return true;
}

void recent_open(int index) {
    if (index < 0 || index >= static_cast<int>(app.recent.files.size())) {
        return;
    }
    open_maze_file(app.recent.files[static_cast<size_t>(index)]);
}
