/*
 * Marks the window's title with "*" while the document has unsaved changes, and asks about them
 * before a command throws the maze away.
 */
#include "app/changes.h"

#include <string>

#include "app/app.h"
#include "app/maze_files.h"

namespace {

std::string base_name(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string changes_title(const App& app, const std::string& title) {
    const std::string name = WINDOW_TITLE;
    // A title that does not start with the program's name passes through unmarked.
    if (title.compare(0, name.size(), name) != 0) {
        return title;
    }
    // An old mark is dropped before a new one is added, so it never doubles: "wscuttel* x" gives
    // "wscuttel* x" while changed and "wscuttel x" once saved.
    std::string rest = title.substr(name.size());
    if (!rest.empty() && rest[0] == '*') {
        rest.erase(0, 1);
    }
    return name + (app.session.document.changed ? "*" : "") + rest;
}

void changes_show_title(App& app, const std::string& title) {
    if (app.window) {
        window_set_title(*app.window, changes_title(app, title));
    }
}

bool changes_settle(App& app) {
    const Document& document = app.session.document;
    if (!document.changed || !app.window) {
        return true;
    }
    std::string name = document.file == NO_MAZE_FILE ? std::string("the new maze") : base_name(document.file);
    int32_t answer =
        window_ask(*app.window, "Save changes to " + name + "?", WINDOW_TITLE, {"&Save", "&Discard", "&Cancel"}, 0, 2);
    // Answers count the buttons from 0; anything but Save (0) and Discard (1) stops the command.
    if (answer == 1) {
        return true;
    }
    if (answer != 0) {
        return false;
    }
    bool saved = maze_file_save(app);
    // The title shown now, kept by whoever set it last.
    changes_show_title(app, window_title(*app.window));
    return saved;
}
