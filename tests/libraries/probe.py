#!/usr/bin/env python3
"""A controller for the library tests: creates the scuttel, then makes the
calls named by its arguments (m move, l and r turns, t:N turn by sense, p or
p:N pick up, P or P:N put down, d done) and logs each result and the state
after it on standard error. A failed call logs its error and ends with
status 3. With --unchecked first it catches nothing."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "libraries", "python"))
import scuttel  # noqa: E402

KINDS = {scuttel.GONE: "gone", scuttel.OUT_OF_STEP: "out_of_step",
         scuttel.REFUSED: "refused", scuttel.USAGE: "usage"}


def state(name, result, s):
    scuttel.log(name, int(result), s.x, s.y, s.heading, s.look, s.corn_here, s.load)


def number(text):
    try:
        return int(text)
    except ValueError:
        return float(text)


def calls(args):
    s = scuttel.Scuttel()
    state("create", 0, s)
    for call in args:
        letter, _, rest = call.partition(":")
        amounts = (number(rest),) if rest and letter in "tpP" else ()
        words = rest.split(",", 2)
        numbers = lambda: [number(w) for w in rest.split(",")]  # noqa: E731
        result = {"m": lambda: s.move(), "l": s.turn_left, "r": s.turn_right,
                  "t": lambda: s.turn(*amounts), "p": lambda: s.pick_up(*amounts),
                  "P": lambda: s.put_down(*amounts), "d": s.done,
                  "K": lambda: s.paint(*numbers()),
                  "W": lambda: s.write(number(words[0]), number(words[1]), words[2] if len(words) > 2 else ""),
                  "B": lambda: s.believe(*numbers()),
                  "E": s.clear_marks,
                  "Q": lambda: 4 * s.wall_ahead + 2 * s.corn_ahead + s.at_home,
                  "Q()": lambda: s.wall_ahead()}[letter]()
        state(call, result or 0, s)
    scuttel.log("ok")


if len(sys.argv) > 1 and sys.argv[1] == "--unchecked":
    calls(sys.argv[2:])
else:
    try:
        calls(sys.argv[1:])
    except scuttel.ScuttelError as e:
        scuttel.log("error", KINDS[e.kind], e)
        sys.exit(3)
    except TypeError as e:
        scuttel.log("error typeerror", e)
        sys.exit(3)
