#include "app/program.h"

#include "app/app.h"
#include "app/command_line.h"
#include "app/main_window.h"

int win_main(const WindowSystem& system, const CommandLine* options, ProcessReaper* reaper) {
    Session session(reaper);
    App app(session, system);
    if (!app_start(app)) {
        return 0;
    }
    if (options != nullptr) {
        command_line_apply(app, *options);
    }
    int code = app_run(app);
    app_finish(app);
    return code;
}
