/* A scuttel controller: explores the whole maze depth first and, as it
 * goes, floods the distances from home over the passages it has seen,
 * writing each field's distance on it. For mazes of up to 64 x 64 fields.
 * Build: cc -o flood_fill flood_fill.c */
#include <string.h>

#include "scuttel.h"

enum { SIDE = 129, FIELDS = SIDE * SIDE }; /* x and y from -64 to 64 */
static const int DX[4] = {1, 0, -1, 0}, DY[4] = {0, 1, 0, -1};

static int seen[FIELDS];         /* looked around on */
static int open_side[FIELDS][4]; /* for each heading, no wall there */
static int distance[FIELDS];     /* steps from home, as far as the passages seen tell; -1 unknown */
static int fresh[FIELDS], order[FIELDS], path[FIELDS];

static int at(int x, int y) { return (x + 64) * SIDE + (y + 64); }
static int neighbour(int field, int heading) { return field + DX[heading] * SIDE + DY[heading]; }

int main(void) {
    Scuttel s;
    if (scuttel_create(&s) < 0) {
        scuttel_log("%s", s.message);
        return 1;
    }
    memset(distance, -1, sizeof distance);
    int depth = 0;
    for (;;) {
        int here = at(s.x, s.y);
        if (!seen[here]) {
            scuttel_paint(&s, s.x, s.y, SCUTTEL_LIGHT_BLUE);
            for (int i = 0; i < 4; i++) { /* once around, believing what is seen */
                scuttel_believe(&s, s.x, s.y, s.heading, scuttel_wall_ahead(&s) ? SCUTTEL_WALL : SCUTTEL_OPEN);
                open_side[here][s.heading] = !scuttel_wall_ahead(&s);
                scuttel_turn_left(&s);
            }
            seen[here] = 1;
            /* The flood: distances from home over the passages seen. */
            memset(fresh, -1, sizeof fresh);
            int count = 0;
            order[count++] = at(0, 0);
            fresh[at(0, 0)] = 0;
            for (int i = 0; i < count; i++)
                for (int h = 0; h < 4; h++) {
                    int n = neighbour(order[i], h);
                    if (open_side[order[i]][h] && seen[n] && fresh[n] < 0) {
                        fresh[n] = fresh[order[i]] + 1;
                        order[count++] = n;
                    }
                }
            for (int i = 0; i < count; i++) {
                int f = order[i];
                if (distance[f] != fresh[f])
                    scuttel_write(&s, f / SIDE - 64, f % SIDE - 64, "%d", fresh[f]);
                distance[f] = fresh[f];
            }
        }
        /* On to a field not yet seen, else one step back the way it came. */
        int face = -1;
        for (int h = 0; h < 4 && face < 0; h++)
            if (open_side[here][h] && !seen[neighbour(here, h)]) {
                face = h;
                path[depth++] = h;
            }
        if (face < 0 && depth == 0)
            break;
        if (face < 0)
            face = (path[--depth] + 2) % 4;
        while (s.heading != face) {
            if ((face - s.heading + 4) % 4 == 3)
                scuttel_turn_right(&s);
            else
                scuttel_turn_left(&s);
        }
        if (scuttel_move(&s) < 0) {
            scuttel_log("%s", s.message);
            return 1;
        }
    }
    return scuttel_done(&s) < 0;
}
