/* The cheapest whole controller: it sends the done request, reads its
   reply and exits. A run of it costs what a run costs beyond its
   controller's own start. */
#include <unistd.h>

int main(void) {
    char reply[64];
    if (write(1, "d 0\n", 4) != 4)
        return 1;
    return read(0, reply, sizeof reply) > 0 ? 0 : 1;
}
