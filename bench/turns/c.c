/* N turns through the C library. */
#include <stdlib.h>

#include "scuttel.h"

int main(int argc, char** argv) {
    int n = argc > 1 ? atoi(argv[1]) : 1000;
    Scuttel s;
    if (scuttel_create(&s) < 0)
        return 1;
    for (int i = 0; i < n; i++)
        if ((i % 2 == 0 ? scuttel_turn_left(&s) : scuttel_turn_right(&s)) < 0)
            return 1;
    return scuttel_done(&s) < 0;
}
