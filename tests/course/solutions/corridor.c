/* Turning and the corridor: follow it to its dead end, collecting, and
 * back home the same way. */
#include "course.h"

int main(void) {
    Scuttel s;
    course_check(&s, scuttel_create(&s));
    course_walk_to_dead_end(&s);
    course_walk_home(&s);
    course_check(&s, scuttel_done(&s));
    return 0;
}
