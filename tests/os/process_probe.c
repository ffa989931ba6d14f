/* A controller that misbehaves on purpose, for the tests of processes and
   their limits. Built without sanitizers: their runtime reserves more address
   space than any limit under test allows.
     process_probe alloc MB   allocates and touches MB megabytes; prints
                              "allocated", or "no memory" and exits 3
     process_probe spin       spins on the CPU for ever
     process_probe abort      dies of SIGABRT
     process_probe busy N MS R  a controller that computes: sends R requests
                              (reading each reply), spins on N threads for
                              MS milliseconds, then prints "cpus K" on
                              standard error, K being how many CPUs the
                              thread that may run on the fewest may run on
                              by then
     process_probe write MB   writes MB megabytes to the file probe-file;
                              prints "written", or "write failed" and exits 3
     process_probe fork N     starts N children that sleep; prints how many
                              it could start, then sleeps for ever
     process_probe spin-fork  a child that spins, and spins itself
     process_probe sleep ...  sleeps for ever; the other arguments are
                              only there to be seen (a test's mark) */
#define _GNU_SOURCE
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

static double seconds_now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// How many CPUs the calling thread may run on.
static int own_cpus(void) {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    return CPU_COUNT(&set);
}

static void* spin_until(void* end) {
    while (seconds_now() < *(double*)end) {
    }
    return (void*)(long)own_cpus();
}

// Sends a request and reads its reply; 0 when the reply did not come.
static int ask(const char* request) {
    if (write(1, request, strlen(request)) < 0)
        return 0;
    char byte = 0;
    while (byte != '\n')
        if (read(0, &byte, 1) != 1)
            return 0;
    return 1;
}

static int busy(int threads, double seconds, int requests) {
    if (!ask("c\n"))
        return 1;
    for (int i = 1; i < requests; i++)
        if (!ask("t 0 1\n"))
            return 1;
    double end = seconds_now() + seconds;
    pthread_t spinners[64];
    if (threads > 64)
        threads = 64;
    for (int i = 0; i < threads; i++)
        pthread_create(&spinners[i], NULL, spin_until, &end);
    int fewest = 0;
    for (int i = 0; i < threads; i++) {
        void* cpus = NULL;
        pthread_join(spinners[i], &cpus);
        if (i == 0 || (long)cpus < fewest)
            fewest = (int)(long)cpus;
    }
    if (own_cpus() < fewest || threads == 0)
        fewest = own_cpus();
    fprintf(stderr, "cpus %d\n", fewest);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "alloc") == 0) {
        size_t size = (size_t)strtoul(argv[2], NULL, 10) << 20;
        char* block = malloc(size);
        if (!block) {
            puts("no memory");
            return 3;
        }
        /* Touched through a volatile pointer: a store the compiler could
           prove dead (the block is freed unread) would touch nothing. */
        for (size_t at = 0; at < size; at += 4096)
            ((volatile char*)block)[at] = 1;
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
    if (argc == 5 && strcmp(argv[1], "busy") == 0)
        return busy(atoi(argv[2]), atof(argv[3]) / 1000, atoi(argv[4]));
    if (argc == 2 && strcmp(argv[1], "abort") == 0)
        abort();
    if (argc == 3 && strcmp(argv[1], "write") == 0) {
        FILE* file = fopen("probe-file", "w");
        static char block[1 << 20];
        unsigned long blocks = strtoul(argv[2], NULL, 10);
        unsigned long i = 0;
        while (file && i < blocks && fwrite(block, 1, sizeof block, file) == sizeof block)
            i++;
        if (!file || i < blocks || fclose(file) != 0) {
            puts("write failed");
            return 3;
        }
        puts("written");
        return 0;
    }
    if (argc == 3 && strcmp(argv[1], "fork") == 0) {
        unsigned long wanted = strtoul(argv[2], NULL, 10), started = 0;
        for (unsigned long i = 0; i < wanted; i++) {
            pid_t pid = fork();
            if (pid == 0) {
                for (;;)
                    pause();
            }
            if (pid > 0)
                started++;
        }
        printf("%lu\n", started);
        fflush(stdout);
        for (;;)
            pause();
    }
    if (argc == 2 && strcmp(argv[1], "spin-fork") == 0) {
        fork();
        for (volatile unsigned long i = 0;; i++) {
        }
    }
    return 2;
}
