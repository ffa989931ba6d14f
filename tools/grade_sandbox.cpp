/*
 * Puts together the bwrap command line that confines a submission's program, and tries it once
 * before the runs depend on it. sandbox_user picks the ids, which the caller passes on to
 * sandbox_options, while sandbox_command lays out the mounts and ends with the inner command that
 * the exec helper carries out. sandbox_works takes these same steps with /bin/true, so a failure
 * there shows what a real run would meet. The functions share no state; what they pass on goes
 * through their arguments.
 */
#include "tools/grade_sandbox.h"

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Where the sandbox shows the exec helper.
constexpr const char* HELPER_INSIDE = "/run/scuttel-exec";

// context must be a std::string. Output may come in several pieces, so each is appended to what is
// already there.
void collect(void* context, const char* bytes, size_t size) { static_cast<std::string*>(context)->append(bytes, size); }

// The system folders as they are here, read-only: real folders bound,
// links (a merged /usr) made again.
void add_system(std::vector<std::string>& args) {
    args.insert(args.end(), {"--ro-bind", "/usr", "/usr"});
    // A folder this machine lacks is skipped below, as bwrap fails on a bind whose source is
    // missing.
    for (const char* dir : {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/etc"}) {
        std::error_code ec;
        // symlink_status looks at the link itself. With /bin linked to usr/bin this gives
        // --symlink usr/bin /bin; following the link would bind it as a second real folder.
        fs::file_status link = fs::symlink_status(dir, ec);
        if (ec || !fs::exists(link))
            continue;
        if (fs::is_symlink(link)) {
            args.insert(args.end(), {"--symlink", fs::read_symlink(dir, ec).string(), dir});
        } else if (fs::is_directory(link)) {
            args.insert(args.end(), {"--ro-bind", dir, dir});
        }
    }
}

}  // namespace

std::string sandbox_find_bwrap() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t at = 0;
    // The <= lets an empty last part count: for "/a:" the second round starts at 3, the string's
    // size, and tries ./bwrap, as an empty part of PATH means the current folder.
    while (at <= dirs.size()) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(at, end - at);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/bwrap";
        // A folder can pass the X_OK test too, so the candidate must also be a regular file.
        if (access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate))
            return candidate;
        at = end + 1;
    }
    return "";
}

void sandbox_user(int64_t& user, int64_t& group) {
    user = group = -1;
    if (geteuid() != 0)
        return;
    // Root inside a user namespace of its own would still be root to the
    // files outside it (its uid maps to 0): the sandbox runs as nobody.
    user = group = 65534;
    // The 65534 set above stands when the user database has no nobody. The ids are copied at once
    // because getpwnam's result lies in storage that a later call may overwrite.
    if (const passwd* nobody = getpwnam("nobody")) {
        user = nobody->pw_uid;
        group = nobody->pw_gid;
    }
}

// bwrap carries out its file system arguments in the order given, so a later mount covers an
// earlier one at the same place. Keep the order of the steps here when adding to them.
std::vector<std::string> sandbox_command(const SandboxView& view, const std::string& helper, const InsideLimits& limits,
                                         const std::vector<std::string>& argv) {
    std::vector<std::string> args{"--unshare-user",    "--unshare-ipc", "--unshare-pid",
                                  "--unshare-net",     "--unshare-uts", "--unshare-cgroup-try",
                                  "--disable-userns",  "--cap-drop",    "ALL",
                                  "--die-with-parent", "--new-session", "--as-pid-1"};
    add_system(args);
    // /dev has to come before the tmpfs on /dev/shm, which it would otherwise cover.
    args.insert(args.end(), {"--proc", "/proc", "--dev", "/dev"});
    const std::string size = std::to_string(view.tmp_bytes);
    for (const char* tmp : {"/tmp", "/dev/shm"}) {
        // --size holds for the next --tmpfs only, so it is given again for each of the two.
        if (view.tmp_bytes > 0)
            args.insert(args.end(), {"--size", size});
        args.insert(args.end(), {"--tmpfs", tmp});
    }
    args.insert(args.end(), {"--ro-bind", helper, HELPER_INSIDE});
    if (!view.only_file.empty()) {
        // An empty folder with the one file in it: nothing else of the
        // folder it came from is there to see.
        const std::string file = std::string(SANDBOX_FOLDER) + "/" + view.only_file;
        // The folder is made read-only after the bind, since bwrap must first create the file's
        // mount point in it.
        args.insert(args.end(), {"--tmpfs", SANDBOX_FOLDER, "--ro-bind", view.folder + "/" + view.only_file, file,
                                 "--remount-ro", SANDBOX_FOLDER});
    } else {
        args.insert(args.end(), {view.writable ? "--bind" : "--ro-bind", view.folder, SANDBOX_FOLDER});
    }
    // What the sandbox made of its own (its root, the folders of the binds)
    // is no place to write either: only /tmp, /dev/shm and the submission.
    args.insert(args.end(), {"--remount-ro", "/dev", "--remount-ro", "/", "--chdir", SANDBOX_FOLDER, "--"});
    // The helper is named by its path inside the sandbox, where the host's path need not exist.
    std::vector<std::string> inside = process_inside_command(HELPER_INSIDE, limits, argv);
    args.insert(args.end(), inside.begin(), inside.end());
    return args;
}

void sandbox_options(ProcessOptions& options, int64_t user, int64_t group) {
    options.user = user;
    options.group = group;
    options.no_new_privileges = true;
    options.status_from_inside = true;
}

bool sandbox_works(const std::string& bwrap, ProcessReaper& reaper, const std::string& scratch, std::string& why) {
    const std::string helper = process_helper_path();
    if (helper.empty()) {
        why = "the exec helper is missing beside this program";
        return false;
    }
    int64_t user, group;
    sandbox_user(user, group);
    SandboxView view;
    view.folder = scratch + "/sandbox-try";
    view.writable = true;
    std::error_code ec;
    fs::create_directory(view.folder, ec);
    // As root the new folder belongs to root, so it is handed to the sandbox's user. With user at
    // -1 nothing changes hands.
    if (!ec && user >= 0 && chown(view.folder.c_str(), static_cast<uid_t>(user), static_cast<gid_t>(group)) != 0)
        ec = std::error_code(errno, std::generic_category());
    if (ec) {
        why = "cannot make " + view.folder + ": " + ec.message();
        return false;
    }
    std::vector<std::string> argv{bwrap};
    std::vector<std::string> args = sandbox_command(view, helper, {}, {"/bin/true"});
    argv.insert(argv.end(), args.begin(), args.end());
    Process process;
    std::string message;
    ProcessOptions options;
    sandbox_options(options, user, group);
    // The environment holds this PATH alone, so the result does not hang on the caller's
    // variables.
    options.environment = {"PATH=/usr/bin:/bin"};
    options.environment_only = true;
    options.reaper = &reaper;
    if (process_start(process, bwrap, argv, why, options) != 0)
        return false;
    char buffer[256];
    // The output is gathered in message by collect, to serve as the reason if the try fails.
    while (process_read(process, buffer, sizeof buffer, -1, collect, &message) > 0) {
    }
    process_end(process, 5000, collect, &message);
    fs::remove(view.folder, ec);
    // It worked only if the process ended by itself, through a normal exit, with status 0;
    // process_end has to come first.
    if (process.ended_alone && WIFEXITED(process.status) && WEXITSTATUS(process.status) == 0)
        return true;
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    why = message.empty() ? "bwrap " + process_describe_exit(process) : message;
    if (options.user >= 0)
        why +=
            " (as root the sandbox runs as the user nobody, who needs user namespaces of its own, and must be "
            "able to pass through the folders above " +
            scratch + ": set TMPDIR to one such as /tmp)";
    return false;
}
