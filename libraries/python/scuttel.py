"""The scuttel's controller protocol for Python 3 programs.

One module, the standard library only. Keep it beside your program::

    from scuttel import Scuttel

    s = Scuttel()              # sends the create request
    while not s.wall_ahead:
        s.move()
    s.paint(s.x, s.y, LIGHT_BLUE)
    s.done()

Every call sends one request on standard output, flushes it, reads the
whole reply line from standard input and checks it: its letter, its id and
its count of numbers. The attributes give what the last replies said;
they, and the helpers wall_ahead, corn_ahead and at_home, are read-only
properties: ``if s.wall_ahead:``, never ``s.wall_ahead()``.

Errors raise ScuttelError, whose message names the request and what was
wrong, for example::

    move (m 0): reply out of step: expected 'm' with 5 numbers, got "t 0 1 2"

and whose ``kind`` is one of GONE, OUT_OF_STEP, REFUSED and USAGE. After an
error every further request raises it again: the protocol is out of step
for good. A ScuttelError the program does not catch ends it with the
message and the line of the program that made the call, on standard error.

Arguments are whole numbers from -2147483648 to 2147483647 (2.5, 2**31,
"3" and True are refused), and what a call does not take (a negative
amount, a colour above 16, a side above 3, a text longer than 8
characters) raises USAGE naming the call and the argument, for example::

    put down: amount -3 is not a whole number from 0 to 2147483647

and nothing is sent.

Marks. paint, write and believe draw what your program thinks onto a
field (relative to the home field, as x and y), clear_marks takes every
mark away. They change nothing of the scuttel; each returns True when the
field is one of the maze, False when it lies outside it (nothing is drawn
then).

Standard output belongs to the protocol: the simulator reads every line
there as a request, so a print() of your own ends the run with an error.
Print what you want to see with log() (standard error): the window shows it
in the controller's console, scuttel run on the terminal.
"""

import os
import sys

__all__ = ["Scuttel", "ScuttelError", "log", "EAST", "NORTH", "WEST", "SOUTH",
           "FREE", "CORN", "WALL", "MAX_LOAD",
           "NO_COLOUR", "RED", "ORANGE", "YELLOW", "LIME", "GREEN", "DARK_GREEN", "TEAL",
           "CYAN", "LIGHT_BLUE", "BLUE", "NAVY", "PURPLE", "LAVENDER", "PINK", "BROWN", "GRAY",
           "UNKNOWN", "OPEN", "TEXT_MOST",
           "GONE", "OUT_OF_STEP", "REFUSED", "USAGE"]

# Headings: where the scuttel faces. EAST is +x (right on screen).
EAST, NORTH, WEST, SOUTH = 0, 1, 2, 3

# Looks: what lies on the field ahead.
FREE, CORN, WALL = 0, 1, 2

# The most corn the scuttel carries.
MAX_LOAD = 12

# The colours of the marks' palette (paint); NO_COLOUR takes a field's
# colour away.
(NO_COLOUR, RED, ORANGE, YELLOW, LIME, GREEN, DARK_GREEN, TEAL, CYAN, LIGHT_BLUE, BLUE,
 NAVY, PURPLE, LAVENDER, PINK, BROWN, GRAY) = range(17)

# What a program believes of a side of a field (believe): nothing known,
# open, or WALL (2), the look's value for a wall.
UNKNOWN, OPEN = 0, 1

# The most characters of a field's text (write).
TEXT_MOST = 8

# The kinds of ScuttelError.
GONE = "gone"                # the simulator has gone: end of input, or a write failed
OUT_OF_STEP = "out of step"  # a reply that does not answer the request
REFUSED = "refused"          # "c -1": the simulator gave no scuttel
USAGE = "usage"              # a call after done, or an argument the call does not take

_INT_MIN, _INT_MAX = -2**31, 2**31 - 1


def log(*values):
    """Writes the values to standard error, separated by blanks, as print()
    does. For your own messages: standard output is the protocol's."""
    print(*values, file=sys.stderr, flush=True)


class ScuttelError(Exception):
    """A request that failed; kind is GONE, OUT_OF_STEP, REFUSED or USAGE."""

    def __init__(self, kind, message):
        super().__init__(message)
        self.kind = kind


def _uncaught(kind, error, trace, earlier=sys.excepthook):
    """Shows a ScuttelError nobody caught as its message and the line of the
    program that made the call, not as a traceback; any other error as
    before."""
    if not issubclass(kind, ScuttelError):
        earlier(kind, error, trace)
        return
    here = os.path.abspath(__file__)
    place = None
    while trace is not None:
        frame = trace.tb_frame
        if os.path.abspath(frame.f_code.co_filename) != here:
            place = (frame.f_code.co_filename, trace.tb_lineno)
        trace = trace.tb_next
    where = f" (in {place[0]}, line {place[1]})" if place else ""
    print(f"scuttel: {error}{where}", file=sys.stderr, flush=True)


sys.excepthook = _uncaught


def _quote(line):
    """At most 60 characters of a reply, line end dropped and unprintable
    characters shown as '?'."""
    text = line.rstrip("\n")[:60]
    return "".join(c if " " <= c <= "~" else "?" for c in text)


def _number(word):
    """The value of one decimal number of a reply, or None."""
    digits = word[1:] if word[:1] in "+-" else word
    if not digits or not all("0" <= c <= "9" for c in digits):
        return None
    value = int(word)
    return value if _INT_MIN <= value <= _INT_MAX else None


class Scuttel:
    """The scuttel as the simulator last reported it: id, x and y (relative to
    the home field, which is (0, 0)), heading, look, corn_here and load."""

    def __init__(self):
        """Sends the create request "c". Raises ScuttelError: REFUSED when the
        simulator gives no scuttel ("c -1"), or another kind."""
        self._done = False
        self._failed = None
        self.id = 0
        values = self._exchange("create", "c", "c", (7, 1))
        if values == [-1]:
            self._fail(REFUSED, "create", "c",
                       'the simulator gave no scuttel ("c -1"): this run has one already')
        if len(values) == 1:
            self._fail(OUT_OF_STEP, "create", "c",
                       f"reply out of step: expected 'c' with 7 numbers, got \"c {values[0]}\"")
        self.id = values[0]
        self._check("create", "c", values, (("id", 0, 0, _INT_MAX), ("heading", 3, 0, 3),
                                            ("look", 4, 0, 2), ("corn here", 5, 0, _INT_MAX),
                                            ("load", 6, 0, MAX_LOAD)))
        _, self.x, self.y, self.heading, self.look, self.corn_here, self.load = values

    def move(self):
        """Steps forward. Returns True when the scuttel changed its field,
        False when a wall stopped it (a crash)."""
        request = f"m {self.id}"
        self._ready("move", request)
        values = self._exchange("move", request, "m", (5,))
        self._check("move", request, values, (("look", 3, 0, 2), ("corn here", 4, 0, _INT_MAX)))
        moved = (values[1], values[2]) != (self.x, self.y)
        _, self.x, self.y, self.look, self.corn_here = values
        return moved

    def turn(self, sense):
        """A quarter turn by sense: 0 or more turns left, less than 0 right;
        only the sign counts (turn(2) is one quarter turn). Returns None:
        heading and look tell where the scuttel faces."""
        sense = self._argument("turn", "sense", sense, _INT_MIN, _INT_MAX)
        request = f"t {self.id} {sense}"
        verb = "turn left" if sense >= 0 else "turn right"
        self._ready(verb, request)
        values = self._exchange(verb, request, "t", (3,))
        self._check(verb, request, values, (("heading", 1, 0, 3), ("look", 2, 0, 2)))
        _, self.heading, self.look = values

    def turn_left(self):
        """A quarter turn to the left."""
        self.turn(1)

    def turn_right(self):
        """A quarter turn to the right."""
        self.turn(-1)

    def pick_up(self, amount=MAX_LOAD):
        """Picks up at most amount grains (12: as many as fit). Returns the
        grains picked up."""
        return self._load_request("pick up", amount, 1)

    def put_down(self, amount=MAX_LOAD):
        """Puts down at most amount grains, by default the whole load; on the
        home field they count for the score. Returns the grains put down."""
        return self._load_request("put down", amount, -1)

    def done(self):
        """Sends the done request, the last one, and reads its reply; the
        simulator then ends the program."""
        request = f"d {self.id}"
        self._ready("done", request)
        self._done = True
        values = self._exchange("done", request, "d", (1,))
        self._check("done", request, values, ())

    def paint(self, x, y, colour):
        """Colours field (x, y), relative to home, with colour (RED ... GRAY;
        NO_COLOUR takes it away). False when the field lies outside the
        maze."""
        x, y = self._field("paint", x, y)
        colour = self._argument("paint", "colour", colour, 0, GRAY)
        return self._mark("paint", f"p {x} {y} {colour}", "p")

    def write(self, x, y, text):
        """Writes text (or a number, as str() writes it) on field (x, y),
        relative to home: at most TEXT_MOST printable ASCII characters (""
        takes the text away). False when the field lies outside the maze."""
        x, y = self._field("write", x, y)
        text = text if isinstance(text, str) else str(text)
        if len(text) > TEXT_MOST or not all(" " <= c <= "~" for c in text):
            self._unchecked("write")
            self._fail(USAGE, "write", None,
                       f'text "{_quote(text)}" is not 0 to {TEXT_MOST} printable ASCII characters')
        return self._mark("write", f"w {x} {y} {text}" if text else f"w {x} {y}", "w")

    def believe(self, x, y, side, belief):
        """Tells what the program believes of side (EAST ... SOUTH) of field
        (x, y), relative to home: WALL, OPEN or UNKNOWN. False when the
        field lies outside the maze."""
        x, y = self._field("believe", x, y)
        side = self._argument("believe", "side", side, 0, 3)
        belief = self._argument("believe", "belief", belief, 0, 2)
        return self._mark("believe", f"b {x} {y} {side} {belief}", "b")

    def clear_marks(self):
        """Takes every mark away."""
        self._mark("clear marks", "e", "e")

    @property
    def wall_ahead(self):
        """Whether a wall is ahead."""
        return self.look == WALL

    @property
    def corn_ahead(self):
        """Whether corn lies on the field ahead."""
        return self.look == CORN

    @property
    def at_home(self):
        """Whether the scuttel stands on the home field."""
        return self.x == 0 and self.y == 0

    # The protocol.

    def _fail(self, kind, verb, request, what):
        """Raises the failure, naming the request (or, without one, the call
        alone); an error of the system that led to it is not shown with it."""
        where = f"{verb} ({request})" if request is not None else verb
        self._failed = ScuttelError(kind, f"{where}: {what}")
        raise self._failed from None

    def _unchecked(self, verb):
        """Refuses any call after an error, naming only the call."""
        if self._failed is not None:
            raise ScuttelError(self._failed.kind,
                               f"{verb}: not sent after the earlier error: {self._failed}") from None

    def _argument(self, verb, name, value, low, high):
        """value as an int when it is a whole number from low to high (an int
        or a float without a fraction, never a bool or a string); else a
        USAGE error that names the call and the argument, nothing sent."""
        whole = (isinstance(value, int) and not isinstance(value, bool)) or \
            (isinstance(value, float) and value.is_integer())
        if whole and low <= value <= high:
            return int(value)
        self._unchecked(verb)
        self._fail(USAGE, verb, None, f"{name} {value!r} is not a whole number from {low} to {high}")

    def _field(self, verb, x, y):
        return (self._argument(verb, "x", x, _INT_MIN, _INT_MAX),
                self._argument(verb, "y", y, _INT_MIN, _INT_MAX))

    def _mark(self, verb, request, letter):
        """A mark request, its arguments checked: True when the field is one
        of the maze."""
        self._ready(verb, request)
        values = self._exchange(verb, request, letter, (1,))
        if values[0] not in (0, -1):
            self._fail(OUT_OF_STEP, verb, request,
                       f"reply out of step: status {values[0]} is out of range")
        return values[0] == 0

    def _ready(self, verb, request):
        """Refuses a request after an error or after done."""
        if self._failed is not None:
            raise ScuttelError(self._failed.kind,
                               f"{verb} ({request}): not sent after the earlier error: {self._failed}") from None
        if self._done:
            self._fail(USAGE, verb, request, "the run is over: done() was called")

    def _load_request(self, verb, amount, sign):
        amount = self._argument(verb, "amount", amount, 0, _INT_MAX)
        request = f"l {self.id} {sign * amount}"
        self._ready(verb, request)
        values = self._exchange(verb, request, "l", (3,))
        self._check(verb, request, values, (("corn here", 1, 0, _INT_MAX), ("load", 2, 0, MAX_LOAD)))
        change = values[2] - self.load
        _, self.corn_here, self.load = values
        return sign * change

    def _exchange(self, verb, request, letter, counts):
        """Sends request, reads its reply and checks that it is letter followed
        by one of counts numbers. Returns the numbers."""
        try:
            sys.stdout.write(request + "\n")
            sys.stdout.flush()
        except (OSError, ValueError) as e:
            # What is left in the buffer would fail once more at exit, with
            # a second report; the rest of the program's output goes nowhere.
            try:
                os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
            except (OSError, ValueError):
                pass
            self._fail(GONE, verb, request, f"the simulator has gone: cannot send the request ({e})")
        try:
            line = sys.stdin.readline()
        except UnicodeDecodeError:
            self._fail(OUT_OF_STEP, verb, request, "reply out of step: a reply that is not text")
        except (OSError, ValueError) as e:
            self._fail(GONE, verb, request, f"the simulator has gone: cannot read the reply ({e})")
        if not line:
            self._fail(GONE, verb, request, "the simulator has gone: no reply")
        if not line.endswith("\n"):
            self._fail(GONE, verb, request,
                       f'the simulator has gone in the middle of the reply "{_quote(line)}"')
        text = line.rstrip("\n").rstrip("\r").lstrip(" \t")
        values = None
        if text[:1] == letter and (len(text) == 1 or text[1] in " \t"):
            values = [_number(word) for word in text[1:].split()]
            if None in values or len(values) not in counts:
                values = None
        if values is None:
            count = counts[0]
            self._fail(OUT_OF_STEP, verb, request,
                       f"reply out of step: expected '{letter}' with {count} "
                       f"number{'' if count == 1 else 's'}, got \"{_quote(line)}\"")
        return values

    def _check(self, verb, request, values, ranges):
        """Checks the echoed id, then each listed value against its range."""
        if values[0] != self.id:
            self._fail(OUT_OF_STEP, verb, request,
                       f"reply out of step: expected id {self.id}, got {values[0]}")
        for name, index, low, high in ranges:
            if not low <= values[index] <= high:
                self._fail(OUT_OF_STEP, verb, request,
                           f"reply out of step: {name} {values[index]} is out of range")
