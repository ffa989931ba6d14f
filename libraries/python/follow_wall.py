#!/usr/bin/env python3
"""A scuttel controller: follows the wall on its right for 200 steps,
picks up the corn it finds and puts it down whenever it passes home."""
from scuttel import Scuttel, MAX_LOAD

s = Scuttel()
for step in range(200):
    if s.at_home and s.load > 0:
        s.put_down()
    elif s.corn_here > 0 and s.load < MAX_LOAD:
        s.pick_up()
    # Right-hand rule: try right first, then straight on, then left, then back.
    s.turn_right()
    while s.wall_ahead:
        s.turn_left()
    s.move()
s.done()
