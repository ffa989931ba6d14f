/* A controller that misbehaves on purpose, for the tests of processes and
   their limits. Built without sanitizers: their runtime reserves more address
   space than any limit under test allows.
     process_probe alloc MB   allocates and touches MB megabytes; prints
                              "allocated", or "no memory" and exits 3
     process_probe spin       spins on the CPU for ever
     process_probe abort      dies of SIGABRT
     process_probe sleep ...  sleeps for ever; the other arguments are
                              only there to be seen (a test's mark) */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "alloc") == 0) {
        size_t size = (size_t)strtoul(argv[2], NULL, 10) << 20;
        char* block = malloc(size);
        if (!block) {
            puts("no memory");
            return 3;
        }
        memset(block, 1, size);
        puts("allocated");
        free(block);
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "spin") == 0) {
        for (volatile unsigned long i = 0;; i++) {
        }
    }
    if (argc >= 2 && strcmp(argv[1], "sleep") == 0) {
        for (;;)
            pause();
    }
    if (argc == 2 && strcmp(argv[1], "abort") == 0)
        abort();
    return 2;
}
