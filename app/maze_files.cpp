#include "app/maze_files.h"

#include <string>

#include "app/app.h"
#include "app/changes.h"
#include "app/messages.h"
#include "app/recent.h"
#include "app/view.h"
#include "base/error_code.h"

namespace {

// The name to read or write: the document's file, or one asked for when
// ask is set or the document has none. False when the dialog was cancelled.
bool file_name(App& app, bool saving, bool ask, std::string& name) {
    const Document& document = app.session.document;
    FileDialog& dialog = app.maze_file_dialog;
    if (ask || document.file == NO_MAZE_FILE) {
        if (!app.window) {
            return false;
        }
        dialog.must_exist = saving ? FileMustExist::Path : FileMustExist::File;
        dialog.saving = saving;
        if (!window_open_file(*app.window, dialog)) {
            return false;
        }
    } else {
        dialog.file_name = document.file;
    }
    // Kept absolute: Open Recent and the next launch find it from anywhere.
    name = absolute_file_name(dialog.file_name);
    return true;
}

bool load(App& app, bool ask) {
    std::string name;
    if (!file_name(app, false, ask, name)) {
        return false;
    }
    std::string error;
    const int32_t code = document_load(app.session.document, name, error);
    if (code != 0) {
        report_error(app, code, name, error);
        return false;
    }
    recent_add(app, name);
    return true;
}

bool save(App& app, bool ask) {
    std::string name;
    if (!file_name(app, true, ask, name)) {
        return false;
    }
    std::string why;
    const Maze* maze = session_shown_maze(app.session);
    const int32_t code = document_save(app.session.document, *maze, name, why);
    if (code == DOCUMENT_DOES_NOT_FIT) {
        report_message(app, "The maze can no longer be saved as the micromouse maze " + name + ": " + why +
                                ".\n\nSave it as a .maz file with Save Maze As.");
        return false;
    }
    if (code != 0) {
        report_error(app, code, name);
        return false;
    }
    // The maze the last run started on may be put back by the next Start:
    // the file holds it now only if it is what was saved.
    RunSession& run = app.session.run;
    if (run.maze_before_run) {
        run.start_changed = !maze_same(*run.maze_before_run, *maze);
    }
    recent_add(app, name);
    return true;
}

}  // namespace

void maze_files_init(App& app) {
    FileDialog& dialog = app.maze_file_dialog;
    dialog.title = "Select Maze File";
    dialog.filters = {{"maze (*.maz)", "*.maz", false}, {"all files (*)", "*", false}};
    dialog.filter_index = 0;
    dialog.file_name.clear();
    dialog.default_extension = "maz";
    dialog.must_exist = FileMustExist::File;
    dialog.saving = false;
}

bool maze_file_reload(App& app) { return load(app, false); }

bool maze_file_load(App& app) { return load(app, true); }

bool maze_file_save(App& app) { return save(app, false); }

bool maze_file_save_as(App& app) { return save(app, true); }

bool maze_file_open(App& app, const std::string& name) {
    if (run_session_active(app.session.run) || !changes_settle(app)) {
        return false;
    }
    Document& document = app.session.document;
    const std::string before = document.file;
    document.file = name;
    if (!maze_file_reload(app)) {
        document.file = before;
        return false;
    }
    if (app.window) {
        fit_window(app);
    }
    return true;
}

void maze_file_open_recent(App& app, int index) {
    const std::vector<std::string>& files = app.recent.files;
    if (index < 0 || index >= static_cast<int>(files.size())) {
        return;
    }
    const std::string name = files[static_cast<size_t>(index)];
    maze_file_open(app, name);
}
