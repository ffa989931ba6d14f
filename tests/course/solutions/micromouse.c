/* The micromouse centre: the maze is 16 x 16 with home in its bottom-left
 * corner, the corn on the four fields in its middle. Walk the shortest way
 * there as if every side not yet seen were open, learning the walls on the
 * way; take the corn; go home by the shortest way over what was seen. */
#include "course.h"

enum { SIZE = 16 };

static Map map;

static int goal_centre(const Map* m, int x, int y, void* context) {
    (void)m;
    (void)context;
    return (x == SIZE / 2 - 1 || x == SIZE / 2) && (y == SIZE / 2 - 1 || y == SIZE / 2);
}

static int goal_centre_corn(const Map* m, int x, int y, void* context) {
    return goal_centre(m, x, y, context) && (!map_visited(m, x, y) || map_corn(m, x, y) > 0);
}

int main(void) {
    Scuttel s;
    course_check(&s, scuttel_create(&s));
    map_clear(&map);
    for (int i = 0; i < SIZE; i++) {
        map_set_side(&map, i, 0, SCUTTEL_SOUTH, SIDE_WALL);
        map_set_side(&map, i, SIZE - 1, SCUTTEL_NORTH, SIDE_WALL);
        map_set_side(&map, 0, i, SCUTTEL_WEST, SIDE_WALL);
        map_set_side(&map, SIZE - 1, i, SCUTTEL_EAST, SIDE_WALL);
    }
    for (;;) {
        if (!map_visited(&map, s.x, s.y))
            map_survey(&map, &s);
        map_pick_up(&map, &s);
        int length;
        int h = map_way(&map, s.x, s.y, goal_centre_corn, NULL, 1, &length);
        if (h < 0 || h == 4)
            break; /* every middle field seen, or corn left there with a full load */
        course_turn_to(&s, h);
        course_move(&s);
    }
    map_go_home(&map, &s);
    course_check(&s, scuttel_done(&s));
    return 0;
}
