// Cgroups for runs, from what /proc/self/mountinfo and /proc/self/cgroup
// tell of this process's place.
#include "os/cgroup.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "os/process_tree.h"

namespace {

std::string read_text(const std::string& path) { return process_tree_read(path); }

// Writes text to a cgroup file in one write, as the kernel wants it. False
// with errno set when it refused.
bool write_text(const std::string& path, const std::string& text) {
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ssize_t n = write(fd, text.data(), text.size());
    int error = errno;
    close(fd);
    errno = error;
    return n == static_cast<ssize_t>(text.size());
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The number after key in a "key value" file (memory.events, cpu.stat);
// 0 when it is not there.
uint64_t keyed(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    std::string name;
    uint64_t value = 0;
    while (lines >> name >> value) {
        if (name == key)
            return value;
    }
    return 0;
}

// A mount of a cgroup hierarchy: where it is and which of the tree it shows.
struct Mount {
    std::string root;   // the cgroup at its top
    std::string point;  // where it is mounted
};

// The mount of the v2 hierarchy (controller empty) or of the v1 hierarchy
// with controller; false when there is none.
bool find_mount(const std::string& controller, Mount& mount) {
    std::istringstream lines(read_text("/proc/self/mountinfo"));
    for (std::string line; std::getline(lines, line);) {
        // id parent dev root point options [optional...] - type source super
        std::istringstream fields(line);
        std::string id, parent, dev, root, point, options, word;
        fields >> id >> parent >> dev >> root >> point >> options;
        while (fields >> word && word != "-") {
        }
        std::string type, source, super;
        fields >> type >> source >> super;
        bool wanted = false;
        if (controller.empty()) {
            wanted = type == "cgroup2";
        } else if (type == "cgroup") {
            std::istringstream opts(super);
            for (std::string opt; std::getline(opts, opt, ',');)
                wanted = wanted || opt == controller;
        }
        if (wanted) {
            mount = {root, point};
            return true;
        }
    }
    return false;
}

// This process's cgroup in the v2 hierarchy (controller empty) or in the v1
// hierarchy of controller, as /proc/self/cgroup names it; "" when none.
std::string own_cgroup(const std::string& controller) {
    std::istringstream lines(read_text("/proc/self/cgroup"));
    for (std::string line; std::getline(lines, line);) {
        // id:controllers:path
        size_t first = line.find(':');
        size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        if (controller.empty()) {
            if (line.compare(0, first, "0") == 0 && controllers.empty())
                return path;
            continue;
        }
        std::istringstream list(controllers);
        for (std::string c; std::getline(list, c, ',');)
            if (c == controller)
                return path;
    }
    return "";
}

// The folder of this process's own cgroup in a hierarchy; "" when it lies
// outside what the mount shows.
std::string own_folder(const std::string& controller) {
    Mount mount;
    std::string path = own_cgroup(controller);
    if (path.empty() || !find_mount(controller, mount))
        return "";
    if (mount.root != "/") {
        if (path.compare(0, mount.root.size(), mount.root) != 0)
            return "";
        path = path.substr(mount.root.size());
    }
    if (path == "/")
        path.clear();
    return mount.point + path;
}

bool lists(const std::string& words, const char* word) {
    std::istringstream in(words);
    for (std::string w; in >> w;)
        if (w == word)
            return true;
    return false;
}

void pause_ms(long ms) {
    timespec pause{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

// Kills what is in the cgroup folder and below, and removes it, children
// first. False when a folder stays.
bool remove_tree(const std::string& folder) {
    if (!exists(folder))
        return true;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_type == DT_DIR && entry->d_name[0] != '.')
                remove_tree(folder + "/" + entry->d_name);
        }
        closedir(dir);
    }
    // A kill of the whole cgroup where the kernel has one; else each
    // process, again until none is left (one may fork meanwhile).
    const bool kill_file = write_text(folder + "/cgroup.kill", "1");
    for (int round = 0; round < 500; round++) {
        if (rmdir(folder.c_str()) == 0 || errno == ENOENT)
            return true;
        if (errno != EBUSY)
            return false;
        if (!kill_file) {
            std::istringstream pids(read_text(folder + "/cgroup.procs"));
            for (long pid; pids >> pid;)
                if (pid > 0)
                    kill(static_cast<pid_t>(pid), SIGKILL);
        }
        pause_ms(round < 20 ? 1 : 10);
    }
    return false;
}

// Removes the folders PREFIX-N in parent whose process N is gone.
void remove_stale(const std::string& parent, const std::string& prefix) {
    DIR* dir = opendir(parent.c_str());
    if (!dir)
        return;
    const std::string lead = prefix + "-";
    std::vector<std::string> stale;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.compare(0, lead.size(), lead) != 0)
            continue;
        char* end = nullptr;
        long pid = std::strtol(name.c_str() + lead.size(), &end, 10);
        if (pid > 0 && *end == '\0' && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            stale.push_back(parent + "/" + name);
    }
    closedir(dir);
    for (const std::string& folder : stale)
        remove_tree(folder);
}

// The v2 home: the nearest cgroup at or above ours whose children get
// memory and pids and where a folder can be made.
bool make_v2(const std::string& name, const std::string& prefix, CgroupHome& home, std::string& why) {
    Mount mount;
    std::string folder = own_folder("");
    if (folder.empty() || !find_mount("", mount)) {
        why = "no cgroup v2 hierarchy";
        return false;
    }
    why = "no cgroup at or above this process's hands the memory and pids controllers to its children";
    for (;;) {
        const std::string control = read_text(folder + "/cgroup.subtree_control");
        if (lists(control, "memory") && lists(control, "pids") && access(folder.c_str(), W_OK) == 0) {
            remove_stale(folder, prefix);
            const std::string made = folder + "/" + name;
            if (mkdir(made.c_str(), 0755) == 0 || errno == EEXIST) {
                if (write_text(made + "/cgroup.subtree_control", "+memory +pids")) {
                    home = {2, made, made, made};
                    return true;
                }
                why = made + "/cgroup.subtree_control: " + std::strerror(errno);
                rmdir(made.c_str());
                return false;
            }
            why = made + ": " + std::strerror(errno);
        }
        if (folder.size() <= mount.point.size())
            return false;
        folder = folder.substr(0, folder.rfind('/'));
    }
}

// The v1 home: a folder beside our own cgroup in the memory, pids and (if
// there is one) cpuacct hierarchies.
bool make_v1(const std::string& name, const std::string& prefix, CgroupHome& home, std::string& why) {
    CgroupHome made{1, "", "", ""};
    const struct {
        const char* controller;
        std::string CgroupHome::*folder;
        bool needed;
    } parts[] = {
        {"memory", &CgroupHome::memory, true}, {"pids", &CgroupHome::pids, true}, {"cpuacct", &CgroupHome::cpu, false}};
    for (const auto& part : parts) {
        const std::string own = own_folder(part.controller);
        if (own.empty()) {
            if (!part.needed)
                continue;
            why = std::string("no cgroup v1 hierarchy of ") + part.controller;
            cgroup_home_remove(made);
            return false;
        }
        remove_stale(own, prefix);
        const std::string folder = own + "/" + name;
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
            if (!part.needed)
                continue;
            why = folder + ": " + std::strerror(errno);
            cgroup_home_remove(made);
            return false;
        }
        made.*(part.folder) = folder;
    }
    home = made;
    return true;
}

}  // namespace

bool cgroup_home_make(const std::string& prefix, CgroupHome& home, std::string& why) {
    home = CgroupHome{};
    const std::string name = prefix + "-" + std::to_string(getpid());
    std::string why_v2;
    if (make_v2(name, prefix, home, why_v2))
        return true;
    std::string why_v1;
    if (make_v1(name, prefix, home, why_v1))
        return true;
    home = CgroupHome{};
    why = why_v2 + "; " + why_v1;
    return false;
}

void cgroup_home_remove(CgroupHome& home) {
    for (const std::string* folder : {&home.memory, &home.pids, &home.cpu}) {
        if (!folder->empty() && (folder == &home.memory || *folder != home.memory))
            remove_tree(*folder);
    }
    home = CgroupHome{};
}

bool cgroup_make(const CgroupHome& home, const std::string& name, const CgroupLimits& limits, Cgroup& cgroup,
                 std::string& why) {
    cgroup = Cgroup{};
    if (home.version == 0) {
        why = "no cgroup home";
        return false;
    }
    Cgroup made{home.version, home.memory + "/" + name, home.pids + "/" + name,
                home.cpu.empty() ? "" : home.cpu + "/" + name};
    auto fail = [&](const std::string& what) {
        why = what + ": " + std::strerror(errno);
        cgroup_remove(made);
        return false;
    };
    for (const std::string* folder : {&made.memory, &made.pids, &made.cpu}) {
        if (!folder->empty() && !exists(*folder) && mkdir(folder->c_str(), 0755) != 0)
            return fail(*folder);
    }
    if (limits.memory_bytes > 0) {
        const std::string bytes = std::to_string(limits.memory_bytes);
        if (made.version == 2) {
            if (!write_text(made.memory + "/memory.max", bytes))
                return fail(made.memory + "/memory.max");
            // Without swap accounting there is no such file, and no swap to use.
            const std::string swap = made.memory + "/memory.swap.max";
            if (exists(swap) && !write_text(swap, "0"))
                return fail(swap);
        } else {
            if (!write_text(made.memory + "/memory.limit_in_bytes", bytes))
                return fail(made.memory + "/memory.limit_in_bytes");
            const std::string swap = made.memory + "/memory.memsw.limit_in_bytes";
            if (exists(swap)) {
                if (!write_text(swap, bytes))
                    return fail(swap);
            } else {
                write_text(made.memory + "/memory.swappiness", "0");
            }
        }
    }
    if (limits.processes > 0 && !write_text(made.pids + "/pids.max", std::to_string(limits.processes)))
        return fail(made.pids + "/pids.max");
    cgroup = made;
    return true;
}

std::vector<std::string> cgroup_procs_files(const Cgroup& cgroup) {
    std::vector<std::string> files;
    if (cgroup.version == 0)
        return files;
    files.push_back(cgroup.memory + "/cgroup.procs");
    if (cgroup.pids != cgroup.memory)
        files.push_back(cgroup.pids + "/cgroup.procs");
    if (!cgroup.cpu.empty() && cgroup.cpu != cgroup.memory)
        files.push_back(cgroup.cpu + "/cgroup.procs");
    return files;
}

CgroupUsage cgroup_usage(const Cgroup& cgroup) {
    CgroupUsage usage;
    if (cgroup.version == 2) {
        usage.cpu_us = keyed(read_text(cgroup.cpu + "/cpu.stat"), "usage_usec");
        usage.oom_kills = keyed(read_text(cgroup.memory + "/memory.events"), "oom_kill");
        usage.refused_forks = keyed(read_text(cgroup.pids + "/pids.events"), "max");
    } else if (cgroup.version == 1) {
        if (!cgroup.cpu.empty())
            usage.cpu_us = std::strtoull(read_text(cgroup.cpu + "/cpuacct.usage").c_str(), nullptr, 10) / 1000;
        usage.oom_kills = keyed(read_text(cgroup.memory + "/memory.oom_control"), "oom_kill");
        usage.refused_forks = keyed(read_text(cgroup.pids + "/pids.events"), "max");
    }
    return usage;
}

bool cgroup_empty(const Cgroup& cgroup) {
    // Every process of a run is in each of its hierarchies: one tells.
    if (cgroup.version == 0)
        return true;
    std::istringstream pids(read_text(cgroup.pids + "/cgroup.procs"));
    long pid = 0;
    return !(pids >> pid);
}

bool cgroup_remove(Cgroup& cgroup) {
    bool removed = true;
    for (const std::string* folder : {&cgroup.memory, &cgroup.pids, &cgroup.cpu}) {
        if (!folder->empty() && (folder == &cgroup.memory || *folder != cgroup.memory))
            removed = remove_tree(*folder) && removed;
    }
    cgroup = Cgroup{};
    return removed;
}
