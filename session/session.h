#pragma once

#include <memory>
#include <string>

#include "os/process.h"
#include "session/document.h"
#include "session/player.h"
#include "session/run_session.h"
#include "session/settings.h"
#include "session/task.h"

// What one window works on, without the window: the maze document, the
// runs, the recording being played, the settings and the task. Whoever shows a
// session gets it by reference; any number of sessions can live side by
// side in one process.
struct Session {
    explicit Session(ProcessReaper* reaper = nullptr) { run.reaper = reaper; }
    ~Session() { run_session_finish(*this); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Settings settings;
    Document document;
    RunSession run;
    std::unique_ptr<Player> player;  // while a recording is open
    TaskSession task;
};

// The maze the session shows: the player's while a recording is open, else
// the document's (null before the document is made).
const Maze* session_shown_maze(const Session& session);

// The maze the next run starts on when it is not the document's as it
// stands: the one the last run started on, put back unless the maze was
// changed since or the settings ask for the maze as the last run left it.
// Null when the next run starts on the document's maze.
const Maze* session_next_start_maze(const Session& session);

// Which maze the next run uses, in words for the status bar: "maze7.maz,
// as loaded", "maze7.maz, as saved", "maze7.maz, edited", "maze7.maz, as the
// last run left it", "the new maze".
std::string session_next_maze_words(const Session& session);
