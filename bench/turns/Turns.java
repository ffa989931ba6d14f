// N turns through the Java library.
public class Turns {
    public static void main(String[] args) {
        int n = args.length > 0 ? Integer.parseInt(args[0]) : 1000;
        Scuttel s = new Scuttel();
        for (int i = 0; i < n; i++) {
            if (i % 2 == 0)
                s.turnLeft();
            else
                s.turnRight();
        }
        s.done();
    }
}
