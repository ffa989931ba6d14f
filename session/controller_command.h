#pragma once

#include <string>
#include <vector>

// The controller a session runs, as its settings keep it: a program's path
// or bare name ("/home/me/mine.py", "cscuttel"), or a command with
// arguments as a person types it in a terminal ("python3 mine.py", "java
// -cp /home/me/java Controller"), which is split into words as a shell
// would and started without one (os/command_words.h).

// The argument vector that starts controller: the text whole when it names
// a file (a path may hold blanks); else its words. A text of several words
// whose first names no program, with no quote or backslash in it, is taken
// whole too: a path that is not there, which the start then reports as
// such. False, with why, when the text cannot be split (a quote not
// closed, something a shell would be needed for) or is blank.
bool controller_argv(const std::string& controller, std::vector<std::string>& argv, std::string& why);

// The controller text for what a person gave: a file that is there as its
// absolute path; else a command whose words that name a file or a folder
// from folder (the current one when "") are made absolute, so that the
// command starts the same program from any folder later: the program
// itself when it has a slash, and any other word but an option (-x) that
// has a slash or names something there. A bare program name stays bare (it
// is looked for beside the simulator and on PATH). "" with why when the
// text cannot be split or is blank.
std::string controller_from_input(const std::string& text, const std::string& folder, std::string& why);

// A short name for the controller, for the tool bar and titles: paths cut
// to their last part ("mine.py", "python3 mine.py", "java -cp java
// Controller").
std::string controller_display_name(const std::string& controller);
