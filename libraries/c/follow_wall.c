/* A scuttel controller: follows the wall on its right for 200 steps, picks
 * up the corn it finds and puts it down whenever it passes home.
 * Build: cc -o follow_wall follow_wall.c */
#include "scuttel.h"

int main(void) {
    Scuttel s;
    if (scuttel_create(&s) < 0) {
        scuttel_log("%s", s.message);
        return 1;
    }
    for (int step = 0; step < 200; step++) {
        if (scuttel_at_home(&s) && s.load > 0)
            scuttel_put_down(&s, SCUTTEL_ALL);
        else if (s.corn_here > 0 && s.load < SCUTTEL_MAX_LOAD)
            scuttel_pick_up(&s, SCUTTEL_ALL);
        /* Right-hand rule: right first, then straight on, left, back. */
        scuttel_turn_right(&s);
        while (scuttel_wall_ahead(&s))
            scuttel_turn_left(&s);
        scuttel_move(&s);
    }
    if (scuttel_done(&s) < 0) {
        scuttel_log("%s", s.message);
        return 1;
    }
    return 0;
}
