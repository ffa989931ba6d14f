#pragma once

#include <memory>

#include "os/process.h"
#include "session/document.h"
#include "session/player.h"
#include "session/run_session.h"
#include "session/settings.h"

// What one window works on, without the window: the maze document, the
// runs, the recording being played and the settings. Whoever shows a
// session gets it by reference; any number of sessions can live side by
// side in one process.
struct Session {
    explicit Session(ProcessReaper* reaper = nullptr) { run.reaper = reaper; }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Settings settings;
    Document document;
    RunSession run;
    std::unique_ptr<Player> player;  // while a recording is open
};

// The maze the session shows: the player's while a recording is open, else
// the document's (null before the document is made).
const Maze* session_shown_maze(const Session& session);
