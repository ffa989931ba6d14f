#!/usr/bin/env python3
"""A scuttel controller: follows a wall for 200 steps, picks up the corn it
finds and puts it down whenever it passes home. An even seed follows the
wall on its right, an odd one the wall on its left."""
import os
import sys
import time

def request(line):
    """Sends one request and returns the numbers of its reply."""
    sys.stdout.write(line + "\n")
    sys.stdout.flush()                 # the simulator waits for the whole line
    reply = sys.stdin.readline().split()
    if not reply:
        sys.exit("the simulator has gone")
    return [int(word) for word in reply[1:]]

WALL = 2

# A grader sets SCUTTEL_SEED, so that a run can be repeated exactly;
# without it the time decides.
try:
    seed = int(os.environ["SCUTTEL_SEED"])
except (KeyError, ValueError):
    seed = int(time.time())
hand = -1 if seed % 2 == 0 else 1      # the first turn: -1 right, 1 left

ident, x, y, heading, look, corn, load = request("c")
if ident < 0:
    sys.exit("no scuttel for us")

for step in range(200):
    if (x, y) == (0, 0) and load > 0:
        corn, load = request(f"l {ident} -12")[1:]
    elif corn > 0 and load < 12:
        corn, load = request(f"l {ident} 12")[1:]
    # Wall rule: try the hand's side first, then straight on, the other
    # side, back.
    heading, look = request(f"t {ident} {hand}")[1:]
    while look == WALL:
        heading, look = request(f"t {ident} {-hand}")[1:]
    x, y, look, corn = request(f"m {ident}")[1:]

request(f"d {ident}")
