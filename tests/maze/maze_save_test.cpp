#include "maze/maze_save.h"
#include "os/safe_save.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "maze/maze.h"
#include "maze/maze_file.h"
#include "tests/support/files.h"
#include "tests/support/maze_text.h"

namespace fs = std::filesystem;

namespace {

std::string maz_text(const Maze& maze) { return maze_to_text(maze); }

std::unique_ptr<Maze> sample_maze(int32_t xext = 5, int32_t yext = 3) {
    std::unique_ptr<Maze> maze = maze_create(xext, yext);
    maze_set_cell(*maze, 1, 1, WALL_EAST, WALL_EAST);
    maze_set_cell(*maze, 3, 2, CELL_CORN, 9);
    return maze;
}

mode_t mode_of(const fs::path& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class MazeSave : public ::testing::Test {
protected:
    // Empties the scratch folder, for the next case of a table.
    void empty_folder() {
        for (const auto& entry : fs::directory_iterator(dir))
            fs::remove_all(entry.path());
    }

    // Every name in the scratch folder and its subfolders, sorted.
    std::string listing() { return folder_listing(dir); }

    ScratchFolder scratch{"maze-save"};
    const fs::path dir = scratch.path();
};

}  // namespace

TEST_F(MazeSave, ReplacesCreatesAndFollowsLinks) {
    // Each case prepares the folder, saves to name, and says which file must
    // then hold the maze and what the folder holds afterwards.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> prepare;
        std::string name;
        std::string holder;   // the file that holds the maze afterwards
        std::string listing;  // everything in the folder afterwards
    };
    const std::string long_name = std::string(251, 'n') + ".maz";  // 255 bytes, the longest a folder takes
    const Case cases[] = {
        {"a new file", [](const fs::path&) {}, "new.maz", "new.maz", "new.maz "},
        {"an old file", [](const fs::path& d) { write_file(d / "old.maz", "old\n"); }, "old.maz", "old.maz",
         "old.maz "},
        {"a name of 255 bytes, new", [](const fs::path&) {}, long_name, long_name, long_name + " "},
        {"a name of 255 bytes, old", [&](const fs::path& d) { write_file(d / long_name, "old\n"); }, long_name,
         long_name, long_name + " "},
        {"a link to a file",
         [](const fs::path& d) {
             write_file(d / "real.maz", "old\n");
             fs::create_symlink("real.maz", d / "link.maz");
         },
         "link.maz", "real.maz", "link.maz real.maz "},
        {"a dangling link", [](const fs::path& d) { fs::create_symlink("real.maz", d / "link.maz"); }, "link.maz",
         "real.maz", "link.maz real.maz "},
        {"a dangling link into a folder, relative to the link",
         [](const fs::path& d) {
             fs::create_directory(d / "a");
             fs::create_directory(d / "a" / "b");
             fs::create_symlink("b/real.maz", d / "a" / "link.maz");
         },
         "a/link.maz", "a/b/real.maz", "a a/b a/b/real.maz a/link.maz "},
        {"a chain of links, the last dangling",
         [](const fs::path& d) {
             fs::create_symlink("two.maz", d / "one.maz");
             fs::create_symlink(d / "three.maz", d / "two.maz");
         },
         "one.maz", "three.maz", "one.maz three.maz two.maz "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        empty_folder();
        c.prepare(dir);
        std::unique_ptr<Maze> maze = sample_maze();
        EXPECT_EQ(safe_save_check((dir / c.name).string()), MAZE_SAVE_OK);
        EXPECT_EQ(maze_save_file(*maze, (dir / c.name).string(), safe_save), MAZE_SAVE_OK);
        EXPECT_EQ(read_file(dir / c.holder), maz_text(*maze));
        EXPECT_EQ(listing(), c.listing);
    }
}

TEST_F(MazeSave, RefusesWhatItCannotWriteAndChangesNothing) {
    // Tests run as root here as well as not: a read-only file is refused by
    // its mode (every write bit clear), which root's open would ignore.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> prepare;
        std::string name;
    };
    const Case cases[] = {
        {"a read-only file",
         [](const fs::path& d) {
             write_file(d / "old.maz", "old\n");
             chmod((d / "old.maz").c_str(), 0444);
         },
         "old.maz"},
        {"a read-only file behind a link",
         [](const fs::path& d) {
             write_file(d / "old.maz", "old\n");
             chmod((d / "old.maz").c_str(), 0400);
             fs::create_symlink("old.maz", d / "link.maz");
         },
         "link.maz"},
        {"a link to itself", [](const fs::path& d) { fs::create_symlink("loop.maz", d / "loop.maz"); }, "loop.maz"},
        {"two links in a loop",
         [](const fs::path& d) {
             fs::create_symlink("b.maz", d / "a.maz");
             fs::create_symlink("a.maz", d / "b.maz");
         },
         "a.maz"},
        {"a missing folder", [](const fs::path&) {}, "missing/x.maz"},
        {"a file taken for a folder", [](const fs::path& d) { write_file(d / "plain", "old\n"); }, "plain/x.maz"},
        {"a folder", [](const fs::path& d) { fs::create_directory(d / "folder"); }, "folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        empty_folder();
        c.prepare(dir);
        const std::string before = listing();
        std::unique_ptr<Maze> maze = sample_maze();
        EXPECT_EQ(safe_save_check((dir / c.name).string()), MAZE_SAVE_CANNOT_OPEN);
        EXPECT_EQ(maze_save_file(*maze, (dir / c.name).string(), safe_save), MAZE_SAVE_CANNOT_OPEN);
        EXPECT_EQ(listing(), before);
        std::error_code no_file;
        if (fs::is_regular_file(dir / "old.maz", no_file)) {
            EXPECT_EQ(read_file(dir / "old.maz"), "old\n");
        }
    }
}

TEST_F(MazeSave, KeepsModeAndOwner) {
    fs::path file = dir / "kept.maz";
    write_file(file, "old\n");
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    // As root the file can be given to someone else first: the save must
    // keep that owner rather than make the file root's.
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(file.c_str(), 12345, 23456), 0);
    }
    EXPECT_EQ(maze_save_file(*sample_maze(), file.string(), safe_save), MAZE_SAVE_OK);
    EXPECT_EQ(mode_of(file), 0640u);
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, root ? 12345u : geteuid());
    if (root) {
        EXPECT_EQ(st.st_gid, 23456u);
    }

    // A new file gets what the umask leaves of rw for everyone.
    mode_t mask = umask(027);
    EXPECT_EQ(maze_save_file(*sample_maze(), (dir / "new.maz").string(), safe_save), MAZE_SAVE_OK);
    umask(mask);
    EXPECT_EQ(mode_of(dir / "new.maz"), 0640u);
}

TEST_F(MazeSave, AWriteErrorLeavesTheOldFile) {
    // A file size limit makes the write fail part way, as a full disk does.
    fs::path file = dir / "kept.maz";
    const std::string old_text = maz_text(*sample_maze());
    write_file(file, old_text);
    std::unique_ptr<Maze> big = maze_create(64, 64);  // some 20 kB of text
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit old_limit;
    getrlimit(RLIMIT_FSIZE, &old_limit);
    struct rlimit limit = old_limit;
    limit.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &limit);
    int32_t check = safe_save_check(file.string());
    int32_t code = maze_save_file(*big, file.string(), safe_save);
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(check, MAZE_SAVE_OK);  // nothing tells beforehand
    EXPECT_EQ(code, MAZE_SAVE_WRITE_ERROR);
    EXPECT_EQ(read_file(file), old_text);
    EXPECT_EQ(listing(), "kept.maz ");
}

TEST_F(MazeSave, SpecialFilesAreWrittenWhereTheyAre) {
    // A pipe stays a pipe and gets the text; a full device reports the error.
    fs::path fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int both = open(fifo.c_str(), O_RDWR | O_NONBLOCK);  // a reader, so the save need not wait
    ASSERT_GE(both, 0);
    std::unique_ptr<Maze> maze = sample_maze();
    EXPECT_EQ(safe_save_check(fifo.string()), MAZE_SAVE_OK);
    EXPECT_EQ(maze_save_file(*maze, fifo.string(), safe_save), MAZE_SAVE_OK);
    char text[4096];
    ssize_t got = read(both, text, sizeof text);
    close(both);
    EXPECT_EQ(std::string(text, got > 0 ? static_cast<size_t>(got) : 0), maz_text(*maze));
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(listing(), "fifo ");

    if (access("/dev/full", W_OK) == 0) {
        std::unique_ptr<Maze> big = maze_create(64, 64);
        EXPECT_EQ(maze_save_file(*big, "/dev/full", safe_save), MAZE_SAVE_WRITE_ERROR);
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
}
