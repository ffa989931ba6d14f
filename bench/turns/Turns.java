// N turns through the Java library; with "marks" after N, each turn is
// followed by a mark: the turn's number written on a field.
public class Turns {
    public static void main(String[] args) {
        int n = args.length > 0 ? Integer.parseInt(args[0]) : 1000;
        boolean marks = args.length > 1 && args[1].equals("marks");
        Scuttel s = new Scuttel();
        for (int i = 0; i < n; i++) {
            if (i % 2 == 0)
                s.turnLeft();
            else
                s.turnRight();
            if (marks)
                s.write(i % 8, i / 8 % 8, i % 1000);
        }
        s.done();
    }
}
