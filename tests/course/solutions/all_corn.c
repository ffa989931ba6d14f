/* All corn home: a depth-first walk that remembers the fields it has seen
 * and the way it came; when the load is full it walks that way back home
 * and out again. */
#include "course.h"

static Map map;
static int way[COURSE_SIDE * COURSE_SIDE];

static void trip_the_way_back(Map* m, Scuttel* s, const int* way, int depth) {
    (void)m;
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

int main(void) {
    Scuttel s;
    course_check(&s, scuttel_create(&s));
    map_clear(&map);
    course_depth_first(&map, &s, trip_the_way_back, way, 0);
    if (s.load > 0)
        course_check(&s, scuttel_put_down(&s, SCUTTEL_ALL));
    course_check(&s, scuttel_done(&s));
    return 0;
}
