#include "session/run_session.h"

bool run_session_active(const RunSession& run) { return run.engine && run_active(*run.engine); }

bool run_session_forget_end(RunSession& run) {
    if (!run_session_active(run)) {
        run.maze_edited = true;
    }
    if (!run.engine) {
        return false;
    }
    run_lock(*run.engine);
    const bool had =
        run.end_pose.shown || run.trail.path.size() > 1 || !run.trail.crashes.empty() || !marks_empty(run.marks);
    const bool active = run_active(*run.engine);
    if (!active) {
        run.trail = Trail{};
        run.end_pose = RunEndPose{};
        marks_reset(run.marks, 0, 0);
    }
    run_unlock(*run.engine);
    return had && !active;
}
