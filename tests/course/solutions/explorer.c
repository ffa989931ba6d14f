/* Exploring an unknown maze: always on to the nearest field not yet seen,
 * or to corn left behind, by the shortest way over what was seen; home
 * when the load is full and when nothing is left. */
#include "course.h"

static Map map;

/* A field not yet visited, or one with corn while the load has room. */
static int goal_unseen_or_corn(const Map* m, int x, int y, void* context) {
    const Scuttel* s = (const Scuttel*)context;
    if (!map_visited(m, x, y))
        return 1;
    return s->load < SCUTTEL_MAX_LOAD && map_corn(m, x, y) > 0 && !(x == 0 && y == 0);
}

int main(void) {
    Scuttel s;
    course_check(&s, scuttel_create(&s));
    map_clear(&map);
    for (;;) {
        if (!map_visited(&map, s.x, s.y))
            map_survey(&map, &s);
        map_pick_up(&map, &s);
        if (scuttel_at_home(&s) && s.load > 0)
            course_check(&s, scuttel_put_down(&s, SCUTTEL_ALL));
        if (s.load == SCUTTEL_MAX_LOAD) {
            map_go_home(&map, &s);
            continue;
        }
        if (!map_step_towards(&map, &s, goal_unseen_or_corn, &s))
            break;
    }
    map_go_home(&map, &s);
    course_check(&s, scuttel_done(&s));
    return 0;
}
