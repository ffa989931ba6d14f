#include "os/safe_save.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links as the kernel follows before it gives up with ELOOP.
constexpr int MAX_LINKS = 40;

// The file a save writes: a regular file to replace, a new file to create,
// or something else to write where it is.
struct SaveTarget {
    std::string path;
    bool exists = false;    // a regular file is there: keep its mode and owner
    bool in_place = false;  // not a regular file
    struct stat old = {};
};

std::string folder_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows the symbolic links that name leads through by hand, so that a
// dangling link gives the path it names; relative links count from their
// own folder. False for links in a loop (or too long a chain).
bool follow_links(const std::string& name, std::string& path) {
    path = name;
    std::vector<char> text(PATH_MAX + 1);
    for (int i = 0; i < MAX_LINKS; ++i) {
        ssize_t size = readlink(path.c_str(), text.data(), text.size());
        if (size < 0)
            return true;  // not a link, or nothing there: this is the file
        if (static_cast<size_t>(size) >= text.size())
            return false;
        std::string link(text.data(), static_cast<size_t>(size));
        path = link[0] == '/' ? link : folder_of(path) + "/" + link;
    }
    return false;
}

int32_t save_target(const std::string& name, SaveTarget& target) {
    struct stat st;
    if (stat(name.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return SAFE_SAVE_CANNOT_OPEN;
        if (!S_ISREG(st.st_mode)) {
            target.path = name;
            target.in_place = true;
            return SAFE_SAVE_OK;
        }
        // A link that is not one to follow by its text (one of /proc's,
        // say) is written where it leads, as any other special file.
        struct stat there;
        if (!follow_links(name, target.path) || lstat(target.path.c_str(), &there) != 0 || there.st_dev != st.st_dev ||
            there.st_ino != st.st_ino) {
            target.path = name;
            target.in_place = true;
            return SAFE_SAVE_OK;
        }
        target.exists = true;
        target.old = st;
        return SAFE_SAVE_OK;
    }
    if (errno != ENOENT)
        return SAFE_SAVE_CANNOT_OPEN;  // links in a loop, a file as a folder, no access
    if (!follow_links(name, target.path))
        return SAFE_SAVE_CANNOT_OPEN;
    return SAFE_SAVE_OK;
}

// A file with every write permission clear is read-only also for root, who
// could open it anyway; anyone else must be able to open it for writing.
int32_t check_writable(const SaveTarget& target) {
    if (!target.exists)
        return SAFE_SAVE_OK;
    if ((target.old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return SAFE_SAVE_CANNOT_OPEN;
    int fd = open(target.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return SAFE_SAVE_CANNOT_OPEN;
    close(fd);
    return SAFE_SAVE_OK;
}

// The fd's own entry in /proc, through which linkat names an unnamed file
// without the privilege that AT_EMPTY_PATH wants.
std::string proc_fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// A new file beside the target, without a name where the file system takes
// O_TMPFILE (and /proc lets us name it later), else with a short hidden one:
// a name near the longest a folder takes must still leave room for it.
// Returns the descriptor, with temp "" for an unnamed file; -1 on failure.
int make_temporary(const SaveTarget& target, std::string& temp) {
    const std::string folder = folder_of(target.path);
    temp.clear();
    int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
        if (access(proc_fd_path(fd).c_str(), F_OK) == 0)
            return fd;
        close(fd);
    }
    temp = folder + "/.scuttelXXXXXX";
    return mkostemp(temp.data(), O_CLOEXEC);
}

// The process's umask, read without changing it (umask() would change it
// for every thread while it is read: several grade workers save at once).
mode_t current_umask() {
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return static_cast<mode_t>(mask);
    }
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// A new file gets rw for everyone less the umask (O_TMPFILE's open gave it
// that already; mkostemp's 0600 does not). Of an old file the owner comes
// first: changing it clears the set-id bits the mode brings back. Where we
// may not give the file away, at least the group is kept if we belong to
// it; else the file becomes ours, with our group.
void take_mode(int fd, const std::string& temp, const SaveTarget& target) {
    if (!target.exists) {
        if (!temp.empty())
            fchmod(fd, 0666 & ~current_umask());
        return;
    }
    if (fchown(fd, target.old.st_uid, target.old.st_gid) != 0 &&
        fchown(fd, static_cast<uid_t>(-1), target.old.st_gid) != 0) {
        // Neither: the file becomes ours.
    }
    fchmod(fd, target.old.st_mode & 07777);
}

// Gives the temporary file the name path, replacing what was there. An
// unnamed file gets a hidden name first (linkat cannot replace), which the
// rename takes away at once. False when it cannot.
bool name_file(int fd, std::string& temp, const std::string& path) {
    if (!temp.empty()) {
        if (std::rename(temp.c_str(), path.c_str()) != 0)
            return false;
        temp.clear();
        return true;
    }
    static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::string from = proc_fd_path(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string hidden = folder_of(path) + "/.scuttel";
        uint64_t bits = 0;
        if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != sizeof bits)
            bits = static_cast<uint64_t>(getpid()) * 1000003u + static_cast<uint64_t>(attempt) * 7919u;
        for (int i = 0; i < 6; ++i, bits /= 62)
            hidden += LETTERS[bits % 62];
        if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        if (std::rename(hidden.c_str(), path.c_str()) != 0) {
            unlink(hidden.c_str());
            return false;
        }
        return true;
    }
    return false;
}

void drop_temporary(std::string& temp) {
    if (!temp.empty())
        unlink(temp.c_str());
    temp.clear();
}

int32_t write_stream(const SafeSaveWriter& write, std::FILE* stream, bool sync) {
    int32_t code = write(stream);
    if (std::fflush(stream) != 0 && code == SAFE_SAVE_OK)
        code = SAFE_SAVE_WRITE_ERROR;
    if (sync && code == SAFE_SAVE_OK && fsync(fileno(stream)) != 0)
        code = SAFE_SAVE_WRITE_ERROR;
    return code;
}

// The target of name, refused when it cannot be written.
int32_t writable_target(const std::string& name, SaveTarget& target) {
    int32_t code = save_target(name, target);
    if (code == SAFE_SAVE_OK)
        code = check_writable(target);
    return code;
}

}  // namespace

int32_t safe_save(const std::string& name, const SafeSaveWriter& write) {
    SaveTarget target;
    int32_t code = writable_target(name, target);
    if (code != SAFE_SAVE_OK)
        return code;

    if (target.in_place) {
        std::FILE* stream = std::fopen(target.path.c_str(), "wb");
        if (!stream)
            return SAFE_SAVE_CANNOT_OPEN;
        code = write_stream(write, stream, false);
        // A full disk may show only when the last buffer goes out on closing.
        if (std::fclose(stream) != 0 && code == SAFE_SAVE_OK)
            code = SAFE_SAVE_WRITE_ERROR;
        return code;
    }

    std::string temp;
    int fd = make_temporary(target, temp);
    if (fd < 0)
        return SAFE_SAVE_CANNOT_OPEN;
    take_mode(fd, temp, target);
    std::FILE* stream = fdopen(fd, "wb");
    if (!stream) {
        close(fd);
        drop_temporary(temp);
        return SAFE_SAVE_WRITE_ERROR;
    }
    code = write_stream(write, stream, true);
    if (code == SAFE_SAVE_OK && !name_file(fileno(stream), temp, target.path))
        code = SAFE_SAVE_WRITE_ERROR;
    if (std::fclose(stream) != 0 && code == SAFE_SAVE_OK)
        code = SAFE_SAVE_WRITE_ERROR;  // cannot happen once flushed, but a close can fail
    drop_temporary(temp);
    return code;
}

int32_t safe_save_text(const std::string& name, const std::string& text) {
    return safe_save(name, [&](std::FILE* stream) {
        return std::fwrite(text.data(), 1, text.size(), stream) == text.size() ? SAFE_SAVE_OK : SAFE_SAVE_WRITE_ERROR;
    });
}

int32_t safe_save_check(const std::string& name) {
    SaveTarget target;
    int32_t code = writable_target(name, target);
    if (code != SAFE_SAVE_OK)
        return code;
    if (target.in_place)
        return access(target.path.c_str(), W_OK) == 0 ? SAFE_SAVE_OK : SAFE_SAVE_CANNOT_OPEN;
    std::string temp;
    int fd = make_temporary(target, temp);
    if (fd < 0)
        return SAFE_SAVE_CANNOT_OPEN;
    close(fd);
    drop_temporary(temp);
    return SAFE_SAVE_OK;
}

int32_t safe_stream_open(SafeStream& file, const std::string& name) {
    file = SafeStream{};
    SaveTarget target;
    int32_t code = writable_target(name, target);
    if (code != SAFE_SAVE_OK)
        return code;
    file.target = target.path;
    file.in_place = target.in_place;
    if (target.in_place) {
        file.stream = std::fopen(target.path.c_str(), "wb");
        return file.stream ? SAFE_SAVE_OK : SAFE_SAVE_CANNOT_OPEN;
    }
    int fd = make_temporary(target, file.temp);
    if (fd < 0)
        return SAFE_SAVE_CANNOT_OPEN;
    take_mode(fd, file.temp, target);
    file.stream = fdopen(fd, "wb");
    if (!file.stream) {
        close(fd);
        drop_temporary(file.temp);
        return SAFE_SAVE_CANNOT_OPEN;
    }
    return SAFE_SAVE_OK;
}

int32_t safe_stream_commit(SafeStream& file) {
    if (!file.stream)
        return SAFE_SAVE_WRITE_ERROR;
    if (std::fflush(file.stream) != 0 || std::ferror(file.stream))
        return SAFE_SAVE_WRITE_ERROR;
    if (!file.in_place && !name_file(fileno(file.stream), file.temp, file.target))
        return SAFE_SAVE_WRITE_ERROR;
    // Flushed already: a close that fails now has lost nothing but the
    // descriptor, except on a special file, where it may be the last write.
    const bool closed = std::fclose(file.stream) == 0;
    file.stream = nullptr;
    return closed || !file.in_place ? SAFE_SAVE_OK : SAFE_SAVE_WRITE_ERROR;
}

int32_t safe_stream_keep_partial(SafeStream& file, std::string& kept) {
    kept.clear();
    if (!file.stream)
        return SAFE_SAVE_WRITE_ERROR;
    std::fflush(file.stream);  // what still fits goes out; a part is all it is
    int32_t code = SAFE_SAVE_OK;
    if (file.in_place) {
        // What was written stays where it went: nothing is kept beside it.
    } else if (name_file(fileno(file.stream), file.temp, file.target + ".partial")) {
        kept = file.target + ".partial";
    } else {
        code = SAFE_SAVE_WRITE_ERROR;
    }
    std::fclose(file.stream);
    file.stream = nullptr;
    drop_temporary(file.temp);
    return code;
}

void safe_stream_drop(SafeStream& file) {
    if (file.stream)
        std::fclose(file.stream);
    file.stream = nullptr;
    drop_temporary(file.temp);
}
