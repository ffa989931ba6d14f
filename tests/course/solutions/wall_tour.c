/* Following a wall home: tours with the right hand on the wall, each over
 * when the scuttel is about to leave home the way it first left; another
 * tour while one had to leave corn behind. */
#include "course.h"

/* Faces the way the right-hand rule leaves the field. */
static void face_right_hand(Scuttel* s) {
    course_check(s, scuttel_turn_right(s));
    while (scuttel_wall_ahead(s))
        course_check(s, scuttel_turn_left(s));
}

int main(void) {
    Scuttel s;
    course_check(&s, scuttel_create(&s));
    face_right_hand(&s);
    const int first = s.heading;
    int left_behind;
    do {
        left_behind = 0;
        do {
            course_move(&s);
            course_collect(&s);
            if (!scuttel_at_home(&s) && s.corn_here > 0)
                left_behind = 1;
            face_right_hand(&s);
        } while (!(scuttel_at_home(&s) && s.heading == first));
    } while (left_behind);
    course_check(&s, scuttel_done(&s));
    return 0;
}
