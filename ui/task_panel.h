#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The Task panel: a dock beside the maze that shows what a task asks (its
// description in Markdown, with the hints asked for so far), its visible
// cases with the result of each one's last run, Run and Check All, a
// progress bar while Check All goes through the cases, and for the chosen
// case every condition of its pass rule with what the last run reached.
// The panel only shows what it is given and tells what the learner did;
// the application decides. Two implementations: Qt
// (ui/qt/task_panel_qt.h) and headless (ui/headless/task_panel_headless.h).

struct Window;

// How a case's last run went.
enum class TaskCaseState { NotRun, Passed, Failed, Running };

// One row of the cases list.
struct TaskPanelCase {
    std::string name;
    TaskCaseState state = TaskCaseState::NotRun;
    std::string result;  // "pass 400", "FAIL -60"; "" before a run
    std::string points;  // "2/2", "0/1"
};

// One condition of the chosen case's rule, as its last run met it or, before
// a run, as the case asks it.
struct TaskPanelCheck {
    std::string text;  // "corn home: 41, at least 40: yes"; "corn home: at least 40"
    bool measured = false;
    bool held = false;
};

// Everything the panel shows, given whole each time.
struct TaskPanelView {
    std::string title;               // the task's name; "" shows the panel empty
    std::string description;         // Markdown
    std::string folder;              // where the description's pictures and links are found
    std::vector<std::string> hints;  // the hints shown so far, Markdown
    size_t hints_total = 0;
    std::vector<TaskPanelCase> cases;
    size_t chosen = 0;
    std::string verdict;  // "small: passed, 2 of 2 points"; "small: not run yet"
    std::vector<TaskPanelCheck> checks;
    std::string note;            // a line below the checks: the reason of a failed run, or a word on time limits
    std::string points;          // "Points: 3 of 5"
    bool can_run = false;        // Run and Check All enabled
    bool can_stop = false;       // a case of the task is running
    int64_t progress = 0;        // cases checked so far
    int64_t progress_total = 0;  // of a Check All going; 0 hides the bar
};

// What the application hears from the panel, on the GUI thread.
struct TaskPanelHandlers {
    void* context = nullptr;
    void (*choose)(void* context, size_t position) = nullptr;
    void (*run)(void* context) = nullptr;
    void (*check_all)(void* context) = nullptr;
    void (*stop)(void* context) = nullptr;
    void (*next_hint)(void* context) = nullptr;
};

class TaskPanel {
public:
    virtual ~TaskPanel() = default;

    // Shows view in place of what was shown.
    virtual void show_view(const TaskPanelView& view) = 0;

    // Shows or hides the panel (its dock), and tells whether it is shown.
    virtual void set_shown(bool shown) = 0;
    virtual bool shown() const = 0;
};

using TaskPanelPtr = std::unique_ptr<TaskPanel>;
