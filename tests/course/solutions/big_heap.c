/* A heap larger than the load: trips to the dead end and back while corn
 * is left there. */
#include "course.h"

int main(void) {
    Scuttel s;
    course_check(&s, scuttel_create(&s));
    int left;
    do {
        course_walk_to_dead_end(&s);
        left = s.corn_here;
        course_walk_home(&s);
    } while (left > 0);
    course_check(&s, scuttel_done(&s));
    return 0;
}
