// cscuttel: the sample controller. It asks the simulator for a scuttel on
// its standard output, reads the replies on its standard input, lets the
// scuttel wander for 50 steps and finishes.

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>

#include "controller/client.h"
#include "controller/information.h"

namespace {

// A grader sets SCUTTEL_SEED so that a run can be repeated exactly; without
// it (or with anything but a number from 0 to 4294967295) the time seeds
// the walk.
unsigned seed() {
    const char* text = std::getenv("SCUTTEL_SEED");
    if (text && *text >= '0' && *text <= '9') {
        char* end = nullptr;
        errno = 0;
        unsigned long long value = std::strtoull(text, &end, 10);
        if (errno == 0 && *end == '\0' && value <= UINT32_MAX)
            return static_cast<unsigned>(value);
    }
    return static_cast<unsigned>(static_cast<uint32_t>(std::time(nullptr)));
}

}  // namespace

int main(int argc, char** argv) {
    int status = 0;
    if (ctl_information(argc, argv, status))  // --help, --version
        return status;
    (void)argc;
    // A closed pipe must give "write error on pipe", not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    const CtlLink link{argv[0], stdin, stdout};
    std::srand(seed());

    if (std::fprintf(link.out, "c\n") < 0 || std::fflush(link.out) != 0)
        ctl_fatal(link, CTL_WRITE_ERROR);
    int32_t id;
    if (std::fscanf(link.in, "c %d", &id) != 1)
        ctl_fatal(link, CTL_READ_ERROR);
    if (id < 0)
        ctl_fatal(link, CTL_UNKNOWN);
    CtlScuttel* scuttel = new (std::nothrow) CtlScuttel{};
    if (!scuttel)
        ctl_fatal(link, CTL_NO_MEMORY);
    CtlScuttel& s = *scuttel;
    if (std::fscanf(link.in, " %d %d %d", &s.x, &s.y, &s.heading) != 3)
        ctl_fatal(link, CTL_READ_ERROR);
    if (std::fscanf(link.in, " %d %d %d", &s.look, &s.corn_here, &s.load) != 3)
        ctl_fatal(link, CTL_READ_ERROR);
    s.id = id;
    s.link = &link;

    ctl_wander(s);

    if (std::fprintf(link.out, "d %d\n", s.id) < 0 || std::fflush(link.out) != 0)
        ctl_fatal(link, CTL_WRITE_ERROR);
    int32_t done;
    if (std::fscanf(link.in, " d %d", &done) != 1 || done != s.id)
        ctl_fatal(link, CTL_READ_ERROR);
    delete scuttel;
    return 0;
}
