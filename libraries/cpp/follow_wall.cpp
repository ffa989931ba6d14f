// A scuttel controller: follows the wall on its right for 200 steps, picks
// up the corn it finds and puts it down whenever it passes home.
// Build: c++ -std=c++17 -o follow_wall follow_wall.cpp
#include "scuttel.hpp"

int main() {
    scuttel::Scuttel s;
    for (int step = 0; step < 200; step++) {
        if (s.at_home() && s.load() > 0)
            s.put_down();
        else if (s.corn_here() > 0 && s.load() < scuttel::MAX_LOAD)
            s.pick_up();
        // Right-hand rule: right first, then straight on, left, back.
        s.turn_right();
        while (s.wall_ahead())
            s.turn_left();
        s.move();
    }
    s.done();
}
