/*
 * Answers, without changing the session, which maze is on show, which maze the next run starts on
 * and how to name it. The two answers about the next run share the rule that an edit since the
 * last run cancels the putting back, so they have to change together.
 */
#include "session/session.h"

const Maze* session_shown_maze(const Session& session) {
    if (session.player) {
        return &player_maze(session.player->model);
    }
    return session.document.maze.get();
}

const Maze* session_next_start_maze(const Session& session) {
    const RunSession& run = session.run;
    const Maze* maze = session.document.maze.get();
    // Equal mazes give null too, as there is nothing to put back.
    if (!run.maze_before_run || run.maze_edited || session.settings.start_as_left || maze == nullptr ||
        maze_same(*run.maze_before_run, *maze)) {
        return nullptr;
    }
    return run.maze_before_run.get();
}

std::string session_next_maze_words(const Session& session) {
    const Document& document = session.document;
    const RunSession& run = session.run;
    std::string name = document.file;
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) {
        name = name.substr(slash + 1);
    }
    const bool again = run.maze_before_run && !run.maze_edited;
    if (again && session.settings.start_as_left) {
        return (document.file == NO_MAZE_FILE ? std::string("the new maze") : name) + ", as the last run left it";
    }
    // A run that takes corn sets document.changed, though the maze put back may have no edits, so
    // start_changed, kept from the last start, decides then.
    const bool changed = again ? run.start_changed : document.changed.load();
    if (document.file == NO_MAZE_FILE) {
        return changed ? "the new maze, edited" : "the new maze";
    }
    return name + (changed ? ", edited" : document.saved ? ", as saved" : ", as loaded");
}
