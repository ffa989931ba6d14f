#include "app/help.h"

#include <string>

#include "app/main_window.h"
#include "app/remembered.h"
#include "app/resources.h"

std::string help_getting_started() {
    return R"(# Getting started

wscuttel shows a maze and a scuttel, a small creature that a program of
yours steers through it: it walks, turns, picks up corn and brings it home.
Your program and the simulator talk over its standard input and output.

## 1. Make a maze

*Actions > Randomize Maze...* (Ctrl+G) makes a random maze with walls and
corn. Click to put or take away walls; right-click adds corn, middle-click
takes it; Shift+click moves the home. Without a mouse: the arrow keys move
a field cursor, Shift+arrow toggles a wall, + and - change the corn, H
makes the home. *File > Save Maze* (Ctrl+S) keeps it in a `.maz` file.

## 2. Watch the sample

*Run > Start or Resume* (F5) starts the sample controller, `cscuttel`. It
collects corn and carries it home; the Result dialog gives its score. The
speed is in *Actions > Set Scuttel Speed...* and on the tool bar.

## 3. Write your own

Your controller is any program that writes requests (`c`, `m 0`, `t 0 1`,
`l 0 1`, `d 0`) and reads one reply line after each; *Help > Protocol* has
them all. Choose it with *File > Select Scuttel...*, then start the run.
Whatever it prints on standard error shows in the console panel.

## Examples and libraries

- Controller libraries that speak the protocol for you, each with a
  starter program that follows the wall on its right: C, C++, Python, Java
  and JavaScript. Installed, they are in `share/scuttel/libraries` below the
  prefix (`/usr/local` or `/usr`); in the sources, in `libraries/`.
- `examples/` of the sources: `follow_wall.c` and `follow_wall.py`.
- `man wscuttel` tells the window's command line, such as
  `wscuttel lab.maz --controller ./my_scuttel --start`.
)";
}

std::string help_protocol() {
    return R"(# The protocol

Each request is a lowercase letter, then its numbers, separated by blanks
and ended by a line end. **Flush your output after every request**: the
simulator waits for the whole line. Each reply is one line: a letter and
numbers separated by single spaces.

| Request | Meaning | Reply |
|---|---|---|
| `c` | create the scuttel (first request) | `c id x y heading look corn load`, or `c -1` if it exists already |
| `m id` | step forward | `m id x y look corn` |
| `t id sense` | turn: sense ≥ 0 left, < 0 right | `t id heading look` |
| `l id amount` | amount ≥ 0 picks up, < 0 puts down that many grains | `l id corn load` |
| `d id` | done: the last request | `d 0` |

- `id` is the number the create reply gives you: always 0.
- `x y` is your position relative to the home field, (0, 0); x grows to
  the right, y upward.
- `heading`: 0 right (+x), 1 up (+y), 2 left (−x), 3 down (−y).
- `look`, what lies ahead: 0 free, 1 corn on the next field, 2 a wall.
- `corn` is the corn on your field, `load` what you carry (at most 12).
- A step into a wall is a crash: your position does not change.
- Scoring: a step costs 1 point, a crash 20; each grain put down on the
  home field earns 20.
- A request the simulator cannot read ends the run with a message that
  quotes the line and points at the byte at fault.

After `d` the simulator waits until you have read the reply `d 0`, then
ends your program.
)";
}

void help_reset() { app.help_looked = false; }

void help_show(Window& window, int32_t id) {
    if (id == CMD_GETTING_STARTED) {
        app.help_looked = true;
        window_show_page(window, "Getting Started", help_getting_started());
    } else if (id == CMD_PROTOCOL) {
        window_show_page(window, "Protocol", help_protocol());
    }
}

std::string help_first_launch_hint() {
    if (app.help_looked || !remembered_first_launch()) {
        return std::string();
    }
    return "New here? Help > Getting Started shows the first steps";
}
