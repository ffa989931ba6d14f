/*
 * Runs one App on one Session, both locals of win_main: the session is built first and destroyed
 * last, so it outlives the App that refers to it.
 */
#include "app/program.h"

#include "app/app.h"
#include "app/command_line.h"
#include "app/main_window.h"

int win_main(const WindowSystem& system, const CommandLine* options, ProcessReaper* reaper,
             const std::function<void(App*)>& shown) {
    Session session(reaper);
    App app(session, system);
    if (!app_start(app)) {
        return 0;
    }
    if (options != nullptr) {
        command_line_apply(app, *options);
    }
    if (shown) {
        shown(&app);
    }
    int code = app_run(app);
    // Comes before app_finish, so the callback can drop its pointer while the App still exists.
    if (shown) {
        shown(nullptr);
    }
    app_finish(app);
    return code;
}
