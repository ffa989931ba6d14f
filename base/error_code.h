#pragma once

#include <cstdint>
#include <string>

// The simulator's failures, shared by the maze files, the run and the tools.
enum ErrorCode : int32_t {
    ERROR_NONE = 0,
    ERROR_NO_MEMORY = -1,
    ERROR_OPEN_FILE = -2,
    ERROR_READ_FILE = -3,
    ERROR_WRITE_FILE = -4,
    ERROR_OPEN_PIPE = -5,
    ERROR_READ_PIPE = -6,
    ERROR_WRITE_PIPE = -7,
    ERROR_BROKEN_PIPE = -8,
    ERROR_START_CHILD = -9,
    ERROR_START_THREAD = -10,
    ERROR_UNKNOWN = -11,
};

// The message of code as a format whose one "%s", where there is one, takes
// the file or controller path; a code outside 0..-11 gives that of -11.
const char* error_message(int32_t code);

// The message of code with its "%s" replaced by argument.
std::string error_text(int32_t code, const std::string& argument);

// The message of code without the file or path it may name ("cannot start
// child process"): the same for every controller, so results group by it;
// JSON results and recordings keep it.
std::string error_text_alone(int32_t code);
