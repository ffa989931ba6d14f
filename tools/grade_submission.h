#pragma once

#include <filesystem>
#include <string>
#include <vector>

// A submission as the grader takes it: a folder holding its entry, or one
// program file.
struct Submission {
    std::string given;             // as given, without a trailing slash
    std::string name;              // its name in the results, and its folder under --logs
    std::filesystem::path folder;  // its working directory, and all the sandbox shows of it
    std::filesystem::path entry;   // the program to start
    bool is_file = false;          // given as a program file: entry alone is the submission
};

// Finds each of names on disk, a folder holding entry or a program, and
// names it by its folder's name (its program's, for a program), or by as
// many of its path's last parts as set it apart from the others. Returns
// false with error set for one that does not exist or is given twice.
bool resolve_submissions(const std::vector<std::string>& names, const std::string& entry, std::vector<Submission>& out,
                         std::string& error);

// Copies folder, or only its file only_file when that is not "", into the
// new folder to (made here): files with their permission bits (no set-user
// or set-group bit), folders, and symbolic links as links, never followed;
// devices, pipes and sockets are left out. Everything copied is owned by
// user and group when they are not -1 (a program run as root copying for
// the sandbox's user). False with error set; what was copied stays.
bool submission_copy(const std::filesystem::path& folder, const std::string& only_file, const std::filesystem::path& to,
                     int64_t user, int64_t group, std::string& error);
