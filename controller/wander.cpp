#include <cstdlib>

#include "controller/client.h"

namespace {

constexpr int STEPS = 50;
constexpr int32_t GRAINS = 12;
constexpr int TURN_THRESHOLD = 8191;
constexpr int LEFT_THRESHOLD = 16383;
// Four quarter turns have shown every side: a scuttel walled in all round
// then moves anyway (and crashes), so the walk always ends.
constexpr int MOST_TURNS = 4;
constexpr int32_t WALL_AHEAD = 2;

// rand() yields 31 bits here; the chances are counted out of 32768.
int draw() { return std::rand() & 0x7FFF; }

}  // namespace

int32_t ctl_wander(CtlScuttel& scuttel) {
    for (int step = 0; step < STEPS; step++) {
        int32_t x, y;
        ctl_position(scuttel, x, y);
        if (x == 0 && y == 0)
            ctl_drop(scuttel, GRAINS);
        else if (ctl_corn_here(scuttel) != 0)
            ctl_take(scuttel, GRAINS);

        bool turn = ctl_look(scuttel) == WALL_AHEAD || draw() < TURN_THRESHOLD;
        if (turn) {
            int32_t sense = draw() < LEFT_THRESHOLD ? +1 : -1;
            int turns = 0;
            do {
                ctl_turn(scuttel, sense);
                turns++;
            } while (ctl_look(scuttel) == WALL_AHEAD && turns < MOST_TURNS);
        }
        ctl_move(scuttel);
    }
    return 0;
}
