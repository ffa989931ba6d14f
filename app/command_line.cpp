/*
 * Turns the arguments into a CommandLine and later carries it out on the running App. The two
 * halves meet only in that struct: parsing touches neither App nor window, and hands a fault back
 * as a Usage result instead of printing it. An empty string or a speed of 0 there means the option
 * was not given, and applying skips it. Applying puts the settings first, then the maze file, then
 * the start, so that the run begins with the chosen controller, speed and maze.
 */
#include "app/command_line.h"

#include <charconv>
#include <cmath>

#include "app/app.h"
#include "app/main_window.h"
#include "app/maze_files.h"
#include "app/messages.h"
#include "app/resources.h"
#include "app/run_panels.h"
#include "scuttel_version.h"
#include "session/controller_command.h"

namespace {

// Reads a speed in fields per second: a plain decimal number, whatever the
// locale, within the window's range. False for anything else.
bool parse_speed(const std::string& text, float& speed) {
    double value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // from_chars stops at the first character it cannot use, so stop != end refuses "10x". It does
    // read "nan" and "inf", which is why isfinite is asked as well.
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value)) {
        return false;
    }
    // The range is checked on the float, not the double: 0.1f is slightly more than the double
    // 0.1, so comparing the double with the smallest speed would refuse "--speed 0.1".
    const auto rounded = static_cast<float>(value);
    if (!(rounded >= COMMAND_LINE_MIN_SPEED && rounded <= COMMAND_LINE_MAX_SPEED)) {
        return false;
    }
    speed = rounded;
    return true;
}

CommandLineParse usage(std::string error) {
    CommandLineParse parse;
    parse.action = CommandLineAction::Usage;
    parse.error = std::move(error);
    return parse;
}

}  // namespace

CommandLineParse command_line_parse(const std::vector<std::string>& arguments) {
    CommandLineParse parse;
    bool options_end = false;
    bool have_maze = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" counts as a file name, and after "--" so does everything else, even
        // "--start". An empty argument also comes this way, to be refused below.
        if (options_end || argument.empty() || argument[0] != '-' || argument == "-") {
            if (have_maze) {
                return usage("more than one maze file: " + argument);
            }
            if (argument.empty()) {
                return usage("the maze file name is empty");
            }
            parse.options.maze_file = argument;
            have_maze = true;
            continue;
        }
        if (argument == "--") {
            options_end = true;
            continue;
        }
        // Returns at once, so a fault further along the line is not reported; a fault before it
        // has already returned Usage.
        if (argument == "--help" || argument == "-h") {
            parse.action = CommandLineAction::Help;
            return parse;
        }
        if (argument == "--version") {
            parse.action = CommandLineAction::Version;
            return parse;
        }
        if (argument == "--start") {
            parse.options.start = true;
            continue;
        }
        // The options with a value: "--name value" or "--name=value".
        const size_t equals = argument.find('=');
        // Only the first "=" splits: "--controller=a=b" gives the value "a=b". Without one, equals
        // is npos and name is the whole argument. "--start=1" is not equal to "--start", so it
        // gets here and is refused as unknown.
        const std::string name = argument.substr(0, equals);
        if (name != "--controller" && name != "--speed") {
            CommandLineParse unknown = usage("unknown option " + name);
            unknown.unknown_option = true;
            return unknown;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // The next argument is the value whatever it looks like: "--controller --start" names
            // a program "--start" and starts nothing. The ++i keeps the loop from reading it again
            // as an argument of its own.
            value = arguments[++i];
        } else {
            return usage(name + " needs a value");
        }
        if (name == "--controller") {
            // Refused here because an empty controller in the options stands for "not given" and
            // would be passed over without a word.
            if (value.empty()) {
                return usage("--controller needs a program");
            }
            parse.options.controller = value;
        } else if (!parse_speed(value, parse.options.speed)) {
            return usage("--speed must be a number from 0.1 to 100, not \"" + value + "\"");
        }
    }
    return parse;
}

std::string command_line_usage() { return "usage: wscuttel [MAZE.maz] [--controller PATH] [--speed S] [--start]\n"; }

std::string command_line_help() {
    return "Usage: wscuttel [MAZE.maz] [--controller PATH] [--speed S] [--start]\n"
           "Show the scuttel's maze in a window, edit it with the mouse, and run a\n"
           "controller program that steers the scuttel through it.\n"
           "\n"
           "Options:\n"
           "  MAZE.maz           open this maze file at start (as File > Load does)\n"
           "  --controller PATH  the controller program that Start runs (default\n"
           "                     cscuttel, looked for beside wscuttel, then on PATH),\n"
           "                     or a command with its arguments in one argument:\n"
           "                     --controller 'python3 mine.py' (split as a shell\n"
           "                     would, run without one)\n"
           "  --speed S          the scuttel's speed in fields per second, 0.1 to 100\n"
           "                     (default 2.5)\n"
           "  --start            start the controller as soon as the window is up\n"
           "  -h, --help         show this help and end\n"
           "  --version          show the version and end\n"
           "\n"
           "Options take their value as the next argument or after '=' (--speed=10).\n"
           "A maze file beginning with '-' follows '--'.\n"
           "\n"
           "Examples:\n"
           "  wscuttel lab.maz --controller ./my_scuttel --start\n"
           "                     open lab.maz and run ./my_scuttel in it at once\n"
           "  wscuttel --speed 20\n"
           "                     start with the scuttel at 20 fields a second\n";
}

std::string command_line_version() { return std::string("wscuttel ") + SCUTTEL_VERSION + "\n"; }

bool command_line_apply(App& app, const CommandLine& options) {
    Settings& settings = app.session.settings;
    if (!options.controller.empty()) {
        // A bare name is looked for beside wscuttel and on PATH; paths are
        // kept absolute, so the remembered controller is found from anywhere.
        std::string why;
        const std::string controller = controller_from_input(options.controller, "", why);
        if (controller.empty()) {
            // A controller that cannot be used is reported but does not end the applying: the
            // settings keep their old controller, and the steps below still run, the start
            // included.
            report_message(app, "--controller " + options.controller + " cannot be run: " + why + ".");
        } else {
            settings.controller = controller;
        }
    }
    // A parsed speed is at least 0.1, so 0 can only mean that none was given.
    if (options.speed > 0.0f) {
        settings_set_speed(settings, options.speed);
        run_panels_show_speed(app);
    }
    // Read as Reload reads the current file: without a dialog, its errors
    // in a box; a file that could not be read leaves the window with its
    // maze and its (unnamed) file.
    if (!options.maze_file.empty() && !maze_file_open(app, options.maze_file)) {
        // The controller and speed set above stay in the settings even when the file fails.
        return false;
    }
    if (options.start && app.window) {
        main_window_command(app, CMD_START_SCUTTEL);
    }
    return true;
}
