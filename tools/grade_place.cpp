/*
 * Makes the private folder of one run or build, and works out the environment and the command line
 * its program starts with. place_make comes first and fills the RunPlace that place_environment
 * and place_command read; the environment returned by the one is handed to the other, which
 * searches its PATH; place_remove ends the place. An empty settings.bwrap switches these first
 * three from the sandbox to a direct start, with home and temporary folders made here instead of
 * the sandbox's /tmp. What goes wrong in making a place or a command comes back as false with a
 * text in error.
 */
#include "tools/grade_place.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tools/grade_sandbox.h"
#include "tools/grade_submission.h"

namespace {

namespace fs = std::filesystem;

// Why path is no program to run; "" when it is one.
std::string not_a_program(const std::string& path) {
    // stat follows symbolic links, so a link to an executable file passes, and a dangling one
    // gives the text of its errno.
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return std::strerror(errno);
    // This test has to come before the one for execution, since a folder usually has its execute
    // bits set and would pass that.
    if (!S_ISREG(st.st_mode))
        return "not a regular file";
    if (access(path.c_str(), X_OK) != 0)
        return "not executable";
    return "";
}

// The value of NAME in environment; "" when it has none.
std::string value_of(const std::vector<std::string>& environment, const std::string& name) {
    // The '=' is part of what is compared, so that PATH does not match an entry such as PATHS=x.
    for (const std::string& entry : environment)
        if (entry.compare(0, name.size() + 1, name + "=") == 0)
            return entry.substr(name.size() + 1);
    return "";
}

// Sets entry (NAME=VALUE) in environment, in the place of one of that name.
void set_entry(std::vector<std::string>& environment, const std::string& entry) {
    // The name keeps its '=' for the same reason as in value_of. An entry must have one: without
    // it npos + 1 is 0, the name is empty and the first entry of the environment would match. Both
    // calls in place_environment see to that.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    for (std::string& e : environment) {
        if (e.compare(0, name.size(), name) == 0) {
            e = entry;
            return;
        }
    }
    environment.push_back(entry);
}

}  // namespace

bool place_make(const PlaceSettings& settings, const std::string& name, const std::string& source,
                const std::string& only_file, RunPlace& place, std::string& error) {
    place = RunPlace{};
    const bool sandbox = !settings.bwrap.empty();
    // Without a sandbox both are -1, which turns off each chown below: the run then keeps the user
    // of the grader.
    const int64_t user = sandbox ? settings.user : -1, group = sandbox ? settings.group : -1;
    place.folder = settings.scratch + "/" + name;
    // mkdir fails on a name that exists already, so two runs cannot share a folder. The folder is
    // then cleared in place, or a later place_remove would delete what another run made.
    if (mkdir(place.folder.c_str(), 0700) != 0) {
        error = "cannot make " + place.folder + ": " + std::strerror(errno);
        place.folder.clear();
        return false;
    }
    if (user >= 0 && chown(place.folder.c_str(), static_cast<uid_t>(user), static_cast<gid_t>(group)) != 0) {
        // The message is put together before place_remove, which empties place.folder and can
        // change errno.
        error = "cannot give " + place.folder + " to the sandbox's user: " + std::strerror(errno);
        place_remove(place);
        return false;
    }
    // Nothing is copied: work points outside place.folder, so place_remove leaves the submission
    // alone. only_file is kept just here, because a copy is already narrowed to that file by
    // submission_copy.
    if (settings.in_place) {
        place.work = source;
        place.only_file = only_file;
    } else if (source.empty()) {
        place.work = place.folder + "/work";
        if (mkdir(place.work.c_str(), 0700) != 0 ||
            (user >= 0 && chown(place.work.c_str(), static_cast<uid_t>(user), static_cast<gid_t>(group)) != 0)) {
            error = "cannot make " + place.work + ": " + std::strerror(errno);
            place_remove(place);
            return false;
        }
    } else {
        place.work = place.folder + "/work";
        if (!submission_copy(source, only_file, place.work, user, group, error)) {
            place_remove(place);
            return false;
        }
    }
    // In the sandbox home and tmp stay empty, and place_environment names /tmp instead.
    if (!sandbox) {
        place.home = place.folder + "/home";
        place.tmp = place.folder + "/tmp";
        if (mkdir(place.home.c_str(), 0700) != 0 || mkdir(place.tmp.c_str(), 0700) != 0) {
            error = "cannot make " + place.home + ": " + std::strerror(errno);
            place_remove(place);
            return false;
        }
    }
    return true;
}

void place_remove(RunPlace& place) {
    // An empty folder means that nothing was made or that it is gone already, so a second call
    // only resets place again.
    if (!place.folder.empty()) {
        // What the run left may not be ours to delete without a chmod first
        // (a folder it made read-only).
        std::error_code ec;
        // The walk is from the top down: a folder gets its permissions when it is visited, before
        // the increment that opens it, so what lies below can then be listed.
        for (auto it =
                 fs::recursive_directory_iterator(place.folder, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            // is_directory follows links, so the second test is needed: without it the chmod would
            // reach the target of a link, which can lie outside the place.
            if (it->is_directory(ec) && !it->is_symlink(ec))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::remove_all(place.folder, ec);
    }
    place = RunPlace{};
}

std::string place_java_options(uint64_t memory_mb) { return "-XX:MaxRAM=" + std::to_string(memory_mb) + "m"; }

// The text has to equal what the JVM prints to the letter, so the options come from the same
// function that place_environment uses: for 256 it is "Picked up JAVA_TOOL_OPTIONS:
// -XX:MaxRAM=256m" and a newline.
std::string place_java_notice(uint64_t memory_mb) {
    return "Picked up JAVA_TOOL_OPTIONS: " + place_java_options(memory_mb) + "\n";
}

std::vector<std::string> place_environment(const PlaceSettings& settings, const RunPlace& place,
                                           const std::string& seed, uint64_t memory_mb) {
    const bool sandbox = !settings.bwrap.empty();
    std::vector<std::string> environment{
        "PATH=/usr/local/bin:/usr/bin:/bin",
        "HOME=" + (sandbox ? std::string("/tmp") : place.home),
        "LANG=C.UTF-8",
        "TERM=dumb",
        "TMPDIR=" + (sandbox ? std::string("/tmp") : place.tmp),
    };
    if (!seed.empty())
        environment.push_back("SCUTTEL_SEED=" + seed);
    if (memory_mb > 0)
        environment.push_back("JAVA_TOOL_OPTIONS=" + place_java_options(memory_mb));
    // These come last so that they replace fixed entries. PATH=/opt/bin here takes the place of
    // the first entry, and place_command then looks for commands in /opt/bin.
    for (const std::string& entry : settings.env) {
        if (entry.find('=') != std::string::npos) {
            set_entry(environment, entry);
        } else if (const char* value = std::getenv(entry.c_str())) {
            // A bare NAME that the grader has no value for adds nothing, and a fixed entry of that
            // name stays as it was.
            set_entry(environment, entry + "=" + value);
        }
    }
    return environment;
}

bool place_command(const PlaceSettings& settings, const RunPlace& place, const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment, const InsideLimits& inside, std::string& program,
                   std::vector<std::string>& arguments, ProcessOptions& options, std::string& error) {
    if (argv.empty()) {
        error = "no program to run";
        return false;
    }
    const std::string& first = argv[0];
    // As in a shell, a slash makes the word a path. Such a path is checked here for both ways to
    // start, so that a missing program is told before the sandbox is involved.
    const bool in_folder = first.find('/') != std::string::npos;
    std::string path;
    if (in_folder) {
        path = first[0] == '/' ? first : place.work + "/" + first;
        if (const std::string why = not_a_program(path); !why.empty()) {
            error = why;
            return false;
        }
    }
    options.environment = environment;
    options.environment_only = true;
    options.no_new_privileges = true;
    // The sandbox's program is what starts, and argv goes whole into its arguments. A command
    // without a slash is not looked up on this way.
    if (!settings.bwrap.empty()) {
        SandboxView view;
        view.folder = place.work;
        view.writable = !settings.in_place;
        view.only_file = place.only_file;
        view.tmp_bytes = settings.tmp_bytes;
        program = settings.bwrap;
        arguments = sandbox_command(view, settings.helper, inside, argv);
        options.working_directory = "/";
        sandbox_options(options, settings.user, settings.group);
        return true;
    }
    if (!in_folder) {
        // On the PATH the program will have, not the grader's.
        const std::string dirs = value_of(environment, "PATH");
        // The bound is <= so that an empty last element counts too, as ".". With "/bin:" the first
        // turn tries /bin and sets at to 5, the size; the second finds no ':' and an empty
        // element; then at is 6 and the loop ends. The first match stops it.
        for (size_t at = 0; at <= dirs.size() && path.empty();) {
            size_t end = dirs.find(':', at);
            if (end == std::string::npos)
                end = dirs.size();
            const std::string candidate = (end > at ? dirs.substr(at, end - at) : std::string(".")) + "/" + first;
            if (not_a_program(candidate).empty())
                path = candidate;
            at = end + 1;
        }
        if (path.empty()) {
            error = "no program of that name on PATH (" + dirs + ")";
            return false;
        }
    }
    program = path;
    // The first word is left out because program carries it.
    arguments.assign(argv.begin() + 1, argv.end());
    options.working_directory = place.work;
    return true;
}
