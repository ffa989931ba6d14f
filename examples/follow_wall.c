/* A scuttel controller: follows a wall for 200 steps, picks up the corn it
 * finds and puts it down whenever it passes home. An even seed follows the
 * wall on its right, an odd one the wall on its left.
 * Build: cc -o follow_wall follow_wall.c */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { WALL = 2 };

/* Sends one request; the simulator waits for the whole line. */
static void request(const char* line) {
    if (printf("%s\n", line) < 0 || fflush(stdout) != 0)
        exit(1);
}

/* Reads n numbers of the current reply into values. */
static void numbers(int* values, int n) {
    for (int i = 0; i < n; i++)
        if (scanf("%d", &values[i]) != 1)
            exit(2);
}

/* Reads a reply: its letter, then n numbers into values. */
static void reply(char letter, int* values, int n) {
    char got;
    if (scanf(" %c", &got) != 1 || got != letter)
        exit(2);
    numbers(values, n);
}

/* A grader sets SCUTTEL_SEED, so that a run can be repeated exactly;
 * without it the time decides. */
static unsigned long seed(void) {
    const char* text = getenv("SCUTTEL_SEED");
    char* end;
    if (text && *text) {
        unsigned long value = strtoul(text, &end, 10);
        if (*end == '\0')
            return value;
    }
    return (unsigned long)time(NULL);
}

int main(void) {
    char line[64];
    int c[7]; /* id, x, y, heading, look, corn here, load */
    request("c");
    reply('c', c, 1);
    if (c[0] < 0)
        return 3; /* "c -1": no scuttel for us */
    numbers(c + 1, 6);
    int id = c[0], x = c[1], y = c[2], look = c[4], corn = c[5], load = c[6];
    int hand = seed() % 2 == 0 ? -1 : 1; /* the first turn: -1 right, 1 left */

    for (int step = 0; step < 200; step++) {
        int v[5];
        if (x == 0 && y == 0 && load > 0) {
            snprintf(line, sizeof line, "l %d -12", id);
            request(line);
            reply('l', v, 3);
            corn = v[1], load = v[2];
        } else if (corn > 0 && load < 12) {
            snprintf(line, sizeof line, "l %d 12", id);
            request(line);
            reply('l', v, 3);
            corn = v[1], load = v[2];
        }
        /* Wall rule: the hand's side first, then straight on, the other
         * side, back. */
        snprintf(line, sizeof line, "t %d %d", id, hand);
        request(line);
        reply('t', v, 3);
        look = v[2];
        while (look == WALL) {
            snprintf(line, sizeof line, "t %d %d", id, -hand);
            request(line);
            reply('t', v, 3);
            look = v[2];
        }
        snprintf(line, sizeof line, "m %d", id);
        request(line);
        reply('m', v, 5);
        x = v[1], y = v[2], look = v[3], corn = v[4];
    }
    snprintf(line, sizeof line, "d %d", id);
    request(line);
    return 0;
}
