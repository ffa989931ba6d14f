#pragma once

#include <cstdint>

// The records that the exec helper (scuttel-exec) sends the process layer
// on its status pipe, each written whole in one write.
struct ExecRecord {
    int32_t kind;
    int32_t value;
};

constexpr int32_t EXEC_STARTED = 1;  // value: the controller's pid
constexpr int32_t EXEC_FAILED = 2;   // value: the errno of the failed start
constexpr int32_t EXEC_EXITED = 3;   // value: the controller's wait status

// The helper's name; the process layer finds it beside the running program.
constexpr const char* EXEC_HELPER = "scuttel-exec";
