/*
 * Turns the codes 0 to -11 into text: error_message looks up the format, and the other two
 * functions fill in its "%s" or cut it out.
 */
#include "base/error_code.h"

namespace {

// Indexed by the negated code, so the order must follow ErrorCode: ERROR_BROKEN_PIPE, -8, takes
// entry 8.
const char* const MESSAGES[] = {
    "no error",
    "not enough memory",
    "cannot open file\n%s",
    "read error on file\n%s",
    "write error on file\n%s",
    "cannot open pipe",
    "read error on pipe",
    "write error on pipe",
    "broken pipe",
    "cannot start child process\n%s",
    "cannot start pipe thread",
    "unknown error",
};

}  // namespace

const char* error_message(int32_t code) {
    if (code > 0 || code < ERROR_UNKNOWN)
        code = ERROR_UNKNOWN;
    return MESSAGES[-code];
}

std::string error_text(int32_t code, const std::string& argument) {
    std::string text = error_message(code);
    size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, argument);
    return text;
}

std::string error_text_alone(int32_t code) {
    std::string text = error_message(code);
    const size_t at = text.find("%s");
    if (at != std::string::npos) {
        // The line break before the "%s" has to go too: "cannot open file\n%s" becomes "cannot
        // open file".
        text.erase(at, 2);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
    }
    return text;
}
