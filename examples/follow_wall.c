/* A scuttel controller: follows the wall on its right for 200 steps, picks
 * up the corn it finds and puts it down whenever it passes home.
 * Build: cc -o follow_wall follow_wall.c */
#include <stdio.h>
#include <stdlib.h>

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

int main(void) {
    char line[64];
    int c[7]; /* id, x, y, heading, look, corn here, load */
    request("c");
    reply('c', c, 1);
    if (c[0] < 0)
        return 3; /* "c -1": no scuttel for us */
    numbers(c + 1, 6);
    int id = c[0], x = c[1], y = c[2], look = c[4], corn = c[5], load = c[6];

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
        /* Right-hand rule: right first, then straight on, left, back. */
        snprintf(line, sizeof line, "t %d -1", id);
        request(line);
        reply('t', v, 3);
        look = v[2];
        while (look == WALL) {
            snprintf(line, sizeof line, "t %d 1", id);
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
