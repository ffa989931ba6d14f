#pragma once

#include <cstddef>
#include <functional>
#include <string>

// A full disk for a test: a small tmpfs mounted on a folder in a mount
// namespace of its own, so that the mount (and everything written on it)
// is gone with the process that made it, whatever happens to the test.
// It takes the right to mount (root, here); where that is missing the
// helpers say why, and the test skips with that message.

// Runs body in a child process that sees a tmpfs of kb kilobytes on folder
// (which must exist). Returns what body returned (0 to 255), or -1 with
// why set when no such file system can be made here.
int on_small_disk(const std::string& folder, size_t kb, const std::function<int()>& body, std::string& why);

// The shell line that runs command (sh) with a tmpfs of kb kilobytes on
// folder, as on_small_disk does; "" with why set when it cannot be made.
std::string small_disk_shell(const std::string& folder, size_t kb, const std::string& command, std::string& why);
