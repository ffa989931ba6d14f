// scuttel.cjs: the scuttel's controller protocol for Node.js programs.
//
// One module, Node's own fs and util only. Keep it beside your program. It
// is CommonJS whatever your package.json says, so both forms work, in a
// folder whose package.json says "type": "module" too:
//
//     const { Scuttel, LIGHT_BLUE } = require('./scuttel.cjs');
//     import { Scuttel, LIGHT_BLUE } from './scuttel.cjs';
//
//     const s = new Scuttel();          // sends the create request
//     while (!s.wallAhead)
//         s.move();
//     s.paint(s.x, s.y, LIGHT_BLUE);
//     s.done();
//
// Every call sends one request on standard output, reads the whole reply
// line from standard input and checks it: its letter, its id and its count
// of numbers. Reads and writes are synchronous (fs.readSync on descriptor
// 0, fs.writeSync on 1), so a program is a plain sequence of calls: no
// callbacks, no await. The properties give what the last replies said;
// they, and the helpers wallAhead, cornAhead and atHome, are read-only
// getters: "if (s.wallAhead)", never "s.wallAhead()".
//
// Errors throw ScuttelError, whose message names the request and what was
// wrong, for example
//     move (m 0): reply out of step: expected 'm' with 5 numbers, got "t 0 1 2"
// and whose code is one of 'GONE', 'OUT_OF_STEP', 'REFUSED' and 'USAGE'.
// After an error every further request throws it again: the protocol is out
// of step for good.
//
// Arguments are whole numbers from -2147483648 to 2147483647 (2.5, 2 ** 31,
// '3' and true are refused), and what a call does not take (a negative
// amount, a colour above 16, a side above 3, a text longer than 8
// characters) throws 'USAGE' naming the call and the argument, for example
//     put down: amount -3 is not a whole number from 0 to 2147483647
// and nothing is sent.
//
// Marks. paint, write and believe draw what your program thinks onto a
// field (relative to the home field, as x and y), clearMarks takes every
// mark away. They change nothing of the scuttel; each returns true when the
// field is one of the maze, false when it lies outside it (nothing is drawn
// then).
//
// Standard output belongs to the protocol: the simulator reads every line
// there as a request, so a console.log of your own ends the run with an
// error. Print what you want to see with log() (standard error, like
// console.error): the window shows it in the controller's console, scuttel
// run on the terminal.

'use strict';

const fs = require('fs');
const util = require('util');

// Headings: where the scuttel faces. EAST is +x (right on screen).
const EAST = 0, NORTH = 1, WEST = 2, SOUTH = 3;

// Looks: what lies on the field ahead.
const FREE = 0, CORN = 1, WALL = 2;

// The most corn the scuttel carries.
const MAX_LOAD = 12;

// The colours of the marks' palette (paint); NO_COLOUR takes a field's
// colour away.
const NO_COLOUR = 0, RED = 1, ORANGE = 2, YELLOW = 3, LIME = 4, GREEN = 5, DARK_GREEN = 6, TEAL = 7, CYAN = 8,
    LIGHT_BLUE = 9, BLUE = 10, NAVY = 11, PURPLE = 12, LAVENDER = 13, PINK = 14, BROWN = 15, GRAY = 16;

// What a program believes of a side of a field (believe): nothing known,
// open, or WALL (2), the look's value for a wall.
const UNKNOWN = 0, OPEN = 1;

// The most characters of a field's text (write).
const TEXT_MOST = 8;

const INT_MIN = -2147483648, INT_MAX = 2147483647;

// Writes the values to standard error as console.error formats them, and a
// line end. For your own messages: standard output is the protocol's.
function log(...values) {
    try {
        writeAll(2, Buffer.from(util.format(...values) + '\n'));
    } catch (e) {
        // Debugging output that cannot be written must not stop the program.
    }
}

// What a failed request throws; code is 'GONE' (the simulator has gone: end
// of input, or a write failed), 'OUT_OF_STEP' (a reply that does not answer
// the request), 'REFUSED' ("c -1": the simulator gave no scuttel) or 'USAGE'
// (a call after done, or an argument the call does not take).
class ScuttelError extends Error {
    constructor(code, message) {
        super(message);
        this.name = 'ScuttelError';
        this.code = code;
    }
}

// A descriptor that another part of the program made non-blocking answers
// EAGAIN instead of waiting: wait a millisecond and try again.
const pause = new Int32Array(new SharedArrayBuffer(4));

function writeAll(fd, bytes) {
    for (let done = 0; done < bytes.length;) {
        try {
            done += fs.writeSync(fd, bytes, done, bytes.length - done);
        } catch (e) {
            if (e.code !== 'EAGAIN')
                throw e;
            Atomics.wait(pause, 0, 0, 1);
        }
    }
}

function readSome(buffer, offset) {
    for (;;) {
        try {
            return fs.readSync(0, buffer, offset, buffer.length - offset, null);
        } catch (e) {
            if (e.code === 'EOF')
                return 0;
            if (e.code !== 'EAGAIN')
                throw e;
            Atomics.wait(pause, 0, 0, 1);
        }
    }
}

// At most 60 characters of a reply, unprintable ones shown as '?'.
function quote(text) {
    return text.slice(0, 60).replace(/[^ -~]/g, '?');
}

// An argument as an error message shows it: a string in quotes.
function shown(value) {
    return typeof value === 'string' ? `'${value}'` : String(value);
}

// The scuttel as the simulator last reported it.
class Scuttel {
    // Sends the create request "c". Throws ScuttelError: 'REFUSED' when the
    // simulator gives no scuttel ("c -1"), or another code.
    constructor() {
        this._buffer = Buffer.alloc(4096);
        this._have = 0;
        this._done = false;
        this._failed = null;
        this._id = 0;
        const v = this._exchange('create', 'c', 'c', 7, 1);
        if (v.length === 1 && v[0] === -1)
            this._fail('REFUSED', 'create', 'c', 'the simulator gave no scuttel ("c -1"): this run has one already');
        if (v.length === 1)
            this._fail('OUT_OF_STEP', 'create', 'c', `reply out of step: expected 'c' with 7 numbers, got "c ${v[0]}"`);
        this._id = v[0];
        this._check('create', 'c', v, [['id', 0, 0, INT_MAX], ['heading', 3, 0, 3], ['look', 4, 0, 2],
                                       ['corn here', 5, 0, INT_MAX], ['load', 6, 0, MAX_LOAD]]);
        [, this._x, this._y, this._heading, this._look, this._cornHere, this._load] = v;
    }

    // Steps forward. Returns true when the scuttel changed its field, false
    // when a wall stopped it (a crash).
    move() {
        const request = `m ${this._id}`;
        this._ready('move', request);
        const v = this._exchange('move', request, 'm', 5, 0);
        this._check('move', request, v, [['look', 3, 0, 2], ['corn here', 4, 0, INT_MAX]]);
        const moved = v[1] !== this._x || v[2] !== this._y;
        [, this._x, this._y, this._look, this._cornHere] = v;
        return moved;
    }

    // A quarter turn by sense: 0 or more turns left, less than 0 right; only
    // the sign counts (turn(2) is one quarter turn). Returns nothing: heading
    // and look tell where the scuttel faces.
    turn(sense) {
        sense = this._argument('turn', 'sense', sense, INT_MIN, INT_MAX);
        const request = `t ${this._id} ${sense}`;
        const verb = sense >= 0 ? 'turn left' : 'turn right';
        this._ready(verb, request);
        const v = this._exchange(verb, request, 't', 3, 0);
        this._check(verb, request, v, [['heading', 1, 0, 3], ['look', 2, 0, 2]]);
        [, this._heading, this._look] = v;
    }

    // A quarter turn to the left or to the right.
    turnLeft() { this.turn(1); }
    turnRight() { this.turn(-1); }

    // Picks up at most amount grains (12: as many as fit). Returns the grains
    // picked up.
    pickUp(amount = MAX_LOAD) { return this._loadRequest('pick up', amount, 1); }

    // Puts down at most amount grains, by default the whole load; on the
    // home field they count for the score. Returns the grains put down.
    putDown(amount = MAX_LOAD) { return this._loadRequest('put down', amount, -1); }

    // Sends the done request, the last one, and reads its reply; the
    // simulator then ends the program.
    done() {
        const request = `d ${this._id}`;
        this._ready('done', request);
        this._done = true;
        const v = this._exchange('done', request, 'd', 1, 0);
        this._check('done', request, v, []);
    }

    get id() { return this._id; }
    get x() { return this._x; }  // field relative to the home field, (0, 0)
    get y() { return this._y; }
    get heading() { return this._heading; }  // EAST ... SOUTH
    get look() { return this._look; }        // FREE, CORN or WALL
    get cornHere() { return this._cornHere; }
    get load() { return this._load; }        // 0 to MAX_LOAD

    get wallAhead() { return this._look === WALL; }
    get cornAhead() { return this._look === CORN; }
    get atHome() { return this._x === 0 && this._y === 0; }

    // Colours field (x, y), relative to home, with colour (RED ... GRAY;
    // NO_COLOUR takes it away). False when the field lies outside the maze.
    paint(x, y, colour) {
        [x, y] = this._field('paint', x, y);
        colour = this._argument('paint', 'colour', colour, 0, GRAY);
        return this._mark('paint', `p ${x} ${y} ${colour}`, 'p');
    }

    // Writes text (or a number, as String() writes it) on field (x, y),
    // relative to home: at most TEXT_MOST printable ASCII characters (''
    // takes the text away). False when the field lies outside the maze.
    write(x, y, text) {
        [x, y] = this._field('write', x, y);
        text = String(text);
        if (text.length > TEXT_MOST || /[^ -~]/.test(text)) {
            this._unchecked('write');
            this._fail('USAGE', 'write', null,
                       `text "${quote(text)}" is not 0 to ${TEXT_MOST} printable ASCII characters`);
        }
        return this._mark('write', text === '' ? `w ${x} ${y}` : `w ${x} ${y} ${text}`, 'w');
    }

    // Tells what the program believes of side (EAST ... SOUTH) of field
    // (x, y), relative to home: WALL, OPEN or UNKNOWN. False when the field
    // lies outside the maze.
    believe(x, y, side, belief) {
        [x, y] = this._field('believe', x, y);
        side = this._argument('believe', 'side', side, 0, 3);
        belief = this._argument('believe', 'belief', belief, 0, 2);
        return this._mark('believe', `b ${x} ${y} ${side} ${belief}`, 'b');
    }

    // Takes every mark away.
    clearMarks() { this._mark('clear marks', 'e', 'e'); }

    // The protocol.

    // The message names the request, or only the call without one.
    _fail(code, verb, request, what) {
        this._failed = new ScuttelError(code, `${request !== null ? `${verb} (${request})` : verb}: ${what}`);
        throw this._failed;
    }

    // Refuses any call after an error, naming only the call.
    _unchecked(verb) {
        if (this._failed !== null)
            throw new ScuttelError(this._failed.code, `${verb}: not sent after the earlier error: ${this._failed.message}`);
    }

    // value when it is a whole number from low to high (a number, never a
    // string or a boolean); else 'USAGE' naming the call and the argument,
    // nothing sent.
    _argument(verb, name, value, low, high) {
        if (typeof value === 'number' && Number.isInteger(value) && value >= low && value <= high)
            return value;
        this._unchecked(verb);
        this._fail('USAGE', verb, null, `${name} ${shown(value)} is not a whole number from ${low} to ${high}`);
    }

    _field(verb, x, y) {
        return [this._argument(verb, 'x', x, INT_MIN, INT_MAX), this._argument(verb, 'y', y, INT_MIN, INT_MAX)];
    }

    // A mark request, its arguments checked: true when the field is one of
    // the maze.
    _mark(verb, request, letter) {
        this._ready(verb, request);
        const v = this._exchange(verb, request, letter, 1, 0);
        if (v[0] !== 0 && v[0] !== -1)
            this._fail('OUT_OF_STEP', verb, request, `reply out of step: status ${v[0]} is out of range`);
        return v[0] === 0;
    }

    // Refuses a request after an error or after done.
    _ready(verb, request) {
        if (this._failed !== null)
            throw new ScuttelError(this._failed.code,
                                   `${verb} (${request}): not sent after the earlier error: ${this._failed.message}`);
        if (this._done)
            this._fail('USAGE', verb, request, 'the run is over: done() was called');
    }

    _loadRequest(verb, amount, sign) {
        amount = this._argument(verb, 'amount', amount, 0, INT_MAX);
        const request = `l ${this._id} ${sign * amount}`;
        this._ready(verb, request);
        const v = this._exchange(verb, request, 'l', 3, 0);
        this._check(verb, request, v, [['corn here', 1, 0, INT_MAX], ['load', 2, 0, MAX_LOAD]]);
        const change = v[2] - this._load;
        [, this._cornHere, this._load] = v;
        return sign * change;
    }

    // Reads up to the next line end; the line without it, or null with what
    // was read so far when the input ends first.
    _readLine(verb, request) {
        for (let scanned = 0; ;) {
            const end = this._buffer.indexOf(10, scanned);
            if (end >= 0 && end < this._have) {
                const line = this._buffer.toString('latin1', 0, end);
                this._buffer.copy(this._buffer, 0, end + 1, this._have);
                this._have -= end + 1;
                return line;
            }
            scanned = this._have;
            if (this._have === this._buffer.length)
                this._fail('OUT_OF_STEP', verb, request,
                           `reply out of step: a reply line longer than ${this._buffer.length} bytes: ` +
                           `"${quote(this._buffer.toString('latin1', 0, this._have))}..."`);
            let n;
            try {
                n = readSome(this._buffer, this._have);
            } catch (e) {
                this._fail('GONE', verb, request, `the simulator has gone: cannot read the reply (${e.message})`);
            }
            if (n === 0) {
                if (this._have === 0)
                    this._fail('GONE', verb, request, 'the simulator has gone: no reply');
                this._fail('GONE', verb, request, 'the simulator has gone in the middle of the reply ' +
                           `"${quote(this._buffer.toString('latin1', 0, this._have))}"`);
            }
            this._have += n;
        }
    }

    // Sends request, reads its reply and checks that it is letter followed
    // by count numbers (or otherCount, when that is not 0). Returns them.
    _exchange(verb, request, letter, count, otherCount) {
        try {
            writeAll(1, Buffer.from(request + '\n', 'latin1'));
        } catch (e) {
            this._fail('GONE', verb, request, `the simulator has gone: cannot send the request (${e.code || e.message})`);
        }
        const line = this._readLine(verb, request);
        // The letter, then numbers, each after a blank: "m 0 1 0 2 0".
        const text = line.replace(/\r$/, '').replace(/^[ \t]+/, '');
        let values = null;
        if (text[0] === letter && (text.length === 1 || text[1] === ' ' || text[1] === '\t')) {
            const words = text.slice(1).split(/[ \t]+/).filter((w) => w !== '');
            if (words.every((w) => /^[+-]?[0-9]{1,10}$/.test(w))) {
                values = words.map(Number);
                if (values.some((n) => n < INT_MIN || n > INT_MAX) ||
                    (values.length !== count && (otherCount === 0 || values.length !== otherCount)))
                    values = null;
            }
        }
        if (values === null)
            this._fail('OUT_OF_STEP', verb, request,
                       `reply out of step: expected '${letter}' with ${count} number${count === 1 ? '' : 's'}, ` +
                       `got "${quote(line)}"`);
        return values;
    }

    // Checks the echoed id, then each listed value against its range.
    _check(verb, request, values, ranges) {
        if (values[0] !== this._id)
            this._fail('OUT_OF_STEP', verb, request, `reply out of step: expected id ${this._id}, got ${values[0]}`);
        for (const [name, index, low, high] of ranges) {
            if (values[index] < low || values[index] > high)
                this._fail('OUT_OF_STEP', verb, request, `reply out of step: ${name} ${values[index]} is out of range`);
        }
    }
}

module.exports = {
    Scuttel, ScuttelError, log,
    EAST, NORTH, WEST, SOUTH, FREE, CORN, WALL, MAX_LOAD,
    NO_COLOUR, RED, ORANGE, YELLOW, LIME, GREEN, DARK_GREEN, TEAL, CYAN, LIGHT_BLUE, BLUE, NAVY, PURPLE,
    LAVENDER, PINK, BROWN, GRAY, UNKNOWN, OPEN, TEXT_MOST,
};
