#pragma once

#include <memory>
#include <string>

#include "maze/maze.h"

// Mazes as the text of their .maz files.

// Reads a maze from text, as a file holding it would be read (empty text:
// an empty file); null where maze_read gives none.
std::unique_ptr<Maze> maze_from_text(const std::string& text);

// What maze_write writes for maze (a failing write fails the test).
std::string maze_to_text(const Maze& maze);
