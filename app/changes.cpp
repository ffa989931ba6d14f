#include "app/changes.h"

#include <string>

#include "app/main_window.h"
#include "app/maze_files.h"
#include "app/settings.h"

namespace {

// The title shown now, kept by whoever set it last on the main thread.
void refresh_title() {
    if (app.window) {
        window_set_title(*app.window, changes_title(window_title(*app.window)));
    }
}

std::string base_name(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void changes_mark() { app.changes.store(true); }

void changes_clear() { app.changes.store(false); }

bool changes_pending() { return app.changes.load(); }

std::string changes_title(const std::string& title) {
    const std::string name = WINDOW_TITLE;
    if (title.compare(0, name.size(), name) != 0) {
        return title;
    }
    std::string rest = title.substr(name.size());
    if (!rest.empty() && rest[0] == '*') {
        rest.erase(0, 1);
    }
    return name + (changes_pending() ? "*" : "") + rest;
}

bool changes_settle() {
    if (!changes_pending() || !app.window) {
        return true;
    }
    std::string name = app.settings.maze_file_name == NO_MAZE_FILE ? std::string("the new maze")
                                                                   : base_name(app.settings.maze_file_name);
    int32_t answer =
        window_ask(*app.window, "Save changes to " + name + "?", WINDOW_TITLE, {"&Save", "&Discard", "&Cancel"}, 0, 2);
    if (answer == 1) {
        return true;
    }
    if (answer != 0) {
        return false;
    }
    bool saved = maze_file_command(1) == 0;
    refresh_title();
    return saved;
}
