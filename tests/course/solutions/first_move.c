/* The first move: walk to the wall, pick up, turn round, walk home. */
#include "course.h"

int main(void) {
    Scuttel s;
    course_check(&s, scuttel_create(&s));
    while (!scuttel_wall_ahead(&s))
        course_move(&s);
    course_check(&s, scuttel_pick_up(&s, SCUTTEL_ALL));
    course_check(&s, scuttel_turn_left(&s));
    course_check(&s, scuttel_turn_left(&s));
    while (!scuttel_at_home(&s))
        course_move(&s);
    course_check(&s, scuttel_put_down(&s, SCUTTEL_ALL));
    course_check(&s, scuttel_done(&s));
    return 0;
}
