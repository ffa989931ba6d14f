/*
 * Holds the menu, the dialogs and two command texts as constant data, found by number. The tables
 * describe what is to be shown and contain no behavior: commands and controls are tied to the code
 * that handles them by the ids in the header. The menu and the dialogs are handed out as
 * references or pointers to the tables themselves, which last as long as the program and are not
 * the caller's to free. Strings are built anew for each call.
 */
#include "app/resources.h"

#include <cstdint>
#include <string>

#include "scuttel_version.h"

namespace {

// The dialog font, as the resource script names it; where it is not
// installed the window system's dialog font stands in at the same size.
const char* const DIALOG_FONT = "MS Sans Serif";
constexpr int32_t DIALOG_POINTS = 8;

// DIGITS is for numbers the user types in. RESULT adds the read-only flag, for numbers that are
// only shown.
constexpr uint32_t DIGITS = CONTROL_DIGITS;
constexpr uint32_t RESULT = CONTROL_DIGITS | CONTROL_READ_ONLY;

// A row gives the command id, the text, the shortcuts (two are separated by "; ") and a nested
// list for a submenu; a row with id 0 and no text divides groups. Within each of the six menus the
// letters after "&" differ, so a new item needs a free one. The Open Recent rows must match
// RECENT_COUNT, because recent_show_in_menu fills and shows ids 601 to 608 and replaces these
// short texts. More than nine would run into CMD_ZOOM_IN, 610. The Course rows likewise match
// COURSE_COUNT, ids 641 to 656.
const MenuResource MENU = {
    MENU_MAIN,
    {
        {"&File",
         {
             {CMD_RELOAD_MAZE, "R&eload Maze...", "Ctrl+R"},
             {CMD_LOAD_MAZE, "&Load Maze...", "Ctrl+O"},
             {CMD_OPEN_RECENT,
              "Open &Recent",
              "",
              {{CMD_RECENT_FIRST + 0, "&1"},
               {CMD_RECENT_FIRST + 1, "&2"},
               {CMD_RECENT_FIRST + 2, "&3"},
               {CMD_RECENT_FIRST + 3, "&4"},
               {CMD_RECENT_FIRST + 4, "&5"},
               {CMD_RECENT_FIRST + 5, "&6"},
               {CMD_RECENT_FIRST + 6, "&7"},
               {CMD_RECENT_FIRST + 7, "&8"}}},
             {CMD_OPEN_TASK, "Open Tas&k..."},
             {0, ""},
             {CMD_SAVE_MAZE, "&Save Maze...", "Ctrl+S"},
             {CMD_SAVE_MAZE_AS, "Sa&ve Maze As...", "Ctrl+Shift+S"},
             {0, ""},
             {CMD_SELECT_SCUTTEL, "Select Scu&ttel..."},
             {0, ""},
             {CMD_OPEN_RECORDING, "Open Recor&ding..."},
             {CMD_SAVE_RECORDING, "Save Recordin&g..."},
             {0, ""},
             {CMD_QUIT, "&Quit", "Ctrl+Q"},
         }},
        {"&Edit",
         {
             {CMD_UNDO, "&Undo", "Ctrl+Z"},
             {CMD_REDO, "&Redo", "Ctrl+Shift+Z; Ctrl+Y"},
         }},
        {"&Actions",
         {
             {CMD_REDRAW, "Re&draw"},
             {0, ""},
             {CMD_SET_MAZE_SIZE, "Set Maze Si&ze..."},
             {CMD_RANDOMIZE_MAZE, "&Randomize Maze...", "Ctrl+G"},
             {CMD_CLEAR_MAZE, "&Clear Maze", "Ctrl+N"},
             {0, ""},
             {CMD_SET_SPEED, "Set Scuttel S&peed..."},
             {CMD_START_SCUTTEL, "&Start Scuttel"},
         }},
        {"&Run",
         {
             {CMD_RUN_START, "&Start or Resume", "F5"},
             {CMD_RUN_PAUSE, "&Pause", "F6"},
             {CMD_RUN_STEP, "S&tep", "F10"},
             {CMD_RUN_STEP_BACK, "Step &Back", "Shift+F10"},
             {CMD_RUN_STOP, "St&op", "Shift+F5"},
             {CMD_RUN_RESTART, "&Restart", "Ctrl+Shift+F5"},
             {0, ""},
             {CMD_PAUSE_ON_CRASH, "Pause on &Crash"},
             {CMD_START_AS_LEFT, "Start on the Maze as the Last Run &Left It"},
         }},
        {"&View",
         {
             {CMD_ZOOM_IN, "Zoom &In", "Ctrl+=; Ctrl++"},
             {CMD_ZOOM_OUT, "Zoom &Out", "Ctrl+-"},
             {CMD_ACTUAL_SIZE, "&Actual Size", "Ctrl+0"},
             {CMD_FIT_TO_WINDOW, "&Fit to Window"},
             {0, ""},
             {CMD_VIEW_CONSOLE, "&Console"},
             {CMD_VIEW_TRANSCRIPT, "&Transcript"},
             {CMD_VIEW_TASK, "Tas&k"},
             {0, ""},
             {CMD_SHOW_TRAIL, "Show T&rail"},
             {CMD_SHOW_MARKS, "Show &Marks"},
             {CMD_FOLLOW_SCUTTEL, "Follow &Scuttel"},
         }},
        {"&Help",
         {
             {CMD_GETTING_STARTED, "&Getting Started", "F1"},
             {CMD_PROTOCOL, "&Protocol"},
             {CMD_COURSE,
              "&Course",
              "",
              {{CMD_COURSE_FIRST + 0, "1"},
               {CMD_COURSE_FIRST + 1, "2"},
               {CMD_COURSE_FIRST + 2, "3"},
               {CMD_COURSE_FIRST + 3, "4"},
               {CMD_COURSE_FIRST + 4, "5"},
               {CMD_COURSE_FIRST + 5, "6"},
               {CMD_COURSE_FIRST + 6, "7"},
               {CMD_COURSE_FIRST + 7, "8"},
               {CMD_COURSE_FIRST + 8, "9"},
               {CMD_COURSE_FIRST + 9, "10"},
               {CMD_COURSE_FIRST + 10, "11"},
               {CMD_COURSE_FIRST + 11, "12"},
               {CMD_COURSE_FIRST + 12, "13"},
               {CMD_COURSE_FIRST + 13, "14"},
               {CMD_COURSE_FIRST + 14, "15"},
               {CMD_COURSE_FIRST + 15, "16"}}},
             {0, ""},
             {CMD_ABOUT, "&About WScuttel..."},
         }},
    },
};

//               id    kind                      flags   text        x    y    w    h
const DialogResource ABOUT = {
    DLG_ABOUT,
    "About Scuttel",
    215,
    95,
    DIALOG_FONT,
    DIALOG_POINTS,
    {
        {-1, ControlKind::Label, 0, std::string("WScuttel ") + SCUTTEL_VERSION, 5, 5, 135, 10},
        {-1, ControlKind::Label, 0, "A maze simulator for learning", 5, 20, 135, 10},
        {-1, ControlKind::Label, 0, "to program: your controller", 5, 30, 135, 10},
        {-1, ControlKind::Label, 0, "steers the scuttel through", 5, 40, 135, 10},
        {-1, ControlKind::Label, 0, "walls, corn and its home.", 5, 50, 135, 10},
        {-1, ControlKind::Picture, 0, "", 145, 7, 65, 65},
        {DIALOG_OK, ControlKind::DefaultButton, 0, "&Ok", 145, 77, 65, 13},
    },
};

// Sizes include a margin of 5: the buttons end at 60 + 50 = 110 of 115 across and at 36 + 13 = 49
// of 54 down. A further row moves the buttons down by 13 and adds 13 to the height. The ranges in
// the labels are plain text and limit nothing here, so they have to be changed along with the
// limits themselves.
const DialogResource SET_MAZE_SIZE = {
    DLG_SET_MAZE_SIZE,
    "Set Maze Size",
    115,
    54,
    DIALOG_FONT,
    DIALOG_POINTS,
    {
        {-1, ControlKind::Label, 0, "&x-extension (8 - 64):", 5, 7, 70, 12},
        {IDC_X_EXTENT, ControlKind::Edit, DIGITS, "", 80, 5, 30, 12},
        {-1, ControlKind::Label, 0, "&y-extension (1 - 64):", 5, 20, 70, 12},
        {IDC_Y_EXTENT, ControlKind::Edit, DIGITS, "", 80, 18, 30, 12},
        {DIALOG_OK, ControlKind::DefaultButton, 0, "&OK", 5, 36, 50, 13},
        {DIALOG_CANCEL, ControlKind::Button, 0, "&Cancel", 60, 36, 50, 13},
    },
};

// Rows are 13 units apart, with edits at y 5, 18 and 31, and each label sits 2 units lower than
// its edit. Labels have id -1 because they are never looked up by number; edits need their own ids
// so that their contents can be set and read.
const DialogResource RANDOMIZE_MAZE = {
    DLG_RANDOMIZE_MAZE,
    "Randomize Maze",
    145,
    67,
    DIALOG_FONT,
    DIALOG_POINTS,
    {
        {-1, ControlKind::Label, 0, "&Wall probability (in percent):", 5, 7, 100, 12},
        {IDC_WALL_PERCENT, ControlKind::Edit, DIGITS, "", 105, 5, 35, 12},
        {-1, ControlKind::Label, 0, "Total &corn:", 5, 20, 100, 12},
        {IDC_TOTAL_CORN, ControlKind::Edit, DIGITS, "", 105, 18, 35, 12},
        {-1, ControlKind::Label, 0, "Ma&ximal heap size (1 - 255):", 5, 33, 100, 12},
        {IDC_MAX_HEAP, ControlKind::Edit, DIGITS, "", 105, 31, 35, 12},
        {DIALOG_OK, ControlKind::DefaultButton, 0, "&OK", 5, 49, 65, 13},
        {DIALOG_CANCEL, ControlKind::Button, 0, "&Cancel", 75, 49, 65, 13},
    },
};

// The edit has no DIGITS flag, unlike those of the other input dialogs: the speed is a float, and
// a value such as 2.5 needs its decimal point.
const DialogResource SET_SPEED = {
    DLG_SET_SPEED,
    "Set Scuttel Speed",
    125,
    41,
    DIALOG_FONT,
    DIALOG_POINTS,
    {
        {-1, ControlKind::Label, 0, "&Speed (fields/second):", 5, 7, 80, 12},
        {IDC_SPEED, ControlKind::Edit, 0, "", 90, 5, 30, 12},
        {DIALOG_OK, ControlKind::DefaultButton, 0, "&OK", 5, 23, 55, 13},
        {DIALOG_CANCEL, ControlKind::Button, 0, "&Cancel", 65, 23, 55, 13},
    },
};

// The button is listed first although it is placed at the bottom, y 62: a row's place in the list
// and its position in the dialog are independent. The four edits use RESULT, so the figures cannot
// be typed over.
const DialogResource RESULT_DIALOG = {
    DLG_RESULT,
    "Result",
    120,
    80,
    DIALOG_FONT,
    DIALOG_POINTS,
    {
        {DIALOG_OK, ControlKind::DefaultButton, 0, "&OK", 5, 62, 110, 13},
        {-1, ControlKind::Label, 0, "Corn collected:", 5, 7, 75, 12},
        {IDC_CORN_COLLECTED, ControlKind::Edit, RESULT, "", 80, 5, 35, 12},
        {-1, ControlKind::Label, 0, "Moves made:", 5, 20, 75, 12},
        {IDC_MOVES_MADE, ControlKind::Edit, RESULT, "", 80, 18, 35, 12},
        {-1, ControlKind::Label, 0, "Crashes against walls:", 5, 33, 75, 12},
        {IDC_CRASHES, ControlKind::Edit, RESULT, "", 80, 31, 35, 12},
        {-1, ControlKind::Label, 0, "Score:", 5, 46, 75, 12},
        {IDC_SCORE, ControlKind::Edit, RESULT, "", 80, 44, 35, 12},
    },
};

}  // namespace

const MenuResource& resource_menu() { return MENU; }

// The limit counts bytes, the "&" included: with max_bytes 5, "&Start Scuttel" becomes "&Star".
// Both texts are far shorter than the default of 80. They are plain ASCII, so a cut cannot split a
// character; a text with multi-byte characters would lose that property.
std::string resource_string(int32_t id, size_t max_bytes) {
    std::string text;
    if (id == STR_START_SCUTTEL) {
        text = "&Start Scuttel";
    } else if (id == STR_STOP_SCUTTEL) {
        text = "S&top Scuttel";
    }
    // Tested first because resize would otherwise lengthen a shorter text with zero bytes.
    if (text.size() > max_bytes) {
        text.resize(max_bytes);
    }
    return text;
}

// A new dialog needs its table and a case here, or callers get null for its number. The tables are
// filled in before main starts, ABOUT's first line being joined with SCUTTEL_VERSION at that time,
// so initializers of globals in other files must not rely on them.
const DialogResource* resource_dialog(int32_t id) {
    switch (id) {
    case DLG_ABOUT:
        return &ABOUT;
    case DLG_SET_MAZE_SIZE:
        return &SET_MAZE_SIZE;
    case DLG_RANDOMIZE_MAZE:
        return &RANDOMIZE_MAZE;
    case DLG_SET_SPEED:
        return &SET_SPEED;
    case DLG_RESULT:
        return &RESULT_DIALOG;
    default:
        return nullptr;
    }
}
