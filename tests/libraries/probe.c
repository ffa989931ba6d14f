/* A controller for the library tests: creates the scuttel, then makes the
 * calls named by its arguments (m move, l and r turns, t:N turn by sense,
 * p or p:N pick up, P or P:N put down, d done; the marks K:X,Y,COLOUR,
 * W:X,Y,TEXT, B:X,Y,SIDE,BELIEF and E) and logs each result and the state
 * after it on standard error. A failed call logs its error and ends
 * with status 3. With --unchecked first it checks nothing: the library
 * itself must stop the program at the call after a failure. */
#include <stdlib.h>
#include <string.h>

#include "scuttel.h"

static const char* kind(int code) {
    switch (code) {
    case SCUTTEL_GONE:
        return "gone";
    case SCUTTEL_OUT_OF_STEP:
        return "out_of_step";
    case SCUTTEL_REFUSED:
        return "refused";
    case SCUTTEL_USAGE:
        return "usage";
    }
    return "unknown";
}

static void state(const char* name, int result, const Scuttel* s) {
    scuttel_log("%s %d %d %d %d %d %d %d", name, result, s->x, s->y, s->heading, s->look, s->corn_here, s->load);
}

int main(int argc, char** argv) {
    int checked = !(argc > 1 && strcmp(argv[1], "--unchecked") == 0);
    Scuttel s;
    int r = scuttel_create(&s);
    if (checked && r < 0) {
        scuttel_log("error %s %s", kind(r), s.message);
        return 3;
    }
    state("create", r, &s);
    for (int i = checked ? 1 : 2; i < argc; i++) {
        const char* call = argv[i];
        const char* colon = strchr(call, ':');
        int amount = colon != NULL ? atoi(colon + 1) : SCUTTEL_ALL;
        /* The numbers of a mark, and the text after the second comma. */
        int n[4] = {0, 0, 0, 0};
        const char* text = "";
        if (colon != NULL) {
            const char* at = colon + 1;
            for (int k = 0; k < 4; k++) {
                if (call[0] == 'W' && k == 2) {
                    text = at;
                    break;
                }
                n[k] = atoi(at);
                const char* comma = strchr(at, ',');
                if (comma == NULL)
                    break;
                at = comma + 1;
            }
        }
        switch (call[0]) {
        case 'm':
            r = scuttel_move(&s);
            break;
        case 'l':
            r = scuttel_turn_left(&s);
            break;
        case 'r':
            r = scuttel_turn_right(&s);
            break;
        case 't':
            r = scuttel_turn(&s, amount);
            break;
        case 'p':
            r = scuttel_pick_up(&s, amount);
            break;
        case 'P':
            r = scuttel_put_down(&s, amount);
            break;
        case 'd':
            r = scuttel_done(&s);
            break;
        case 'K':
            r = scuttel_paint(&s, n[0], n[1], n[2]);
            break;
        case 'W':
            r = scuttel_write(&s, n[0], n[1], "%s", text);
            break;
        case 'B':
            r = scuttel_believe(&s, n[0], n[1], n[2], n[3]);
            break;
        case 'E':
            r = scuttel_clear_marks(&s);
            break;
        default:
            return 9;
        }
        if (checked && r < 0) {
            scuttel_log("error %s %s", kind(r), s.message);
            return 3;
        }
        state(call, r, &s);
    }
    scuttel_log("ok");
    return 0;
}
