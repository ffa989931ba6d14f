#!/usr/bin/env python3
"""A scuttel controller: explores the whole maze depth first and, as it
goes, floods the distances from home over the passages it has seen,
writing each field's distance on it."""
from scuttel import Scuttel, WALL, OPEN, LIGHT_BLUE

STEPS = [(1, 0), (0, 1), (-1, 0), (0, -1)]  # a step for each heading


def neighbour(field, heading):
    return (field[0] + STEPS[heading][0], field[1] + STEPS[heading][1])


s = Scuttel()
open_sides = {}  # the fields looked around on: for each heading, no wall there
distance = {}    # steps from home, as far as the passages seen tell
path = []        # the headings walked from home to here
while True:
    here = (s.x, s.y)
    if here not in open_sides:
        s.paint(s.x, s.y, LIGHT_BLUE)
        sides = [False] * 4
        for _ in range(4):  # once around, believing what is seen
            s.believe(s.x, s.y, s.heading, WALL if s.wall_ahead else OPEN)
            sides[s.heading] = not s.wall_ahead
            s.turn_left()
        open_sides[here] = sides
        # The flood: distances from home over the passages seen.
        fresh = {(0, 0): 0}
        order = [(0, 0)]
        for field in order:
            for heading in range(4):
                n = neighbour(field, heading)
                if open_sides[field][heading] and n in open_sides and n not in fresh:
                    fresh[n] = fresh[field] + 1
                    order.append(n)
        for field in order:
            if distance.get(field) != fresh[field]:
                s.write(field[0], field[1], fresh[field])
        distance = fresh
    # On to a field not yet seen, else one step back the way it came.
    ahead = [h for h in range(4) if open_sides[here][h] and neighbour(here, h) not in open_sides]
    if ahead:
        face = ahead[0]
        path.append(face)
    elif path:
        face = (path.pop() + 2) % 4
    else:
        break
    while s.heading != face:
        if (face - s.heading) % 4 == 3:
            s.turn_right()
        else:
            s.turn_left()
    s.move()
s.done()
