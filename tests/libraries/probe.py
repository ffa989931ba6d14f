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


def calls(args):
    s = scuttel.Scuttel()
    state("create", 0, s)
    for call in args:
        letter, _, amount = call.partition(":")
        amounts = (int(amount),) if amount else ()
        result = {"m": lambda: s.move(), "l": s.turn_left, "r": s.turn_right,
                  "t": lambda: s.turn(*amounts), "p": lambda: s.pick_up(*amounts),
                  "P": lambda: s.put_down(*amounts), "d": s.done}[letter]()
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
