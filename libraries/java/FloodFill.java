// A scuttel controller: explores the whole maze depth first and, as it
// goes, floods the distances from home over the passages it has seen,
// writing each field's distance on it.
// Build: javac Scuttel.java FloodFill.java    Run: java FloodFill
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

public class FloodFill {
    static final int[] DX = {1, 0, -1, 0}, DY = {0, 1, 0, -1};

    static List<Integer> neighbour(List<Integer> field, int heading) {
        return List.of(field.get(0) + DX[heading], field.get(1) + DY[heading]);
    }

    public static void main(String[] args) {
        Scuttel s = new Scuttel();
        // The fields looked around on: for each heading, no wall there.
        Map<List<Integer>, boolean[]> openSides = new HashMap<>();
        // Steps from home, as far as the passages seen tell.
        Map<List<Integer>, Integer> distance = new HashMap<>();
        List<Integer> path = new ArrayList<>();  // the headings walked from home to here
        for (;;) {
            List<Integer> here = List.of(s.x(), s.y());
            if (!openSides.containsKey(here)) {
                s.paint(s.x(), s.y(), Scuttel.LIGHT_BLUE);
                boolean[] sides = new boolean[4];
                for (int i = 0; i < 4; i++) {  // once around, believing what is seen
                    s.believe(s.x(), s.y(), s.heading(), s.wallAhead() ? Scuttel.WALL : Scuttel.OPEN);
                    sides[s.heading()] = !s.wallAhead();
                    s.turnLeft();
                }
                openSides.put(here, sides);
                // The flood: distances from home over the passages seen.
                Map<List<Integer>, Integer> fresh = new HashMap<>();
                List<List<Integer>> order = new ArrayList<>();
                fresh.put(List.of(0, 0), 0);
                order.add(List.of(0, 0));
                for (int i = 0; i < order.size(); i++)
                    for (int h = 0; h < 4; h++) {
                        List<Integer> n = neighbour(order.get(i), h);
                        if (openSides.get(order.get(i))[h] && openSides.containsKey(n) && !fresh.containsKey(n)) {
                            fresh.put(n, fresh.get(order.get(i)) + 1);
                            order.add(n);
                        }
                    }
                for (List<Integer> field : order)
                    if (!fresh.get(field).equals(distance.get(field)))
                        s.write(field.get(0), field.get(1), fresh.get(field));
                distance = fresh;
            }
            // On to a field not yet seen, else one step back the way it came.
            int face = -1;
            for (int h = 0; h < 4 && face < 0; h++)
                if (openSides.get(here)[h] && !openSides.containsKey(neighbour(here, h))) {
                    face = h;
                    path.add(h);
                }
            if (face < 0 && path.isEmpty())
                break;
            if (face < 0)
                face = (path.remove(path.size() - 1) + 2) % 4;
            while (s.heading() != face) {
                if ((face - s.heading() + 4) % 4 == 3)
                    s.turnRight();
                else
                    s.turnLeft();
            }
            s.move();
        }
        s.done();
    }
}
