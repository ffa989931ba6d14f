/* Exploring an unknown maze: always on to the nearest field not yet seen,
 * or to corn left behind, by the shortest way over what was seen; home
 * when the load is full and when nothing is left. Marks show the map: each
 * field visited light blue, each side seen as a wall or open, and the corn
 * left on a field. */
#include "course.h"

static Map map;

/* A field not yet visited, or one with corn while the load has room. */
static int goal_unseen_or_corn(const Map* m, int x, int y, void* context) {
    const Scuttel* s = (const Scuttel*)context;
    if (!map_visited(m, x, y))
        return 1;
    return s->load < SCUTTEL_MAX_LOAD && map_corn(m, x, y) > 0 && !(x == 0 && y == 0);
}

/* Paints the field the scuttel stands on and what it believes of its sides. */
static void mark_survey(Scuttel* s) {
    course_check(s, scuttel_paint(s, s->x, s->y, SCUTTEL_LIGHT_BLUE));
    for (int h = 0; h < 4; h++) {
        const int side = *map_side(&map, s->x, s->y, h);
        course_check(s, scuttel_believe(s, s->x, s->y, h, side == SIDE_WALL ? SCUTTEL_WALL : SCUTTEL_OPEN));
    }
}

/* Writes the corn left on the field, or takes the text away. */
static void mark_corn_left(Scuttel* s, int before) {
    if (s->corn_here > 0)
        course_check(s, scuttel_write(s, s->x, s->y, "%d", s->corn_here));
    else if (before > 0 && !scuttel_at_home(s))
        course_check(s, scuttel_write(s, s->x, s->y, "%s", ""));
}

int main(void) {
    Scuttel s;
    course_check(&s, scuttel_create(&s));
    map_clear(&map);
    for (;;) {
        if (!map_visited(&map, s.x, s.y)) {
            map_survey(&map, &s);
            mark_survey(&s);
        }
        const int before = map_corn(&map, s.x, s.y);
        map_pick_up(&map, &s);
        if (before > 0)
            mark_corn_left(&s, before);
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
