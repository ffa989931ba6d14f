/*
 * Gives a test a tmpfs of limited size in a private mount namespace. on_small_disk forks and runs
 * a function in the child, whose exit status carries the result back. small_disk_shell only builds
 * a command line, which the caller runs. In both, status 125 stands for a mount that failed.
 */
#include "tests/support/small_disk.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/support/program.h"

namespace {

// In a child: a private copy of the mounts, then the tmpfs. Exits 125 when
// it cannot, which the parent takes for "not here".
void mount_small_disk(const std::string& folder, size_t kb) {
    // Making the mounts private, recursively and before the tmpfs is mounted, keeps it from
    // spreading to the parent's namespace.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        _exit(125);
    const std::string options = "size=" + std::to_string(kb) + "k";
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
        _exit(125);
}

const char NOT_HERE[] = "no small disk can be mounted here (it takes root's right to mount in a namespace of its own)";

}  // namespace

int on_small_disk(const std::string& folder, size_t kb, const std::function<int()>& body, std::string& why) {
    const pid_t pid = fork();
    if (pid < 0) {
        why = "cannot fork";
        return -1;
    }
    if (pid == 0) {
        mount_small_disk(folder, kb);
        // _exit skips the exit handlers and stdio buffers copied from the parent; the mask keeps
        // the low 8 bits, so 256 gives 0.
        _exit(body() & 0xff);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) {
        why = "the child on the small disk died of signal " + std::to_string(WTERMSIG(status));
        return -1;
    }
    if (WEXITSTATUS(status) == 125) {
        why = NOT_HERE;
        return -1;
    }
    return WEXITSTATUS(status);
}

std::string small_disk_shell(const std::string& folder, size_t kb, const std::string& command, std::string& why) {
    // Tried once per process: whether unshare and mount work here.
    static const bool possible = std::system("unshare --mount --propagation private true >/dev/null 2>&1") == 0;
    if (!possible) {
        why = NOT_HERE;
        return "";
    }
    const std::string script =
        "mount -t tmpfs -o size=" + std::to_string(kb) + "k tmpfs " + shell_quoted(folder) + " || exit 125\n" + command;
    return "unshare --mount --propagation private sh -c " + shell_quoted(script);
}
