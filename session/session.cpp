#include "session/session.h"

const Maze* session_shown_maze(const Session& session) {
    if (session.player) {
        return &player_maze(session.player->model);
    }
    return session.document.maze.get();
}
