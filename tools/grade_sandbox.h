#pragma once

#include <string>
#include <vector>

#include "os/process.h"

// The grader's sandbox: bubblewrap (bwrap) around each controller.

// bwrap on PATH, as the sandbox requires; "" when there is none.
std::string sandbox_find_bwrap();

// The arguments of bwrap that make the sandbox around one submission: the
// system folders read-only, a private /tmp, /proc and /dev of its own, no
// network, and its own folder read-only; nothing else of the file system
// exists inside.
std::vector<std::string> sandbox_arguments(const std::string& folder);

// Tries the sandbox once with /bin/true, so that a machine without user
// namespaces fails the grade at once instead of failing every run. False
// with the reason in why when it cannot be made.
bool sandbox_works(const std::string& bwrap, ProcessReaper& reaper, std::string& why);
