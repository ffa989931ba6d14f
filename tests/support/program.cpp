/*
 * Runs commands to their end and inspects processes through /proc. run_program quotes its
 * arguments and hands the line to run_shell. That sends the streams through scratch files and
 * reads them back once sh has ended.
 */
#include "tests/support/program.h"

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/files.h"

std::string shell_quoted(const std::string& arg) {
    std::string out = "'";
    for (char c : arg)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

Ran run_shell(const std::string& command, const std::string& folder, const std::string& input) {
    // The streams go through files, so that no pipe can fill up.
    ScratchFolder streams("program");
    write_file(streams.file("in"), input);
    std::string line;
    if (!folder.empty())
        line = "cd " + shell_quoted(folder) + " && ";
    // The newline before the brace lets command end in a comment; the braces put all of it under
    // the redirections.
    line += "{ " + command + "\n} <" + shell_quoted(streams.file("in").string()) + " >" +
            shell_quoted(streams.file("out").string()) + " 2>" + shell_quoted(streams.file("err").string());
    const int raw = std::system(line.c_str());
    const int status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return {status, read_file(streams.file("out")), read_file(streams.file("err"))};
}

Ran run_program(const std::vector<std::string>& argv, const std::string& folder) {
    std::string command;
    for (const std::string& arg : argv)
        command += (command.empty() ? "" : " ") + shell_quoted(arg);
    // exec puts the program in the shell's place, so a death by signal gives -1, not sh's 128 plus
    // the signal.
    return run_shell("exec " + command, folder);
}

namespace {

size_t count_entries(const char* folder) {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        n++;
    }
    return n;
}

}  // namespace

// Counts the descriptor that lists the folder too, so compare it with another count.
size_t open_descriptors() { return count_entries("/proc/self/fd"); }

size_t thread_count() { return count_entries("/proc/self/task"); }

void append_output(void* context, const char* bytes, size_t size) {
    static_cast<std::string*>(context)->append(bytes, size);
}

bool process_alive(pid_t pid) {
    if (kill(pid, 0) != 0)
        return false;
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    // The name in parentheses may hold blanks and parentheses itself, so the state is sought after
    // the last one: "7 (a) b) S" gives S.
    const size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}
