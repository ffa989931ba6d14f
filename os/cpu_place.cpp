#include "os/cpu_place.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "os/process_tree.h"

namespace {

// The threads of pid, from /proc; empty when it is gone.
std::vector<pid_t> threads_of(pid_t pid) {
    std::vector<pid_t> tids;
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9')
                tids.push_back(static_cast<pid_t>(std::atoi(entry->d_name)));
        closedir(dir);
    }
    return tids;
}

// How long thread tid of pid has waited on a run queue, from the second
// field of its schedstat; 0 when it cannot be read.
int64_t waited_of(pid_t pid, pid_t tid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/schedstat";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[128];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0)
        return 0;
    text[n] = '\0';
    long long ran = 0, waited = 0;
    return std::sscanf(text, "%lld %lld", &ran, &waited) == 2 ? waited : 0;
}

// root and every live process below it.
std::vector<pid_t> tree_of(pid_t root) {
    std::vector<pid_t> tree = process_tree_alive(root);
    tree.insert(tree.begin(), root);
    return tree;
}

void set_threads(pid_t pid, const cpu_set_t& set) {
    for (pid_t tid : threads_of(pid))
        sched_setaffinity(tid, sizeof set, &set);
}

}  // namespace

void cpu_place_take(CpuPlace& place, CpuShare* share) {
    place.share = share;
    place.cpu = -1;
    place.freed = false;
    place.waited_ns = -1;
    CPU_ZERO(&place.allowed);
    place.placeable = sched_getaffinity(0, sizeof place.allowed, &place.allowed) == 0 && CPU_COUNT(&place.allowed) > 1;
}

void cpu_place_return(CpuPlace& place) {
    if (place.cpu < 0)
        return;
    if (CpuShare* share = place.share) {
        std::lock_guard<std::mutex> guard(share->lock);
        share->runs_on[place.cpu]--;
    }
    place.cpu = -1;
}

void cpu_place_apply(CpuPlace& place, pid_t pid) {
    if (!place.placeable || place.cpu >= 0 || place.freed)
        return;
    const int own = sched_getcpu();
    if (own < 0 || own >= CPU_SETSIZE)
        return;
    int best = -1;
    if (CpuShare* share = place.share) {
        std::lock_guard<std::mutex> guard(share->lock);
        if (CPU_ISSET(own, &place.allowed) && share->runs_on[own] == 0)
            best = own;
        for (int cpu = 0; best < 0 && cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &place.allowed) && share->runs_on[cpu] == 0)
                best = cpu;
        if (best < 0)
            return;  // every CPU has a run of the share: the scheduler shares them out
        share->runs_on[best]++;
    } else if (CPU_ISSET(own, &place.allowed)) {
        best = own;
    } else {
        return;
    }
    place.cpu = best;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(best, &one);
    sched_setaffinity(0, sizeof one, &one);
    if (pid > 0)
        sched_setaffinity(pid, sizeof one, &one);
    if (!place.freed)
        return;
    // Freed meanwhile: the freeing may have missed what was just placed.
    sched_setaffinity(0, sizeof place.allowed, &place.allowed);
    if (pid > 0)
        set_threads(pid, place.allowed);
}

void cpu_place_free_thread(const CpuPlace& place, pid_t tid) {
    if (place.cpu >= 0 && place.freed && tid > 0)
        sched_setaffinity(tid, sizeof place.allowed, &place.allowed);
}

bool cpu_place_look(CpuPlace& place, pid_t root, int64_t since_ns) {
    if (place.cpu < 0 || place.freed || root <= 0)
        return false;
    const std::vector<pid_t> tree = tree_of(root);
    int64_t waited = 0;
    for (pid_t pid : tree)
        for (pid_t thread : threads_of(pid))
            waited += waited_of(pid, thread);
    // The first look only counts; processes that ended take their waits
    // with them, so the sum may shrink.
    const int64_t more = place.waited_ns < 0 ? 0 : waited - place.waited_ns;
    place.waited_ns = waited;
    if (more <= since_ns / 2)
        return false;
    place.freed = true;
    // A thread or process started while the tree is walked inherits what
    // its parent had before: walk it again until nothing new turns up.
    std::vector<pid_t> done;
    for (int round = 0; round < 10; ++round) {
        bool more_found = false;
        for (pid_t pid : tree_of(root))
            for (pid_t thread : threads_of(pid)) {
                if (std::find(done.begin(), done.end(), thread) != done.end())
                    continue;
                sched_setaffinity(thread, sizeof place.allowed, &place.allowed);
                done.push_back(thread);
                more_found = true;
            }
        if (!more_found)
            break;
    }
    return true;
}
