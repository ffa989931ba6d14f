/* What the reference solutions of the course share: walking by the look,
 * a map of what was seen, and ways over it found breadth first. Each
 * solution is a plain controller on libraries/c/scuttel.h. */
#ifndef COURSE_H
#define COURSE_H

#include "scuttel.h"

/* Ends the program when a request failed: a reference solution that loses
 * its link has nothing better to do. */
static inline void course_check(Scuttel* s, int r) {
    if (r < 0) {
        scuttel_log("%s", s->message);
        exit(1);
    }
}

static inline void course_turn_to(Scuttel* s, int heading) {
    int left = (heading - s->heading + 4) % 4;
    if (left == 1)
        course_check(s, scuttel_turn_left(s));
    else if (left == 3)
        course_check(s, scuttel_turn_right(s));
    else if (left == 2) {
        course_check(s, scuttel_turn_left(s));
        course_check(s, scuttel_turn_left(s));
    }
}

static inline void course_move(Scuttel* s) { course_check(s, scuttel_move(s)); }

/* Picks up as much as fits, and at home puts the load down. */
static inline void course_collect(Scuttel* s) {
    if (scuttel_at_home(s) && s->load > 0)
        course_check(s, scuttel_put_down(s, SCUTTEL_ALL));
    else if (s->corn_here > 0 && s->load < SCUTTEL_MAX_LOAD)
        course_check(s, scuttel_pick_up(s, SCUTTEL_ALL));
}

/* In a corridor: faces a free side other than the way back. Returns 0 at a
 * dead end (facing the wall ahead of the way it came). */
static inline int course_face_onward(Scuttel* s) {
    if (!scuttel_wall_ahead(s))
        return 1;
    course_check(s, scuttel_turn_left(s));
    if (!scuttel_wall_ahead(s))
        return 1;
    course_check(s, scuttel_turn_left(s));
    course_check(s, scuttel_turn_left(s));
    if (!scuttel_wall_ahead(s))
        return 1;
    course_check(s, scuttel_turn_left(s)); /* back where it faced first */
    return 0;
}

/* Walks a corridor to its dead end, collecting on the way; then turns
 * round. */
static inline void course_walk_to_dead_end(Scuttel* s) {
    course_collect(s);
    while (course_face_onward(s)) {
        course_move(s);
        course_collect(s);
    }
    course_check(s, scuttel_turn_left(s));
    course_check(s, scuttel_turn_left(s));
}

/* Walks a corridor home, collecting on the way; then turns round. */
static inline void course_walk_home(Scuttel* s) {
    while (!scuttel_at_home(s)) {
        if (!course_face_onward(s))
            exit(2); /* a dead end that is not home: not a corridor */
        course_move(s);
        course_collect(s);
    }
    course_collect(s);
    course_check(s, scuttel_turn_left(s));
    course_check(s, scuttel_turn_left(s));
}

/* One step of the right-hand rule: right, else ahead, else left, else back. */
static inline void course_right_hand_step(Scuttel* s) {
    course_check(s, scuttel_turn_right(s));
    while (scuttel_wall_ahead(s))
        course_check(s, scuttel_turn_left(s));
    course_move(s);
}

/* The map: every field relative to home within COURSE_REACH, the walls seen
 * and the corn known. */
enum { COURSE_REACH = 80, COURSE_SIDE = 2 * COURSE_REACH + 1 };
enum { SIDE_UNKNOWN = 0, SIDE_OPEN = 1, SIDE_WALL = 2 };

typedef struct Map {
    unsigned char side[COURSE_SIDE][COURSE_SIDE][4];
    unsigned char visited[COURSE_SIDE][COURSE_SIDE];
    int corn[COURSE_SIDE][COURSE_SIDE]; /* corn left where it was seen; -1 unknown */
} Map;

static const int DX[4] = {1, 0, -1, 0};
static const int DY[4] = {0, 1, 0, -1};

static inline int map_inside(int x, int y) {
    return x >= -COURSE_REACH && x <= COURSE_REACH && y >= -COURSE_REACH && y <= COURSE_REACH;
}

static inline void map_clear(Map* m) {
    memset(m->side, 0, sizeof m->side);
    memset(m->visited, 0, sizeof m->visited);
    for (int i = 0; i < COURSE_SIDE; i++)
        for (int j = 0; j < COURSE_SIDE; j++)
            m->corn[i][j] = -1;
}

static inline unsigned char* map_side(Map* m, int x, int y, int h) {
    return &m->side[x + COURSE_REACH][y + COURSE_REACH][h];
}

/* Sets both faces of a side: the field's and its neighbour's. */
static inline void map_set_side(Map* m, int x, int y, int h, int what) {
    *map_side(m, x, y, h) = (unsigned char)what;
    int nx = x + DX[h], ny = y + DY[h];
    if (map_inside(nx, ny))
        *map_side(m, nx, ny, (h + 2) % 4) = (unsigned char)what;
}

/* Records what the scuttel sees ahead. */
static inline void map_note_look(Map* m, const Scuttel* s) {
    map_set_side(m, s->x, s->y, s->heading, scuttel_wall_ahead(s) ? SIDE_WALL : SIDE_OPEN);
}

/* Notes the field the scuttel stands on and, turning, every side of it not
 * yet known. Turns cost no moves. */
static inline void map_survey(Map* m, Scuttel* s) {
    m->visited[s->x + COURSE_REACH][s->y + COURSE_REACH] = 1;
    m->corn[s->x + COURSE_REACH][s->y + COURSE_REACH] = s->corn_here;
    map_note_look(m, s);
    for (int turn = 0; turn < 3; turn++) {
        int unknown = 0;
        for (int h = 0; h < 4; h++)
            unknown += *map_side(m, s->x, s->y, h) == SIDE_UNKNOWN;
        if (!unknown)
            return;
        int h = s->heading;
        /* the nearest unknown side: left, right, then behind */
        int order[3] = {(h + 1) % 4, (h + 3) % 4, (h + 2) % 4};
        for (int k = 0; k < 3; k++) {
            if (*map_side(m, s->x, s->y, order[k]) == SIDE_UNKNOWN) {
                course_turn_to(s, order[k]);
                map_note_look(m, s);
                break;
            }
        }
    }
}

static inline int map_visited(const Map* m, int x, int y) {
    return map_inside(x, y) && m->visited[x + COURSE_REACH][y + COURSE_REACH];
}

static inline int map_corn(const Map* m, int x, int y) { return m->corn[x + COURSE_REACH][y + COURSE_REACH]; }

/* What a search looks for. */
typedef int (*MapGoal)(const Map* m, int x, int y, void* context);

/* The first heading of a shortest way from (x, y) to a field that goal
 * accepts, over sides known to be open; the way may end on an unvisited
 * field but passes only visited ones, or all when through_unknown is set
 * (unknown sides taken as open). Returns -1 when there is none, 4 when
 * (x, y) itself is one. *length gets the way's length. */
static inline int map_way(const Map* m, int x, int y, MapGoal goal, void* context, int through_unknown, int* length) {
    static int dist[COURSE_SIDE][COURSE_SIDE];
    static int first[COURSE_SIDE][COURSE_SIDE];
    static int queue[COURSE_SIDE * COURSE_SIDE][2];
    if (goal(m, x, y, context)) {
        *length = 0;
        return 4;
    }
    for (int i = 0; i < COURSE_SIDE; i++)
        for (int j = 0; j < COURSE_SIDE; j++)
            dist[i][j] = -1;
    int head = 0, tail = 0;
    dist[x + COURSE_REACH][y + COURSE_REACH] = 0;
    first[x + COURSE_REACH][y + COURSE_REACH] = -1;
    queue[tail][0] = x;
    queue[tail++][1] = y;
    while (head < tail) {
        int cx = queue[head][0], cy = queue[head++][1];
        if (!through_unknown && !map_visited(m, cx, cy) && !(cx == x && cy == y))
            continue; /* the way ends here: only visited fields lead on */
        for (int h = 0; h < 4; h++) {
            int side = m->side[cx + COURSE_REACH][cy + COURSE_REACH][h];
            if (side == SIDE_WALL || (side == SIDE_UNKNOWN && !through_unknown))
                continue;
            int nx = cx + DX[h], ny = cy + DY[h];
            if (!map_inside(nx, ny) || dist[nx + COURSE_REACH][ny + COURSE_REACH] >= 0)
                continue;
            dist[nx + COURSE_REACH][ny + COURSE_REACH] = dist[cx + COURSE_REACH][cy + COURSE_REACH] + 1;
            int f = first[cx + COURSE_REACH][cy + COURSE_REACH];
            first[nx + COURSE_REACH][ny + COURSE_REACH] = f < 0 ? h : f;
            if (goal(m, nx, ny, context)) {
                *length = dist[nx + COURSE_REACH][ny + COURSE_REACH];
                return first[nx + COURSE_REACH][ny + COURSE_REACH];
            }
            queue[tail][0] = nx;
            queue[tail++][1] = ny;
        }
    }
    return -1;
}

static inline int goal_home(const Map* m, int x, int y, void* context) {
    (void)m;
    (void)context;
    return x == 0 && y == 0;
}

/* A field given by context (two ints). */
static inline int goal_field(const Map* m, int x, int y, void* context) {
    (void)m;
    const int* field = (const int*)context;
    return x == field[0] && y == field[1];
}

/* Steps once along a shortest known way to goal; returns 0 when there is no
 * way or the scuttel stands on one already. */
static inline int map_step_towards(Map* m, Scuttel* s, MapGoal goal, void* context) {
    int length;
    int h = map_way(m, s->x, s->y, goal, context, 0, &length);
    if (h < 0 || h == 4)
        return 0;
    course_turn_to(s, h);
    course_move(s);
    return 1;
}

/* Walks a shortest known way home, picking up nothing. */
static inline void map_go_home(Map* m, Scuttel* s) {
    while (map_step_towards(m, s, goal_home, NULL)) {
    }
    if (s->load > 0)
        course_check(s, scuttel_put_down(s, SCUTTEL_ALL));
}

/* Walks a shortest known way to field (x, y). */
static inline void map_go_to(Map* m, Scuttel* s, int x, int y) {
    int field[2] = {x, y};
    while (map_step_towards(m, s, goal_field, field)) {
    }
}

/* Picks up what fits and notes what is left. */
static inline void map_pick_up(Map* m, Scuttel* s) {
    if (s->corn_here > 0 && s->load < SCUTTEL_MAX_LOAD && !scuttel_at_home(s))
        course_check(s, scuttel_pick_up(s, SCUTTEL_ALL));
    m->corn[s->x + COURSE_REACH][s->y + COURSE_REACH] = scuttel_at_home(s) ? 0 : s->corn_here;
}

/* The depth-first walk of the memory exercises. way[0 .. depth) holds the
 * headings from home to the field the scuttel stands on. On each new field
 * it picks up what fits; while corn is left there (a full load), trip
 * takes the load home and comes back. Ends back at home. */
typedef void (*CourseTrip)(Map* m, Scuttel* s, const int* way, int depth);

static inline void course_depth_first(Map* m, Scuttel* s, CourseTrip trip, int* way, int depth) {
    map_survey(m, s);
    map_pick_up(m, s);
    while (s->corn_here > 0 && !scuttel_at_home(s)) {
        trip(m, s, way, depth);
        map_pick_up(m, s);
    }
    for (int h = 0; h < 4; h++) {
        if (*map_side(m, s->x, s->y, h) != SIDE_OPEN || map_visited(m, s->x + DX[h], s->y + DY[h]))
            continue;
        course_turn_to(s, h);
        course_move(s);
        way[depth] = h;
        course_depth_first(m, s, trip, way, depth + 1);
        course_turn_to(s, (h + 2) % 4);
        course_move(s);
    }
}

#endif
