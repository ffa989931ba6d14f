// The maze file commands with scripted file dialogs, and the safe save.

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/main_window.h"
#include "app/maze_files.h"
#include "app/resources.h"
#include "display/draw.h"
#include "maze/maze.h"
#include "maze/maze_file.h"
#include "session/settings.h"
#include "tests/support/maze_text.h"
#include "ui/headless/window_headless.h"

namespace fs = std::filesystem;

namespace {

// Drives loading, reloading and saving of mazes through the app with a headless window in place of
// a real one. A test queues the answer to a dialog first, then issues the command, then looks at
// the document, the recorded dialogs and message boxes, and the files on disk. The answer has to
// come first because the dialog opens and closes inside the command. The fixture owns the session,
// the started app and a scratch folder, so nothing carries over from one test to the next.
void no_box(const std::string&, const std::string&, MessageIcon) {}

const WindowSystem HEADLESS = {window_headless_create, no_box};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream closes when the function returns, so the whole text is in the file before a command
// reads it.
void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The .maz text of maze, as maze_write makes it.
std::string maz_text(const Maze& maze) { return maze_to_text(maze); }

// A small maze with something in it: 8 by 4, a wall, corn and a home.
std::unique_ptr<Maze> sample_maze(int32_t xext = 8, int32_t yext = 4) {
    auto maze = maze_create(xext, yext);
    // The fourth argument selects which bits of the cell change and the fifth gives their new
    // value, so setting a wall leaves the corn alone and the other way round.
    maze_set_cell(*maze, 1, 1, WALL_EAST, WALL_EAST);
    maze_set_cell(*maze, 3, 1, CELL_CORN, 7);
    maze_set_home(*maze, 2, 0);
    return maze;
}

class MazeFilesTest : public ::testing::Test {
protected:
    // Declared before app, which is built from it, so it is constructed first and destroyed last.
    Session session;
    App app{session, HEADLESS};

    void SetUp() override {
        ASSERT_TRUE(app_start(app));
        window_headless_pump(*app.window);
        // The process id keeps test processes running side by side apart, and the test name keeps
        // the tests of one process apart. Since process ids come round again, an old folder of the
        // same name is cleared before use.
        dir = fs::temp_directory_path() / ("scuttel-maze-files-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        app_finish(app);
        fs::remove_all(dir);
    }

    HeadlessWindow& w() { return window_headless(*app.window); }

    // The last field is the filter the user picked; TheDialogKeepsTheChosenFilter passes 1 there,
    // while these helpers pass -1 because they make no choice.
    void answer(const std::string& name) { window_headless_answer_file(*app.window, {true, name, -1}); }
    void answer_cancel() { window_headless_answer_file(*app.window, {false, "", -1}); }

    // The files in dir, to see that no new file was left behind.
    size_t file_count() {
        // Counts the direct entries only, without descending into folders. A symbolic link counts
        // as an entry of its own beside its target.
        size_t n = 0;
        for (const auto& entry : fs::directory_iterator(dir)) {
            (void)entry;
            ++n;
        }
        return n;
    }

    fs::path dir;
};

TEST_F(MazeFilesTest, LoadCancelledChangesNothing) {
    // A copy, not a reference, because a load may replace the maze it came from.
    std::vector<Cell> cells = session.document.maze->cells;
    int32_t invalidations = w().invalidations;
    answer_cancel();
    main_window_command(app, CMD_LOAD_MAZE);
    EXPECT_EQ(session.document.maze->cells, cells);
    EXPECT_EQ(session.document.file, "<noname>");
    EXPECT_EQ(w().invalidations, invalidations);
    // The window is 16 pixels per cell plus one closing line: 20 cells give 20 * 16 + 1 = 321.
    EXPECT_EQ(w().client_width, 321);
    EXPECT_TRUE(w().message_boxes.empty());
    ASSERT_EQ(w().file_dialogs.size(), 1u);
    const HeadlessFileRecord& record = w().file_dialogs[0];
    EXPECT_EQ(record.title, "Select Maze File");
    ASSERT_EQ(record.filters.size(), 2u);
    EXPECT_EQ(record.filters[0].name, "maze (*.maz)");
    EXPECT_EQ(record.filters[0].pattern, "*.maz");
    EXPECT_EQ(record.filters[1].name, "all files (*)");
    EXPECT_EQ(record.filters[1].pattern, "*");
    EXPECT_EQ(record.filter_index, 0);
    EXPECT_EQ(record.default_extension, "maz");
    EXPECT_EQ(record.must_exist, FileMustExist::File);
    EXPECT_FALSE(record.saving);
}

TEST_F(MazeFilesTest, LoadFailuresReportTheNameAndKeepTheMaze) {
    // The header promises 4 by 2 cells, which is 8, but only 7 follow. In letter.maz the count is
    // right and the g is no hex digit.
    write_file(dir / "short.maz", "4 2 1 0\n6000 3000 6000 3007\nc002 8800 8000\n");
    write_file(dir / "letter.maz", "2 1 0 0\nc800 g900\n");
    write_file(dir / "empty.maz", "");
    struct Case {
        std::string name;
        std::string message;
    };
    const Case cases[] = {
        {(dir / "missing.maz").string(), "cannot open file\n" + (dir / "missing.maz").string()},
        {(dir / "short.maz").string(), "read error on file\n" + (dir / "short.maz").string()},
        {(dir / "letter.maz").string(), "read error on file\n" + (dir / "letter.maz").string()},
        {(dir / "empty.maz").string(), "read error on file\n" + (dir / "empty.maz").string()},
    };
    // Makes the maze differ from the one the app starts with, so that a failed load which reset it
    // would be noticed.
    maze_set_cell(*session.document.maze, 2, 2, CELL_CORN, 9);
    std::vector<Cell> cells = session.document.maze->cells;
    for (const Case& c : cases) {
        int32_t invalidations = w().invalidations;
        answer(c.name);
        main_window_command(app, CMD_LOAD_MAZE);
        // Stops the test here if no box came up, since back() on an empty list is undefined. The
        // boxes pile up over the cases, so the last one belongs to this case.
        ASSERT_FALSE(w().message_boxes.empty());
        EXPECT_EQ(w().message_boxes.back().text, c.message);
        EXPECT_EQ(w().message_boxes.back().caption, "wscuttel");
        EXPECT_EQ(session.document.maze->cells, cells);
        EXPECT_EQ(session.document.file, "<noname>");
        EXPECT_EQ(session.document.maze->xext, 20);
        EXPECT_EQ(w().invalidations, invalidations) << "no refit";
    }
}

TEST_F(MazeFilesTest, LoadReplacesTheMazeRefitsAndReloadReadsTheFileAgain) {
    fs::path file = dir / "small.maz";
    auto maze = sample_maze();
    write_file(file, maz_text(*maze));
    answer(file.string());
    main_window_command(app, CMD_LOAD_MAZE);
    window_headless_pump(*app.window);
    EXPECT_TRUE(w().message_boxes.empty());
    EXPECT_EQ(session.document.maze->cells, maze->cells);
    EXPECT_EQ(session.document.maze->home_x, 2);
    EXPECT_EQ(session.document.maze->xext, 8);
    EXPECT_EQ(session.document.maze->yext, 4);
    EXPECT_EQ(session.document.file, file.string());
    // 8 * 16 + 1 = 129 wide and 4 * 16 + 1 = 65 high. The origin at 64 is the bottom pixel row,
    // because y counts upwards in the maze.
    EXPECT_EQ(w().client_width, 129);
    EXPECT_EQ(w().client_height, 65);
    EXPECT_EQ(app.geometry.origin_y, 64);

    // Reload reads the file again without asking, and refits.
    auto bigger = sample_maze(10, 6);
    // The far corner of the bigger maze lies outside the old 8 by 4, so a reload that kept the old
    // extents could not pass.
    maze_set_cell(*bigger, 9, 5, CELL_CORN, 200);
    write_file(file, maz_text(*bigger));
    main_window_command(app, CMD_RELOAD_MAZE);
    // The window is painted while pumping, so the pixels compared below are current only after
    // this.
    window_headless_pump(*app.window);
    EXPECT_EQ(w().file_dialogs.size(), 1u);
    EXPECT_EQ(session.document.maze->cells, bigger->cells);
    EXPECT_EQ(w().client_width, 161);
    EXPECT_EQ(w().client_height, 97);
    // Drawing the maze straight onto a surface of the expected size gives the picture the whole
    // window must match, pixel for pixel.
    auto reference = surface_create(161, 97);
    draw_maze(*reference, *session.document.maze);
    EXPECT_EQ(w().surface->pixels, reference->pixels);

    // A reload that fails keeps the maze, the name and the window.
    fs::remove(file);
    main_window_command(app, CMD_RELOAD_MAZE);
    ASSERT_EQ(w().message_boxes.size(), 1u);
    EXPECT_EQ(w().message_boxes[0].text, "cannot open file\n" + file.string());
    EXPECT_EQ(session.document.maze->cells, bigger->cells);
    EXPECT_EQ(session.document.file, file.string());
    EXPECT_EQ(w().client_width, 161);
}

TEST_F(MazeFilesTest, ReloadAndSaveAskWhileThereIsNoName) {
    fs::path file = dir / "first.maz";
    write_file(file, maz_text(*sample_maze()));
    answer(file.string());
    // With the placeholder name there is no file to read again, so reload behaves like load and
    // opens the dialog.
    main_window_command(app, CMD_RELOAD_MAZE);
    ASSERT_EQ(w().file_dialogs.size(), 1u);
    EXPECT_FALSE(w().file_dialogs[0].saving);
    EXPECT_EQ(session.document.file, file.string());

    // Only the document forgets its name here; the name remembered for the dialog is kept apart
    // and must survive.
    session.document.file = "<noname>";
    answer_cancel();
    main_window_command(app, CMD_SAVE_MAZE);
    ASSERT_EQ(w().file_dialogs.size(), 2u);
    EXPECT_TRUE(w().file_dialogs[1].saving);
    EXPECT_EQ(w().file_dialogs[1].must_exist, FileMustExist::Path);
    // The dialog opens with the last name any maze command used.
    EXPECT_EQ(w().file_dialogs[1].file_name, file.string());
    EXPECT_EQ(session.document.file, "<noname>");
}

TEST_F(MazeFilesTest, SaveAsAddsTheExtensionAndSaveWritesBackWithoutAsking) {
    maze_set_cell(*session.document.maze, 5, 5, CELL_CORN, 42);
    // Given without an extension, so the file written and the name the document takes must both be
    // mine.maz.
    answer((dir / "mine").string());
    main_window_command(app, CMD_SAVE_MAZE_AS);
    fs::path file = dir / "mine.maz";
    EXPECT_TRUE(w().message_boxes.empty());
    EXPECT_EQ(session.document.file, file.string());
    EXPECT_EQ(read_file(file), maz_text(*session.document.maze));

    maze_set_cell(*session.document.maze, 6, 6, CELL_CORN, 43);
    main_window_command(app, CMD_SAVE_MAZE);
    EXPECT_EQ(w().file_dialogs.size(), 1u);
    EXPECT_EQ(read_file(file), maz_text(*session.document.maze));
    EXPECT_EQ(file_count(), 1u) << "nothing left beside the file";

    // Load after Save As reads it back as it was written.
    auto saved = std::make_unique<Maze>(*session.document.maze);
    main_window_command(app, CMD_CLEAR_MAZE);
    // Answers are button positions counted from 0, so 1 is the second button.
    window_headless_answer_question(*app.window, 1);  // discard the cleared maze
    main_window_command(app, CMD_RELOAD_MAZE);
    EXPECT_EQ(session.document.maze->cells, saved->cells);
}

TEST_F(MazeFilesTest, SaveKeepsTheFilesPermissionsAndALinkStaysALink) {
    fs::path real = dir / "real.maz";
    fs::path link = dir / "link.maz";
    write_file(real, "old\n");
    // Under the common umask of 022 a new file would get 0644, so 0640 shows whether the old mode
    // was carried over.
    chmod(real.c_str(), 0640);
    fs::create_symlink(real, link);
    // Saving goes through the link. Renaming a new file onto the link's own name would turn it
    // into a plain file and leave real.maz with its old text.
    answer(link.string());
    main_window_command(app, CMD_SAVE_MAZE_AS);
    EXPECT_TRUE(w().message_boxes.empty());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_file(real), maz_text(*session.document.maze));
    struct stat st;
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(file_count(), 2u);
}

TEST_F(MazeFilesTest, WriteErrorLeavesTheOldFileAndTheName) {
    // A file size limit makes the write fail part way, as a full disk does.
    fs::path file = dir / "kept.maz";
    auto small = sample_maze();
    std::string old_text = maz_text(*small);
    write_file(file, old_text);
    // The old text is shorter than the limit set below, so a new text cut off at 1000 bytes could
    // never be taken for it.
    ASSERT_LT(old_text.size(), 1000u);

    // 64 * 64 = 4096 cells at four hex digits and a separator each come to about 20480 bytes, far
    // over the limit.
    session.document.maze = maze_create(64, 64);  // some 20 kB of text
    // Differs from the name being saved to, so a failed Save As that took the new name anyway
    // would show.
    session.document.file = (dir / "other.maz").string();
    answer(file.string());
    // By default this signal ends the process. Ignored, it lets the write return an error that the
    // save can report.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit old_limit;
    getrlimit(RLIMIT_FSIZE, &old_limit);
    struct rlimit limit = old_limit;
    // Only the soft limit is lowered, since an unprivileged process could not raise the hard limit
    // again.
    limit.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &limit);
    main_window_command(app, CMD_SAVE_MAZE_AS);
    // The limit and the signal apply to the whole process, so both are put back before the first
    // ASSERT, which could leave the test early.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, SIG_DFL);

    ASSERT_EQ(w().message_boxes.size(), 1u);
    EXPECT_EQ(w().message_boxes[0].text, "write error on file\n" + file.string());
    EXPECT_EQ(read_file(file), old_text);
    EXPECT_EQ(session.document.file, (dir / "other.maz").string());
    EXPECT_EQ(file_count(), 1u) << "the half-written file is gone";
}

TEST_F(MazeFilesTest, SaveIntoAMissingFolderCannotOpenTheFile) {
    fs::path file = dir / "no such folder" / "x.maz";
    answer(file.string());
    // Called directly rather than through the menu command, to see the return value as well.
    EXPECT_FALSE(maze_file_save_as(app));
    ASSERT_EQ(w().message_boxes.size(), 1u);
    EXPECT_EQ(w().message_boxes[0].text, "cannot open file\n" + file.string());
    EXPECT_EQ(session.document.file, "<noname>");
}

TEST_F(MazeFilesTest, NamesHaveNoLengthLimit) {
    fs::path deep = dir;
    for (int i = 0; i < 6; ++i) {
        deep /= std::string(60, static_cast<char>('a' + i));
    }
    fs::create_directories(deep);
    // Six folders of 60 letters with their separators make 366 characters, and this name adds 205
    // more, so the path passes 560 whatever the scratch folder is called. Each part stays under
    // the usual limit of 255 for a single name.
    fs::path file = deep / (std::string(200, 'm') + ".maz");
    ASSERT_GT(file.string().size(), 560u);
    maze_set_cell(*session.document.maze, 1, 1, CELL_CORN, 5);
    answer(file.string());
    EXPECT_TRUE(maze_file_save_as(app));
    EXPECT_EQ(session.document.file, file.string());
    EXPECT_EQ(read_file(file), maz_text(*session.document.maze));
    main_window_command(app, CMD_CLEAR_MAZE);
    EXPECT_TRUE(maze_file_reload(app));
    // The maze was cleared in between, so the corn can only have come from the file.
    EXPECT_EQ(maze_cell(*session.document.maze, 1, 1) & CELL_CORN, 5);
    EXPECT_TRUE(w().message_boxes.empty());
}

TEST_F(MazeFilesTest, TheDialogKeepsTheChosenFilter) {
    fs::path file = dir / "plain";
    write_file(file, maz_text(*sample_maze()));
    window_headless_answer_file(*app.window, {true, file.string(), 1});
    main_window_command(app, CMD_LOAD_MAZE);
    answer_cancel();
    main_window_command(app, CMD_LOAD_MAZE);
    ASSERT_EQ(w().file_dialogs.size(), 2u);
    // The record holds the filter the second dialog opened with, which is the one picked in the
    // first, although this time it was cancelled.
    EXPECT_EQ(w().file_dialogs[1].filter_index, 1);
}

}  // namespace

TEST_F(MazeFilesTest, AMicromouseMazeIsReadAndSavedBackAsOneWhileItFits) {
    const std::string contest =
        "o---o---o---o\n"
        "|     G     |\n"
        "o   o---o   o\n"
        "| S |       |\n"
        "o---o---o---o\n";
    fs::path file = dir / "contest.txt";
    write_file(file, contest);
    answer(file.string());
    main_window_command(app, CMD_LOAD_MAZE);
    EXPECT_TRUE(w().message_boxes.empty());
    // Each cell takes four characters across and two lines down, plus a closing post and line: 13
    // characters make 3 columns and 5 lines make 2 rows.
    EXPECT_EQ(session.document.maze->xext, 3);
    EXPECT_EQ(session.document.maze->yext, 2);
    // The G stands in the middle of the upper row. Rows count from the bottom, so that is cell (1,
    // 1), and the goal becomes one corn.
    EXPECT_EQ(maze_cell(*session.document.maze, 1, 1) & CELL_CORN, 1);

    // Saved under its own name it stays a contest text; corn of another
    // size no longer fits one, and the file is left as it was.
    maze_set_cell(*session.document.maze, 2, 0, WALL_WEST, WALL_WEST);
    main_window_command(app, CMD_SAVE_MAZE);
    EXPECT_TRUE(w().message_boxes.empty());
    const std::string walled = read_file(file);
    EXPECT_EQ(walled.substr(walled.find("| S |")), "| S |   |   |\no---o---o---o\n");
    maze_set_cell(*session.document.maze, 2, 0, CELL_CORN, 3);
    main_window_command(app, CMD_SAVE_MAZE);
    ASSERT_EQ(w().message_boxes.size(), 1u);
    EXPECT_NE(w().message_boxes[0].text.find("can no longer be saved as the micromouse maze"), std::string::npos);
    EXPECT_EQ(read_file(file), walled);
    answer((dir / "contest.maz").string());
    main_window_command(app, CMD_SAVE_MAZE_AS);
    EXPECT_EQ(read_file(dir / "contest.maz"), maz_text(*session.document.maze));

    // A broken text says where it breaks.
    write_file(dir / "broken.txt", "o---o\n| q |\no---o\n");
    answer((dir / "broken.txt").string());
    main_window_command(app, CMD_LOAD_MAZE);
    // The first box is the refused save from above, so the one for the broken text is at index 1.
    ASSERT_EQ(w().message_boxes.size(), 2u);
    EXPECT_EQ(w().message_boxes[1].text,
              "read error on file\n" + (dir / "broken.txt").string() + "\nline 2, column 3: unknown mark 'q'");
}
