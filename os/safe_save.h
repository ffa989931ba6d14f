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
// bytes into a new file with a short name in the same folder, which
// replaces the old file only once the whole write reached the disk. A
// symbolic link is followed to the file it names (also when that file does
// not exist yet) and stays a link; the new file keeps the old one's mode
// and, where the system lets us, its owner. Something other than a regular
// file (a device, a pipe) is written in place. Returns SAFE_SAVE_OK;
// SAFE_SAVE_CANNOT_OPEN when the name cannot be written (a missing folder
// or one that takes no new file, links in a loop, a folder, a file we could
// not open for writing or whose write permissions are all clear, which
// refuses it also to root); SAFE_SAVE_WRITE_ERROR when the writing, the
// flushing or the replacing failed; or the code write gave. After a failure
// the old file is as it was and no new file is left behind (what was
// written in place stays written).
int32_t safe_save(const std::string& name, const SafeSaveWriter& write);

// Tells, without writing or leaving anything, whether safe_save could save
// to name now: SAFE_SAVE_OK or SAFE_SAVE_CANNOT_OPEN, on the same rules.
// Lets a command refuse a name before long work.
int32_t safe_save_check(const std::string& name);
