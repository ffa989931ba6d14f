/* The baseline: N turns in plain C with printf and fgets, no library. */
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    int n = argc > 1 ? atoi(argv[1]) : 1000;
    char line[256];
    printf("c\n");
    fflush(stdout);
    if (fgets(line, sizeof line, stdin) == NULL)
        return 1;
    for (int i = 0; i < n; i++) {
        printf("t 0 %d\n", i % 2 == 0 ? 1 : -1);
        if (fflush(stdout) != 0 || fgets(line, sizeof line, stdin) == NULL || line[0] != 't')
            return 1;
    }
    printf("d 0\n");
    fflush(stdout);
    return fgets(line, sizeof line, stdin) == NULL;
}
