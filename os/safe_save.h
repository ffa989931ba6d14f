#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// What a save gives; the numbers are those of the programs' error codes
// (cannot open file, write error on file), so callers can pass them on.
enum SafeSaveResult : int32_t {
    SAFE_SAVE_OK = 0,
    SAFE_SAVE_CANNOT_OPEN = -2,
    SAFE_SAVE_WRITE_ERROR = -4,
};

// Puts a file's bytes on stream; returns SAFE_SAVE_OK when all of them were
// handed to the stream, or a code of the caller's own (any value but
// SAFE_SAVE_OK), which the save returns as it is. The save flushes and
// closes the stream itself.
using SafeSaveWriter = std::function<int32_t(std::FILE* stream)>;

// Writes a file without ever destroying what was there: write puts the
// bytes into a new file in the same folder, which replaces the old file
// only once the whole write reached the disk. Where the file system allows
// it the new file has no name while it is written (O_TMPFILE), so a save
// killed part way leaves nothing behind; elsewhere it has a short hidden
// one. A symbolic link is followed to the file it names (also when that
// file does not exist yet) and stays a link; the new file keeps the old
// one's mode and, where the system lets us, its owner. Something other than
// a regular file (a device, a pipe) is written in place. Returns
// SAFE_SAVE_OK; SAFE_SAVE_CANNOT_OPEN when the name cannot be written (a
// missing folder or one that takes no new file, links in a loop, a folder,
// a file we could not open for writing or whose write permissions are all
// clear, which refuses it also to root); SAFE_SAVE_WRITE_ERROR when the
// writing, the flushing or the replacing failed; or the code write gave.
// After a failure the old file is as it was and no new file is left behind
// (what was written in place stays written).
int32_t safe_save(const std::string& name, const SafeSaveWriter& write);

// safe_save of text as the whole file.
int32_t safe_save_text(const std::string& name, const std::string& text);

// Tells, without writing or leaving anything, whether safe_save could save
// to name now: SAFE_SAVE_OK or SAFE_SAVE_CANNOT_OPEN, on the same rules.
// Lets a command refuse a name before long work.
int32_t safe_save_check(const std::string& name);

// A file written bit by bit while something goes on (a recording as its
// run goes, a trace), which takes its name only at the end: until then the
// old file stays as it was. The same rules as safe_save (links, mode and
// owner, special files written in place), but no sync to the disk at the
// end: every process sees the file whole or not at all, and the writers
// that use it write fast. Open, write to stream, then end it with exactly
// one of commit, keep_partial or drop; one thread at a time.
struct SafeStream {
    std::FILE* stream = nullptr;  // where the bytes go; null when not open
    std::string target;           // the file it becomes (links followed)
    std::string temp;             // its temporary name; "" while it has none
    bool in_place = false;        // a special file, written where it is
};

// Opens a stream for the file name. Returns SAFE_SAVE_OK, or
// SAFE_SAVE_CANNOT_OPEN on the rules of safe_save (stream stays null).
int32_t safe_stream_open(SafeStream& file, const std::string& name);

// Flushes the stream and puts the file in place of the old one. Returns
// SAFE_SAVE_OK, or SAFE_SAVE_WRITE_ERROR when a write failed on the way or
// now; then the stream is still open, for keep_partial or drop.
int32_t safe_stream_commit(SafeStream& file);

// Keeps what was written beside the file as TARGET.partial (replacing an
// older one), the old file as it was, and closes the stream. Returns
// SAFE_SAVE_OK with that name in kept; SAFE_SAVE_WRITE_ERROR (kept "", and
// nothing left) when it could not be named. A special file keeps what was
// written in place, and kept is "".
int32_t safe_stream_keep_partial(SafeStream& file, std::string& kept);

// Closes the stream and leaves nothing of it; the old file stays.
void safe_stream_drop(SafeStream& file);
