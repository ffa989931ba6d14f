#include "os/safe_save.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <limits.h>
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

// A new file beside the target, with a short name: a name near the longest a
// folder takes must still leave room for it.
int make_temporary(const SaveTarget& target, std::string& temp) {
    temp = folder_of(target.path) + "/.scuttelXXXXXX";
    return mkostemp(temp.data(), O_CLOEXEC);
}

mode_t new_file_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

int32_t write_stream(const SafeSaveWriter& write, int fd, bool sync) {
    std::FILE* stream = fdopen(fd, "wb");
    if (!stream) {
        close(fd);
        return SAFE_SAVE_WRITE_ERROR;
    }
    int32_t code = write(stream);
    if (std::fflush(stream) != 0 && code == SAFE_SAVE_OK)
        code = SAFE_SAVE_WRITE_ERROR;
    if (sync && code == SAFE_SAVE_OK && fsync(fileno(stream)) != 0)
        code = SAFE_SAVE_WRITE_ERROR;
    // A full disk may show only when the last buffer goes out on closing.
    if (std::fclose(stream) != 0 && code == SAFE_SAVE_OK)
        code = SAFE_SAVE_WRITE_ERROR;
    return code;
}

}  // namespace

int32_t safe_save(const std::string& name, const SafeSaveWriter& write) {
    SaveTarget target;
    int32_t code = save_target(name, target);
    if (code == SAFE_SAVE_OK)
        code = check_writable(target);
    if (code != SAFE_SAVE_OK)
        return code;

    if (target.in_place) {
        int fd = open(target.path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0)
            return SAFE_SAVE_CANNOT_OPEN;
        return write_stream(write, fd, false);
    }

    std::string temp;
    int fd = make_temporary(target, temp);
    if (fd < 0)
        return SAFE_SAVE_CANNOT_OPEN;
    if (target.exists) {
        // The owner first: changing it clears the set-id bits the mode
        // brings back. Where we may not give the file away, at least the
        // group is kept if we belong to it.
        if (fchown(fd, target.old.st_uid, target.old.st_gid) != 0 &&
            fchown(fd, static_cast<uid_t>(-1), target.old.st_gid) != 0) {
            // Neither: the file becomes ours, with our group.
        }
        fchmod(fd, target.old.st_mode & 07777);
    } else {
        fchmod(fd, new_file_mode());
    }
    code = write_stream(write, fd, true);
    if (code == SAFE_SAVE_OK && std::rename(temp.c_str(), target.path.c_str()) != 0)
        code = SAFE_SAVE_WRITE_ERROR;
    if (code != SAFE_SAVE_OK)
        unlink(temp.c_str());
    return code;
}

int32_t safe_save_check(const std::string& name) {
    SaveTarget target;
    int32_t code = save_target(name, target);
    if (code == SAFE_SAVE_OK)
        code = check_writable(target);
    if (code != SAFE_SAVE_OK)
        return code;
    if (target.in_place)
        return access(target.path.c_str(), W_OK) == 0 ? SAFE_SAVE_OK : SAFE_SAVE_CANNOT_OPEN;
    std::string temp;
    int fd = make_temporary(target, temp);
    if (fd < 0)
        return SAFE_SAVE_CANNOT_OPEN;
    close(fd);
    unlink(temp.c_str());
    return SAFE_SAVE_OK;
}
