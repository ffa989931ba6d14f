// Tasks in the window, on the headless window: a suite opened as a task,
// its visible cases run animated and by Check All and judged exactly as
// scuttel grade judges them, the time limit of Check All, the hints, what
// is remembered per task file, and Help > Course.

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/main_window.h"
#include "app/resources.h"
#include "app/run_menu.h"
#include "app/run_view.h"
#include "app/status.h"
#include "app/task_window.h"
#include "app/tick.h"
#include "app/view.h"
#include "link/run.h"
#include "tests/support/files.h"
#include "tests/support/program.h"
#include "ui/headless/task_panel_headless.h"
#include "ui/headless/window_headless.h"
#include "ui/settings_store.h"

namespace {

namespace fs = std::filesystem;

void no_box(const std::string&, const std::string&, MessageIcon) {}

TaskPanelPtr headless_task_panel(Window&, const TaskPanelHandlers& handlers) {
    return task_panel_headless_create(handlers);
}

// A task of three cases, one of them hidden, with a description in a file
// beside it and two hints; the second case generates its maze.
const char* const TASK =
    "name = \"Try\"\n"
    "description_file = \"text/about.md\"\n"
    "hints = [\"Look first.\", \"Then **move**.\"]\n"
    "timeout = 5\n"
    "[[case]]\nname = \"tree\"\nmaze = \"tree.txt\"\ngoal_corn = 2\npoints = 2\n"
    "pass = { end = \"done\", all_corn = true, crashes_max = 0, moves_max = 68 }\n"
    "[[case]]\nname = \"loops\"\ngenerate = { size = \"10x8\", corn = 20, heap = 3, seed = 4 }\nseed = 9\n"
    "pass = { end = \"done\", corn_collected_min = 5 }\n"
    "[[case]]\nname = \"exam\"\nhidden = true\ngenerate = { size = \"8x6\", seed = 5 }\n";

class TaskWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(app_start(app));
        fs::create_directories(scratch.file("text"));
        write_file(scratch.file("text/about.md"), "# Try\n\nBring the corn home.\n");
        fs::copy_file(fs::path(SCUTTEL_SOURCE_DIR) / "course/05-follow-the-wall/small.txt", scratch.file("tree.txt"));
        write_file(scratch.file("task.toml"), TASK);
    }
    void TearDown() override { app_finish(app); }

    HeadlessTaskPanel& panel() { return static_cast<HeadlessTaskPanel&>(*app.task_panel); }
    HeadlessWindow& w() { return window_headless(*app.window); }
    std::string task() const { return scratch.file("task.toml").string(); }

    // Ticks as the panels do until no case runs and no Check All goes on.
    bool until_idle() {
        const int64_t limit = run_clock_ms() + 60000;
        while (run_clock_ms() < limit) {
            window_headless_pump(*app.window);
            window_tick(app, run_clock_ms());
            const TaskSession& t = session.task;
            if (!t.run.active && t.check_total == 0 && !run_session_active(session.run))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // What scuttel grade makes of controller on the task: each case's run
    // by its name.
    std::map<std::string, nlohmann::json> graded(const std::string& controller) {
        const fs::path results = scratch.file("grade.json");
        const Ran ran = run_program(
            {std::string(SCUTTEL_BIN) + "/scuttel", "grade", "--json", results.string(), task(), controller});
        EXPECT_TRUE(ran.status == 0 || ran.status == 1) << ran.out << ran.err;
        std::map<std::string, nlohmann::json> runs;
        const nlohmann::json doc = nlohmann::json::parse(read_file(results));
        for (const auto& run : doc["runs"])
            runs[run["case"].get<std::string>()] = run;
        return runs;
    }

    // The window's result of a case against the grade's.
    static void same_as_grade(const TaskResult& r, const nlohmann::json& g, const std::string& name) {
        EXPECT_EQ(r.end, g["end"].get<std::string>()) << name;
        EXPECT_EQ(r.result.corn_collected, g["corn_collected"].get<int32_t>()) << name;
        EXPECT_EQ(r.result.moves_made, g["moves_made"].get<int32_t>()) << name;
        EXPECT_EQ(r.result.crashes_against_walls, g["crashes_against_walls"].get<int32_t>()) << name;
        EXPECT_EQ(r.result.score, g["score"].get<int32_t>()) << name;
        EXPECT_EQ(r.passed, g["passed"].get<bool>()) << name;
        EXPECT_EQ(r.points, g["points"].get<double>()) << name;
    }

    ScratchFolder scratch{"task_window"};
    MemorySettingsStore store;
    WindowSystem system{window_headless_create, no_box, nullptr, &store, nullptr, headless_task_panel};
    Session session;
    App app{session, system};
};

TEST_F(TaskWindow, ShowsTheDescriptionHintsAndVisibleCasesAndTheChosenCasesMaze) {
    ASSERT_TRUE(task_window_open(app, task()));
    EXPECT_TRUE(panel().shown());
    const TaskPanelView& view = panel().view;
    EXPECT_EQ(view.title, "Try");
    EXPECT_EQ(view.description, "# Try\n\nBring the corn home.\n");
    EXPECT_EQ(view.folder, scratch.file("text").string());
    ASSERT_EQ(view.cases.size(), 2u);  // the hidden case is the teacher's
    EXPECT_EQ(view.cases[0].name, "tree");
    EXPECT_EQ(view.cases[1].name, "loops");
    EXPECT_EQ(view.verdict, "tree: not run yet");
    std::vector<std::string> asks;
    for (const TaskPanelCheck& check : view.checks)
        asks.push_back(check.text);
    EXPECT_EQ(asks, (std::vector<std::string>{"end: wanted done", "moves: at most 68", "crashes: at most 0",
                                              "corn home: all 10"}));
    EXPECT_EQ(view.points, "Points: 0 of 3, 2 cases (and 1 hidden, for the teacher)");
    EXPECT_TRUE(maze_same(*session.document.maze, *session.task.suite->cases[0].maze));

    task_window_choose(app, 1);
    EXPECT_TRUE(maze_same(*session.document.maze, *session.task.suite->cases[1].maze));
    EXPECT_EQ(panel().view.chosen, 1u);

    EXPECT_TRUE(panel().view.hints.empty());
    EXPECT_EQ(panel().view.hints_total, 2u);
    for (int i = 0; i < 3; i++)
        panel().handlers.next_hint(panel().handlers.context);
    EXPECT_EQ(panel().view.hints, (std::vector<std::string>{"Look first.", "Then **move**."}));

    // A suite with a fault is refused with its place, and the task stays.
    write_file(scratch.file("bad.toml"), "name = \"Bad\"\n[[case]]\nname = \"a\"\nmaze = \"none.maz\"\n");
    EXPECT_FALSE(task_window_open(app, scratch.file("bad.toml").string()));
    ASSERT_FALSE(w().message_boxes.empty());
    EXPECT_NE(w().message_boxes.back().text.find("bad.toml:4: key 'case[1].maze': cannot open file"), std::string::npos)
        << w().message_boxes.back().text;
    EXPECT_EQ(session.task.suite->name, "Try");
}

// Check All and an animated Run of the same controller give what the grade
// gives, case by case: end, counters, pass and points.
TEST_F(TaskWindow, CheckAllAndRunJudgeEveryCaseAsScuttelGrade) {
    ASSERT_TRUE(task_window_open(app, task()));
    const std::string starter = std::string(SCUTTEL_BIN) + "/starter_c";
    session.settings.controller = starter;
    panel().handlers.check_all(panel().handlers.context);
    EXPECT_EQ(panel().view.progress_total, 2);
    ASSERT_TRUE(until_idle());
    std::map<std::string, nlohmann::json> grade = graded(starter);
    ASSERT_EQ(session.task.results.size(), 2u);  // never the hidden case
    for (const auto& [name, result] : session.task.results)
        same_as_grade(result, grade[name], name);
    EXPECT_EQ(panel().view.progress_total, 0);
    EXPECT_EQ(panel().view.cases[0].result, "FAIL 0");
    EXPECT_EQ(panel().view.cases[0].state, TaskCaseState::Failed);
    EXPECT_EQ(panel().view.cases[1].state, TaskCaseState::Passed);
    EXPECT_EQ(panel().view.points, "Points: 1 of 3, 2 cases (and 1 hidden, for the teacher)");
    EXPECT_TRUE(w().message_boxes.empty());  // nor a Result dialog: the panel shows it
    EXPECT_TRUE(w().dialogs.empty());
    EXPECT_FALSE(session.document.changed);  // the corn the runs took is nothing to save

    // The reference solution passes; run animated, at the window's speed.
    const std::string reference = std::string(SCUTTEL_BIN) + "/course_wall_tour";
    session.settings.controller = reference;
    settings_set_speed(session.settings, 100.0f);
    task_window_choose(app, 0);
    panel().handlers.run(panel().handlers.context);
    EXPECT_EQ(panel().view.cases[0].state, TaskCaseState::Running);
    ASSERT_TRUE(until_idle());
    grade = graded(reference);
    same_as_grade(session.task.results["tree"], grade["tree"], "tree");
    EXPECT_TRUE(session.task.results["tree"].passed);
    std::vector<std::string> lines;
    for (const TaskPanelCheck& check : panel().view.checks)
        lines.push_back(check.text + (check.held ? " +" : " -"));
    EXPECT_EQ(lines, (std::vector<std::string>{"end: done, wanted done: yes +", "moves: 58, at most 68: yes +",
                                               "crashes: 0, at most 0: yes +", "corn home: 10, all 10: yes +"}));
    EXPECT_EQ(panel().view.verdict, "tree: passed, 2 of 2 points");
    EXPECT_TRUE(w().dialogs.empty());
}

// A maze of the learner's own with unsaved changes is not thrown away for a
// case's: Run asks first, and Cancel keeps it and runs nothing.
TEST_F(TaskWindow, AsksBeforeACaseTakesTheLearnersUnsavedMaze) {
    ASSERT_TRUE(task_window_open(app, task()));
    maze_generate(*session.document.maze, nullptr, 0.0f, 7, 7);  // an edit of the learner's
    session.document.changed = true;
    const Maze mine = *session.document.maze;
    window_headless_answer_question(*app.window, 2);  // Cancel
    task_window_run(app);
    ASSERT_EQ(w().questions.size(), 1u);
    EXPECT_EQ(w().questions[0].text, "Save changes to the new maze?");
    EXPECT_FALSE(run_session_active(session.run));
    EXPECT_FALSE(session.task.run.active);
    EXPECT_TRUE(maze_same(*session.document.maze, mine));
    window_headless_answer_question(*app.window, 1);  // Discard
    task_window_choose(app, 1);
    EXPECT_TRUE(maze_same(*session.document.maze, *session.task.suite->cases[1].maze));
    EXPECT_EQ(w().questions.size(), 2u);
}

// Check All stops a run at the task's time limit and calls it a timeout, as
// the grade does; the seed of each case reaches the controller.
TEST_F(TaskWindow, CheckAllKeepsTheTimeLimitAndTheSeedOfEachCase) {
    write_file(scratch.file("task.toml"),
               std::string(TASK).replace(std::string(TASK).find("timeout = 5"), 11, "timeout = 0.3"));
    ASSERT_TRUE(task_window_open(app, task()));
    session.settings.controller =
        write_script(scratch.file("seed"), "echo \"$SCUTTEL_SEED\" >> '" + scratch.file("seeds").string() +
                                               "'\nprintf 'c\\n'; read r\nexec sleep 100\n");
    task_window_check_all(app);
    ASSERT_TRUE(until_idle());
    EXPECT_EQ(read_file(scratch.file("seeds")), "1\n9\n");
    for (const char* name : {"tree", "loops"}) {
        const TaskResult& r = session.task.results[name];
        EXPECT_EQ(r.end, "timeout") << name;
        EXPECT_FALSE(r.passed) << name;
    }
    EXPECT_EQ(panel().view.checks[0].text, "end: timeout, wanted done: no");
    EXPECT_TRUE(w().message_boxes.empty());
}

// The task file, its chosen case, its results and the hints shown come
// back at the next launch; a result is judged again by the rule as it
// stands then.
TEST_F(TaskWindow, RemembersTheTaskItsCaseResultsAndHints) {
    ASSERT_TRUE(task_window_open(app, task()));
    session.settings.controller = std::string(SCUTTEL_BIN) + "/course_wall_tour";
    task_window_check_all(app);
    ASSERT_TRUE(until_idle());
    task_window_choose(app, 1);
    task_window_next_hint(app);
    app_finish(app);

    // The teacher asks for more corn of "loops" meanwhile.
    write_file(scratch.file("task.toml"), std::string(TASK).replace(std::string(TASK).find("corn_collected_min = 5"),
                                                                    22, "corn_collected_min = 500"));
    Session again_session;
    App again{again_session, system};
    ASSERT_TRUE(app_start(again));
    TaskSession& t = again_session.task;
    ASSERT_TRUE(t.suite);
    EXPECT_EQ(t.suite->path, task());
    EXPECT_EQ(t.chosen, 1u);
    EXPECT_EQ(t.hints_shown, 1u);
    ASSERT_EQ(t.results.size(), 2u);
    EXPECT_TRUE(t.results["tree"].passed);
    EXPECT_FALSE(t.results["loops"].passed);
    EXPECT_TRUE(maze_same(*again_session.document.maze, *t.suite->cases[1].maze));
    app_finish(again);
    ASSERT_TRUE(app_start(app));  // for TearDown
}

TEST_F(TaskWindow, HelpCourseListsTheExercisesAndOpensOne) {
    ASSERT_EQ(app.exercises.size(), 12u);
    EXPECT_EQ(app.exercises[0].title, "1. A first move");
    EXPECT_EQ(app.exercises[11].title, "12. An efficiency contest");
    const HeadlessMenuItem* first = nullptr;
    for (const HeadlessMenuItem& item : w().menu_items) {
        if (item.id == CMD_COURSE_FIRST) {
            first = &item;
        }
        if (item.id == CMD_COURSE_FIRST + 12) {
            EXPECT_FALSE(item.visible);
        }
    }
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text, "1. A first move");
    EXPECT_TRUE(first->visible);
    main_window_command(app, CMD_COURSE_FIRST + 4);
    ASSERT_TRUE(session.task.suite);
    EXPECT_EQ(session.task.suite->name, "5. Following a wall home");
    EXPECT_EQ(panel().view.cases.size(), 2u);
    EXPECT_EQ(panel().view.description.rfind("# 5. Following a wall home\n", 0), 0u);
}

// Installed, the course lies in share/scuttel/course beside the program's
// folder, and wins over the sources' course of a build.
TEST(CourseFolder, IsTheInstalledOneElseTheSourcesElseNone) {
    ScratchFolder root("course_folder");
    fs::create_directories(root.file("usr/bin"));
    fs::create_directories(root.file("usr/share/scuttel/course"));
    write_file(root.file("usr/share/scuttel/course/README.md"), "# The course\n");
    const std::string sources = SCUTTEL_SOURCE_DIR;
    EXPECT_EQ(course_folder(root.file("usr/bin").string(), sources), root.file("usr/share/scuttel/course").string());
    EXPECT_EQ(course_folder(root.file("elsewhere").string(), sources), (fs::path(sources) / "course").string());
    EXPECT_EQ(course_folder(root.file("elsewhere").string(), root.file("nothing").string()), "");
    EXPECT_TRUE(course_exercises(root.file("usr/share/scuttel/course").string()).empty());
}

}  // namespace
