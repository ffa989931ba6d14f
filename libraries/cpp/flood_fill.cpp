// A scuttel controller: explores the whole maze depth first and, as it
// goes, floods the distances from home over the passages it has seen,
// writing each field's distance on it.
// Build: c++ -std=c++17 -o flood_fill flood_fill.cpp
#include <map>
#include <utility>
#include <vector>

#include "scuttel.hpp"

using Field = std::pair<int, int>;

Field neighbour(Field field, int heading) {
    const int dx[4] = {1, 0, -1, 0}, dy[4] = {0, 1, 0, -1};
    return {field.first + dx[heading], field.second + dy[heading]};
}

int main() {
    scuttel::Scuttel s;
    std::map<Field, std::vector<bool>> open_sides;  // the fields looked around on: for each heading, no wall there
    std::map<Field, int> distance;                  // steps from home, as far as the passages seen tell
    std::vector<int> path;                          // the headings walked from home to here
    for (;;) {
        const Field here{s.x(), s.y()};
        if (open_sides.count(here) == 0) {
            s.paint(s.x(), s.y(), scuttel::LIGHT_BLUE);
            std::vector<bool> sides(4, false);
            for (int i = 0; i < 4; i++) {  // once around, believing what is seen
                s.believe(s.x(), s.y(), s.heading(), s.wall_ahead() ? scuttel::WALL : scuttel::OPEN);
                sides[s.heading()] = !s.wall_ahead();
                s.turn_left();
            }
            open_sides[here] = sides;
            // The flood: distances from home over the passages seen.
            std::map<Field, int> fresh{{{0, 0}, 0}};
            std::vector<Field> order{{0, 0}};
            for (size_t i = 0; i < order.size(); i++)
                for (int h = 0; h < 4; h++) {
                    const Field n = neighbour(order[i], h);
                    if (open_sides[order[i]][h] && open_sides.count(n) && fresh.count(n) == 0) {
                        fresh[n] = fresh[order[i]] + 1;
                        order.push_back(n);
                    }
                }
            for (const Field& field : order)
                if (distance.count(field) == 0 || distance[field] != fresh[field])
                    s.write(field.first, field.second, fresh[field]);
            distance = fresh;
        }
        // On to a field not yet seen, else one step back the way it came.
        int face = -1;
        for (int h = 0; h < 4 && face < 0; h++)
            if (open_sides[here][h] && open_sides.count(neighbour(here, h)) == 0) {
                face = h;
                path.push_back(h);
            }
        if (face < 0 && path.empty())
            break;
        if (face < 0) {
            face = (path.back() + 2) % 4;
            path.pop_back();
        }
        while (s.heading() != face) {
            if ((face - s.heading() + 4) % 4 == 3)
                s.turn_right();
            else
                s.turn_left();
        }
        s.move();
    }
    s.done();
}
