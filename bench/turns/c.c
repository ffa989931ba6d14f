/* N turns through the C library; with "marks" after N, each turn is
 * followed by a mark: the turn's number written on a field. */
#include <stdlib.h>
#include <string.h>

#include "scuttel.h"

int main(int argc, char** argv) {
    int n = argc > 1 ? atoi(argv[1]) : 1000;
    int marks = argc > 2 && strcmp(argv[2], "marks") == 0;
    Scuttel s;
    if (scuttel_create(&s) < 0)
        return 1;
    for (int i = 0; i < n; i++) {
        if ((i % 2 == 0 ? scuttel_turn_left(&s) : scuttel_turn_right(&s)) < 0)
            return 1;
        if (marks && scuttel_write(&s, i % 8, i / 8 % 8, "%d", i % 1000) < 0)
            return 1;
    }
    return scuttel_done(&s) < 0;
}
