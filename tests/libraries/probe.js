#!/usr/bin/env node
// A controller for the library tests: creates the scuttel, then makes the
// calls named by its arguments (m move, l and r turns, t:N turn by sense,
// p or p:N pick up, P or P:N put down, d done) and logs each result and the
// state after it on standard error. A failed call logs its error and ends
// with status 3. With --unchecked first it catches nothing.
'use strict';
const scuttel = require('../../libraries/javascript/scuttel');

function state(name, result, s) {
    scuttel.log(name, Number(result || 0), s.x, s.y, s.heading, s.look, s.cornHere, s.load);
}

function calls(args) {
    const s = new scuttel.Scuttel();
    state('create', 0, s);
    for (const call of args) {
        const [letter, amount] = call.split(':');
        const amounts = amount === undefined ? [] : [Number(amount)];
        const actions = {
            m: () => s.move(), l: () => s.turnLeft(), r: () => s.turnRight(),
            t: () => s.turn(...amounts), p: () => s.pickUp(...amounts),
            P: () => s.putDown(...amounts), d: () => s.done(),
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
        if (!(e instanceof scuttel.ScuttelError))
            throw e;
        scuttel.log('error', e.code.toLowerCase(), e.message);
        process.exit(3);
    }
}
