// A controller for the library tests: creates the scuttel, then makes the
// calls named by its arguments (m move, l and r turns, t:N turn by sense,
// p or p:N pick up, P or P:N put down, d done; the marks K:X,Y,COLOUR,
// W:X,Y,TEXT, B:X,Y,SIDE,BELIEF and E) and logs each result and the state
// after it on standard error. A failed call logs its error and ends
// with status 3. With --unchecked first it catches nothing.
public class Probe {
    static void state(String name, int result, Scuttel s) {
        Scuttel.log(name, result, s.x(), s.y(), s.heading(), s.look(), s.cornHere(), s.load());
    }

    static void calls(String[] args, int first) {
        Scuttel s = new Scuttel();
        state("create", 0, s);
        for (int i = first; i < args.length; i++) {
            String call = args[i];
            int colon = call.indexOf(':');
            boolean hasAmount = colon >= 0;
            char letter = call.charAt(0);
            boolean mark = letter == 'K' || letter == 'W' || letter == 'B';
            int amount = hasAmount && !mark ? Integer.parseInt(call.substring(colon + 1)) : 0;
            // The numbers of a mark, and the text after the second comma.
            String[] words = hasAmount ? call.substring(colon + 1).split(",", letter == 'W' ? 3 : -1) : new String[0];
            int[] n = new int[4];
            for (int k = 0; k < words.length && k < 4 && !(letter == 'W' && k == 2); k++)
                n[k] = Integer.parseInt(words[k]);
            String text = letter == 'W' && words.length > 2 ? words[2] : "";
            int r = 0;
            switch (call.charAt(0)) {
                case 'm' -> r = s.move() ? 1 : 0;
                case 'l' -> s.turnLeft();
                case 'r' -> s.turnRight();
                case 't' -> s.turn(amount);
                case 'p' -> r = hasAmount ? s.pickUp(amount) : s.pickUp();
                case 'P' -> r = hasAmount ? s.putDown(amount) : s.putDown();
                case 'd' -> s.done();
                case 'K' -> r = s.paint(n[0], n[1], n[2]) ? 1 : 0;
                case 'W' -> r = s.write(n[0], n[1], text) ? 1 : 0;
                case 'B' -> r = s.believe(n[0], n[1], n[2], n[3]) ? 1 : 0;
                case 'E' -> s.clearMarks();
                default -> System.exit(9);
            }
            state(call, r, s);
        }
        Scuttel.log("ok");
    }

    public static void main(String[] args) {
        if (args.length > 0 && args[0].equals("--unchecked")) {
            calls(args, 1);
            return;
        }
        try {
            calls(args, 0);
        } catch (Scuttel.ScuttelException e) {
            Scuttel.log("error", e.kind().name().toLowerCase(), e.getMessage());
            System.exit(3);
        }
    }
}
