// The suite reader on any bytes: a suite read or an error with its text,
// never a crash of the TOML library; no maze or description files are
// opened, and no maze is larger than 64 x 64.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "grade/suite.h"
#include "link/run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Suite suite;
    std::string error;
    SuiteLimits limits;
    limits.open_files = false;
    limits.most_fields = 4096;
    const bool read = suite_read_text(text, "fuzz.toml", suite, error, limits);
    if (read == !error.empty()) {
        std::fprintf(stderr, "suite_read: an error without its text, or a text without an error\n");
        std::abort();
    }
    if (!read)
        return 0;
    const RunResult result{3, 10, 2, -27};
    std::string why;
    for (const SuiteCase& c : suite.cases)
        (void)pass_rule_holds(c.pass, "done", result, c.corn_available, why);
    return 0;
}
