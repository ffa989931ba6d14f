/*
 * Turns the names given for submissions into records with a real folder, a program and a name to
 * show, and copies a submission's files for a run. resolve_submissions checks each name in turn
 * and leaves the naming to the end, since a short name can be chosen only when all are known.
 * submission_copy walks the tree through copy_entry and copy_folder, which call each other, with
 * one Copy carrying the owner and the error. The first failure stops the walk and leaves what was
 * already copied in place.
 */
#include "tools/grade_submission.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

namespace {

namespace fs = std::filesystem;

// The last parts of path that name it; more of them where two would be
// alike.
std::vector<std::string> path_parts(const std::string& given) {
    // The path is tidied as text, without looking at links: "x/../alice" and "alice" give the same
    // parts.
    std::error_code ec;
    fs::path path = fs::absolute(given, ec).lexically_normal();
    std::vector<std::string> parts;
    for (const fs::path& part : path)
        if (!part.empty() && part != path.root_path() && part != "/")
            parts.push_back(part.string());
    // The root folder has no parts of its own, so its path stands in and the list is never empty.
    if (parts.empty())
        parts.push_back(path.string());
    return parts;
}

// Names each submission by its folder's name (its program's, for a
// program), or by as many of its path's last parts as set it apart from
// the others. False with error set when two are the same path.
bool name_submissions(std::vector<Submission>& subs, std::string& error) {
    std::vector<std::vector<std::string>> parts;
    for (const Submission& s : subs)
        parts.push_back(path_parts(s.given));
    // How many of its last parts each name uses at present, from 1 up.
    std::vector<size_t> used(subs.size(), 1);
    auto name = [&](size_t i) {
        std::string text;
        const size_t n = std::min(used[i], parts[i].size());
        for (size_t k = parts[i].size() - n; k < parts[i].size(); k++)
            text += (text.empty() ? "" : "/") + parts[i][k];
        return text;
    };
    // For /a/x/bot and /b/x/bot the first pass finds "bot" twice, the second "x/bot" twice, and
    // the third tells "a/x/bot" from "b/x/bot". The map is made anew on each pass, as a lengthened
    // name may meet another one. Names that are already alone stay short.
    for (bool clash = true; clash;) {
        clash = false;
        std::map<std::string, std::vector<size_t>> by;
        for (size_t i = 0; i < subs.size(); i++)
            by[name(i)].push_back(i);
        for (const auto& [text, group] : by) {
            if (group.size() < 2)
                continue;
            for (size_t i : group) {
                if (used[i] >= parts[i].size()) {
                    error = "submission " + subs[i].given + " is given twice";
                    return false;
                }
                used[i]++;
            }
            clash = true;
        }
    }
    for (size_t i = 0; i < subs.size(); i++)
        subs[i].name = name(i);
    return true;
}

}  // namespace

// Adds to out as it goes, so after a failure out still holds the submissions that came before the
// bad one.
bool resolve_submissions(const std::vector<std::string>& names, const std::string& entry, std::vector<Submission>& out,
                         std::string& error) {
    std::set<std::string> seen;
    for (std::string name : names) {
        // Makes "bots/alice/" and "bots/alice" the same for the duplicate check below; a lone "/"
        // is kept.
        while (name.size() > 1 && name.back() == '/')
            name.pop_back();
        std::error_code ec;
        // status follows links, so a link to a folder is taken as a folder.
        fs::file_status status = fs::status(name, ec);
        if (ec || !fs::exists(status)) {
            error = "no submission " + name;
            return false;
        }
        Submission s;
        s.given = name;
        if (fs::is_directory(status)) {
            s.folder = fs::canonical(name, ec);
            // Whether the program exists in the folder is not checked here.
            s.entry = s.folder / entry;
        } else {
            // The folder as it really is, the program under the name given:
            // a link to a program elsewhere still runs in the submission's folder.
            fs::path given = fs::absolute(name, ec);
            s.folder = fs::canonical(given.parent_path(), ec);
            s.entry = s.folder / given.filename();
            s.is_file = true;
        }
        if (ec) {
            error = "no submission " + name + ": " + ec.message();
            return false;
        }
        // This finds the same spelling only. "alice" and "./alice" both pass, but they have equal
        // parts, so name_submissions refuses them.
        if (!seen.insert(s.given).second) {
            error = "submission " + name + " is given twice";
            return false;
        }
        out.push_back(std::move(s));
    }
    return name_submissions(out, error);
}

namespace {

// What one copy carries through its whole walk. A negative id leaves that owner or group as it is,
// and error is the caller's own string.
struct Copy {
    int64_t user, group;
    std::string& error;
};

// Reads errno, so call it straight after the call that failed. It returns false so that callers
// can return its result.
bool failed(Copy& copy, const std::string& path) {
    copy.error = "cannot copy " + path + ": " + std::strerror(errno);
    return false;
}

// lchown changes a link itself and not the file it points to, which may lie outside the copy.
bool own(Copy& copy, const std::string& path) {
    if (copy.user < 0 && copy.group < 0)
        return true;
    if (lchown(path.c_str(), static_cast<uid_t>(copy.user), static_cast<gid_t>(copy.group)) != 0)
        return failed(copy, path);
    return true;
}

bool copy_file(Copy& copy, const std::string& from, const std::string& to, mode_t mode) {
    // O_NOFOLLOW makes the open fail if a link stands here now, although copy_entry saw a regular
    // file.
    int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return failed(copy, from);
    // O_EXCL insists on a new file, so nothing already there is written over. The mask keeps the
    // plain permission bits and drops set-user-ID, set-group-ID and sticky.
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0777);
    if (out < 0) {
        close(in);
        return failed(copy, to);
    }
    bool ok = true;
    for (;;) {
        // With null offsets both files' own positions move on, so each call continues where the
        // last one stopped. The loop by hand relies on this too: it takes up after whatever was
        // already copied.
        ssize_t n = copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
        if (n > 0)
            continue;
        if (n == 0)
            break;
        if (errno == EINTR)
            continue;
        // A file system that cannot copy within the kernel: by hand.
        char buffer[65536];
        for (;;) {
            ssize_t r = read(in, buffer, sizeof buffer);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0) {
                ok = r == 0;
                break;
            }
            if (write(out, buffer, static_cast<size_t>(r)) != r) {
                ok = false;
                break;
            }
        }
        break;
    }
    if (!ok)
        failed(copy, to);
    close(in);
    // umask may have taken bits the file had.
    ok = fchmod(out, mode & 0777) == 0 && ok;
    // close comes before ok in the test so that it runs after a failure as well. It can also be
    // the first to report a failed write.
    ok = close(out) == 0 && ok;
    // An error already recorded is kept. An empty one means that fchmod or close failed, and this
    // relies on submission_copy having cleared the string at the start.
    return ok ? own(copy, to) : (copy.error.empty() ? failed(copy, to) : false);
}

bool copy_entry(Copy& copy, const std::string& from, const std::string& to);

bool copy_folder(Copy& copy, const std::string& from, const std::string& to, mode_t mode) {
    // The folder starts as 0700 so that it can be filled even when the original is read-only. Its
    // final mode comes after the contents: 0555 ends as 0755.
    if (mkdir(to.c_str(), 0700) != 0)
        return failed(copy, to);
    DIR* dir = opendir(from.c_str());
    if (!dir)
        return failed(copy, from);
    bool ok = true;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (!copy_entry(copy, from + "/" + name, to + "/" + name)) {
            ok = false;
            // Leaves the loop instead of returning, so that the folder is closed below.
            break;
        }
    }
    closedir(dir);
    // Its owner must be able to go on writing in it.
    return ok && (chmod(to.c_str(), (mode & 0777) | 0700) == 0 || failed(copy, to)) && own(copy, to);
}

bool copy_entry(Copy& copy, const std::string& from, const std::string& to) {
    struct stat st;
    // lstat does not follow links, so a link is made again as a link and the walk cannot wander
    // through one into another folder.
    if (lstat(from.c_str(), &st) != 0)
        return failed(copy, from);
    if (S_ISDIR(st.st_mode))
        return copy_folder(copy, from, to, st.st_mode);
    if (S_ISREG(st.st_mode))
        return copy_file(copy, from, to, st.st_mode);
    if (S_ISLNK(st.st_mode)) {
        std::string target(4096, '\0');
        ssize_t n = readlink(from.c_str(), target.data(), target.size());
        // readlink cuts a long target without saying so, so a full buffer may hold only part of it
        // and is refused; 4095 bytes is the longest accepted.
        if (n < 0 || static_cast<size_t>(n) >= target.size())
            return failed(copy, from);
        target.resize(static_cast<size_t>(n));
        // The target is kept as written: a relative link is resolved from its place in the copy,
        // an absolute one leads to the same path as before.
        if (symlink(target.c_str(), to.c_str()) != 0)
            return failed(copy, to);
        return own(copy, to);
    }
    return true;  // a device, a pipe or a socket is no part of a submission
}

}  // namespace

bool submission_copy(const fs::path& folder, const std::string& only_file, const fs::path& to, int64_t user,
                     int64_t group, std::string& error) {
    error.clear();
    Copy copy{user, group, error};
    if (only_file.empty()) {
        struct stat st;
        // stat, unlike the lstat used for entries, follows a link, so the folder itself may be
        // given as one.
        if (stat(folder.c_str(), &st) != 0)
            return failed(copy, folder.string());
        return copy_folder(copy, folder.string(), to.string(), st.st_mode);
    }
    // The target folder must not exist yet, here as in copy_folder, since mkdir fails on one that
    // does.
    if (mkdir(to.c_str(), 0700) != 0)
        return failed(copy, to.string());
    // The new folder gets this one entry and nothing else from the original, and changes owner
    // only once the entry is in it.
    return copy_entry(copy, (folder / only_file).string(), (to / only_file).string()) && own(copy, to.string());
}
