/*
 * Answers a lone help or version option with a fixed text, so that main can end before it sends
 * its first request; otherwise status stays untouched and the controller runs.
 */
#include "controller/information.h"

#include <cstdio>
#include <cstring>

#include "scuttel_version.h"

namespace {

constexpr const char* HELP =
    "Usage: cscuttel\n"
    "The sample controller of scuttel: it asks the simulator for a scuttel,\n"
    "lets it wander at random for 50 steps, picking up corn on the way and\n"
    "putting it down at home, and finishes.\n"
    "\n"
    "It speaks the scuttel line protocol on its standard input and output,\n"
    "so it is started by the simulator, not by hand: File > Select Scuttel\n"
    "and Start Scuttel in wscuttel, or scuttel run --maze MAZE.maz cscuttel.\n"
    "Errors go to standard error.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and end\n"
    "  --version      show the version and end\n";

}  // namespace

bool ctl_information(int argc, char** argv, int& status) {
    if (argc != 2) {
        return false;
    }
    const char* text = nullptr;
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        text = HELP;
    } else if (std::strcmp(argv[1], "--version") == 0) {
        // Adjacent literals are joined at compile time, so SCUTTEL_VERSION must itself be a string
        // literal.
        text = "cscuttel " SCUTTEL_VERSION "\n";
    } else {
        return false;
    }
    // fputs may only fill the buffer, so a failed write can first show in fflush; both must
    // succeed for 0.
    status = std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
    return true;
}
