// cscuttel: the sample controller. It asks the simulator for a scuttel on
// its standard output, reads the replies on its standard input, lets the
// scuttel wander for 50 steps and finishes.

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>

#include "controller/client.h"
#include "controller/information.h"

int main(int argc, char** argv) {
    int status = 0;
    if (ctl_information(argc, argv, status))  // --help, --version
        return status;
    (void)argc;
    // A closed pipe must give "write error on pipe", not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    const CtlLink link{argv[0], stdin, stdout};
    // SCUTTEL_SEED makes the walk repeatable: the same seed, the same walk.
    const char* seed = std::getenv("SCUTTEL_SEED");
    std::srand(seed != nullptr && *seed != '\0'
                   ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10))
                   : static_cast<unsigned>(static_cast<uint32_t>(std::time(nullptr))));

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
