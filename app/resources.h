#pragma once

#include <cstdint>
#include <string>

#include "ui/window.h"

// The program's resources: the menu, the string table and the dialogs, as
// data. The bitmaps are display/'s (display/bitmap.h).

constexpr int32_t MENU_MAIN = 256;

// Menu commands.
constexpr int32_t CMD_RELOAD_MAZE = 512;
constexpr int32_t CMD_LOAD_MAZE = 513;
constexpr int32_t CMD_SAVE_MAZE = 514;
constexpr int32_t CMD_SAVE_MAZE_AS = 515;
constexpr int32_t CMD_SELECT_SCUTTEL = 516;
constexpr int32_t CMD_QUIT = 527;
constexpr int32_t CMD_REDRAW = 528;
constexpr int32_t CMD_SET_MAZE_SIZE = 529;
constexpr int32_t CMD_CLEAR_MAZE = 530;
constexpr int32_t CMD_RANDOMIZE_MAZE = 531;
constexpr int32_t CMD_SET_SPEED = 532;
constexpr int32_t CMD_START_SCUTTEL = 542;
constexpr int32_t CMD_STOP_SCUTTEL = 543;
// The Edit menu.
constexpr int32_t CMD_UNDO = 550;
constexpr int32_t CMD_REDO = 551;
// The Run menu and the tool bar.
constexpr int32_t CMD_RUN_START = 544;  // Start, or Resume a paused run
constexpr int32_t CMD_RUN_PAUSE = 545;
constexpr int32_t CMD_RUN_STEP = 546;  // also starts a run held before its first request
constexpr int32_t CMD_RUN_STOP = 547;
constexpr int32_t CMD_RUN_RESTART = 548;  // the maze as before the run, and a new start
constexpr int32_t CMD_PAUSE_ON_CRASH = 549;
constexpr int32_t CMD_START_AS_LEFT = 553;  // a run starts on the maze as the last one left it
// The View menu.
constexpr int32_t CMD_VIEW_CONSOLE = 560;
constexpr int32_t CMD_VIEW_TRANSCRIPT = 561;
constexpr int32_t CMD_SHOW_TRAIL = 562;
constexpr int32_t CMD_VIEW_TASK = 563;
constexpr int32_t CMD_SHOW_MARKS = 564;
constexpr int32_t CMD_FOLLOW_SCUTTEL = 565;  // the view keeps the scuttel of a run in sight
constexpr int32_t CMD_ABOUT = 752;
constexpr int32_t CMD_GETTING_STARTED = 753;
constexpr int32_t CMD_PROTOCOL = 754;
constexpr int32_t CMD_OPEN_RECENT = 600;   // the submenu
constexpr int32_t CMD_RECENT_FIRST = 601;  // its items, the newest first
constexpr int32_t RECENT_COUNT = 8;
// Recordings: saving the last run's, and the player.
constexpr int32_t CMD_OPEN_RECORDING = 620;
constexpr int32_t CMD_SAVE_RECORDING = 621;
constexpr int32_t CMD_RUN_STEP_BACK = 622;  // the player: one request back
constexpr int32_t CMD_ZOOM_IN = 610;
constexpr int32_t CMD_ZOOM_OUT = 611;
constexpr int32_t CMD_ACTUAL_SIZE = 612;
constexpr int32_t CMD_FIT_TO_WINDOW = 613;
// Tasks: a suite opened for the Task panel, and the course's exercises.
constexpr int32_t CMD_OPEN_TASK = 630;
constexpr int32_t CMD_COURSE = 640;        // the submenu of Help
constexpr int32_t CMD_COURSE_FIRST = 641;  // its items, the exercises in order
constexpr int32_t COURSE_COUNT = 16;

// Strings: the two texts of the last Actions item.
constexpr int32_t STR_START_SCUTTEL = 1;
constexpr int32_t STR_STOP_SCUTTEL = 2;

// Dialogs.
constexpr int32_t DLG_ABOUT = 768;
constexpr int32_t DLG_SET_MAZE_SIZE = 769;
constexpr int32_t DLG_RANDOMIZE_MAZE = 770;
constexpr int32_t DLG_SET_SPEED = 771;
constexpr int32_t DLG_RESULT = 772;

// Controls.
constexpr int32_t IDC_X_EXTENT = 1024;
constexpr int32_t IDC_Y_EXTENT = 1025;
constexpr int32_t IDC_WALL_PERCENT = 1040;
constexpr int32_t IDC_TOTAL_CORN = 1041;
constexpr int32_t IDC_MAX_HEAP = 1043;
constexpr int32_t IDC_SPEED = 1056;
constexpr int32_t IDC_CORN_COLLECTED = 1072;
constexpr int32_t IDC_MOVES_MADE = 1073;
constexpr int32_t IDC_CRASHES = 1074;
constexpr int32_t IDC_SCORE = 1075;

// The main menu, resource 256.
const MenuResource& resource_menu();

// The text of string id, at most max_bytes bytes of it; empty for an unknown
// id.
std::string resource_string(int32_t id, size_t max_bytes = 80);

// The dialog with resource number id; null for an unknown number.
const DialogResource* resource_dialog(int32_t id);
