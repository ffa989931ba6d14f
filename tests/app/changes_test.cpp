// Unsaved changes: the title's mark and the question before a command
// throws the maze away.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/changes.h"
#include "app/main_window.h"
#include "app/maze_files.h"
#include "app/mouse.h"
#include "app/resources.h"
#include "display/draw.h"
#include "maze/maze.h"
#include "maze/maze_file.h"
#include "session/settings.h"
#include "ui/headless/window_headless.h"

namespace fs = std::filesystem;

namespace {

void no_box(const std::string&, const std::string&, MessageIcon) {}

const WindowSystem HEADLESS = {window_headless_create, no_box};

constexpr int32_t SAVE = 0;
constexpr int32_t DISCARD = 1;
constexpr int32_t CANCEL = 2;

class ChangesTest : public ::testing::Test {
protected:
    Session session;
    App app{session, HEADLESS};

    void SetUp() override {
        ASSERT_TRUE(app_start(app));
        window_headless_pump(*app.window);
        dir = fs::temp_directory_path() / ("scuttel-changes-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = (dir / "lab.maz").string();
    }
    void TearDown() override {
        app_finish(app);
        fs::remove_all(dir);
    }

    HeadlessWindow& w() { return window_headless(*app.window); }

    // A wall put with the mouse on field (5, 5): the edit of the tests.
    void edit() {
        const FieldGeometry& g = app.geometry;
        on_mouse_press(app, MouseButton::Left, 0, g.origin_x + 16 * 5 + 1, g.origin_y - 16 * 5 - 7);
        window_headless_pump(*app.window);
    }
    bool edited() { return (maze_cell(*session.document.maze, 5, 5) & WALL_WEST) != 0; }

    // A grain more on field (6, 6), with the mouse; how many there are.
    void add_grain() {
        const FieldGeometry& g = app.geometry;
        on_mouse_press(app, MouseButton::Right, 0, g.origin_x + 16 * 6 + 7, g.origin_y - 16 * 6 - 7);
    }
    int32_t grains() { return maze_cell(*session.document.maze, 6, 6) & CELL_CORN; }

    // Saves the current maze as lab.maz, through Save As.
    void save_as() {
        window_headless_answer_file(*app.window, {true, file, -1});
        main_window_command(app, CMD_SAVE_MAZE_AS);
    }

    fs::path dir;
    std::string file;
};

TEST_F(ChangesTest, TheTitleMarksChangesUntilTheyAreSaved) {
    EXPECT_FALSE(session.document.changed);
    EXPECT_EQ(w().title, "wscuttel");
    edit();
    EXPECT_TRUE(session.document.changed);
    EXPECT_EQ(w().title, "wscuttel*");
    // Opening a menu and a repaint keep the mark.
    main_window_init_menu(app);
    EXPECT_EQ(w().title, "wscuttel*");
    save_as();
    EXPECT_FALSE(session.document.changed);
    EXPECT_EQ(w().title, "wscuttel");
    // Nothing is asked without changes.
    main_window_command(app, CMD_CLEAR_MAZE);
    window_headless_pump(*app.window);
    EXPECT_TRUE(w().questions.empty());
    EXPECT_EQ(w().title, "wscuttel*");
    // A load puts it back to unchanged.
    window_headless_answer_question(*app.window, DISCARD);
    window_headless_answer_file(*app.window, {true, file, -1});
    main_window_command(app, CMD_LOAD_MAZE);
    window_headless_pump(*app.window);
    EXPECT_EQ(w().title, "wscuttel");
    EXPECT_TRUE(edited());
    EXPECT_EQ(changes_title(app, "wscuttel*        12"), "wscuttel        12");
    EXPECT_EQ(changes_title(app, "other"), "other");
}

// What a command does once it may go on.
struct Command {
    const char* name;
    int32_t id;
    bool close;  // the close box rather than a menu command
};

const Command COMMANDS[] = {
    {"Quit", CMD_QUIT, false},
    {"close", 0, true},
    {"Load", CMD_LOAD_MAZE, false},
    {"Reload", CMD_RELOAD_MAZE, false},
    {"Clear", CMD_CLEAR_MAZE, false},
    {"Randomize", CMD_RANDOMIZE_MAZE, false},
    {"Set Size", CMD_SET_MAZE_SIZE, false},
};

TEST_F(ChangesTest, EveryCommandThatThrowsTheMazeAwayAsksAndCancelKeepsIt) {
    save_as();
    for (const Command& c : COMMANDS) {
        for (int32_t answer : {CANCEL, DISCARD, SAVE}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(answer));
            add_grain();
            const int32_t before = grains();
            ASSERT_TRUE(session.document.changed);
            size_t questions = w().questions.size();
            size_t dialogs = w().dialogs.size();
            size_t files = w().file_dialogs.size();
            w().quit = false;
            window_headless_answer_question(*app.window, answer);
            // The commands' own dialogs are cancelled, the file chosen.
            window_headless_answer_dialog(*app.window, {{{{}, DialogMessage::Command, DIALOG_CANCEL}}});
            window_headless_answer_file(*app.window, {true, file, -1});
            if (c.close) {
                main_window_close(app);
            } else {
                main_window_command(app, c.id);
            }
            window_headless_pump(*app.window);
            ASSERT_EQ(w().questions.size(), questions + 1);
            const HeadlessQuestion& q = w().questions.back();
            EXPECT_EQ(q.text, "Save changes to lab.maz?");
            EXPECT_EQ(q.caption, "wscuttel");
            EXPECT_EQ(q.buttons, (std::vector<std::string>{"&Save", "&Discard", "&Cancel"}));
            EXPECT_EQ(q.default_index, SAVE);
            EXPECT_EQ(q.cancel_index, CANCEL);
            bool went_on = answer != CANCEL;
            EXPECT_EQ(w().quit, went_on && (c.close || c.id == CMD_QUIT));
            bool dialog = c.id == CMD_RANDOMIZE_MAZE || c.id == CMD_SET_MAZE_SIZE;
            EXPECT_EQ(w().dialogs.size(), dialogs + (went_on && dialog ? 1 : 0));
            EXPECT_EQ(w().file_dialogs.size(), files + (went_on && c.id == CMD_LOAD_MAZE ? 1 : 0));
            if (answer == CANCEL) {
                EXPECT_EQ(grains(), before);
                EXPECT_TRUE(session.document.changed);
                EXPECT_EQ(w().title.substr(0, 9), "wscuttel*");
            }
            if (answer == SAVE) {
                // The edit went to the file first.
                std::FILE* in = std::fopen(file.c_str(), "r");
                ASSERT_NE(in, nullptr);
                std::unique_ptr<Maze> saved = maze_read(in);
                std::fclose(in);
                ASSERT_TRUE(saved);
                EXPECT_EQ(maze_cell(*saved, 6, 6) & CELL_CORN, before);
            }
            // Drop the dialogs' answers nobody asked for.
            w().dialog_answers.clear();
            w().file_answers.clear();
        }
    }
}

TEST_F(ChangesTest, SaveThatCannotSaveGoesNoFurther) {
    // No name yet: Save asks for one; a cancelled name quits nothing.
    edit();
    window_headless_answer_question(*app.window, SAVE);
    window_headless_answer_file(*app.window, {false, "", -1});
    main_window_command(app, CMD_QUIT);
    ASSERT_EQ(w().questions.size(), 1u);
    EXPECT_EQ(w().questions.back().text, "Save changes to the new maze?");
    EXPECT_FALSE(w().quit);
    // A file that cannot be written: reported, and the maze stays.
    session.document.file = (dir / "no" / "such" / "folder.maz").string();
    window_headless_answer_question(*app.window, SAVE);
    main_window_command(app, CMD_CLEAR_MAZE);
    EXPECT_EQ(w().message_boxes.size(), 1u);
    EXPECT_TRUE(edited());
    EXPECT_TRUE(session.document.changed);
    // Closing the box without an answer is Cancel.
    main_window_close(app);
    EXPECT_FALSE(w().quit);
    EXPECT_EQ(w().questions.size(), 3u);
}

}  // namespace
