#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

// Running a program of the project (or any command) as a test does: to its
// end, with what it wrote.

struct Ran {
    int status;       // the exit status; -1 when it did not exit (a signal)
    std::string out;  // its standard output
    std::string err;  // its standard error
};

// One argument for sh, any bytes in it kept.
std::string shell_quoted(const std::string& arg);

// Runs command through sh in folder (the test's own when empty), with input
// on its standard input; a command may send its output elsewhere itself
// (">/dev/full"), and then out holds nothing.
Ran run_shell(const std::string& command, const std::string& folder = "", const std::string& input = "");

// Runs the program with its arguments, no shell in between.
Ran run_program(const std::vector<std::string>& argv, const std::string& folder = "");

// What this process holds now, from /proc: its open descriptors and its
// threads.
size_t open_descriptors();
size_t thread_count();

// A sink of a process's output: appends the bytes to the std::string at
// context.
void append_output(void* context, const char* bytes, size_t size);

// Whether pid runs: a zombie that waits for its parent has ended.
bool process_alive(pid_t pid);
