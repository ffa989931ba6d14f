#!/usr/bin/env node
// A scuttel controller: explores the whole maze depth first and, as it
// goes, floods the distances from home over the passages it has seen,
// writing each field's distance on it.
'use strict';
const { Scuttel, WALL, OPEN, LIGHT_BLUE } = require('./scuttel.cjs');

const STEPS = [[1, 0], [0, 1], [-1, 0], [0, -1]];  // a step for each heading
const key = (x, y) => `${x},${y}`;

const s = new Scuttel();
const openSides = new Map();  // the fields looked around on: for each heading, no wall there
let distance = new Map();     // steps from home, as far as the passages seen tell
const path = [];              // the headings walked from home to here
for (;;) {
    const here = key(s.x, s.y);
    if (!openSides.has(here)) {
        s.paint(s.x, s.y, LIGHT_BLUE);
        const sides = [false, false, false, false];
        for (let i = 0; i < 4; i++) {  // once around, believing what is seen
            s.believe(s.x, s.y, s.heading, s.wallAhead ? WALL : OPEN);
            sides[s.heading] = !s.wallAhead;
            s.turnLeft();
        }
        openSides.set(here, sides);
        // The flood: distances from home over the passages seen.
        const fresh = new Map([[key(0, 0), 0]]);
        const order = [[0, 0]];
        for (const [x, y] of order) {
            for (let h = 0; h < 4; h++) {
                const n = [x + STEPS[h][0], y + STEPS[h][1]];
                if (openSides.get(key(x, y))[h] && openSides.has(key(...n)) && !fresh.has(key(...n))) {
                    fresh.set(key(...n), fresh.get(key(x, y)) + 1);
                    order.push(n);
                }
            }
        }
        for (const [x, y] of order) {
            if (distance.get(key(x, y)) !== fresh.get(key(x, y)))
                s.write(x, y, fresh.get(key(x, y)));
        }
        distance = fresh;
    }
    // On to a field not yet seen, else one step back the way it came.
    let face = -1;
    for (let h = 0; h < 4 && face < 0; h++) {
        if (openSides.get(here)[h] && !openSides.has(key(s.x + STEPS[h][0], s.y + STEPS[h][1]))) {
            face = h;
            path.push(h);
        }
    }
    if (face < 0 && path.length === 0)
        break;
    if (face < 0)
        face = (path.pop() + 2) % 4;
    while (s.heading !== face) {
        if ((face - s.heading + 4) % 4 === 3)
            s.turnRight();
        else
            s.turnLeft();
    }
    s.move();
}
s.done();
