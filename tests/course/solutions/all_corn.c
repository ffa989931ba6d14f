/* All corn home: a depth-first walk that remembers the fields it has seen
 * and the way it came; when the load is full it walks that way back home
 * and out again. */
#include "course.h"

static Map map;
static int way[COURSE_SIDE * COURSE_SIDE]; /* the headings from home to here */
static int depth;

static void trip_home_and_back(Scuttel* s) {
    for (int i = depth - 1; i >= 0; i--) {
        course_turn_to(s, (way[i] + 2) % 4);
        course_move(s);
    }
    course_check(s, scuttel_put_down(s, SCUTTEL_ALL));
    for (int i = 0; i < depth; i++) {
        course_turn_to(s, way[i]);
        course_move(s);
    }
}

static void explore(Scuttel* s) {
    map_survey(&map, s);
    map_pick_up(&map, s);
    while (s->corn_here > 0 && !scuttel_at_home(s)) {
        trip_home_and_back(s);
        map_pick_up(&map, s);
    }
    for (int h = 0; h < 4; h++) {
        if (*map_side(&map, s->x, s->y, h) != SIDE_OPEN || map_visited(&map, s->x + DX[h], s->y + DY[h]))
            continue;
        course_turn_to(s, h);
        course_move(s);
        way[depth++] = h;
        explore(s);
        depth--;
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
