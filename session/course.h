#pragma once

#include <string>
#include <vector>

// The course that comes with the programs, as Help > Course lists it: a
// folder of exercises, each a folder with its task (task.toml).

struct CourseExercise {
    std::string title;  // the task's name ("5. Following a wall home")
    std::string task;   // the path of its task.toml
};

// The course's folder: installed, share/scuttel/course beside the program's
// folder (BIN/../share/scuttel/course); else source_folder/course, for a
// program run from its build. "" when neither holds a course.
std::string course_folder(const std::string& program_folder, const std::string& source_folder);

// The exercises of the course in folder, in the order of their folders'
// names, each titled by its task's name (or its folder's name when the
// task cannot be read). Folders without a task.toml are left out.
std::vector<CourseExercise> course_exercises(const std::string& folder);
