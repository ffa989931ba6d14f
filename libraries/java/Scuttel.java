// Scuttel.java: the scuttel's controller protocol for Java programs.
//
// One source file, Java 17 and the standard library only. It is in the
// default package (no package line), so keep it beside your program, which
// must be in the default package too (a class in a package cannot use a
// class of the default package: to use it from package mine, copy this
// file into mine/ and add "package mine;" at its top), and compile them
// together:
//
//     javac Scuttel.java Mine.java
//     java Mine
//
//     public class Mine {
//         public static void main(String[] args) {
//             Scuttel s = new Scuttel();    // sends the create request
//             while (!s.wallAhead())
//                 s.move();
//             s.paint(s.x(), s.y(), Scuttel.LIGHT_BLUE);
//             s.done();
//         }
//     }
//
// Every call sends one request on standard output, flushes it, reads the
// whole reply line from standard input and checks it: its letter, its id
// and its count of numbers. The accessors give what the last replies said.
//
// Errors throw Scuttel.ScuttelException (unchecked), whose message names the
// request and what was wrong, for example
//     move (m 0): reply out of step: expected 'm' with 5 numbers, got "t 0 1 2"
// and whose kind() says which of the four it is. After an error every
// further request throws it again: the protocol is out of step for good.
//
// Arguments are ints, so the compiler refuses 2.5 or a number beyond 32
// bits; what a call does not take (a negative amount, a colour above 16, a
// side above 3, a text longer than 8 characters) throws Kind.USAGE naming
// the call and the argument, for example
//     put down: amount -3 is not a whole number from 0 to 2147483647
// and nothing is sent.
//
// Marks. paint, write and believe draw what your program thinks onto a
// field (relative to the home field, as x() and y()), clearMarks takes
// every mark away. They change nothing of the scuttel; each returns true
// when the field is one of the maze, false when it lies outside it
// (nothing is drawn then).
//
// Standard output belongs to the protocol: the simulator reads every line
// there as a request, so a System.out.println of your own ends the run with
// an error. Print what you want to see with Scuttel.log (standard error):
// the window shows it in the controller's console, scuttel run on the
// terminal.

import java.io.FileDescriptor;
import java.io.FileInputStream;
import java.io.FileOutputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;

public final class Scuttel {
    /** Headings: where the scuttel faces. EAST is +x (right on screen). */
    public static final int EAST = 0, NORTH = 1, WEST = 2, SOUTH = 3;

    /** Looks: what lies on the field ahead. */
    public static final int FREE = 0, CORN = 1, WALL = 2;

    /** The most corn the scuttel carries. */
    public static final int MAX_LOAD = 12;

    /** The colours of the marks' palette (paint); NO_COLOUR takes a field's
     *  colour away. */
    public static final int NO_COLOUR = 0, RED = 1, ORANGE = 2, YELLOW = 3, LIME = 4, GREEN = 5, DARK_GREEN = 6,
        TEAL = 7, CYAN = 8, LIGHT_BLUE = 9, BLUE = 10, NAVY = 11, PURPLE = 12, LAVENDER = 13, PINK = 14, BROWN = 15,
        GRAY = 16;

    /** What a program believes of a side of a field (believe): nothing
     *  known, open, or WALL (2), the look's value for a wall. */
    public static final int UNKNOWN = 0, OPEN = 1;

    /** The most characters of a field's text (write). */
    public static final int TEXT_MOST = 8;

    /** The four kinds of failure. */
    public enum Kind {
        /** The simulator has gone: end of input, or a write failed. */
        GONE,
        /** A reply that does not answer the request. */
        OUT_OF_STEP,
        /** "c -1": the simulator gave no scuttel. */
        REFUSED,
        /** A call after done, or an argument the call does not take. */
        USAGE
    }

    /** What a failed request throws. */
    public static final class ScuttelException extends RuntimeException {
        private static final long serialVersionUID = 1L;
        private final Kind kind;

        public ScuttelException(Kind kind, String message) {
            super(message);
            this.kind = kind;
        }

        public Kind kind() {
            return kind;
        }
    }

    /** Writes the values to standard error, separated by blanks, and a line
     *  end. For your own messages: standard output is the protocol's. */
    public static void log(Object... values) {
        StringBuilder line = new StringBuilder();
        for (Object value : values) {
            if (line.length() > 0)
                line.append(' ');
            line.append(value);
        }
        System.err.println(line);
        System.err.flush();
    }

    private final FileOutputStream out = new FileOutputStream(FileDescriptor.out);
    private final FileInputStream in = new FileInputStream(FileDescriptor.in);
    private final byte[] buffer = new byte[4096];
    private int have = 0, at = 0;

    private int id, x, y, heading, look, cornHere, load;
    private boolean done = false;
    private ScuttelException failed = null;

    /** Sends the create request "c". Throws ScuttelException: REFUSED when
     *  the simulator gives no scuttel ("c -1"), or another kind. */
    public Scuttel() {
        int[] v = exchange("create", "c", 'c', 7, 1);
        if (v.length == 1 && v[0] == -1)
            fail(Kind.REFUSED, "create", "c", "the simulator gave no scuttel (\"c -1\"): this run has one already");
        if (v.length == 1)
            fail(Kind.OUT_OF_STEP, "create", "c",
                 "reply out of step: expected 'c' with 7 numbers, got \"c " + v[0] + "\"");
        id = v[0];
        check("create", "c", v, "id", 0, 0, Integer.MAX_VALUE, "heading", 3, 0, 3, "look", 4, 0, 2,
              "corn here", 5, 0, Integer.MAX_VALUE, "load", 6, 0, MAX_LOAD);
        x = v[1];
        y = v[2];
        heading = v[3];
        look = v[4];
        cornHere = v[5];
        load = v[6];
    }

    /** Steps forward. Returns true when the scuttel changed its field,
     *  false when a wall stopped it (a crash). */
    public boolean move() {
        String request = "m " + id;
        ready("move", request);
        int[] v = exchange("move", request, 'm', 5, 0);
        check("move", request, v, "look", 3, 0, 2, "corn here", 4, 0, Integer.MAX_VALUE);
        boolean moved = v[1] != x || v[2] != y;
        x = v[1];
        y = v[2];
        look = v[3];
        cornHere = v[4];
        return moved;
    }

    /** A quarter turn by sense: 0 or more turns left, less than 0 right;
     *  only the sign counts (turn(2) is one quarter turn). Returns nothing:
     *  heading() and look() tell where the scuttel faces. */
    public void turn(int sense) {
        String request = "t " + id + " " + sense;
        String verb = sense >= 0 ? "turn left" : "turn right";
        ready(verb, request);
        int[] v = exchange(verb, request, 't', 3, 0);
        check(verb, request, v, "heading", 1, 0, 3, "look", 2, 0, 2);
        heading = v[1];
        look = v[2];
    }

    /** A quarter turn to the left. */
    public void turnLeft() {
        turn(1);
    }

    /** A quarter turn to the right. */
    public void turnRight() {
        turn(-1);
    }

    /** Picks up as many grains as fit. Returns the grains picked up. */
    public int pickUp() {
        return pickUp(MAX_LOAD);
    }

    /** Picks up at most amount grains. Returns the grains picked up. */
    public int pickUp(int amount) {
        return loadRequest("pick up", amount, 1);
    }

    /** Puts down the whole load; on the home field it counts for the score.
     *  Returns the grains put down. */
    public int putDown() {
        return putDown(MAX_LOAD);
    }

    /** Puts down at most amount grains. Returns the grains put down. */
    public int putDown(int amount) {
        return loadRequest("put down", amount, -1);
    }

    /** Sends the done request, the last one, and reads its reply; the
     *  simulator then ends the program. */
    public void done() {
        String request = "d " + id;
        ready("done", request);
        done = true;
        int[] v = exchange("done", request, 'd', 1, 0);
        check("done", request, v);
    }

    public int id() { return id; }
    /** Field relative to the home field, which is (0, 0). */
    public int x() { return x; }
    public int y() { return y; }
    /** EAST, NORTH, WEST or SOUTH. */
    public int heading() { return heading; }
    /** FREE, CORN or WALL. */
    public int look() { return look; }
    public int cornHere() { return cornHere; }
    /** 0 to MAX_LOAD. */
    public int load() { return load; }

    /** Colours field (x, y), relative to home, with colour (RED ... GRAY;
     *  NO_COLOUR takes it away). False when the field lies outside the
     *  maze. */
    public boolean paint(int x, int y, int colour) {
        argument("paint", "colour", colour, 0, GRAY);
        return mark("paint", "p " + x + " " + y + " " + colour, 'p');
    }

    /** Writes text (or a number, as String.valueOf writes it) on field
     *  (x, y), relative to home: at most TEXT_MOST printable ASCII
     *  characters ("" takes the text away). False when the field lies
     *  outside the maze. */
    public boolean write(int x, int y, Object value) {
        String text = String.valueOf(value);
        boolean printable = text.length() <= TEXT_MOST;
        for (int i = 0; printable && i < text.length(); i++)
            printable = text.charAt(i) >= 0x20 && text.charAt(i) < 0x7f;
        if (!printable) {
            unchecked("write");
            StringBuilder shown = new StringBuilder();
            for (int i = 0; i < text.length() && i < 60; i++)
                shown.append(text.charAt(i) < 0x20 || text.charAt(i) >= 0x7f ? '?' : text.charAt(i));
            fail(Kind.USAGE, "write", null, "text \"" + shown + "\" is not 0 to " + TEXT_MOST +
                 " printable ASCII characters");
        }
        return mark("write", text.isEmpty() ? "w " + x + " " + y : "w " + x + " " + y + " " + text, 'w');
    }

    /** Tells what the program believes of side (EAST ... SOUTH) of field
     *  (x, y), relative to home: WALL, OPEN or UNKNOWN. False when the field
     *  lies outside the maze. */
    public boolean believe(int x, int y, int side, int belief) {
        argument("believe", "side", side, 0, 3);
        argument("believe", "belief", belief, 0, 2);
        return mark("believe", "b " + x + " " + y + " " + side + " " + belief, 'b');
    }

    /** Takes every mark away. */
    public void clearMarks() {
        mark("clear marks", "e", 'e');
    }

    public boolean wallAhead() { return look == WALL; }
    public boolean cornAhead() { return look == CORN; }
    public boolean atHome() { return x == 0 && y == 0; }

    // The protocol.

    /** The message names the request, or only the call without one. */
    private void fail(Kind kind, String verb, String request, String what) {
        failed = new ScuttelException(kind, (request != null ? verb + " (" + request + ")" : verb) + ": " + what);
        throw failed;
    }

    /** Refuses any call after an error, naming only the call. */
    private void unchecked(String verb) {
        if (failed != null)
            throw new ScuttelException(failed.kind(), verb + ": not sent after the earlier error: " +
                                       failed.getMessage());
    }

    /** An argument the call does not take: nothing is sent. */
    private void argument(String verb, String name, long value, long low, long high) {
        if (value >= low && value <= high)
            return;
        unchecked(verb);
        fail(Kind.USAGE, verb, null, name + " " + value + " is not a whole number from " + low + " to " + high);
    }

    /** A mark request, its arguments checked: true when the field is one of
     *  the maze. */
    private boolean mark(String verb, String request, char letter) {
        ready(verb, request);
        int[] v = exchange(verb, request, letter, 1, 0);
        if (v[0] != 0 && v[0] != -1)
            fail(Kind.OUT_OF_STEP, verb, request, "reply out of step: status " + v[0] + " is out of range");
        return v[0] == 0;
    }

    /** Refuses a request after an error or after done. */
    private void ready(String verb, String request) {
        if (failed != null)
            throw new ScuttelException(failed.kind(), verb + " (" + request +
                                       "): not sent after the earlier error: " + failed.getMessage());
        if (done)
            fail(Kind.USAGE, verb, request, "the run is over: done() was called");
    }

    private int loadRequest(String verb, int amount, int sign) {
        argument(verb, "amount", amount, 0, Integer.MAX_VALUE);
        String request = "l " + id + " " + (sign * amount);
        ready(verb, request);
        int[] v = exchange(verb, request, 'l', 3, 0);
        check(verb, request, v, "corn here", 1, 0, Integer.MAX_VALUE, "load", 2, 0, MAX_LOAD);
        int change = v[2] - load;
        cornHere = v[1];
        load = v[2];
        return sign * change;
    }

    /** At most 60 bytes of a reply, unprintable ones shown as '?'. */
    private static String quote(byte[] bytes, int start, int end) {
        StringBuilder out = new StringBuilder();
        for (int i = start; i < end && i < start + 60; i++) {
            int c = bytes[i] & 0xff;
            out.append(c < 0x20 || c >= 0x7f ? '?' : (char) c);
        }
        return out.toString();
    }

    /** Sends request, reads its reply and checks that it is letter followed
     *  by count numbers (or otherCount, when that is not 0). Returns them. */
    private int[] exchange(String verb, String request, char letter, int count, int otherCount) {
        System.out.flush();  // a stray print of the program's own comes first, where it shows
        try {
            out.write((request + "\n").getBytes(StandardCharsets.US_ASCII));
        } catch (IOException e) {
            fail(Kind.GONE, verb, request, "the simulator has gone: cannot send the request (" + e.getMessage() + ")");
        }
        int start = at, end = -1;
        for (;;) {
            for (int i = at; i < have; i++) {
                if (buffer[i] == '\n') {
                    end = i;
                    break;
                }
            }
            if (end >= 0)
                break;
            if (start > 0) {  // move the partial line to the front
                System.arraycopy(buffer, start, buffer, 0, have - start);
                have -= start;
                at = start = 0;
            }
            if (have == buffer.length)
                fail(Kind.OUT_OF_STEP, verb, request,
                     "reply out of step: a reply line longer than " + buffer.length + " bytes: \"" +
                     quote(buffer, 0, have) + "...\"");
            at = have;
            int n;
            try {
                n = in.read(buffer, have, buffer.length - have);
            } catch (IOException e) {
                fail(Kind.GONE, verb, request, "the simulator has gone: cannot read the reply (" + e.getMessage() + ")");
                return null;
            }
            if (n <= 0) {
                if (have == start)
                    fail(Kind.GONE, verb, request, "the simulator has gone: no reply");
                fail(Kind.GONE, verb, request,
                     "the simulator has gone in the middle of the reply \"" + quote(buffer, start, have) + "\"");
            }
            have += n;
        }
        at = end + 1;
        int lineEnd = end > start && buffer[end - 1] == '\r' ? end - 1 : end;

        // The letter, then numbers, each after a blank: "m 0 1 0 2 0".
        int most = Math.max(count, otherCount);
        int[] values = new int[most];
        int n = 0, p = start;
        while (p < lineEnd && (buffer[p] == ' ' || buffer[p] == '\t'))
            p++;
        boolean good = p < lineEnd && buffer[p] == letter;
        if (good) {
            p++;
            for (;;) {
                int blanks = p;
                while (p < lineEnd && (buffer[p] == ' ' || buffer[p] == '\t'))
                    p++;
                if (p == lineEnd)
                    break;
                int q = p;
                if (buffer[q] == '-' || buffer[q] == '+')
                    q++;
                int digits = q;
                long value = 0;
                while (q < lineEnd && buffer[q] >= '0' && buffer[q] <= '9' && q - digits < 11)
                    value = value * 10 + (buffer[q++] - '0');
                if (buffer[p] == '-')
                    value = -value;
                if (blanks == p || q == digits || n == most || value < Integer.MIN_VALUE ||
                    value > Integer.MAX_VALUE || (q < lineEnd && buffer[q] != ' ' && buffer[q] != '\t')) {
                    good = false;
                    break;
                }
                values[n++] = (int) value;
                p = q;
            }
        }
        if (!good || (n != count && (otherCount == 0 || n != otherCount)))
            fail(Kind.OUT_OF_STEP, verb, request,
                 "reply out of step: expected '" + letter + "' with " + count + (count == 1 ? " number" : " numbers") +
                 ", got \"" + quote(buffer, start, end) + "\"");
        return java.util.Arrays.copyOf(values, n);
    }

    /** Checks the echoed id, then each value named in ranges (name, index,
     *  low, high, ...) against its range. */
    private void check(String verb, String request, int[] values, Object... ranges) {
        if (values[0] != id)
            fail(Kind.OUT_OF_STEP, verb, request, "reply out of step: expected id " + id + ", got " + values[0]);
        for (int i = 0; i < ranges.length; i += 4) {
            int value = values[(Integer) ranges[i + 1]];
            if (value < (Integer) ranges[i + 2] || value > (Integer) ranges[i + 3])
                fail(Kind.OUT_OF_STEP, verb, request,
                     "reply out of step: " + ranges[i] + " " + value + " is out of range");
        }
    }
}
