/* The shortest way back: the depth-first walk of all_corn.c, but a full
 * load goes home by the shortest way over the fields seen, found breadth
 * first, and comes back the same way. */
#include "course.h"

static Map map;

static void explore(Scuttel* s) {
    map_survey(&map, s);
    map_pick_up(&map, s);
    while (s->corn_here > 0 && !scuttel_at_home(s)) {
        const int x = s->x, y = s->y;
        map_go_home(&map, s);
        map_go_to(&map, s, x, y);
        map_pick_up(&map, s);
    }
    for (int h = 0; h < 4; h++) {
        if (*map_side(&map, s->x, s->y, h) != SIDE_OPEN || map_visited(&map, s->x + DX[h], s->y + DY[h]))
            continue;
        course_turn_to(s, h);
        course_move(s);
        explore(s);
        course_turn_to(s, (h + 2) % 4);
        course_move(s);
    }
}

int main(void) {
    Scuttel s;
    course_check(&s, scuttel_create(&s));
    map_clear(&map);
    explore(&s);
    if (s.load > 0)
        course_check(&s, scuttel_put_down(&s, SCUTTEL_ALL));
    course_check(&s, scuttel_done(&s));
    return 0;
}
