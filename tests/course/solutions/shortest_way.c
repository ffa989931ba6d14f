/* The shortest way back: the depth-first walk of all_corn.c, but a full
 * load goes home by the shortest way over the fields seen, found breadth
 * first, and comes back the same way. */
#include "course.h"

static Map map;
static int way[COURSE_SIDE * COURSE_SIDE];

static void trip_the_shortest_way(Map* m, Scuttel* s, const int* way, int depth) {
    (void)way;
    (void)depth;
    const int x = s->x, y = s->y;
    map_go_home(m, s);
    map_go_to(m, s, x, y);
}

int main(void) {
    Scuttel s;
    course_check(&s, scuttel_create(&s));
    map_clear(&map);
    course_depth_first(&map, &s, trip_the_shortest_way, way, 0);
    if (s.load > 0)
        course_check(&s, scuttel_put_down(&s, SCUTTEL_ALL));
    course_check(&s, scuttel_done(&s));
    return 0;
}
