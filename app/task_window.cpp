#include "app/task_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/app.h"
#include "app/changes.h"
#include "app/keyboard.h"
#include "app/messages.h"
#include "app/player_window.h"
#include "app/resources.h"
#include "app/run_menu.h"
#include "app/run_view.h"
#include "app/view.h"
#include "display/geometry.h"
#include "os/process.h"
#include "session/controller_command.h"

namespace {

// A number of points as the grade's table writes it: whole, or with what
// it needs after the point.
std::string points_text(double points) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", points);
    return text;
}

// "pass 400" or "FAIL -60", as scuttel grade's table has it.
std::string result_text(const TaskResult& r) {
    return std::string(r.passed ? "pass " : "FAIL ") + std::to_string(r.result.score);
}

// The folder the description's pictures and links are found from: its
// file's, or the suite's for one given inline.
std::string description_folder(const Suite& suite) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(suite.path).parent_path();
    if (suite.description_file.empty())
        return folder.string();
    const fs::path file(suite.description_file);
    return (file.is_absolute() ? file.parent_path() : (folder / file).parent_path()).lexically_normal().string();
}

}  // namespace

TaskPanelView task_view(const TaskSession& task, bool running) {
    TaskPanelView view;
    if (!task.suite)
        return view;
    const Suite& suite = *task.suite;
    view.title = suite.name;
    view.description = suite.description.empty() ? "*This task has no description.*" : suite.description;
    view.folder = description_folder(suite);
    view.hints.assign(suite.hints.begin(), suite.hints.begin() + static_cast<std::ptrdiff_t>(
                                                                     std::min(task.hints_shown, suite.hints.size())));
    view.hints_total = suite.hints.size();
    view.chosen = task.chosen;
    for (size_t i = 0; i < task.visible.size(); i++) {
        const SuiteCase& c = *task_case(task, i);
        TaskPanelCase row;
        row.name = c.name;
        const auto found = task.results.find(c.name);
        if (task.run.active && task.run.position == i) {
            row.state = TaskCaseState::Running;
            row.result = "running";
        } else if (found != task.results.end()) {
            row.state = found->second.passed ? TaskCaseState::Passed : TaskCaseState::Failed;
            row.result = result_text(found->second);
        }
        row.points =
            (found != task.results.end() ? points_text(found->second.points) : "-") + "/" + points_text(c.points);
        view.cases.push_back(row);
    }
    if (const SuiteCase* c = task_case(task, task.chosen)) {
        const auto found = task.results.find(c->name);
        const std::string of = " of " + points_text(c->points) + (c->points == 1 ? " point" : " points");
        if (task.run.active && task.run.position == task.chosen) {
            view.verdict = c->name + ": running";
        } else if (found == task.results.end()) {
            view.verdict = c->name + ": not run yet";
        } else {
            view.verdict = c->name + ": " + (found->second.passed ? "passed, " : "failed, ") +
                           points_text(found->second.points) + of;
        }
        const bool running_it = task.run.active && task.run.position == task.chosen;
        if (found != task.results.end() && !running_it) {
            for (const PassCheck& check : found->second.checks)
                view.checks.push_back({pass_check_text(check), true, check.held});
            if (found->second.end == "error")
                view.note = "The run ended with an error: the console and the transcript tell what went wrong.";
            else if (found->second.end == "timeout")
                view.note =
                    "Check All stopped the run after " + points_text(suite.timeout) + " s, the task's time limit.";
        } else {
            // Before a run, and during one: what the case asks.
            for (const PassCheck& check : pass_rule_checks(c->pass, "", RunResult{}, c->corn_available))
                view.checks.push_back({check.name + ": " + check.wanted, false, false});
        }
    }
    view.points = "Points: " + points_text(task_points(task)) + " of " + points_text(task_points_possible(task)) +
                  ", " + std::to_string(task.visible.size()) + (task.visible.size() == 1 ? " case" : " cases");
    const size_t hidden = suite.cases.size() - task.visible.size();
    if (hidden > 0)
        view.points += " (and " + std::to_string(hidden) + " hidden, for the teacher)";
    view.can_run = !running && !task.visible.empty();
    view.can_stop = task.run.active || task.check_total > 0;
    if (task.check_total > 0) {
        view.progress_total = static_cast<int64_t>(task.check_total);
        view.progress = static_cast<int64_t>(task.check_total - task.check_queue.size()) - (task.run.active ? 1 : 0);
    }
    return view;
}

namespace {

// Beside the Task panel a case's maze is shown as large as fits a picture
// of about this size, 8 times at most: a small maze reads as well as a
// large one, and the window keeps to a screen of 1024 x 768.
constexpr int64_t TASK_MAZE_WIDTH = 560;
constexpr int64_t TASK_MAZE_HEIGHT = 440;

int32_t task_zoom(const Maze& maze) {
    int64_t wide = 0;
    int64_t high = 0;
    field_picture_size(maze.xext, maze.yext, wide, high);
    const int64_t zoom =
        std::min(TASK_MAZE_WIDTH / std::max<int64_t>(wide, 1), TASK_MAZE_HEIGHT / std::max<int64_t>(high, 1));
    return static_cast<int32_t>(std::clamp<int64_t>(zoom, 1, 8));
}

// What is remembered of the task files, under keys of their own: a path
// as one key, with what would part it into groups written as %XX.
constexpr const char* KEY_TASK = "task/file";

std::string task_key(const std::string& path, const char* what) {
    std::string key = "task/";
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_';
        if (plain) {
            key += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            key += escaped;
        }
    }
    return key + "/" + what;
}

// What the store keeps of task's file: the results of its cases (judged
// again by the suite as it stands), the case chosen and the hints shown.
void restore_remembered(App& app, TaskSession& task) {
    SettingsStore* store = app.remembered.store;
    if (store == nullptr || !task.suite) {
        return;
    }
    const std::string& path = task.suite->path;
    std::string text;
    if (store->read(task_key(path, "results"), text)) {
        task.results = task_results_read(*task.suite, text);
    }
    if (store->read(task_key(path, "case"), text)) {
        task_choose_named(task, text);
    }
    if (store->read(task_key(path, "hints"), text)) {
        task.hints_shown = std::min<size_t>(std::strtoul(text.c_str(), nullptr, 10), task.suite->hints.size());
    }
}

void refresh(App& app) {
    app.task_panel_running = run_session_active(app.session.run);
    if (app.task_panel) {
        app.task_panel->show_view(task_view(app.session.task, app.task_panel_running));
    }
}

// Shows the case's maze as the document's, in place of what was shown:
// a maze without a file, without changes, and the next run starts on it.
// The learner was asked about the maze's unsaved changes before the task
// opened; a case's maze changed by a run is simply replaced.
void show_case_maze(App& app, size_t position) {
    Session& session = app.session;
    const SuiteCase* c = task_case(session.task, position);
    if (c == nullptr || run_session_active(session.run) || !session.document.maze) {
        return;
    }
    player_leave(app);
    RunSession& run = session.run;
    run_session_forget_end(run);
    run_session_keep_step(session);
    Document& document = session.document;
    const Maze before = *document.maze;
    *document.maze = *c->maze;
    undo_step(document.undo, before, *document.maze);
    document.file = NO_MAZE_FILE;
    document.format = MazeFormat::Maz;
    document.changed = false;
    run.maze_edited = true;  // the next start takes the maze as it is now
    if (app.window) {
        Window& window = *app.window;
        if (app.task_panel && app.task_panel->shown()) {
            window_set_zoom(window, task_zoom(*document.maze));  // then the window fits it
        }
        fit_window(app);
        window_invalidate(window);
        changes_show_title(app, WINDOW_TITLE);
    }
    keyboard_refresh(app);
}

// Whether the window shows the chosen case's maze, as it is or as a run
// left it: the learner's own work is not in it, so nothing asks to save it.
bool showing_case_maze(const App& app) {
    const Session& session = app.session;
    const SuiteCase* c = task_case(session.task, session.task.chosen);
    const Document& document = session.document;
    if (c == nullptr || !document.maze || document.file != NO_MAZE_FILE) {
        return false;
    }
    const RunSession& run = session.run;
    return maze_same(*document.maze, *c->maze) ||
           (run.maze_before_run && !run.maze_edited && maze_same(*run.maze_before_run, *c->maze));
}

// Whether the maze shown may give way to a case's: it is a case's, or its
// unsaved changes were saved or discarded when asked about.
bool may_replace_maze(App& app) { return showing_case_maze(app) || changes_settle(app); }

// Starts the case at position: its maze, its seed, the controller's own
// folder and the suite's request limit, as scuttel grade runs it.
void start_case(App& app, size_t position, bool checking) {
    Session& session = app.session;
    TaskSession& task = session.task;
    const SuiteCase* c = task_case(task, position);
    if (c == nullptr || run_session_active(session.run)) {
        return;
    }
    if (!may_replace_maze(app)) {
        task_check_stop(task);
        refresh(app);
        return;
    }
    task.chosen = position;
    show_case_maze(app, position);
    std::vector<std::string> argv;
    std::string why;
    const bool startable = controller_argv(session.settings.controller, argv, why);
    RunSession& run = session.run;
    if (startable) {
        run.next_case.environment = task_environment(*c);
        run.next_case.working_directory = task_working_directory(argv);
        run.next_case.max_requests = task.suite->max_requests;
        run.next_case.maze_words = "case " + c->name;
        run.quiet_result = true;
        run.quiet_errors = checking;
        run.full_speed = checking;
        task_run_begins(task, position, checking, run_clock_ms());
    }
    run_menu_start(app);  // a controller that cannot be started is reported there
    run.next_case = RunCase{};
    if (!startable) {
        task_check_stop(task);
    }
    refresh(app);
}

// The next case of Check All, or its end.
void check_next(App& app) {
    size_t position = 0;
    if (task_check_next(app.session.task, position)) {
        start_case(app, position, true);
    } else {
        refresh(app);
    }
}

void handler_choose(void* context, size_t position) { task_window_choose(app_of(context), position); }
void handler_run(void* context) { task_window_run(app_of(context)); }
void handler_check_all(void* context) { task_window_check_all(app_of(context)); }
void handler_stop(void* context) { task_window_stop(app_of(context)); }
void handler_next_hint(void* context) { task_window_next_hint(app_of(context)); }

// Help > Course: the exercises in the submenu's items, the rest hidden.
void show_course_menu(App& app) {
    if (!app.window) {
        return;
    }
    Window& window = *app.window;
    for (int i = 0; i < COURSE_COUNT; i++) {
        const bool used = i < static_cast<int>(app.exercises.size());
        const int32_t id = CMD_COURSE_FIRST + i;
        if (used) {
            std::string text;
            for (char ch : app.exercises[static_cast<size_t>(i)].title) {
                text += ch;
                if (ch == '&') {
                    text += '&';  // shown as itself
                }
            }
            window_set_menu_item(window, id, id, text);
        }
        window_show_menu_item(window, id, used);
    }
    window_enable_menu_item(window, CMD_COURSE, !app.exercises.empty());
}

}  // namespace

void task_window_init(App& app) {
    FileDialog& dialog = app.task_dialog;
    dialog.title = "Open Task";
    dialog.filters = {{"task (*.toml)", "*.toml", false}, {"all files (*)", "*", false}};
    dialog.filter_index = 0;
    dialog.default_extension = "toml";
    dialog.must_exist = FileMustExist::File;
    dialog.saving = false;
#ifdef SCUTTEL_SOURCE_DIR
    const std::string sources = SCUTTEL_SOURCE_DIR;
#else
    const std::string sources;
#endif
    app.course = course_folder(process_own_folder(), sources);
    app.exercises = app.course.empty() ? std::vector<CourseExercise>{} : course_exercises(app.course);
    show_course_menu(app);
    if (app.window && app.system.create_task_panel != nullptr) {
        TaskPanelHandlers handlers;
        handlers.context = &app;
        handlers.choose = handler_choose;
        handlers.run = handler_run;
        handlers.check_all = handler_check_all;
        handlers.stop = handler_stop;
        handlers.next_hint = handler_next_hint;
        app.task_panel = app.system.create_task_panel(*app.window, handlers);
    }
    std::string last;
    SettingsStore* store = app.remembered.store;
    if (store != nullptr && store->read(KEY_TASK, last) && !last.empty()) {
        std::string error;
        if (task_open(app.session.task, last, error)) {
            restore_remembered(app, app.session.task);
        } else {
            store->remove(KEY_TASK);
        }
    }
    if (app.task_panel) {
        app.task_panel->set_shown(static_cast<bool>(app.session.task.suite));
        if (app.panels) {
            panels_set_checked(*app.panels, CMD_VIEW_TASK, app.task_panel->shown());
        }
    }
    refresh(app);
}

void task_window_restore(App& app) {
    if (app.session.task.suite && app.task_panel && app.task_panel->shown()) {
        show_case_maze(app, app.session.task.chosen);
        refresh(app);
    }
}

void task_window_open_dialog(App& app) {
    FileDialog& dialog = app.task_dialog;
    if (dialog.file_name.empty()) {
        // At first in the open task's folder, else in the course's.
        dialog.file_name = app.session.task.suite ? app.session.task.suite->path
                           : app.course.empty()   ? std::string()
                                                  : app.course + "/";
    }
    if (!app.window || run_session_active(app.session.run) || !window_open_file(*app.window, dialog)) {
        return;
    }
    task_window_open(app, absolute_file_name(app.task_dialog.file_name));
}

bool task_window_open(App& app, const std::string& path) {
    Session& session = app.session;
    if (run_session_active(session.run)) {
        return false;
    }
    TaskSession opened;
    std::string error;
    if (!task_open(opened, path, error)) {
        report_message(app, "The task cannot be opened:\n" + error);
        return false;
    }
    if (!may_replace_maze(app)) {
        return false;
    }
    task_window_keep(app);  // what the task before it had
    session.task = std::move(opened);
    TaskSession& task = session.task;
    restore_remembered(app, task);
    task_window_show_panel(app, true);  // first: the window fits the maze beside it
    show_case_maze(app, task.chosen);
    refresh(app);
    task_window_keep(app);
    return true;
}

void task_window_open_exercise(App& app, int index) {
    if (index < 0 || index >= static_cast<int>(app.exercises.size())) {
        return;
    }
    task_window_open(app, app.exercises[static_cast<size_t>(index)].task);
}

void task_window_choose(App& app, size_t position) {
    TaskSession& task = app.session.task;
    if (task_case(task, position) == nullptr || run_session_active(app.session.run) || task.check_total > 0) {
        refresh(app);  // the panel shows the case that stays chosen
        return;
    }
    if (may_replace_maze(app)) {
        task.chosen = position;
        show_case_maze(app, position);
    }
    refresh(app);
    task_window_keep(app);
}

void task_window_run(App& app) {
    if (app.session.task.check_total > 0) {
        return;
    }
    start_case(app, app.session.task.chosen, false);
}

void task_window_check_all(App& app) {
    TaskSession& task = app.session.task;
    if (!task.suite || run_session_active(app.session.run) || task.check_total > 0) {
        return;
    }
    task_check_all(task);
    check_next(app);
}

void task_window_stop(App& app) {
    task_check_stop(app.session.task);
    if (app.session.task.run.active) {
        run_menu_stop(app);
    }
    refresh(app);
}

void task_window_next_hint(App& app) {
    if (task_next_hint(app.session.task)) {
        refresh(app);
        task_window_keep(app);
    }
}

void task_window_show_panel(App& app, bool shown) {
    if (app.task_panel) {
        app.task_panel->set_shown(shown);
    }
    if (app.panels) {
        panels_set_checked(*app.panels, CMD_VIEW_TASK, shown);
    }
}

void task_window_tick(App& app, int64_t now_ms) {
    Session& session = app.session;
    TaskSession& task = session.task;
    if (app.task_panel && app.panels && panels_checked(*app.panels, CMD_VIEW_TASK) != app.task_panel->shown()) {
        panels_set_checked(*app.panels, CMD_VIEW_TASK, app.task_panel->shown());  // closed by its own button
    }
    if (!task.run.active || !session.run.engine) {
        if (app.task_panel_running != run_session_active(session.run)) {
            refresh(app);  // a run of the maze began or ended: Run and Check All follow
        }
        return;
    }
    ControllerRun& engine = *session.run.engine;
    if (run_session_active(session.run)) {
        // Check All keeps the suite's time limit, as the grade does.
        if (task.run.deadline_ms > 0 && now_ms >= task.run.deadline_ms && !task.run.timed_out &&
            run_session_stop(session)) {
            task.run.timed_out = true;
            run_view_flush(app);
        }
        return;
    }
    const bool checking = task.run.checking;
    session.run.quiet_result = false;
    session.run.quiet_errors = false;
    session.run.full_speed = false;
    task_run_ends(task, run_outcome(engine), run_result(engine));
    if (showing_case_maze(app)) {
        // The corn the run took is no change of the learner's to keep.
        session.document.changed = false;
        changes_show_title(app, WINDOW_TITLE);
    }
    task_window_keep(app);
    if (checking && task.check_total > 0) {
        check_next(app);
    } else {
        task_check_stop(task);
        refresh(app);
    }
}

void task_window_keep(App& app) {
    SettingsStore* store = app.remembered.store;
    const TaskSession& task = app.session.task;
    if (store == nullptr || !task.suite) {
        return;
    }
    const std::string& path = task.suite->path;
    store->write(KEY_TASK, path);
    if (const SuiteCase* c = task_case(task, task.chosen)) {
        store->write(task_key(path, "case"), c->name);
    }
    store->write(task_key(path, "results"), task_results_text(task.results));
    store->write(task_key(path, "hints"), std::to_string(task.hints_shown));
}
