// The course as a teacher ships it: twelve tasks, each with a description,
// hints, visible and hidden cases; a reference solution that passes every
// case of its exercise; the libraries' starter, a wall follower for 200
// steps, passing the early exercises and failing what it should of the
// later ones; and mazes that scuttel check finds without fault.

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "grade/suite.h"
#include "tests/support/files.h"
#include "tests/support/program.h"

namespace {

namespace fs = std::filesystem;

// The source directory is compiled in, so the tests find the course from whatever directory they
// are started in.
const fs::path COURSE = fs::path(SCUTTEL_SOURCE_DIR) / "course";
const std::string BIN = SCUTTEL_BIN;

std::vector<fs::path> exercises() {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(COURSE)) {
        if (entry.is_directory())
            found.push_back(entry.path());
    }
    // A directory is listed in no particular order. The two-digit prefixes make the order of the
    // text that of the numbers, with "09-" before "10-".
    std::sort(found.begin(), found.end());
    return found;
}

TEST(Course, HasTwelveTasksInOrderEachWithWhatALearnerReadsAndHiddenCases) {
    const std::vector<fs::path> folders = exercises();
    ASSERT_EQ(folders.size(), 12u);
    for (size_t i = 0; i < folders.size(); i++) {
        const std::string number = std::to_string(i + 1);
        const std::string folder = folders[i].filename().string();
        // The folder's number is padded to two digits: i = 0 expects "01-" and i = 9 expects
        // "10-".
        EXPECT_EQ(folder.substr(0, 3), (i < 9 ? "0" : "") + number + "-") << folder;
        Suite suite;
        std::string error;
        ASSERT_TRUE(suite_read((folders[i] / "task.toml").string(), suite, error)) << error;
        // The name in the task file has no padding, so the length compared grows with the number:
        // "1. " is 3 characters and "10. " is 4.
        EXPECT_EQ(suite.name.substr(0, number.size() + 2), number + ". ") << folder;
        EXPECT_EQ(suite.description_file, "README.md") << folder;
        // The description's first line has to be the suite's name as a heading, so a renamed task
        // needs both files changed.
        EXPECT_EQ(suite.description.rfind("# " + suite.name + "\n", 0), 0u) << folder << ": the description's title";
        EXPECT_GE(suite.hints.size(), 2u) << folder;
        size_t hidden = 0;
        for (const SuiteCase& c : suite.cases)
            hidden += c.hidden;
        EXPECT_GE(hidden, 1u) << folder;
        // Hidden cases alone are not enough; at least one has to be visible to the learner.
        EXPECT_GE(suite.cases.size() - hidden, 1u) << folder;
    }
}

TEST(Course, EveryMazeFilePassesScuttelCheck) {
    size_t mazes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(COURSE)) {
        const std::string ext = entry.path().extension().string();
        // Apart from CMakeLists.txt, every .txt file below the course counts as a maze, so a plain
        // text note there would be checked as one too.
        if ((ext != ".txt" && ext != ".maz") || entry.path().filename() == "CMakeLists.txt")
            continue;
        mazes++;
        const Ran check = run_program({BIN + "/scuttel", "check", entry.path().string()});
        EXPECT_EQ(check.status, 0) << entry.path() << "\n" << check.out << check.err;
        // Status 0 is not enough, since the check must also print nothing.
        EXPECT_EQ(check.out, "") << entry.path();
    }
    // Without this the test would pass with no maze found at all, for example after a change of
    // file extension.
    EXPECT_GT(mazes, 0u);
}

// One exercise: its reference solution and the cases the starter fails.
struct Exercise {
    // The solution need not be the folder's own: corridor serves exercises 02 and 03, and
    // wall_tour serves 05 to 07.
    const char* folder;
    const char* solution;
    std::set<std::string> starter_fails;
};

// GoogleTest finds this by its name and shows the folder in its messages instead of the raw bytes
// of the struct.
void PrintTo(const Exercise& e, std::ostream* out) { *out << e.folder; }

class CourseExercise : public ::testing::TestWithParam<Exercise> {};

// Grades the reference solution and the starter in C and in Python, once,
// side by side.
TEST_P(CourseExercise, ReferencePassesEveryCaseAndTheStarterFailsWhatItShould) {
    const Exercise& e = GetParam();
    // Named after the exercise, so that exercises tested at the same time do not share a results
    // file.
    ScratchFolder scratch(std::string("course_") + e.folder);
    const std::string reference = BIN + "/course_" + e.solution;
    const std::string starter_c = BIN + "/starter_c";
    const std::string starter_python = std::string(SCUTTEL_SOURCE_DIR) + "/libraries/python/follow_wall.py";
    const fs::path results = scratch.file("results.json");
    const Ran graded = run_program({BIN + "/scuttel", "grade", "-j", "4", "--json", results.string(),
                                    (COURSE / e.folder / "task.toml").string(), reference, starter_c, starter_python});
    // Status 1 is accepted as well, because the starter is meant to fail cases of the later
    // exercises. With another status the results file is not read.
    ASSERT_TRUE(graded.status == 0 || graded.status == 1) << graded.out << graded.err;
    const nlohmann::json doc = nlohmann::json::parse(read_file(results));
    // Indexed like submissions below: 0 is the reference, 1 the C starter and 2 the Python
    // starter.
    std::set<std::string> failed[3];
    // The grade names each program by its file's name.
    const std::string submissions[3] = {"course_" + std::string(e.solution), "starter_c", "follow_wall.py"};
    for (const auto& run : doc["runs"]) {
        const auto at = std::find(submissions, submissions + 3, run["submission"].get<std::string>());
        // An unknown name would give the index 3, past the end of failed, so the test stops here
        // first.
        ASSERT_NE(at, submissions + 3) << run.dump();
        if (!run["passed"].get<bool>())
            failed[at - submissions].insert(run["case"].get<std::string>() + ": " + run["failure"].get<std::string>());
    }
    // The first failure is read only when the expectation does not hold, and then the set has at
    // least one entry; GoogleTest does not evaluate the message otherwise.
    EXPECT_TRUE(failed[0].empty()) << e.solution << " failed " << *failed[0].begin() << "\n" << graded.out;
    for (int starter : {1, 2}) {
        std::set<std::string> cases;
        for (const std::string& f : failed[starter])
            cases.insert(f.substr(0, f.find(':')));
        // The sets must be equal, so a case that the starter unexpectedly passes is reported just
        // like one it unexpectedly fails. Both languages are held to the same list.
        EXPECT_EQ(cases, e.starter_fails) << submissions[starter] << "\n" << graded.out;
    }
}

// An exercise is graded only if it has a row here; a new folder under the course does not add one.
// The case names must match those in its task file. Exercises 01 to 04 have an empty set, as the
// starter has to pass them completely.
INSTANTIATE_TEST_SUITE_P(
    Exercises, CourseExercise,
    ::testing::Values(Exercise{"01-first-move", "first_move", {}}, Exercise{"02-turning", "corridor", {}},
                      Exercise{"03-corridor", "corridor", {}}, Exercise{"04-big-heap", "big_heap", {}},
                      Exercise{"05-follow-the-wall", "wall_tour", {"small", "medium", "other"}},
                      Exercise{"06-spiral", "wall_tour", {"square", "wide", "anticlockwise"}},
                      Exercise{"07-random-mazes", "wall_tour", {"20x15", "30x20", "40x30", "25x25"}},
                      Exercise{"08-all-corn", "all_corn", {"10x8", "16x12", "20x15", "islands"}},
                      Exercise{"09-shortest-way-back", "shortest_way", {"12x10", "20x15", "24x18", "16x16"}},
                      Exercise{"10-marks", "explorer", {"30x20", "20x20", "40x25"}},
                      Exercise{"11-micromouse", "micromouse", {"classic-1", "classic-2", "classic-3"}},
                      Exercise{"12-efficiency",
                               "explorer",
                               {"seed-11", "seed-11-fast", "seed-12", "seed-12-fast", "seed-13", "seed-13-fast",
                                "seed-14", "seed-14-fast", "seed-15", "seed-15-fast", "seed-16", "seed-16-fast"}}),
    [](const ::testing::TestParamInfo<Exercise>& info) {
        std::string name;
        bool upper = true;
        // Skips the two digits and the hyphen, then joins the words with capitals, because
        // GoogleTest refuses hyphens in test names: "05-follow-the-wall" becomes "FollowTheWall".
        // With the number gone, the remaining words have to differ between exercises.
        for (const char* c = info.param.folder + 3; *c; c++) {
            if (*c == '-') {
                upper = true;
                continue;
            }
            // The arithmetic holds only for a lowercase letter, so each word of a folder's name
            // has to start with one.
            name += upper ? static_cast<char>(*c - 'a' + 'A') : *c;
            upper = false;
        }
        return name;
    });

}  // namespace
