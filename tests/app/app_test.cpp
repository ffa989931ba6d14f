// The application shell on the headless window: menus, commands, dialogs
// and mouse editing.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/changes.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/menus.h"
#include "app/messages.h"
#include "app/mouse.h"
#include "app/resources.h"
#include "app/run_menu.h"
#include "app/run_view.h"
#include "app/status.h"
#include "app/tick.h"
#include "app/view.h"
#include "display/draw.h"
#include "display/geometry.h"
#include "link/run.h"
#include "maze/maze.h"
#include "maze/maze_save.h"
#include "os/process.h"
#include "os/safe_save.h"
#include "session/settings.h"
#include "tests/app/app_fixture.h"
#include "tests/support/files.h"
#include "ui/headless/window_headless.h"

namespace {

std::vector<HeadlessMessageBox> ownerless_boxes;

void ownerless_box(const std::string& text, const std::string& caption, MessageIcon icon) {
    ownerless_boxes.push_back({text, caption, icon});
}

// The window and the boxes that have no window to belong to both go to recorders, so nothing
// appears on a screen and no test waits for a user.
const WindowSystem HEADLESS = {window_headless_create, ownerless_box};

// Tests act through commands, key presses and mouse presses, then compare what the headless window
// recorded through w() with the state of the session. Answers to dialogs and questions must be
// queued before the command that asks, because the command runs the dialog to its end before it
// returns.
class AppTest : public HeadlessAppTest {
protected:
    AppTest() : HeadlessAppTest(HEADLESS) {}

    HeadlessWindow& w() { return window_headless(*app.window); }

    // Opens dialog command with one scripted answer, pumps the paints, and
    // returns what the dialog run recorded.
    // Edits made before are discarded when the command asks about them.
    HeadlessDialogRecord dialog(int32_t command, std::vector<HeadlessDialogStep> steps) {
        // A question is expected only when the maze has unsaved changes, so an answer is queued
        // only then; a left-over one could answer a later question by mistake.
        if (session.document.changed) {
            window_headless_answer_question(*app.window, 1);
        }
        window_headless_answer_dialog(*app.window, {std::move(steps)});
        // Counted before the command, so that the check below sees exactly one new record and
        // back() is the dialog this command opened.
        size_t before = w().dialogs.size();
        main_window_command(app, command);
        window_headless_pump(*app.window);
        EXPECT_EQ(w().dialogs.size(), before + 1);
        return w().dialogs.back();
    }

    // The client pixel at offset (ox, oy) within field (x, y).
    int32_t client_x(int32_t x, int32_t ox) const { return field_left(app.geometry, x) + ox; }
    // Client rows grow downwards while maze rows grow upwards, so the offset within the field is
    // taken away from its bottom row. An oy of 0 is the lowest row of the field and 15 the
    // highest.
    int32_t client_y(int32_t y, int32_t oy) const { return field_bottom(app.geometry, y) - oy; }

    // The surface as a fresh repaint of the current maze draws it.
    std::vector<Pixel> reference_picture() {
        // Drawn on a surface of its own, from the maze alone. A partial redraw that left an old
        // pixel in the window therefore shows as a difference.
        auto surface = surface_create(16 * session.document.maze->xext + 1, 16 * session.document.maze->yext + 1);
        draw_maze(*surface, *session.document.maze);
        return surface->pixels;
    }
};

// Types the given texts into the controls with the given ids and then presses OK. Without any, the
// fields keep what the dialog itself put there.
HeadlessDialogStep ok(std::vector<std::pair<int32_t, std::string>> type = {}) {
    return {std::move(type), DialogMessage::Command, DIALOG_OK};
}
HeadlessDialogStep cancel() { return {{}, DialogMessage::Command, DIALOG_CANCEL}; }
// Closing by the window's box is a message of its own kind and carries no command, hence the 0.
// Tests use it beside cancel() because the handler takes the two by different messages.
HeadlessDialogStep close_box() { return {{}, DialogMessage::Close, 0}; }

// ---------------------------------------------------------------------------
// Start-up, painting, menus

TEST_F(AppTest, StartsWithTheClearedMazeInAWindowOfItsSize) {
    // Fields are 16 pixels wide and high with one more line to close the outline: 20 by 15 fields
    // give 16 * 20 + 1 = 321 and 16 * 15 + 1 = 241.
    EXPECT_EQ(w().client_width, 321);
    EXPECT_EQ(w().client_height, 241);
    EXPECT_EQ(w().x, 30);
    EXPECT_EQ(w().y, 30);
    EXPECT_TRUE(w().shown);
    EXPECT_EQ(w().title, "wscuttel");
    // SetUp has pumped the window once, so the first paint is already done and must have been the
    // only one.
    EXPECT_EQ(w().paints, 1);
    // Column 0 belongs to the outline, so the fields begin at column 1. Row 240 is the lowest of
    // the 241 rows, and maze rows are counted up from it.
    EXPECT_EQ(app.geometry.origin_x, 1);
    EXPECT_EQ(app.geometry.origin_y, 240);
    EXPECT_EQ(session.document.maze->home_x, 0);
    EXPECT_EQ(session.document.maze->home_y, 0);
    EXPECT_EQ(w().surface->pixels, reference_picture());
    // The outline is black, corners included, and the home field light gray.
    EXPECT_EQ(surface_pixel(*w().surface, 0, 0), PIXEL_BLACK);
    EXPECT_EQ(surface_pixel(*w().surface, 320, 240), PIXEL_BLACK);
    EXPECT_EQ(surface_pixel(*w().surface, 5, 235), pixel_rgb(192, 192, 192));
    // Column 16 is the line between the first two columns of fields. It is white here because a
    // cleared maze has no inner walls.
    EXPECT_EQ(surface_pixel(*w().surface, 16, 100), PIXEL_WHITE);
}

TEST_F(AppTest, PaintRedrawsEveryFieldAndResetsTheTitle) {
    // Scribble over the surface; a repaint must restore the whole picture.
    std::fill(w().surface->pixels.begin(), w().surface->pixels.end(), pixel_rgb(1, 2, 3));
    // A number behind the name is what a corn press leaves in the title; the repaint has to take
    // it away again.
    window_set_title(*app.window, "wscuttel          7");
    main_window_command(app, CMD_REDRAW);
    // The command only marks the window for repainting. The paint itself runs in the pump, and
    // exactly one is due.
    EXPECT_EQ(window_headless_pump(*app.window), 1);
    EXPECT_EQ(w().surface->pixels, reference_picture());
    EXPECT_EQ(w().title, "wscuttel");
}

TEST_F(AppTest, MenuBarHasEveryCommandWithItsIdAndMnemonicInOrder) {
    const MenuResource& menu = resource_menu();
    ASSERT_EQ(menu.id, 256);
    ASSERT_EQ(menu.popups.size(), 6u);
    std::vector<std::string> texts;
    for (const MenuPopup& popup : menu.popups) {
        // Each popup becomes one string: id and text of every item, a dash for a separator (id 0)
        // and the shortcuts in brackets, as in "512 R&eload Maze... [Ctrl+R]". One comparison then
        // covers ids, texts, keys and order.
        std::string line = popup.text + ":";
        for (const MenuItem& item : popup.items) {
            line += " " + (item.id == 0 ? std::string("-") : std::to_string(item.id) + " " + item.text);
            if (!item.keys.empty()) {
                line += " [" + item.keys + "]";
            }
        }
        texts.push_back(line);
    }
    EXPECT_EQ(texts[0],
              "&File: 512 R&eload Maze... [Ctrl+R] 513 &Load Maze... [Ctrl+O] "
              "600 Open &Recent 630 Open Tas&k... - "
              "514 &Save Maze... [Ctrl+S] 515 Sa&ve Maze As... [Ctrl+Shift+S] - "
              "516 Select Scu&ttel... - 620 Open Recor&ding... 621 Save Recordin&g... - "
              "527 &Quit [Ctrl+Q]");
    EXPECT_EQ(texts[1], "&Edit: 550 &Undo [Ctrl+Z] 551 &Redo [Ctrl+Shift+Z; Ctrl+Y]");
    // With the Edit popup checked and taken out, the later popups move down by one: texts[1] is
    // now Actions and texts[4] is Help.
    texts.erase(texts.begin() + 1);
    EXPECT_EQ(texts[1],
              "&Actions: 528 Re&draw - 529 Set Maze Si&ze... "
              "531 &Randomize Maze... [Ctrl+G] 530 &Clear Maze [Ctrl+N] - "
              "532 Set Scuttel S&peed... 542 &Start Scuttel");
    EXPECT_EQ(texts[2],
              "&Run: 544 &Start or Resume [F5] 545 &Pause [F6] 546 S&tep [F10] "
              "622 Step &Back [Shift+F10] 547 St&op [Shift+F5] "
              "548 &Restart [Ctrl+Shift+F5] - 549 Pause on &Crash 553 Start on the Maze as the Last Run &Left It");
    EXPECT_EQ(texts[3],
              "&View: 610 Zoom &In [Ctrl+=; Ctrl++] 611 Zoom &Out [Ctrl+-] "
              "612 &Actual Size [Ctrl+0] 613 &Fit to Window - "
              "560 &Console 561 &Transcript 563 Tas&k - 562 Show T&rail 564 Show &Marks 565 Follow &Scuttel");
    EXPECT_EQ(texts[4], "&Help: 753 &Getting Started [F1] 754 &Protocol 640 &Course - 752 &About WScuttel...");
    // The table holds only the Start text. The Stop text comes from the strings, since the item
    // changes to it during a run.
    EXPECT_EQ(resource_string(STR_START_SCUTTEL), "&Start Scuttel");
    EXPECT_EQ(resource_string(STR_STOP_SCUTTEL), "S&top Scuttel");
}

// The letter after "&", lower case; 0 for none.
char mnemonic(const std::string& text) {
    // The bound is written as i + 1 < size because size - 1 would wrap around for an empty text.
    // It also guarantees a character after each "&" that is looked at, so a final "&" counts as no
    // mnemonic.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '&') {
            if (text[i + 1] != '&') {
                // tolower is defined only for values of unsigned char and EOF, so a negative char
                // must be converted first.
                return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
            }
            // "&&" stands for a plain ampersand. Its second half is skipped too, or it would be
            // read as the start of a mnemonic.
            ++i;
        }
    }
    return 0;
}

TEST_F(AppTest, EveryMenuItemHasALetterOfItsOwnAndEveryShortcutOneItem) {
    const MenuResource& menu = resource_menu();
    std::vector<std::string> keys;
    std::string bar;
    for (const MenuPopup& popup : menu.popups) {
        bar += mnemonic(popup.text);
        std::string letters;
        for (const MenuItem& item : popup.items) {
            if (item.id == 0) {
                continue;
            }
            // Start's item turns into Stop during a run: both texts count.
            std::vector<std::string> texts = {item.text};
            if (item.id == CMD_START_SCUTTEL) {
                texts.push_back(resource_string(STR_STOP_SCUTTEL));
            }
            for (const std::string& text : texts) {
                char letter = mnemonic(text);
                EXPECT_NE(letter, 0) << text;
                // The letter is looked up before it is added, so an item is compared with those
                // above it in the same popup. Letters may repeat between popups, which is why the
                // string starts afresh for each.
                EXPECT_EQ(letters.find(letter), std::string::npos) << text << " in " << popup.text;
                letters += letter;
            }
            // Splits the shortcuts at "; ". For "Ctrl+Shift+Z; Ctrl+Y" the first piece ends at 12
            // and the next starts at 14; then find gives npos, min turns it into the length 20,
            // and start becomes 22, which ends the loop.
            size_t start = 0;
            while (!item.keys.empty() && start <= item.keys.size()) {
                size_t end = std::min(item.keys.find("; ", start), item.keys.size());
                keys.push_back(item.keys.substr(start, end - start));
                start = end + 2;
            }
        }
    }
    std::string sorted = bar;
    std::sort(sorted.begin(), sorted.end());
    // In sorted text equal letters stand side by side, so unique returns the end only when it had
    // nothing to drop. The message prints bar in menu order, which makes a clash easier to find.
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end()) << bar;
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
}

TEST_F(AppTest, ShortcutsRunTheirCommandsAndNotWhileGrayed) {
    // The fourth argument says which bits to replace and the last gives their new values: here the
    // walls become a north wall alone and the corn becomes 9.
    maze_set_cell(*session.document.maze, 3, 3, CELL_WALLS | CELL_CORN, WALL_NORTH | 9);
    EXPECT_TRUE(window_headless_press_keys(*app.window, "Ctrl+N"));
    EXPECT_EQ(maze_cell(*session.document.maze, 3, 3) & CELL_CORN, 0);
    // Ctrl+G opens the Randomize dialog (once the cleared maze is
    // discarded); a cancel leaves it.
    window_headless_answer_question(*app.window, 1);
    window_headless_answer_dialog(*app.window, {{cancel()}});
    EXPECT_TRUE(window_headless_press_keys(*app.window, "Ctrl+G"));
    ASSERT_EQ(w().dialogs.size(), 1u);
    EXPECT_EQ(w().dialogs.back().resource_id, DLG_RANDOMIZE_MAZE);
    // No item has this shortcut, so the key press reports that nothing took it.
    EXPECT_FALSE(window_headless_press_keys(*app.window, "Ctrl+J"));
    set_running(app, true);
    // Load Maze is disabled during a run, and its shortcut must be refused with it. The empty list
    // of file dialogs shows that the command did not run either.
    EXPECT_FALSE(window_headless_press_keys(*app.window, "Ctrl+O"));
    EXPECT_TRUE(w().file_dialogs.empty());
    set_running(app, false);
    // The Randomize dialog was cancelled, so the cleared maze is still there and still unsaved.
    // Quit asks about it again and needs an answer of its own.
    window_headless_answer_question(*app.window, 1);
    EXPECT_TRUE(window_headless_press_keys(*app.window, "Ctrl+Q"));
    EXPECT_TRUE(w().quit);
}

TEST_F(AppTest, SetRunningSwitchesTheMenusBothWays) {
    struct Case {
        int32_t id;
        bool enabled_while_running;
    };
    const Case cases[] = {
        {512, false}, {513, false}, {514, false}, {515, false}, {516, false}, {527, true},
        {528, true},  {529, false}, {530, false}, {531, false}, {532, true},  {752, true},
    };
    // Goes through both states twice, so the second round starts from menus that have already been
    // switched and restored.
    for (bool running : {true, false, true, false}) {
        set_running(app, running);
        for (const Case& c : cases) {
            MenuItemState item = window_menu_item(*app.window, c.id);
            EXPECT_TRUE(item.exists) << c.id;
            // While idle each listed command must be enabled. During a run only Quit, Redraw, Set
            // Scuttel Speed and About stay so.
            EXPECT_EQ(item.enabled, running ? c.enabled_while_running : true)
                << c.id << (running ? " running" : " idle");
        }
        MenuItemState start = window_menu_item(*app.window, CMD_START_SCUTTEL);
        MenuItemState stop = window_menu_item(*app.window, CMD_STOP_SCUTTEL);
        // One menu place holds two commands in turn: its id changes along with its text, so the id
        // not in use must not be found at all.
        EXPECT_EQ(start.exists, !running);
        EXPECT_EQ(stop.exists, running);
        EXPECT_EQ(running ? stop.text : start.text, running ? "S&top Scuttel" : "&Start Scuttel");
        EXPECT_TRUE(running ? stop.enabled : start.enabled);
    }
}

TEST_F(AppTest, OpeningAMenuResetsTheTitle) {
    window_set_title(*app.window, "wscuttel        -23");
    main_window_init_menu(app);
    EXPECT_EQ(w().title, "wscuttel");
}

TEST_F(AppTest, ClearMazeLeavesTheClearedMazeAndRepaints) {
    maze_set_cell(*session.document.maze, 3, 3, CELL_WALLS | CELL_CORN, WALL_NORTH | 9);
    maze_set_home(*session.document.maze, 5, 5);
    int32_t before = w().invalidations;
    main_window_command(app, CMD_CLEAR_MAZE);
    // Checked before the pump, since the command must ask for one repaint and leave the drawing to
    // it.
    EXPECT_EQ(w().invalidations, before + 1);
    window_headless_pump(*app.window);
    // A new maze of the start size serves as the model, so walls, corn and the home mark are all
    // compared at once.
    auto cleared = maze_create(20, 15);
    EXPECT_EQ(session.document.maze->cells, cleared->cells);
    EXPECT_EQ(session.document.maze->home_x, 0);
    EXPECT_EQ(w().surface->pixels, reference_picture());
}

TEST_F(AppTest, QuitAndCloseEndTheMessageLoopWithZero) {
    for (int32_t how : {0, 1}) {
        // Both rounds use the same window, so the flag from the first has to be reset or the
        // second would pass without doing anything.
        w().quit = false;
        if (how == 0) {
            main_window_command(app, CMD_QUIT);
        } else {
            main_window_close(app);
        }
        EXPECT_TRUE(w().quit);
        EXPECT_EQ(w().quit_code, 0);
        // The quit flag is already set here, so the message loop returns its code instead of
        // waiting for events.
        EXPECT_EQ(app_run(app), 0);
        EXPECT_TRUE(w().dialogs.empty());
    }
}

TEST_F(AppTest, UnknownCommandsDoNothing) {
    int32_t invalidations = w().invalidations;
    // 511 and 517 lie just outside the ids 512 to 516 of the File menu, and 751 just below About,
    // so a range of ids that is one too wide would show here.
    for (int32_t id : {0, 511, 517, 533, 541, 552, 751, 753, 60000}) {
        main_window_command(app, id);
    }
    EXPECT_EQ(w().invalidations, invalidations);
    EXPECT_TRUE(w().dialogs.empty());
    EXPECT_TRUE(w().file_dialogs.empty());
}

TEST_F(AppTest, ReportErrorShowsTheCodesMessageWithItsArgument) {
    struct Case {
        int32_t code;
        std::string argument;
        std::string text;
    };
    // An argument goes on a line of its own below the message. The one with "%s" in it must come
    // out unchanged, which shows that it is not used as a format. Codes without a message, 1 and
    // -12 here, give the general text.
    const Case cases[] = {
        {-1, "", "not enough memory"},
        {-2, "/tmp/a b.maz", "cannot open file\n/tmp/a b.maz"},
        {-4, "x%sy", "write error on file\nx%sy"},
        {-9, "cscuttel", "cannot start child process\ncscuttel"},
        {1, "", "unknown error"},
        {-12, "", "unknown error"},
    };
    for (const Case& c : cases) {
        report_error(app, c.code, c.argument);
        ASSERT_FALSE(w().message_boxes.empty());
        EXPECT_EQ(w().message_boxes.back().text, c.text) << c.code;
        EXPECT_EQ(w().message_boxes.back().caption, "wscuttel");
        EXPECT_EQ(w().message_boxes.back().icon, MessageIcon::Error);
    }
}

TEST_F(AppTest, SelectScuttelKeepsTheLastChosenPath) {
    EXPECT_EQ(session.settings.controller, "cscuttel");
    // The answer is queued first because the file dialog runs inside the command.
    window_headless_answer_file(*app.window, {true, "/opt/learner/my scuttel", -1});
    main_window_command(app, CMD_SELECT_SCUTTEL);
    EXPECT_EQ(session.settings.controller, "/opt/learner/my scuttel");
    // A cancelled dialog returns an empty name, which must not replace the controller chosen
    // before.
    window_headless_answer_file(*app.window, {false, "", -1});
    main_window_command(app, CMD_SELECT_SCUTTEL);
    EXPECT_EQ(session.settings.controller, "/opt/learner/my scuttel");
    ASSERT_EQ(w().file_dialogs.size(), 2u);
    const HeadlessFileRecord& first = w().file_dialogs[0];
    EXPECT_EQ(first.title, "Select Scuttel Program");
    ASSERT_EQ(first.filters.size(), 2u);
    EXPECT_EQ(first.filters[0].name, "scuttel (programs and scripts)");
    EXPECT_TRUE(first.filters[0].executable);
    EXPECT_EQ(first.filters[1].name, "all files (*)");
    EXPECT_EQ(first.filters[1].pattern, "*");
    // It opens at the current controller, found as a run finds it.
    EXPECT_EQ(first.file_name, process_find_program("cscuttel"));
    // Rules out that the comparison above holds merely because the program was not found and both
    // names are empty.
    EXPECT_NE(first.file_name, "");
    EXPECT_EQ(first.default_extension, "");
    EXPECT_EQ(first.must_exist, FileMustExist::File);
    // The second use opens with the first one's choice.
    EXPECT_EQ(w().file_dialogs[1].file_name, "/opt/learner/my scuttel");
    EXPECT_TRUE(w().message_boxes.empty());
}

// ---------------------------------------------------------------------------
// Dialogs

TEST_F(AppTest, SetMazeSizeClampsAndRefitsTheWindow) {
    struct Case {
        std::string x;
        std::string y;
        int32_t xext;
        int32_t yext;
    };
    // The width is kept within 8 to 64 and the height within 1 to 64. Blanks around a number are
    // ignored, while "64x" is no number, reads as 0 and so becomes the smallest width, 8.
    const Case cases[] = {
        {"100", "0", 64, 1},  {"7", "65", 8, 64},           {"", "", 8, 1},
        {"20", "15", 20, 15}, {"4294967295", "12", 64, 12}, {"64x", " 9 ", 8, 9},
    };
    for (const Case& c : cases) {
        // The corn makes the maze differ from a cleared one, so a command that kept the old cells
        // would fail the comparison below.
        maze_set_cell(*session.document.maze, 0, 0, CELL_CORN, 7);
        HeadlessDialogRecord record = dialog(CMD_SET_MAZE_SIZE, {ok({{IDC_X_EXTENT, c.x}, {IDC_Y_EXTENT, c.y}})});
        EXPECT_EQ(record.end_value, 0) << c.x << " " << c.y;
        EXPECT_EQ(session.document.maze->xext, c.xext) << c.x;
        EXPECT_EQ(session.document.maze->yext, c.yext) << c.y;
        EXPECT_EQ(session.document.maze->xext, c.xext);
        EXPECT_EQ(session.document.maze->yext, c.yext);
        // Always a fresh cleared maze, also for unchanged extents.
        EXPECT_EQ(session.document.maze->cells, maze_create(c.xext, c.yext)->cells);
        // The window follows the maze: 64 by 1 fields need a client area of 1025 by 17 pixels.
        EXPECT_EQ(w().client_width, 16 * c.xext + 1);
        EXPECT_EQ(w().client_height, 16 * c.yext + 1);
        EXPECT_EQ(app.geometry.origin_y, 16 * c.yext);
        EXPECT_EQ(w().surface->pixels, reference_picture());
    }
}

TEST_F(AppTest, SetMazeSizeShowsTheExtentsAndCancelChangesNothing) {
    session.document.maze = maze_create(33, 2);  // as a loaded file may leave it
    for (HeadlessDialogStep step : {cancel(), close_box()}) {
        maze_set_cell(*session.document.maze, 2, 1, CELL_CORN, 5);
        int32_t invalidations = w().invalidations;
        // Types a new width before leaving, so the step proves that the typed text is thrown away
        // and not just that nothing was entered. Message and command come from the two ways of
        // leaving in turn.
        HeadlessDialogRecord record = dialog(CMD_SET_MAZE_SIZE, {{{{IDC_X_EXTENT, "9"}}, step.message, step.command}});
        EXPECT_TRUE(record.init_handled);
        EXPECT_EQ(record.shown.at(IDC_X_EXTENT), "33");
        EXPECT_EQ(record.shown.at(IDC_Y_EXTENT), "2");
        // Dialogs with input end with 0 when accepted and with -1 when left. The command changes
        // the maze only for 0.
        EXPECT_EQ(record.end_value, -1);
        EXPECT_TRUE(record.ended_by_handler);
        EXPECT_EQ(session.document.maze->xext, 33);
        EXPECT_EQ(maze_cell(*session.document.maze, 2, 1) & CELL_CORN, 5);
        // A dialog that was left must not cost a repaint either.
        EXPECT_EQ(w().invalidations, invalidations);
    }
}

TEST_F(AppTest, RandomizeMazeClampsStoresAndShowsTheValuesAgain) {
    struct Case {
        std::string percent;
        std::string corn;
        std::string heap;
        float probability;
        int32_t total;
        int32_t max_heap;
        std::string shown_percent;
    };
    // The percentage stops at 100, the heap is kept within 1 to 255 and the corn stops at the
    // largest 32-bit value. Empty fields read as 0, so the heap becomes 1. 150 percent is stored
    // as 1.0 and comes back as "100".
    const Case cases[] = {
        {"75", "500", "8", 0.75f, 500, 8, "75"},
        {"150", "10", "0", 1.0f, 10, 1, "100"},
        {"33", "0", "300", 0.33f, 0, 255, "33"},
        {"", "", "", 0.0f, 0, 1, "0"},
        {"0", "3000000000", "255", 0.0f, std::numeric_limits<int32_t>::max(), 255, "0"},
    };
    for (const Case& c : cases) {
        int32_t invalidations = w().invalidations;
        HeadlessDialogRecord record =
            dialog(CMD_RANDOMIZE_MAZE,
                   {ok({{IDC_WALL_PERCENT, c.percent}, {IDC_TOTAL_CORN, c.corn}, {IDC_MAX_HEAP, c.heap}})});
        EXPECT_EQ(record.end_value, 0);
        EXPECT_EQ(session.settings.wall_probability, c.probability) << c.percent;
        EXPECT_EQ(session.settings.total_corn, c.total) << c.corn;
        EXPECT_EQ(session.settings.max_heap, c.max_heap) << c.heap;
        EXPECT_EQ(w().invalidations, invalidations + 1);
        EXPECT_EQ(w().surface->pixels, reference_picture());
        // The extents stay; the maze is carved anew.
        EXPECT_EQ(session.document.maze->xext, 20);
        EXPECT_EQ(session.document.maze->yext, 15);

        // Opened a second time only to read what it shows, and cancelled so that this reading
        // changes nothing. The values come from the stored settings, so they are the limited ones
        // and not what was typed.
        HeadlessDialogRecord again = dialog(CMD_RANDOMIZE_MAZE, {cancel()});
        EXPECT_EQ(again.shown.at(IDC_WALL_PERCENT), c.shown_percent);
        EXPECT_EQ(again.shown.at(IDC_TOTAL_CORN), std::to_string(c.total));
        EXPECT_EQ(again.shown.at(IDC_MAX_HEAP), std::to_string(c.max_heap));
    }
}

TEST_F(AppTest, RandomizeMazeCancelledLeavesMazeAndSettings) {
    // A wall and some corn set by hand make this maze unlike a cleared or a freshly carved one, so
    // any change shows against the copy taken next.
    maze_set_cell(*session.document.maze, 4, 4, CELL_WALLS | CELL_CORN, WALL_EAST | 3);
    std::vector<Cell> cells = session.document.maze->cells;
    for (HeadlessDialogStep step : {cancel(), close_box()}) {
        int32_t invalidations = w().invalidations;
        HeadlessDialogRecord record =
            dialog(CMD_RANDOMIZE_MAZE, {{{{IDC_WALL_PERCENT, "10"}, {IDC_MAX_HEAP, "2"}}, step.message, step.command}});
        EXPECT_EQ(record.end_value, -1);
        // The settings' starting values. In the second round they also show that the first cancel
        // did not store the 10 and the 2 typed in it.
        EXPECT_EQ(record.shown.at(IDC_WALL_PERCENT), "75");
        EXPECT_EQ(record.shown.at(IDC_TOTAL_CORN), "500");
        EXPECT_EQ(record.shown.at(IDC_MAX_HEAP), "8");
        EXPECT_EQ(session.document.maze->cells, cells);
        EXPECT_EQ(session.settings.wall_probability, 0.75f);
        EXPECT_EQ(session.settings.max_heap, 8);
        EXPECT_EQ(w().invalidations, invalidations);
    }
}

TEST_F(AppTest, ANumberTooLargeForItsFieldIsTheFieldsLargestValue) {
    // However many digits: never wrapped, never read as 0.
    const std::string huge[] = {"256",        "2147483648",           "4294967295",
                                "4294967296", "18446744073709551617", "99999999999999999999999999"};
    // Cut down to 32 bits, 4294967296 would read as 0 and 18446744073709551617, which is one above
    // 2^64, as 1. 256 would be 0 if the heap were cut down to 8 bits.
    for (const std::string& n : huge) {
        SCOPED_TRACE(n);
        dialog(CMD_SET_MAZE_SIZE, {ok({{IDC_X_EXTENT, n}, {IDC_Y_EXTENT, n}})});
        EXPECT_EQ(session.document.maze->xext, 64);
        EXPECT_EQ(session.document.maze->yext, 64);
        // Puts the settings back to their defaults, so the limits reached with one number cannot
        // pass for the result of the next.
        session.settings = Settings{};
        // Returns to 20 by 15 fields, the size on which the corn limit at the end of the loop is
        // based.
        dialog(CMD_SET_MAZE_SIZE, {ok({{IDC_X_EXTENT, "20"}, {IDC_Y_EXTENT, "15"}})});

        dialog(CMD_RANDOMIZE_MAZE, {ok({{IDC_WALL_PERCENT, n}, {IDC_TOTAL_CORN, n}, {IDC_MAX_HEAP, n}})});
        EXPECT_EQ(session.settings.wall_probability, 1.0f);
        EXPECT_EQ(session.settings.max_heap, 255);
        // 256 fits the field for the total and stays as it is. The next number, 2147483648, is
        // already one above INT32_MAX, so it and the others end there.
        const int32_t total = n == "256" ? 256 : INT32_MAX;
        EXPECT_EQ(session.settings.total_corn, total);
        // The maze gets that much corn, or as much as it holds.
        int64_t corn = 0;
        for (int32_t x = 0; x < session.document.maze->xext; ++x) {
            for (int32_t y = 0; y < session.document.maze->yext; ++y) {
                corn += maze_cell(*session.document.maze, x, y) & CELL_CORN;
            }
        }
        // The home field takes no corn, which leaves 299 fields with at most 255 grains each:
        // 76245 in all. A total of 256 fits and must be reached exactly, while INT32_MAX is cut to
        // the 76245.
        EXPECT_EQ(corn, std::min<int64_t>(total, 255 * (20 * 15 - 1)));
    }
}

TEST_F(AppTest, SetScuttelSpeedReadsADecimalNumberAndClampsOrRefusesIt) {
    struct Case {
        std::string typed;
        bool number;
        float speed;  // when a number
        std::string shown_next;
    };
    // Speeds are kept within 0.1 to 100, and the fraction may follow a point or a comma, but not
    // both. The refused rows expect "100" because the row before them stored it, so the order
    // matters. In the last row 14 blanks leave room for one digit of 42, which gives 4.
    const Case cases[] = {
        {"0", true, 0.1f, "0.1"},
        {"1e3", true, 100.0f, "100"},
        {"250", true, 100.0f, "100"},
        {"-5", true, 0.1f, "0.1"},
        {"0.1", true, 0.1f, "0.1"},
        {"2.5", true, 2.5f, "2.5"},
        {"2,5", true, 2.5f, "2.5"},
        {" 3,25 ", true, 3.25f, "3.25"},
        {"100", true, 100.0f, "100"},
        {"abc", false, 0, "100"},
        {"", false, 0, "100"},
        {" 7.5x", false, 0, "100"},
        {"nan", false, 0, "100"},
        {"inf", false, 0, "100"},
        {"0x10", false, 0, "100"},
        {"1,5.0", false, 0, "100"},
        {"-", false, 0, "100"},
        {"1,2,3", false, 0, "100"},
        // Only 15 characters are read: the 7 after 15 blanks is not.
        {"               7", false, 0, "100"},
        {"              42", true, 4.0f, "4"},
    };
    // The value expected to be in force. A refused row does not change it, so the checks below
    // then compare with what an earlier row left.
    float speed = session.settings.speed;
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.typed + "'");
        size_t boxes = w().message_boxes.size();
        HeadlessDialogRecord record = dialog(CMD_SET_SPEED, {ok({{IDC_SPEED, c.typed}})});
        if (c.number) {
            speed = c.speed;
            EXPECT_EQ(record.end_value, 0);
            EXPECT_EQ(w().message_boxes.size(), boxes);
        } else {
            // Refused: a word on why, and the dialog still open.
            EXPECT_FALSE(record.ended_by_handler);
            ASSERT_EQ(w().message_boxes.size(), boxes + 1);
            EXPECT_NE(w().message_boxes.back().text.find("is not a number"), std::string::npos);
        }
        EXPECT_EQ(session.settings.speed, speed);
        // Opens the dialog again to see the stored speed written back as text, with a point even
        // when a comma was typed. Cancelling must leave the speed alone.
        HeadlessDialogRecord again = dialog(CMD_SET_SPEED, {cancel()});
        EXPECT_EQ(again.shown.at(IDC_SPEED), c.shown_next);
        EXPECT_EQ(session.settings.speed, speed);
    }
}

TEST_F(AppTest, SetScuttelSpeedShowsTheDefault) {
    HeadlessDialogRecord record = dialog(CMD_SET_SPEED, {close_box()});
    EXPECT_EQ(record.shown.at(IDC_SPEED), "2.5");
    EXPECT_EQ(record.end_value, -1);
    EXPECT_EQ(session.settings.speed, 2.5f);
}

TEST_F(AppTest, ResultShowsTheCountersAndTheSignedScore) {
    // The four numbers are the corn collected, the moves, the crashes and the score. They all
    // differ, so two fields exchanged by mistake would show.
    show_result(app, {3, 50, 2, -23});
    ASSERT_EQ(w().dialogs.size(), 1u);
    const HeadlessDialogRecord& record = w().dialogs.back();
    EXPECT_EQ(record.resource_id, DLG_RESULT);
    EXPECT_EQ(record.shown.at(IDC_CORN_COLLECTED), "3");
    EXPECT_EQ(record.shown.at(IDC_MOVES_MADE), "50");
    EXPECT_EQ(record.shown.at(IDC_CRASHES), "2");
    EXPECT_EQ(record.shown.at(IDC_SCORE), "-23");

    // The smallest score has no positive counterpart in 32 bits, so printing a minus sign and then
    // the negated value would go wrong for it.
    show_result(app, {0, 0, 0, std::numeric_limits<int32_t>::min()});
    EXPECT_EQ(w().dialogs.back().shown.at(IDC_SCORE), "-2147483648");
    // Read-only fields take nothing typed.
    window_headless_answer_dialog(*app.window, {{ok({{IDC_SCORE, "999"}})}});
    // A new result opens the dialog afresh, and the queued step tries to type 999 over the score.
    // The text at the end is still the 4 it was given.
    show_result(app, {1, 2, 3, 4});
    EXPECT_EQ(w().dialogs.back().final.at(IDC_SCORE), "4");
}

TEST_F(AppTest, EscapeEnterAndCloseOnEachDialog) {
    // Enter presses the default button (command 1), Escape sends command 2.
    struct Case {
        int32_t dialog;
        DialogProc proc;
        std::vector<HeadlessDialogStep> steps;
        int32_t end_value;
        size_t steps_sent;
    };
    // The rows that queue two steps expect only one to be sent, which shows that the first already
    // closed the dialog. The two that only display something end with 0 even on Escape, while the
    // three with input end with -1.
    const Case cases[] = {
        {DLG_ABOUT, about_dialog_proc, {ok()}, 0, 1},
        {DLG_ABOUT, about_dialog_proc, {cancel(), ok()}, 0, 1},
        {DLG_ABOUT, about_dialog_proc, {close_box()}, 0, 1},
        {DLG_RESULT, result_dialog_proc, {ok()}, 0, 1},
        {DLG_RESULT, result_dialog_proc, {cancel(), close_box()}, 0, 1},
        {DLG_SET_MAZE_SIZE, size_dialog_proc, {ok()}, 0, 1},
        {DLG_SET_MAZE_SIZE, size_dialog_proc, {cancel(), ok()}, -1, 1},
        {DLG_RANDOMIZE_MAZE, randomize_dialog_proc, {ok()}, 0, 1},
        {DLG_RANDOMIZE_MAZE, randomize_dialog_proc, {cancel()}, -1, 1},
        {DLG_SET_SPEED, speed_dialog_proc, {ok()}, 0, 1},
        {DLG_SET_SPEED, speed_dialog_proc, {cancel()}, -1, 1},
    };
    for (const Case& c : cases) {
        window_headless_answer_dialog(*app.window, {c.steps});
        // The result dialog needs numbers to show and is therefore opened through show_result; the
        // others run directly with their own handler.
        const int32_t end = c.dialog == DLG_RESULT ? show_result(app, RunResult{}) : run_dialog(app, c.dialog, c.proc);
        EXPECT_EQ(end, c.end_value) << c.dialog;
        const HeadlessDialogRecord& record = w().dialogs.back();
        EXPECT_TRUE(record.ended_by_handler) << c.dialog;
        EXPECT_EQ(record.steps_sent, c.steps_sent) << c.dialog;
    }
}

TEST_F(AppTest, DialogTablesHaveTheirCaptionsSizesAndControls) {
    struct Case {
        int32_t dialog;
        std::string caption;
        int32_t width;
        int32_t height;
        std::vector<int32_t> ids;  // in table order, labels left out
    };
    const Case cases[] = {
        {DLG_ABOUT, "About Scuttel", 215, 95, {1}},
        {DLG_SET_MAZE_SIZE, "Set Maze Size", 115, 54, {1024, 1025, 1, 2}},
        {DLG_RANDOMIZE_MAZE, "Randomize Maze", 145, 67, {1040, 1041, 1043, 1, 2}},
        {DLG_SET_SPEED, "Set Scuttel Speed", 125, 41, {1056, 1, 2}},
        {DLG_RESULT, "Result", 120, 80, {1, 1072, 1073, 1074, 1075}},
    };
    for (const Case& c : cases) {
        const DialogResource* d = resource_dialog(c.dialog);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->caption, c.caption);
        EXPECT_EQ(d->width, c.width);
        EXPECT_EQ(d->height, c.height);
        std::vector<int32_t> ids;
        for (const ControlResource& control : d->controls) {
            // Labels have negative ids and are left out of the comparison, since no code has to
            // reach them by id.
            if (control.id >= 0) {
                ids.push_back(control.id);
                bool is_ok = control.id == DIALOG_OK;
                // Checked in both directions: OK must be the default button, which Enter presses,
                // and no other control with an id may be one.
                EXPECT_EQ(control.kind == ControlKind::DefaultButton, is_ok) << control.id;
            }
            if (control.kind == ControlKind::Edit) {
                bool speed = control.id == IDC_SPEED;
                // The speed may have a fraction, so its field has to let a point or comma through.
                // The other fields hold whole numbers and take digits only.
                EXPECT_EQ((control.flags & CONTROL_DIGITS) != 0, !speed) << control.id;
                bool result = control.id >= 1072 && control.id <= 1075;
                EXPECT_EQ((control.flags & CONTROL_READ_ONLY) != 0, result) << control.id;
            }
        }
        EXPECT_EQ(ids, c.ids) << c.caption;
    }
    // An id without a dialog gives null, which callers can test for.
    EXPECT_EQ(resource_dialog(767), nullptr);
}

// ---------------------------------------------------------------------------
// Mouse editing

TEST_F(AppTest, LeftPressTogglesTheNearestWall) {
    struct Case {
        int32_t ox;
        int32_t oy;
        Cell wall;
    };
    // Offsets run from 0 to 15, from the left and from the bottom, and the nearest side wins. (12,
    // 14) is 3 from the east side and 1 from the north side, so it means north. When two are
    // equally near, as at (7, 7) or (15, 0), the west or east wall is taken before the south or
    // north one.
    const Case cases[] = {
        {2, 9, WALL_WEST},   {5, 2, WALL_SOUTH},  {7, 7, WALL_WEST},  {8, 8, WALL_EAST},  {12, 14, WALL_NORTH},
        {0, 0, WALL_WEST},   {15, 15, WALL_EAST}, {15, 0, WALL_EAST}, {0, 15, WALL_WEST}, {7, 0, WALL_SOUTH},
        {9, 15, WALL_NORTH}, {8, 7, WALL_EAST},   {3, 7, WALL_WEST},  {8, 1, WALL_SOUTH},
    };
    const int32_t fx = 6;
    const int32_t fy = 4;
    for (const Case& c : cases) {
        for (int round = 0; round < 2; ++round) {  // on, then off again
            Cell before = maze_cell(*session.document.maze, fx, fy);
            // Leaves a number in the title on purpose, so the check below sees that a wall press
            // replaces it.
            window_set_title(*app.window, "wscuttel          3");
            on_mouse_press(app, MouseButton::Left, 0, client_x(fx, c.ox), client_y(fy, c.oy));
            Cell after = maze_cell(*session.document.maze, fx, fy);
            // The exclusive or keeps just the bits that changed. Being equal to the one wall means
            // that the other walls, the corn and the home mark stayed as they were, in both
            // rounds.
            EXPECT_EQ(after ^ before, c.wall) << c.ox << "," << c.oy;
            // An edit is an unsaved change, also one that undid another.
            EXPECT_EQ(w().title, "wscuttel*");
            EXPECT_EQ(w().surface->pixels, reference_picture()) << c.ox << "," << c.oy;
        }
    }
    // The neighbour's half of the wall goes with it.
    on_mouse_press(app, MouseButton::Left, 0, client_x(fx, 12), client_y(fy, 14));
    // An inner wall is stored in both fields it separates, and the two halves must agree whichever
    // side is looked at.
    EXPECT_TRUE(maze_cell(*session.document.maze, fx, fy + 1) & WALL_SOUTH);
}

TEST_F(AppTest, EastWallLineIsTheWallOfTheNextFieldsWestSide) {
    // Offset 15 is the line between fields 3 and 4. It counts as part of field 3, so the press
    // sets the east wall there and the west wall of the field beside it.
    on_mouse_press(app, MouseButton::Left, 0, client_x(3, 15), client_y(2, 6));
    EXPECT_TRUE(maze_cell(*session.document.maze, 3, 2) & WALL_EAST);
    EXPECT_TRUE(maze_cell(*session.document.maze, 4, 2) & WALL_WEST);
    // The same wall pressed from the other side: offset 1 in field 4 is nearest to its west side,
    // so this press removes what the last one set.
    on_mouse_press(app, MouseButton::Left, 0, client_x(4, 1), client_y(2, 6));
    EXPECT_FALSE(maze_cell(*session.document.maze, 3, 2) & WALL_EAST);
    EXPECT_FALSE(maze_cell(*session.document.maze, 4, 2) & WALL_WEST);
    // The south wall line of a field belongs to its hit block too.
    on_mouse_press(app, MouseButton::Left, 0, client_x(4, 6), client_y(3, 0));
    // The press was on the bottom line of field (4, 3), and the wall is looked up from the field
    // below, where it is the north one.
    EXPECT_TRUE(maze_cell(*session.document.maze, 4, 2) & WALL_NORTH);
}

TEST_F(AppTest, BorderWallsStaySet) {
    struct Case {
        int32_t x;
        int32_t y;
        int32_t ox;
        int32_t oy;
    };
    // Each press is nearest to a side on the outer edge: west, east, south and north in turn. The
    // last is in the corner, where west and south are equally near and both are border walls.
    const Case cases[] = {{0, 5, 1, 7}, {19, 5, 14, 7}, {7, 0, 6, 1}, {7, 14, 6, 14}, {0, 0, 0, 0}};
    std::vector<Cell> cells = session.document.maze->cells;
    for (const Case& c : cases) {
        on_mouse_press(app, MouseButton::Left, 0, client_x(c.x, c.ox), client_y(c.y, c.oy));
        EXPECT_EQ(session.document.maze->cells, cells) << c.x << "," << c.y;
        EXPECT_EQ(w().surface->pixels, reference_picture());
    }
}

TEST_F(AppTest, ControlLeftClearsTheFieldsWallsButTheBorder) {
    maze_set_cell(*session.document.maze, 5, 5, CELL_WALLS, WALL_EAST | WALL_NORTH | WALL_WEST | WALL_SOUTH);
    // Control wins over Shift: no new home field.
    on_mouse_press(app, MouseButton::Left, MODIFIER_CONTROL | MODIFIER_SHIFT, client_x(5, 8), client_y(5, 8));
    EXPECT_EQ(maze_cell(*session.document.maze, 5, 5) & CELL_WALLS, 0);
    // The neighbours' halves have to go as well, or a wall removed on one side would still stand
    // when seen from the other.
    EXPECT_EQ(maze_cell(*session.document.maze, 6, 5) & WALL_WEST, 0);
    EXPECT_EQ(maze_cell(*session.document.maze, 5, 6) & WALL_SOUTH, 0);
    EXPECT_EQ(maze_cell(*session.document.maze, 4, 5) & WALL_EAST, 0);
    EXPECT_EQ(maze_cell(*session.document.maze, 5, 4) & WALL_NORTH, 0);
    EXPECT_EQ(session.document.maze->home_x, 0);

    maze_set_cell(*session.document.maze, 19, 14, CELL_WALLS, CELL_WALLS);
    on_mouse_press(app, MouseButton::Left, MODIFIER_CONTROL, client_x(19, 3), client_y(14, 3));
    // This is the top right field, so its east and north walls are part of the border and stay.
    // The south and west ones are inner walls and go.
    EXPECT_EQ(maze_cell(*session.document.maze, 19, 14) & CELL_WALLS, WALL_EAST | WALL_NORTH);
    EXPECT_EQ(w().surface->pixels, reference_picture());
}

TEST_F(AppTest, ShiftLeftMovesTheHomeAndItsCorn) {
    maze_set_cell(*session.document.maze, 4, 7, CELL_CORN, 9);
    on_mouse_press(app, MouseButton::Left, MODIFIER_SHIFT, client_x(4, 5), client_y(7, 5));
    EXPECT_EQ(session.document.maze->home_x, 4);
    EXPECT_EQ(session.document.maze->home_y, 7);
    EXPECT_TRUE(maze_cell(*session.document.maze, 4, 7) & CELL_HOME);
    EXPECT_FALSE(maze_cell(*session.document.maze, 0, 0) & CELL_HOME);
    // The home field holds no corn, so the 9 grains of the new home change places with it and lie
    // on the old one. None are lost.
    EXPECT_EQ(maze_cell(*session.document.maze, 0, 0) & CELL_CORN, 9);
    EXPECT_EQ(maze_cell(*session.document.maze, 4, 7) & CELL_CORN, 0);
    // Both fields redrawn: the old home white with a disc, the new gray.
    EXPECT_EQ(w().surface->pixels, reference_picture());
    EXPECT_EQ(surface_pixel(*w().surface, client_x(4, 1), client_y(7, 1)), pixel_rgb(192, 192, 192));
    EXPECT_EQ(w().title, "wscuttel*");
}

TEST_F(AppTest, CornPressesStepModulo256) {
    struct Case {
        MouseButton button;
        uint32_t modifiers;
        Cell before;
        Cell after;
    };
    // The right button adds and the middle one takes away, by 1 or with Shift by 5, and the count
    // wraps within 0 to 255: 253 + 5 = 258 becomes 2, and 3 - 5 = -2 becomes 254. Control sets it
    // to 0 with either button, also together with Shift.
    const Case cases[] = {
        {MouseButton::Right, 0, 0, 1},
        {MouseButton::Right, 0, 255, 0},
        {MouseButton::Right, MODIFIER_SHIFT, 253, 2},
        {MouseButton::Middle, 0, 0, 255},
        {MouseButton::Middle, MODIFIER_SHIFT, 3, 254},
        {MouseButton::Middle, 0, 12, 11},
        {MouseButton::Right, MODIFIER_CONTROL, 77, 0},
        {MouseButton::Middle, MODIFIER_CONTROL | MODIFIER_SHIFT, 5, 0},
    };
    for (const Case& c : cases) {
        // The north wall bit is part of the mask but not of the value, so it is cleared here. The
        // check for no walls below depends on that.
        maze_set_cell(*session.document.maze, 8, 3, CELL_CORN | WALL_NORTH, static_cast<Cell>(c.before));
        on_mouse_press(app, c.button, c.modifiers, client_x(8, 7), client_y(3, 7));
        Cell cell = maze_cell(*session.document.maze, 8, 3);
        EXPECT_EQ(cell & CELL_CORN, c.after) << c.before;
        EXPECT_EQ(cell & CELL_WALLS, 0) << "walls untouched";
        char title[32];
        // The star marks unsaved changes, and the count follows right-aligned in ten places.
        std::snprintf(title, sizeof title, "wscuttel* %10d", c.after);
        EXPECT_EQ(w().title, title);
        EXPECT_EQ(w().surface->pixels, reference_picture());
    }
    EXPECT_EQ(w().title, "wscuttel*          0");
}

TEST_F(AppTest, AnEditPresentsOnlyTheFieldsItChanged) {
    struct Case {
        const char* what;
        MouseButton button;
        uint32_t modifiers;
        int32_t x, y;
        std::vector<std::pair<int32_t, int32_t>> fields;  // presented, in order
    };
    const Case cases[] = {
        {"wall", MouseButton::Left, 0, 6, 4, {{6, 4}}},
        {"walls off", MouseButton::Left, MODIFIER_CONTROL, 6, 4, {{6, 4}}},
        {"corn", MouseButton::Right, 0, 19, 14, {{19, 14}}},
        {"home", MouseButton::Left, MODIFIER_SHIFT, 3, 2, {{0, 0}, {3, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The window's counters run on through all cases, so each case compares with their values
        // from just before its press.
        const size_t before = w().presented.size();
        const int64_t pixels = w().presented_pixels;
        const int32_t invalidations = w().invalidations;
        on_mouse_press(app, c.button, c.modifiers, client_x(c.x, 2), client_y(c.y, 8));
        // Moving the home changes two fields, the old one first; the other edits present one. The
        // size is asserted because the loop below reads that many entries from before onwards.
        ASSERT_EQ(w().presented.size(), before + c.fields.size());
        for (size_t i = 0; i < c.fields.size(); ++i) {
            const SurfaceRect want = draw_cell_bounds(app.geometry, c.fields[i].first, c.fields[i].second);
            const SurfaceRect got = w().presented[before + i];
            EXPECT_EQ(got.x, want.x);
            EXPECT_EQ(got.y, want.y);
            // One more than the 16 of a field: the bounds take in the lines on both sides. A wall
            // shared with a neighbour is therefore shown in full without presenting the neighbour
            // too.
            EXPECT_EQ(got.width, 17);
            EXPECT_EQ(got.height, 17);
        }
        // The pixel total would give away a larger area presented on top of the expected ones.
        EXPECT_EQ(w().presented_pixels, pixels + 17 * 17 * static_cast<int64_t>(c.fields.size()));
        EXPECT_EQ(w().invalidations, invalidations);  // no repaint of the whole
    }
}

TEST_F(AppTest, CornPressOnTheHomeFieldDoesNothing) {
    window_set_title(*app.window, "wscuttel          4");
    int32_t presents = w().presents;
    for (MouseButton button : {MouseButton::Right, MouseButton::Middle}) {
        on_mouse_press(app, button, 0, client_x(0, 7), client_y(0, 7));
        on_mouse_press(app, button, MODIFIER_CONTROL, client_x(0, 7), client_y(0, 7));
    }
    EXPECT_EQ(maze_cell(*session.document.maze, 0, 0) & CELL_CORN, 0);
    // The title has neither a star nor a new number: a refused press is no edit and must not even
    // touch the text. The same goes for the presents.
    EXPECT_EQ(w().title, "wscuttel          4");
    EXPECT_EQ(w().presents, presents);
}

TEST_F(AppTest, PressesOnTheOuterWestAndNorthLinesAndDuringARunDoNothing) {
    std::vector<Cell> cells = session.document.maze->cells;
    std::vector<Pixel> pixels = w().surface->pixels;
    // The count of title changes also catches a press that sets the title to the text it already
    // has, which comparing texts would miss.
    size_t titles = w().titles.size();
    // Fields cover the columns from 1 to 320 and the rows from 1 to 240, so column 0 and row 0
    // belong to none. Each button is tried with and without the modifiers, since they lead to
    // different edits.
    auto press_everywhere = [&] {
        for (MouseButton button : {MouseButton::Left, MouseButton::Right, MouseButton::Middle}) {
            for (uint32_t modifiers : {0u, MODIFIER_SHIFT, MODIFIER_CONTROL}) {
                on_mouse_press(app, button, modifiers, 0, 100);  // leftmost column
                on_mouse_press(app, button, modifiers, 100, 0);  // top row
                on_mouse_press(app, button, modifiers, 0, 0);
            }
        }
    };
    press_everywhere();
    EXPECT_EQ(session.document.maze->cells, cells);
    EXPECT_EQ(session.document.maze->home_x, 0);

    // During a run of a controller that never writes, every press is
    // refused; after Stop editing works again.
    ScratchFolder folder("presses");
    // The script turns into sleep and sends no request, so the maze cannot change through the run
    // itself and any difference below comes from a press.
    session.settings.controller = write_script(folder.file("sleeper"), "exec sleep 100\n");
    main_window_command(app, CMD_START_SCUTTEL);
    // Without a run going, the refusals checked below would have nothing to prove, so the test
    // ends here if it did not start.
    ASSERT_TRUE(run_session_active(session.run));
    for (MouseButton button : {MouseButton::Left, MouseButton::Right, MouseButton::Middle}) {
        for (uint32_t modifiers : {0u, MODIFIER_SHIFT, MODIFIER_CONTROL}) {
            on_mouse_press(app, button, modifiers, client_x(5, 8), client_y(5, 2));
            on_mouse_press(app, button, modifiers, client_x(0, 8), client_y(0, 2));
        }
    }
    EXPECT_EQ(session.document.maze->cells, cells);
    EXPECT_EQ(w().surface->pixels, pixels);
    EXPECT_EQ(w().titles.size(), titles);
    // Stopping shows the result in a dialog, so its answer has to be waiting before the command.
    window_headless_answer_dialog(*app.window, {{ok()}});
    main_window_command(app, CMD_STOP_SCUTTEL);
    EXPECT_FALSE(run_session_active(session.run));
    // The same field as during the run. One right press now adds a grain, which shows that Stop
    // has lifted the refusal.
    on_mouse_press(app, MouseButton::Right, 0, client_x(5, 8), client_y(5, 2));
    EXPECT_EQ(maze_cell(*session.document.maze, 5, 5) & CELL_CORN, 1);
}

// Select Scuttel takes a command typed in the name's place, its names
// taken in the folder the dialog showed and kept absolute; what cannot be
// run is refused with why, and the controller stays. A run starts the
// command's program with its arguments.
TEST_F(AppTest, SelectScuttelTakesACommandWithArguments) {
    ScratchFolder folder("command");
    const std::string dir = folder.path().string();
    // Writes its own path and its arguments to "said" beside itself, then sends two requests and
    // reads their replies, so that the run ends by itself.
    write_file(folder.file("mine.sh"),
               "echo \"$0 $*\" > \"$(dirname \"$0\")/said\"; printf 'c\\nd 0\\n'; read r; read r\n");
    // A folder as an argument, to show that names of folders are made absolute just like names of
    // files.
    std::filesystem::create_directory(folder.file("lib"));
    struct Case {
        std::string typed;
        std::string controller;  // "" when refused
        std::string said;        // the start of the message box then
    };
    // Only words that name something in the folder change: "mine.sh" and "lib" get the folder in
    // front and "." becomes the folder itself. "-x" stays, and 'two words' names nothing there and
    // keeps its quotes. The refused commands have an open quote, a redirection and a program that
    // is not found.
    const Case cases[] = {
        {"sh mine.sh 'two words'", "sh " + dir + "/mine.sh 'two words'", ""},
        {"sh -x mine.sh lib .", "sh -x " + dir + "/mine.sh " + dir + "/lib " + dir, ""},
        {"sh 'mine.sh", "", "\"sh 'mine.sh\" cannot be run: the quote ' is not closed."},
        {"sh mine.sh > log", "", "\"sh mine.sh > log\" cannot be run: '>' needs a shell"},
        {"no-such-shell mine.sh", "", "There is no program no-such-shell beside wscuttel or on PATH"},
    };
    for (const Case& c : cases) {
        // Starts each case from the same controller. A refusal must leave exactly this one, and
        // not what an accepted case before it stored.
        session.settings.controller = "cscuttel";
        const size_t boxes = w().message_boxes.size();
        // The last value is the folder the dialog shows when it is accepted. Relative names in the
        // typed command are looked up there and not in the program's current folder.
        window_headless_answer_file(*app.window, {true, c.typed, -1, dir});
        main_window_command(app, CMD_SELECT_SCUTTEL);
        EXPECT_TRUE(w().file_dialogs.back().filters[0].executable);
        if (c.controller.empty()) {
            EXPECT_EQ(session.settings.controller, "cscuttel") << c.typed;
            ASSERT_EQ(w().message_boxes.size(), boxes + 1) << c.typed;
            // Compares only as many characters as the case gives, so further words in the message
            // do not matter.
            EXPECT_EQ(w().message_boxes.back().text.substr(0, c.said.size()), c.said) << c.typed;
        } else {
            EXPECT_EQ(session.settings.controller, c.controller) << c.typed;
            EXPECT_EQ(w().message_boxes.size(), boxes) << c.typed;
        }
    }
    // The next Select Scuttel opens at the file the command runs.
    session.settings.controller = "sh " + dir + "/mine.sh x";
    // Cancelled, as only the name the dialog opens with is of interest: the script, not the "sh"
    // that runs it.
    window_headless_answer_file(*app.window, {false, "", -1});
    main_window_command(app, CMD_SELECT_SCUTTEL);
    EXPECT_EQ(w().file_dialogs.back().file_name, dir + "/mine.sh");

    session.settings.controller = "sh " + dir + "/mine.sh 'two words'";
    window_headless_answer_dialog(*app.window, {{ok()}});
    main_window_command(app, CMD_START_SCUTTEL);
    // The run goes on in another process, so the window is pumped until it has ended. The limit of
    // 60000 ms is reached only when something has gone wrong.
    ASSERT_TRUE(window_headless_run_until(
        *app.window, [&] { return !run_session_active(session.run); }, 60000));
    // The quotes only grouped the words while the command was split; they are not part of the
    // argument the script gets.
    EXPECT_EQ(read_file(folder.file("said")), dir + "/mine.sh two words\n");
}

// Each run starts on the maze the last one started on: the same controller
// scores the same every time. An edit since (or Undo) is the new starting
// point; Run > Start on the Maze as the Last Run Left It starts on the maze
// as the run before left it, as runs once did. The run's step of Undo goes
// back to what was shown before Start.
TEST_F(AppTest, EachRunStartsOnTheSameMaze) {
    // The highest speed there is, so the animated runs take little time.
    settings_set_speed(session.settings, 100.0f);
    ScratchFolder folder("same-maze");
    const std::string lab = folder.file("lab.maz").string();
    auto maze = maze_create(4, 3);
    maze_set_cell(*maze, 1, 0, CELL_CORN, 5);
    ASSERT_EQ(maze_save_file(*maze, lab, safe_save), 0);
    window_headless_answer_file(*app.window, {true, lab, -1});
    main_window_command(app, CMD_LOAD_MAZE);
    ASSERT_EQ(session.document.file, lab);
    EXPECT_EQ(status_maze_words(app), "lab.maz, as loaded");
    // Takes the corn beside home, notes the reply, ends.
    session.settings.controller =
        write_script(folder.file("take"),
                     "cd \"$(dirname \"$0\")\"; for r in c 'm 0' 'l 0 5' 'd 0'; do printf '%s\\n' \"$r\"; "
                     "read reply; case $r in l*) echo \"$reply\" >> replies;; esac; done\n");
    // Queues the answer for the result dialog, starts the controller and waits for the end.
    // ASSERT_TRUE returns from this lambda alone, so the lambda must return void and the test
    // itself carries on after a failure.
    auto run = [&] {
        window_headless_answer_dialog(*app.window, {{ok()}});
        main_window_command(app, CMD_START_SCUTTEL);
        ASSERT_TRUE(window_headless_run_until(
            *app.window, [&] { return !run_session_active(session.run); }, 60000));
        // Brings the run's change into the Undo history at once, since the test undoes it further
        // down.
        run_session_keep_step(session);
    };
    auto corn = [&] { return maze_cell(*session.document.maze, 1, 0) & CELL_CORN; };
    run();
    EXPECT_EQ(corn(), 0u);
    const int32_t first = run_result(*session.run.engine).score;
    EXPECT_EQ(status_maze_words(app), "lab.maz, as loaded");
    run();
    EXPECT_EQ(run_result(*session.run.engine).score, first);
    // The last number of a reply is the corn taken. The maze showed an empty field after the first
    // run, yet the second run again got 5, so it started on the maze from before.
    EXPECT_EQ(read_file(folder.file("replies")), "l 0 0 5\nl 0 0 5\n");

    // The maze as the last run left it, when asked for (kept between launches).
    main_window_command(app, CMD_START_AS_LEFT);
    EXPECT_TRUE(session.settings.start_as_left);
    EXPECT_EQ(status_maze_words(app), "lab.maz, as the last run left it");
    run();
    // Started on what the second run had left, where the corn was gone, so the third reply ends
    // with 0.
    EXPECT_EQ(read_file(folder.file("replies")), "l 0 0 5\nl 0 0 5\nl 0 0 0\n");
    main_window_command(app, CMD_START_AS_LEFT);
    EXPECT_FALSE(session.settings.start_as_left);

    // Undo goes back to what was shown before each run: the runs that took
    // nothing made no step; the first one's gives the corn back, which is
    // then the maze the next run starts on.
    main_window_command(app, CMD_UNDO);
    EXPECT_EQ(corn(), 5u);
    EXPECT_EQ(status_maze_words(app), "lab.maz, edited");
    maze_set_cell(*session.document.maze, 1, 0, CELL_CORN, 2);  // and one more change, as an edit would make
    // The cell was set directly and not by an editing command, so the session has to be told to
    // drop the last run's end. The next run then starts on the maze shown, with its 2 grains.
    run_session_forget_end(session.run);
    run();
    EXPECT_EQ(read_file(folder.file("replies")), "l 0 0 5\nl 0 0 5\nl 0 0 0\nl 0 0 2\n");
    run();
    // The script asks for 5 but the field holds 2, so that is what it gets. The second run gets
    // them again, which shows that the changed maze is now the one put back.
    EXPECT_EQ(read_file(folder.file("replies")), "l 0 0 5\nl 0 0 5\nl 0 0 0\nl 0 0 2\nl 0 0 2\n");
    // Saving after a run keeps the file the next run is told of.
    window_headless_answer_file(*app.window, {true, folder.file("after.maz").string(), -1});
    main_window_command(app, CMD_SAVE_MAZE_AS);
    EXPECT_EQ(status_maze_words(app), "after.maz, edited");
}

// The view opens on the home field, wherever a maze has it, and follows the
// scuttel of a run until the user scrolls; the next run follows again.
TEST_F(AppTest, TheViewShowsTheHomeAndFollowsTheScuttel) {
    ScratchFolder folder("follow");
    const std::string lab = folder.file("lab.maz").string();
    // Larger than the starting maze and with its home far from the corner, so a view left where it
    // was cannot pass for one moved to the home.
    auto maze = maze_create(30, 20);
    maze_set_home(*maze, 21, 13);
    ASSERT_EQ(maze_save_file(*maze, lab, safe_save), 0);
    window_headless_answer_file(*app.window, {true, lab, -1});
    main_window_command(app, CMD_LOAD_MAZE);
    ASSERT_FALSE(w().scrolls_to.empty());
    const SurfaceRect home = draw_cell_bounds(app.geometry, 21, 13);
    EXPECT_EQ(w().scrolls_to.back().x, home.x);
    EXPECT_EQ(w().scrolls_to.back().y, home.y);

    settings_set_speed(session.settings, 100.0f);
    // Takes one step, then creates "ready" and waits until "go" exists. The test can so look at
    // the window in the middle of the run for as long as it needs.
    session.settings.controller =
        write_script(folder.file("walk"),
                     "cd \"$(dirname \"$0\")\"; printf 'c\\n'; read r; printf 'm 0\\n'; read r; touch ready; "
                     "while [ ! -e go ]; do sleep 0.01; done; printf 'd 0\\n'; read r\n");
    // Waits up to 6000 times 5 ms, about 30 seconds, for the script's file. It sleeps without
    // pumping the window, so what the run has posted is taken in only afterwards.
    auto ready = [&] {
        for (int i = 0; i < 6000 && !std::filesystem::exists(folder.file("ready")); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return std::filesystem::exists(folder.file("ready"));
    };
    main_window_command(app, CMD_START_SCUTTEL);
    ASSERT_TRUE(ready());
    EXPECT_TRUE(app.run_view.follow);
    // The window takes what the run posted: the scuttel one field on.
    ASSERT_TRUE(window_headless_run_until(
        *app.window, [&] { return session.run.scuttel_present && run_session_scuttel(session.run).x == 1; }, 60000));
    // Following happens in the tick, so it is called here directly instead of waiting for the
    // timer.
    window_tick(app, run_clock_ms());
    ASSERT_FALSE(w().follows.empty());
    const SurfaceRect walked = draw_cell_bounds(app.geometry, 22, 13);  // one field right of home
    EXPECT_EQ(w().follows.back().x, walked.x);
    EXPECT_EQ(w().follows.back().y, walked.y);
    // The user scrolls: no more following in this run.
    window_headless_user_scroll(*app.window);
    EXPECT_FALSE(app.run_view.follow);
    // A later tick may add nothing to this count: once the user has scrolled, the view is theirs
    // until the run ends.
    const size_t follows = w().follows.size();
    window_tick(app, run_clock_ms());
    EXPECT_EQ(w().follows.size(), follows);
    // Queued before "go" is written, because the script may end right after it and the result
    // dialog then opens while the window is pumped.
    window_headless_answer_dialog(*app.window, {{ok()}});
    write_file(folder.file("go"), "");
    ASSERT_TRUE(window_headless_run_until(
        *app.window, [&] { return !run_session_active(session.run); }, 60000));
    // The next run follows again; View > Follow Scuttel turns it off.
    std::filesystem::remove(folder.file("ready"));
    // With the old files in place, ready() would return before the second run had taken its step,
    // and the script would find "go" and end without waiting.
    std::filesystem::remove(folder.file("go"));
    main_window_command(app, CMD_START_SCUTTEL);
    ASSERT_TRUE(ready());
    EXPECT_TRUE(app.run_view.follow);
    main_window_command(app, CMD_FOLLOW_SCUTTEL);
    EXPECT_FALSE(app.run_view.follow);
    window_tick(app, run_clock_ms());
    EXPECT_EQ(w().follows.size(), follows);
    window_headless_answer_dialog(*app.window, {{ok()}});
    write_file(folder.file("go"), "");
    ASSERT_TRUE(window_headless_run_until(
        *app.window, [&] { return !run_session_active(session.run); }, 60000));
    // Undo of a maze of the same size leaves the view where the user is.
    const size_t scrolls = w().scrolls_to.size();
    maze_set_cell(*session.document.maze, 3, 3, CELL_CORN, 4);
    run_session_forget_end(session.run);
    // Recorded by hand, since the cell was set directly. The maze from the start of the test
    // serves as the one before: it has the same extents and no corn at (3, 3), so Undo changes a
    // cell but not the size.
    undo_step(session.document.undo, *maze, *session.document.maze);
    main_window_command(app, CMD_UNDO);
    EXPECT_EQ(maze_cell(*session.document.maze, 3, 3) & CELL_CORN, 0u);
    EXPECT_EQ(w().scrolls_to.size(), scrolls);
}

// ---------------------------------------------------------------------------
// The window helpers every implementation shares

TEST(WindowHelpers, DialogItemIntReadsUnsignedNumbersOnly) {
    struct Case {
        std::string text;
        uint32_t value;
    };
    // Blanks before and after are skipped, but a sign, a letter or a blank between digits makes
    // the whole text 0. Too large a number stops at 4294967295, though only if nothing else
    // follows: "4294967296x" is 0 again.
    const Case cases[] = {
        {"", 0},
        {"12", 12},
        {" 7 ", 7},
        {"\t42", 42},
        {"7x", 0},
        {"x7", 0},
        {"-1", 0},
        {"+1", 0},
        {"1 2", 0},
        {"0012", 12},
        {"4294967295", 4294967295u},
        {"4294967296", 4294967295u},
        {"99999999999999999999", 4294967295u},
        {"   ", 0},
        {"4294967296x", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dialog_parse_uint(c.text), c.value) << "'" << c.text << "'";
    }
}

TEST(WindowHelpers, DialogItemIntInKeepsTheFieldsRange) {
    struct Case {
        std::string text;
        int32_t low;
        int32_t high;
        int32_t value;
    };
    // Text that is empty reads as 0 and is raised to the lower limit. 4294967295 would be -1 as a
    // signed number and end at 8, so the limits have to be applied before the value is narrowed;
    // the right answer is 64. With 0 for both limits only 0 can come out.
    const Case cases[] = {
        {"9", 8, 64, 9},
        {"7", 8, 64, 8},
        {"", 8, 64, 8},
        {"64", 8, 64, 64},
        {"65", 8, 64, 64},
        {"2147483648", 8, 64, 64},
        {"4294967295", 8, 64, 64},
        {"4294967296", 0, INT32_MAX, INT32_MAX},
        {"2147483647", 0, INT32_MAX, INT32_MAX},
        {"0", 0, 0, 0},
        {"5", 0, 0, 0},
    };
    // A dialog with a single edit field, whose id 7 is the one asked for below.
    DialogResource resource{1, "t", 10, 10, "", 8, {{7, ControlKind::Edit, 0, "", 0, 0, 1, 1}}};
    for (const Case& c : cases) {
        // A dialog whose one field holds the text.
        struct OneField : Dialog {
            std::string text;
        } dialog;
        // Lambdas without captures convert to the plain function pointers the table needs. Only
        // the one that reads a text does any work; its cast is valid because the dialog passed in
        // is a OneField. The table is static, so it is built once and outlives the dialog that
        // points to it.
        static const DialogOps ops = {
            [](Dialog&, int32_t, const std::string&) {},
            [](const Dialog& d, int32_t) { return static_cast<const OneField&>(d).text; },
            [](Dialog&, int32_t) {},
        };
        dialog.ops = &ops;
        dialog.resource = &resource;
        dialog.ended = false;
        dialog.end_value = -1;
        dialog.text = c.text;
        EXPECT_EQ(dialog_item_int_in(dialog, 7, c.low, c.high), c.value)
            << "'" << c.text << "' in " << c.low << ".." << c.high;
    }
}

TEST(WindowHelpers, DialogUnitsFollowTheFontsMetrics) {
    // 52 letters 312 pixels wide (6 each) and 13 high, as the classic
    // 8-point dialog font: the Size dialog is 173 by 88 pixels.
    DialogBaseUnits base = dialog_base_units(312, 13);
    EXPECT_EQ(base.x, 6);
    EXPECT_EQ(base.y, 13);
    // A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
    // height, rounded to the nearest pixel: 115 * 6 / 4 = 172.5 gives 173 and 54 * 13 / 8 = 87.75
    // gives 88.
    EXPECT_EQ(dialog_units_to_x(base, 115), 173);
    EXPECT_EQ(dialog_units_to_y(base, 54), 88);
    EXPECT_EQ(dialog_units_to_x(base, 0), 0);
    EXPECT_EQ(dialog_units_to_y(base, 12), 20);
    // A wider font makes everything wider, in proportion.
    DialogBaseUnits wide = dialog_base_units(390, 16);
    EXPECT_EQ(wide.x, 8);  // 7.5 rounds up
    // Computed from the rounded base: 115 * 8 / 4 = 230. With 7.5 it would have been 215.625, or
    // 216.
    EXPECT_EQ(dialog_units_to_x(wide, 115), 230);
    EXPECT_EQ(dialog_units_to_y(wide, 54), 108);
}

TEST(WindowHelpers, DefaultExtensionIsAddedOnlyWithoutOne) {
    struct Case {
        std::string name;
        std::string extension;
        std::string result;
    };
    // Only the last part of the path is searched for an extension, so the dot in "/home/a.b/maze"
    // does not count, nor does the one that begins ".hidden". A dot at the end does count, which
    // lets a user ask for a name without an extension. An empty name stays empty and does not
    // become ".maz".
    const Case cases[] = {
        {"maze", "maz", "maze.maz"},
        {"maze.txt", "maz", "maze.txt"},
        {"/home/a.b/maze", "maz", "/home/a.b/maze.maz"},
        {"/home/ab/.hidden", "maz", "/home/ab/.hidden.maz"},
        {"maze.", "maz", "maze."},
        {"cscuttel", "", "cscuttel"},
        {"", "maz", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file_dialog_add_extension(c.name, c.extension), c.result) << c.name;
    }
}

}  // namespace
