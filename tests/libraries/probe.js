#!/usr/bin/env node
// A controller for the library tests: creates the scuttel, then makes the
// calls named by its arguments (m move, l and r turns, t:N turn by sense,
// p or p:N pick up, P or P:N put down, d done; the marks K:X,Y,COLOUR,
// W:X,Y,TEXT, B:X,Y,SIDE,BELIEF and E; Q reads the helpers, as 4 wall ahead
// + 2 corn ahead + 1 at home, Q() calls one) and logs each result and the
// state after it on standard error. A failed call logs its error and ends
// with status 3. With --unchecked first it catches nothing.
'use strict';
const scuttel = require('../../libraries/javascript/scuttel.cjs');

function state(name, result, s) {
    scuttel.log(name, Number(result || 0), s.x, s.y, s.heading, s.look, s.cornHere, s.load);
}

function calls(args) {
    const s = new scuttel.Scuttel();
    state('create', 0, s);
    for (const call of args) {
        const colon = call.indexOf(':');
        const letter = colon < 0 ? call : call.slice(0, colon);
        const rest = colon < 0 ? undefined : call.slice(colon + 1);
        const amounts = rest === undefined ? [] : [Number(rest)];
        const words = (rest || '').split(',');
        const actions = {
            m: () => s.move(), l: () => s.turnLeft(), r: () => s.turnRight(),
            t: () => s.turn(...amounts), p: () => s.pickUp(...amounts),
            P: () => s.putDown(...amounts), d: () => s.done(),
            K: () => s.paint(Number(words[0]), Number(words[1]), Number(words[2])),
            W: () => s.write(Number(words[0]), Number(words[1]), words.slice(2).join(',')),
            B: () => s.believe(...words.map(Number)),
            E: () => s.clearMarks(),
            Q: () => 4 * s.wallAhead + 2 * s.cornAhead + s.atHome,
            'Q()': () => s.wallAhead(),
        };
        state(call, actions[letter](), s);
    }
    scuttel.log('ok');
}

const args = process.argv.slice(2);
if (args[0] === '--unchecked') {
    calls(args.slice(1));
} else {
    try {
        calls(args);
    } catch (e) {
        if (e instanceof TypeError) {
            scuttel.log('error typeerror', e.message);
            process.exit(3);
        }
        if (!(e instanceof scuttel.ScuttelError))
            throw e;
        scuttel.log('error', e.code.toLowerCase(), e.message);
        process.exit(3);
    }
}
