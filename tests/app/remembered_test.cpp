// What the window remembers between launches (in a store in memory), Open
// Recent, and Select Scuttel's offer to make a file executable.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/changes.h"
#include "app/controller_choice.h"
#include "app/main_window.h"
#include "app/maze_files.h"
#include "app/menus.h"
#include "app/recent.h"
#include "app/resources.h"
#include "maze/maze.h"
#include "maze/maze_save.h"
#include "os/safe_save.h"
#include "session/settings.h"
#include "ui/headless/window_headless.h"
#include "ui/settings_store.h"

namespace fs = std::filesystem;

namespace {

void no_box(const std::string&, const std::string&, MessageIcon) {}

class RememberedTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("scuttel-remembered-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        launch();
    }
    void TearDown() override {
        app_finish(app);
        fs::remove_all(dir);
    }

    // Ends the program (when it runs) and starts it again on the same store.
    void launch() {
        if (app.window) {
            app_finish(app);
        }
        recent_set(app, {});
        system.store = &store;
        ASSERT_TRUE(app_start(app));
        window_headless_pump(*app.window);
    }

    HeadlessWindow& w() { return window_headless(*app.window); }

    // A maze file of xext columns in the test's folder.
    std::string maze_file(const std::string& name, int32_t xext = 8) {
        std::string path = (dir / name).string();
        auto maze = maze_create(xext, 3);
        EXPECT_EQ(maze_save_file(*maze, path, safe_save), 0);
        return path;
    }

    void load(const std::string& path) {
        window_headless_answer_file(*app.window, {true, path, -1});
        main_window_command(app, CMD_LOAD_MAZE);
    }

    std::vector<std::string> menu() {
        std::vector<std::string> texts;
        for (int i = 0; i < RECENT_COUNT; ++i) {
            MenuItemState item = window_menu_item(*app.window, CMD_RECENT_FIRST + i);
            if (item.visible) {
                texts.push_back(item.text);
            }
        }
        return texts;
    }

    MemorySettingsStore store;
    WindowSystem system = {window_headless_create, no_box};
    Session session;
    App app{session, system};
    fs::path dir;
};

TEST_F(RememberedTest, SpeedControllerAndLastMazeComeBackAtTheNextLaunch) {
    EXPECT_FALSE(window_menu_item(*app.window, CMD_OPEN_RECENT).enabled);
    std::string lab = maze_file("lab.maz");
    load(lab);
    settings_set_speed(session.settings, 12.5f);
    window_headless_answer_file(*app.window, {true, "/opt/learner/my_scuttel", -1});
    main_window_command(app, CMD_SELECT_SCUTTEL);
    launch();
    EXPECT_EQ(session.settings.speed, 12.5f);
    EXPECT_EQ(session.settings.controller, "/opt/learner/my_scuttel");
    // The new launch has its own first maze; Load opens at the last one.
    EXPECT_EQ(session.document.file, NO_MAZE_FILE);
    window_headless_answer_file(*app.window, {false, "", -1});
    main_window_command(app, CMD_LOAD_MAZE);
    EXPECT_EQ(w().file_dialogs.back().file_name, lab);
    EXPECT_EQ(menu(), (std::vector<std::string>{"&1 " + lab}));
    EXPECT_TRUE(window_menu_item(*app.window, CMD_OPEN_RECENT).enabled);
}

TEST_F(RememberedTest, ValuesThatCannotBeReadStayAtTheirDefaults) {
    app_finish(app);  // which remembers what it has
    store.values["run/speed"] = "fast";
    store.values["run/controller"] = "";
    store.values["maze/recent"] = "\n\n";
    launch();
    EXPECT_EQ(session.settings.speed, 2.5f);
    EXPECT_EQ(session.settings.controller, "cscuttel");
    EXPECT_TRUE(app.recent.files.empty());
    app_finish(app);
    store.values["run/speed"] = "1e9";
    launch();
    EXPECT_EQ(session.settings.speed, 100.0f);
}

TEST_F(RememberedTest, OpenRecentListsTheLastEightNewestFirstEachOnce) {
    std::vector<std::string> files;
    for (int i = 0; i < 10; ++i) {
        files.push_back(maze_file("m" + std::to_string(i) + "&.maz", 8 + i));
        load(files.back());
    }
    // Saving puts its name on top too; one name is listed once.
    load(files[4]);
    std::vector<std::string> want;
    for (int i : {4, 9, 8, 7, 6, 5, 3, 2}) {
        // "&" in a name is shown as one, not as a mnemonic.
        std::string shown = files[static_cast<size_t>(i)];
        shown.replace(shown.size() - 5, 1, "&&");
        want.push_back("&" + std::to_string(want.size() + 1) + " " + shown);
    }
    EXPECT_EQ(menu(), want);
    launch();
    EXPECT_EQ(menu(), want);

    // An item opens its maze, the window taking its size.
    main_window_command(app, CMD_RECENT_FIRST + 1);
    EXPECT_EQ(session.document.file, files[9]);
    EXPECT_EQ(session.document.maze->xext, 17);
    EXPECT_EQ(w().client_width, 16 * 17 + 1);
    EXPECT_EQ(app.recent.files.front(), files[9]);

    // Unsaved changes are asked about first; Cancel keeps the maze.
    session.document.changed = true;
    main_window_command(app, CMD_RECENT_FIRST + 2);
    EXPECT_EQ(w().questions.size(), 1u);
    EXPECT_EQ(session.document.file, files[9]);

    // A file gone is reported and the maze stays.
    session.document.changed = false;
    fs::remove(files[4]);
    main_window_command(app, CMD_RECENT_FIRST + 1);
    EXPECT_EQ(w().message_boxes.size(), 1u);
    EXPECT_EQ(session.document.file, files[9]);

    // During a run the submenu is gray.
    set_running(app, true);
    EXPECT_FALSE(window_menu_item(*app.window, CMD_OPEN_RECENT).enabled);
    set_running(app, false);
    EXPECT_TRUE(window_menu_item(*app.window, CMD_OPEN_RECENT).enabled);
}

TEST_F(RememberedTest, AMazeFileDroppedOnTheWindowOpensAsLoadOpensIt) {
    std::string wide = maze_file("wide.maz", 30);
    window_headless_drop_file(*app.window, wide);
    EXPECT_EQ(session.document.maze->xext, 30);
    EXPECT_EQ(session.document.file, wide);
    EXPECT_EQ(w().client_width, 16 * 30 + 1);
    EXPECT_EQ(app.recent.files.front(), wide);
    // Unsaved changes are asked about first; a file that is no maze is
    // reported and changes nothing.
    session.document.changed = true;
    window_headless_drop_file(*app.window, maze_file("other.maz", 9));
    EXPECT_EQ(w().questions.size(), 1u);
    EXPECT_EQ(session.document.maze->xext, 30);
    session.document.changed = false;
    std::string text = (dir / "notes.txt").string();
    std::ofstream(text) << "not a maze\n";
    window_headless_drop_file(*app.window, text);
    EXPECT_EQ(w().message_boxes.size(), 1u);
    EXPECT_EQ(session.document.maze->xext, 30);
    EXPECT_EQ(app.recent.files.front(), wide);
}

TEST_F(RememberedTest, SelectScuttelOffersToMakeAFileExecutable) {
    std::string script = (dir / "my_scuttel.py").string();
    std::ofstream(script) << "print('hello')\n";
    ASSERT_EQ(chmod(script.c_str(), 0644), 0);
    // Cancel: the file stays as it was, and so does the controller.
    window_headless_answer_file(*app.window, {true, script, 1});
    window_headless_answer_question(*app.window, 1);
    main_window_command(app, CMD_SELECT_SCUTTEL);
    ASSERT_EQ(w().questions.size(), 1u);
    EXPECT_NE(w().questions[0].text.find("chmod +x"), std::string::npos);
    EXPECT_EQ(w().questions[0].buttons, (std::vector<std::string>{"&Make Executable", "&Cancel"}));
    EXPECT_NE(access(script.c_str(), X_OK), 0);
    EXPECT_EQ(session.settings.controller, "cscuttel");
    // Make Executable: execute where it may be read, and it is chosen.
    window_headless_answer_file(*app.window, {true, script, 1});
    window_headless_answer_question(*app.window, 0);
    main_window_command(app, CMD_SELECT_SCUTTEL);
    EXPECT_EQ(access(script.c_str(), X_OK), 0);
    struct stat info;
    ASSERT_EQ(stat(script.c_str(), &info), 0);
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(info.st_mode & 0777, (0755 & ~mask) | 0644);
    EXPECT_EQ(session.settings.controller, script);
    // An executable file is chosen without a question.
    window_headless_answer_file(*app.window, {true, script, 1});
    main_window_command(app, CMD_SELECT_SCUTTEL);
    EXPECT_EQ(w().questions.size(), 2u);
}

}  // namespace
