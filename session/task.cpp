/*
 * Holds the state of an open suite: its visible cases, the run under way, the results and the
 * Check All queue. Positions index task.visible, whose entries index suite->cases, and task_case
 * makes that step. task_run_begins and task_run_ends bracket a run; the latter grades it and
 * stores the result under the case's name, where task_points finds it.
 */
#include "session/task.h"

#include <sys/stat.h>

#include <cmath>
#include <filesystem>

bool task_open(TaskSession& task, const std::string& path, std::string& error) {
    // Read into a suite of its own, so a failed read leaves the open task and its results
    // untouched.
    auto suite = std::make_unique<Suite>();
    if (!suite_read(path, *suite, error))
        return false;
    task = TaskSession{};
    task.suite = std::move(suite);
    task.visible = task_visible_cases(*task.suite);
    return true;
}

const SuiteCase* task_case(const TaskSession& task, size_t position) {
    if (!task.suite || position >= task.visible.size())
        return nullptr;
    return &task.suite->cases[task.visible[position]];
}

bool task_choose_named(TaskSession& task, const std::string& name) {
    for (size_t i = 0; i < task.visible.size(); i++) {
        if (task_case(task, i)->name == name) {
            task.chosen = i;
            return true;
        }
    }
    return false;
}

bool task_next_hint(TaskSession& task) {
    if (!task.suite || task.hints_shown >= task.suite->hints.size())
        return false;
    task.hints_shown++;
    return true;
}

std::vector<std::string> task_environment(const SuiteCase& c) { return {"SCUTTEL_SEED=" + std::to_string(c.seed)}; }

std::string task_working_directory(const std::vector<std::string>& argv) {
    namespace fs = std::filesystem;
    // For {"python3", "bot.py"} the bare name is skipped and the folder of bot.py is the answer,
    // if that is a regular file.
    for (size_t i = 0; i < argv.size(); i++) {
        // The program itself counts only when given by a path: a bare name
        // is found on PATH, far from the learner's files.
        if (i == 0 && argv[0].find('/') == std::string::npos)
            continue;
        struct stat info;
        if (stat(argv[i].c_str(), &info) == 0 && S_ISREG(info.st_mode))
            return fs::absolute(fs::path(argv[i])).parent_path().string();
        if (i == 0)
            break;  // a path that is not there: the start reports it
    }
    return "";
}

void task_run_begins(TaskSession& task, size_t position, bool checking, int64_t now_ms) {
    task.run = TaskRun{};
    task.run.active = true;
    task.run.position = position;
    task.run.checking = checking;
    // Rounded up so that the deadline never comes early: a timeout of 0.0015 s gives 2 ms, not 1.
    if (checking && task.suite)
        task.run.deadline_ms = now_ms + static_cast<int64_t>(std::ceil(task.suite->timeout * 1000.0));
}

const TaskResult* task_run_ends(TaskSession& task, RunOutcome outcome, const RunResult& result) {
    // Copied and cleared first, so no early return below leaves the run marked as going.
    const TaskRun run = task.run;
    task.run = TaskRun{};
    const SuiteCase* c = run.active ? task_case(task, run.position) : nullptr;
    if (!c)
        return nullptr;
    // A stop at the deadline is the grade's timeout; an error or the
    // request limit that came first stays what it was.
    std::string end = task_end(outcome);
    if (run.timed_out && outcome == RunOutcome::Stopped)
        end = "timeout";
    // An outcome without an end word keeps the case's earlier result.
    if (end.empty())
        return nullptr;
    // A rerun overwrites the earlier result. The pointer returned leads into task.results, so it
    // must not be kept across task_open.
    TaskResult& kept = task.results[c->name];
    kept = task_grade(*c, end, result);
    return &kept;
}

void task_check_all(TaskSession& task) {
    task.check_queue.clear();
    // Three cases are pushed as 2, 1, 0. The test comes before the decrement, so the unsigned
    // index stops at 0.
    for (size_t i = task.visible.size(); i-- > 0;)
        task.check_queue.push_back(i);  // taken from the back: in order
    task.check_total = task.visible.size();
}

bool task_check_next(TaskSession& task, size_t& position) {
    // The total is cleared one call after the last position is handed out, so it still stands
    // while that case runs.
    if (task.check_queue.empty()) {
        task.check_total = 0;
        return false;
    }
    position = task.check_queue.back();
    task.check_queue.pop_back();
    return true;
}

void task_check_stop(TaskSession& task) {
    task.check_queue.clear();
    task.check_total = 0;
}

double task_points(const TaskSession& task) {
    double points = 0;
    for (size_t i = 0; i < task.visible.size(); i++) {
        // A case without a result adds nothing.
        auto found = task.results.find(task_case(task, i)->name);
        if (found != task.results.end())
            points += found->second.points;
    }
    return points;
}

double task_points_possible(const TaskSession& task) {
    double points = 0;
    for (size_t i = 0; i < task.visible.size(); i++)
        points += task_case(task, i)->points;
    return points;
}
