#!/usr/bin/env python3
"""A scuttel controller: follows the wall on its right for 200 steps,
picks up the corn it finds and puts it down whenever it passes home."""
import sys

def request(line):
    """Sends one request and returns the numbers of its reply."""
    sys.stdout.write(line + "\n")
    sys.stdout.flush()                 # the simulator waits for the whole line
    reply = sys.stdin.readline().split()
    if not reply:
        sys.exit("the simulator has gone")
    return [int(word) for word in reply[1:]]

WALL = 2

ident, x, y, heading, look, corn, load = request("c")
if ident < 0:
    sys.exit("no scuttel for us")

for step in range(200):
    if (x, y) == (0, 0) and load > 0:
        corn, load = request(f"l {ident} -12")[1:]
    elif corn > 0 and load < 12:
        corn, load = request(f"l {ident} 12")[1:]
    # Right-hand rule: try right first, then straight on, then left, then back.
    heading, look = request(f"t {ident} -1")[1:]
    while look == WALL:
        heading, look = request(f"t {ident} 1")[1:]
    x, y, look, corn = request(f"m {ident}")[1:]

request(f"d {ident}")
