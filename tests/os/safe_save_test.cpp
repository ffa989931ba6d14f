// The safe save and the safe stream of os/: what a kill, a full disk or a
// failed run leaves behind.

#include "os/safe_save.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/files.h"
#include "tests/support/small_disk.h"

namespace {

namespace fs = std::filesystem;

// Writes whole blocks of 4096 bytes, so a size that is no multiple is rounded up: 1 << 20 gives
// exactly 256 blocks, 5000 would give 8192 bytes. True means only that stdio took the bytes; some
// may still sit in its buffer, and an error can still surface at the flush or the commit.
bool put(std::FILE* stream, size_t bytes) {
    const std::string block(4096, 'x');
    for (size_t done = 0; done < bytes; done += block.size()) {
        if (std::fwrite(block.data(), 1, block.size(), stream) != block.size())
            return false;
    }
    return true;
}

class SafeSaveFiles : public ::testing::Test {
protected:
    ScratchFolder scratch{"safe-save"};
    // Built from scratch, so it must stay declared after it: members are initialised in the order
    // of their declaration.
    const fs::path dir = scratch.path();
};

}  // namespace

TEST_F(SafeSaveFiles, AKilledSaveOrStreamLeavesNothing) {
    const std::string name = (dir / "kept.maz").string();
    write_file(name, "old\n");
    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "a stream" : "a save");
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // The child does the writing and kills itself. SIGKILL cannot be caught, so no destructor
        // or exit handler of the child can tidy up, and the parent sees just what the kernel left.
        if (pid == 0) {
            if (streamed) {
                SafeStream file;
                if (safe_stream_open(file, name) == SAFE_SAVE_OK && put(file.stream, 1 << 20))
                    std::fflush(file.stream);
                raise(SIGKILL);
            }
            // The kill comes inside the callback, after the flush has handed the megabyte to the
            // system but before the save can learn that its content is complete.
            safe_save(name, [](std::FILE* stream) {
                put(stream, 1 << 20);
                std::fflush(stream);
                raise(SIGKILL);
                return SAFE_SAVE_OK;
            });
            // Reached only if the save returned without running the callback. The child then ends
            // normally, which fails the WIFSIGNALED check below; _exit keeps it from running the
            // parent's exit handlers.
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(folder_listing(dir), "kept.maz ");
        EXPECT_EQ(read_file(name), "old\n");
    }
}

TEST_F(SafeSaveFiles, AStreamReplacesTheOldFileOnlyWhenCommitted) {
    const fs::path name = dir / "r.txt";
    write_file(name, "old\n");
    // A mode that a newly created file would not usually get, so the check at the end shows that
    // the replacement took over the old file's permissions.
    ASSERT_EQ(chmod(name.c_str(), 0640), 0);
    SafeStream file;
    ASSERT_EQ(safe_stream_open(file, name.string()), SAFE_SAVE_OK);
    std::fputs("new\n", file.stream);
    // Without the flush the old text below would prove little, as the new bytes might merely be
    // waiting in the stdio buffer.
    std::fflush(file.stream);
    EXPECT_EQ(read_file(name), "old\n");
    // With an empty temp the new content has no name yet, so the listing must show the old file
    // alone. Otherwise the temporary file has a name of its own and this check does not apply.
    if (file.temp.empty()) {
        EXPECT_EQ(folder_listing(dir), "r.txt ") << "an unnamed file while it is written";
    }
    EXPECT_EQ(safe_stream_commit(file), SAFE_SAVE_OK);
    EXPECT_EQ(file.stream, nullptr);
    EXPECT_EQ(read_file(name), "new\n");
    EXPECT_EQ(folder_listing(dir), "r.txt ");
    struct stat st {};
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A new file through a link that dangles: the link stays, the file appears.
    fs::create_symlink("real.txt", dir / "link.txt");
    ASSERT_EQ(safe_stream_open(file, (dir / "link.txt").string()), SAFE_SAVE_OK);
    std::fputs("linked\n", file.stream);
    EXPECT_EQ(safe_stream_commit(file), SAFE_SAVE_OK);
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_EQ(read_file(dir / "real.txt"), "linked\n");

    // A name it cannot take is refused at the open, as the save refuses it.
    EXPECT_EQ(safe_stream_open(file, (dir / "missing" / "x").string()), SAFE_SAVE_CANNOT_OPEN);
    EXPECT_EQ(file.stream, nullptr);
}

TEST_F(SafeSaveFiles, ACutStreamIsKeptAsPartialAndADroppedOneLeavesNothing) {
    const fs::path name = dir / "r.txt";
    write_file(name, "old\n");
    write_file(dir / "r.txt.partial", "an older part\n");
    SafeStream file;
    ASSERT_EQ(safe_stream_open(file, name.string()), SAFE_SAVE_OK);
    // Left unflushed on purpose of the check below: keeping the part has to bring these four
    // buffered bytes into the file, and they must replace the older part, not follow it.
    std::fputs("part", file.stream);
    std::string kept;
    EXPECT_EQ(safe_stream_keep_partial(file, kept), SAFE_SAVE_OK);
    EXPECT_EQ(kept, name.string() + ".partial");
    EXPECT_EQ(read_file(kept), "part");
    EXPECT_EQ(read_file(name), "old\n");

    ASSERT_EQ(safe_stream_open(file, (dir / "other.txt").string()), SAFE_SAVE_OK);
    std::fputs("gone", file.stream);
    safe_stream_drop(file);
    EXPECT_EQ(folder_listing(dir), "r.txt r.txt.partial ");

    // A special file is written where it is: what was written is the part.
    ASSERT_EQ(safe_stream_open(file, "/dev/null"), SAFE_SAVE_OK);
    EXPECT_TRUE(file.in_place);
    EXPECT_EQ(safe_stream_keep_partial(file, kept), SAFE_SAVE_OK);
    // kept still held the path from the first call, so the empty string shows that the call resets
    // it when there is no separate file to name.
    EXPECT_EQ(kept, "");
    if (access("/dev/full", W_OK) == 0) {
        ASSERT_EQ(safe_stream_open(file, "/dev/full"), SAFE_SAVE_OK);
        // The result is ignored because the device may refuse the bytes here or only at a later
        // flush; either way the commit has to report it.
        put(file.stream, 1 << 16);
        EXPECT_EQ(safe_stream_commit(file), SAFE_SAVE_WRITE_ERROR);
        // A failed commit does not finish the stream: it still has to be dropped, or kept as a
        // partial file as in the next test.
        safe_stream_drop(file);
    }
}

TEST_F(SafeSaveFiles, AFullDiskLeavesTheOldFileAndKeepsWhatFitAsPartial) {
    const fs::path disk = dir / "disk";
    fs::create_directory(disk);
    // Lies outside the small disk, so the findings can be written down even when that disk is
    // full.
    const fs::path report = dir / "report";
    std::string why;
    // On a disk of 64 kB: an old file, then a save and a stream of 1 MB each.
    const int status = on_small_disk(
        disk.string(), 64,
        [&] {
            const std::string name = (disk / "r.txt").string();
            write_file(name, "old\n");
            std::string text;
            text += "save " +
                    std::to_string(safe_save(
                        name, [](std::FILE* s) { return put(s, 1 << 20) ? SAFE_SAVE_OK : SAFE_SAVE_WRITE_ERROR; })) +
                    "; ";
            // The listing must show r.txt alone: what the failed save wrote is gone again.
            text += "after the save: " + folder_listing(disk) + read_file(name) + "; ";
            SafeStream file;
            safe_stream_open(file, name);
            put(file.stream, 1 << 20);
            text += "commit " + std::to_string(safe_stream_commit(file)) + "; ";
            std::string kept;
            text += "partial " + std::to_string(safe_stream_keep_partial(file, kept)) + "; ";
            text += folder_listing(disk) + read_file(name);
            write_file(report, text);
            return 0;
        },
        why);
    if (status < 0)
        GTEST_SKIP() << why;
    EXPECT_EQ(read_file(report),
              "save -4; after the save: r.txt old\n; commit -4; partial 0; r.txt r.txt.partial old\n");
}
