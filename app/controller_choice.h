#pragma once

#include <string>

struct App;

// Select Scuttel: the file dialog opens at the current controller (a bare
// name is looked for as a run looks for it) and shows programs and
// scripts; a program is chosen, or a command with its arguments typed in
// the name's place ("python3 mine.py", "java -cp . Controller", its names
// taken in the folder shown). A program file that may not be executed is
// offered to be made executable (chmod +x) before it becomes the
// controller; a command that cannot be split, or whose program is nowhere,
// is refused with why.
void controller_choose(App& app);

// Adds execute permission where the file has read permission (as chmod +x
// does within the umask, and never for whom cannot read it). Returns 0 or
// the errno of the failure.
int make_executable(const std::string& path);
