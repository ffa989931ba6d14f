#include "tools/grade_sandbox.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

void collect(void* context, const char* bytes, size_t size) { static_cast<std::string*>(context)->append(bytes, size); }

}  // namespace

std::string sandbox_find_bwrap() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t at = 0;
    while (at <= dirs.size()) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(at, end - at);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/bwrap";
        if (access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate))
            return candidate;
        at = end + 1;
    }
    return "";
}

std::vector<std::string> sandbox_arguments(const std::string& folder) {
    std::vector<std::string> args{"--unshare-all", "--die-with-parent", "--new-session", "--ro-bind", "/usr", "/usr"};
    for (const char* dir : {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/etc"}) {
        std::error_code ec;
        fs::file_status link = fs::symlink_status(dir, ec);
        if (ec || !fs::exists(link))
            continue;
        if (fs::is_symlink(link)) {
            args.insert(args.end(), {"--symlink", fs::read_symlink(dir, ec).string(), dir});
        } else if (fs::is_directory(link)) {
            args.insert(args.end(), {"--ro-bind", dir, dir});
        }
    }
    args.insert(args.end(), {"--proc", "/proc", "--dev", "/dev", "--tmpfs", "/tmp"});
    args.insert(args.end(), {"--ro-bind", folder, folder, "--chdir", folder});
    return args;
}

bool sandbox_works(const std::string& bwrap, ProcessReaper& reaper, std::string& why) {
    std::vector<std::string> argv{bwrap};
    std::vector<std::string> args = sandbox_arguments("/tmp");
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"--", "/bin/true"});
    Process process;
    std::string message;
    ProcessOptions options;
    options.reaper = &reaper;
    if (process_start(process, bwrap, argv, why, options) != 0)
        return false;
    char buffer[256];
    while (process_read(process, buffer, sizeof buffer, -1, collect, &message) > 0) {
    }
    process_end(process, 5000, collect, &message);
    if (process.ended_alone && WIFEXITED(process.status) && WEXITSTATUS(process.status) == 0)
        return true;
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    why = message.empty() ? "bwrap " + process_describe_exit(process) : message;
    return false;
}
