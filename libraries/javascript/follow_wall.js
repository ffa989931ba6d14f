#!/usr/bin/env node
// A scuttel controller: follows the wall on its right for 200 steps, picks
// up the corn it finds and puts it down whenever it passes home.
'use strict';
const { Scuttel, MAX_LOAD } = require('./scuttel.cjs');

const s = new Scuttel();
for (let step = 0; step < 200; step++) {
    if (s.atHome && s.load > 0)
        s.putDown();
    else if (s.cornHere > 0 && s.load < MAX_LOAD)
        s.pickUp();
    // Right-hand rule: right first, then straight on, left, back.
    s.turnRight();
    while (s.wallAhead)
        s.turnLeft();
    s.move();
}
s.done();
