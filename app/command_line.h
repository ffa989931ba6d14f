#pragma once

#include <string>
#include <vector>

struct App;

// wscuttel's command line:
//   wscuttel [MAZE.maz] [--controller PATH] [--speed S] [--start]
//   wscuttel --help | --version
// Parsing knows nothing of the window, so that --help and --version work
// without a display; applying happens once the window is up.

// What the user asked for.
struct CommandLine {
    std::string maze_file;   // empty: the window's own first maze
    std::string controller;  // empty: the settings' controller
    float speed = 0.0f;      // 0: the settings' speed; else 0.1..100
    bool start = false;      // start the run once the window is up
};

enum class CommandLineAction {
    Run,      // open the window with the options
    Help,     // print command_line_help() and end with 0
    Version,  // print command_line_version() and end with 0
    Usage,    // print the error and the usage line on stderr, end with 2
};

struct CommandLineParse {
    CommandLineAction action = CommandLineAction::Run;
    CommandLine options;  // complete only when action is Run
    std::string error;    // one line, for Usage: what was wrong
    // For Usage: the first fault was an option this parser does not know,
    // which may still be one of the window system's own.
    bool unknown_option = false;
};

// The largest and smallest speed the window runs at, in fields per second.
inline constexpr float COMMAND_LINE_MIN_SPEED = 0.1f;
inline constexpr float COMMAND_LINE_MAX_SPEED = 100.0f;

// Parses the arguments after the program's name, in order: the first of
// --help, --version or an error decides (later arguments are not looked
// at). Options take their value as the next argument or after "=";
// a later option overrides an earlier one; "--" ends the options, so a
// maze file may begin with "-". At most one maze file.
CommandLineParse command_line_parse(const std::vector<std::string>& arguments);

// The text of --help: usage, what each option does; ends with a newline.
std::string command_line_help();

// The text of --version: "wscuttel VERSION" and a newline.
std::string command_line_version();

// The usage line, for a wrong command line: "usage: wscuttel ...".
std::string command_line_usage();

// Applies options to the running program once its window is up: the
// controller and the speed into the settings, then the maze file read as
// Reload reads it (a file that cannot be read is reported as Load reports
// it, and the window keeps its maze), then, with start, the run started as
// Start starts it. Returns false, and starts nothing, when the maze file
// could not be read.
bool command_line_apply(App& app, const CommandLine& options);
