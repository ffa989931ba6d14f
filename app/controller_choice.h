#pragma once

#include <string>

struct App;

// Select Scuttel: the file dialog opens at the current controller (a bare
// name is looked for as a run looks for it); a chosen file that may not be
// executed is offered to be made executable (chmod +x) before it becomes
// the controller.
void controller_choose(App& app);

// Adds execute permission where the file has read permission (as chmod +x
// does within the umask, and never for whom cannot read it). Returns 0 or
// the errno of the failure.
int make_executable(const std::string& path);
