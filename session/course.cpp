/*
 * Finds the course's folder and lists the exercises in it. course_folder accepts a candidate only
 * if it is a folder with a README.md, and its result is the folder that course_exercises reads.
 * File system errors go into an error_code, so a missing folder gives "" or an empty list.
 */
#include "session/course.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "grade/suite.h"

namespace fs = std::filesystem;

namespace {

bool holds_course(const fs::path& folder) {
    std::error_code error;
    return fs::is_directory(folder, error) && fs::is_regular_file(folder / "README.md", error);
}

}  // namespace

std::string course_folder(const std::string& program_folder, const std::string& source_folder) {
    if (!program_folder.empty()) {
        // parent_path drops the last part: /opt/x/bin leads to /opt/x/share/scuttel/course. With a
        // slash at the end it would drop only the slash.
        const fs::path installed = fs::path(program_folder).parent_path() / "share" / "scuttel" / "course";
        if (holds_course(installed))
            return installed.lexically_normal().string();
    }
    if (!source_folder.empty() && holds_course(fs::path(source_folder) / "course"))
        return (fs::path(source_folder) / "course").lexically_normal().string();
    return "";
}

std::vector<CourseExercise> course_exercises(const std::string& folder) {
    std::vector<fs::path> tasks;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path task = it->path() / "task.toml";
        if (fs::is_regular_file(task, error))
            tasks.push_back(task);
    }
    // A directory is read in no fixed order. Names compare as text, so "10-b" comes before "2-a".
    std::sort(tasks.begin(), tasks.end());
    std::vector<CourseExercise> exercises;
    for (const fs::path& task : tasks) {
        Suite suite;
        std::string why;
        const bool read = suite_read(task.string(), suite, why);
        exercises.push_back({read ? suite.name : task.parent_path().filename().string(), task.string()});
    }
    return exercises;
}
