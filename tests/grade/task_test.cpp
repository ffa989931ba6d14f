/*
 * Follows a task from its visible cases through grading a run to storing the results and reading
 * them back. The stored text keeps the case name, the end and the four counters but no verdict;
 * task_results_read judges those counters by the suite it is given. So the same text can pass
 * under one rule and fail under a stricter one.
 */
#include "grade/task.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/files.h"

namespace {

// Two visible cases around a hidden one; the first passes with 10 grains.
const char* const TASK =
    "[[case]]\nname = \"small\"\ngenerate = { size = \"6x4\", corn = 20, seed = 1 }\npoints = 2\n"
    "pass = { end = \"done\", corn_collected_min = 10, crashes_max = 0 }\n"
    "[[case]]\nname = \"exam\"\nhidden = true\ngenerate = { size = \"6x4\", seed = 2 }\n"
    "[[case]]\nname = \"any end\"\ngenerate = { size = \"6x4\", seed = 3 }\npass = { end = \"any\" }\n";

// Uses EXPECT_TRUE because the fatal ASSERT macros work only in functions that return void.
Suite read_task(const ScratchFolder& folder) {
    write_file(folder.file("task.toml"), TASK);
    Suite suite;
    std::string error;
    EXPECT_TRUE(suite_read(folder.file("task.toml").string(), suite, error)) << error;
    return suite;
}

TEST(Task, ShowsTheVisibleCasesAndJudgesARunAsTheGradeDoes) {
    ScratchFolder folder("task_grade");
    const Suite suite = read_task(folder);
    // These are indices into suite.cases: the hidden case at 1 is left out and the last one keeps
    // its 2.
    EXPECT_EQ(task_visible_cases(suite), (std::vector<size_t>{0, 2}));

    const TaskResult passed = task_grade(suite.cases[0], "done", RunResult{12, 40, 0, 200});
    EXPECT_TRUE(passed.passed);
    EXPECT_EQ(passed.points, 2);
    ASSERT_EQ(passed.checks.size(), 3u);
    EXPECT_EQ(pass_check_text(passed.checks[1]), "corn home: 12, at least 10: yes");

    // 12 grains still meet the minimum of 10, but the end and the 2 crashes fail, and no part of
    // the 2 points is given for the check that holds.
    const TaskResult failed = task_grade(suite.cases[0], "timeout", RunResult{12, 40, 2, 160});
    EXPECT_FALSE(failed.passed);
    EXPECT_EQ(failed.points, 0);
    EXPECT_EQ(pass_check_text(failed.checks[0]), "end: timeout, wanted done: no");
    EXPECT_EQ(pass_check_text(failed.checks[2]), "crashes: 2, at most 0: no");

    EXPECT_EQ(task_end(RunOutcome::Done), "done");
    EXPECT_EQ(task_end(RunOutcome::Error), "error");
    EXPECT_EQ(task_end(RunOutcome::Limit), "limit");
    EXPECT_EQ(task_end(RunOutcome::Stopped), "");
}

TEST(Task, RemembersResultsAndJudgesThemAgainByTheRuleAsItStands) {
    ScratchFolder folder("task_results");
    const Suite suite = read_task(folder);
    std::map<std::string, TaskResult> results;
    results["small"] = task_grade(suite.cases[0], "done", RunResult{12, 40, 0, 200});
    results["any end"] = task_grade(suite.cases[2], "limit", RunResult{0, -3, 1, -2147483647 - 1});
    const std::string text = task_results_text(results);
    EXPECT_EQ(text, "any end\tlimit\t0\t-3\t1\t-2147483648\nsmall\tdone\t12\t40\t0\t200\n");

    // Lines that do not read, or name a hidden case or none, are dropped.
    const std::string stored = text +
                               "exam\tdone\t1\t1\t0\t19\n"
                               "gone\tdone\t1\t1\t0\t19\n"
                               "small\tdone\t1\t1\n"
                               "small\tfinished\t1\t1\t0\t19\n"
                               "small\tdone\t1\t1\t0\t99999999999\n";
    // The five added lines are, in turn, a hidden case, an unknown name, one without crashes and
    // score, an unknown end word, and a score too large for 32 bits.
    std::map<std::string, TaskResult> back = task_results_read(suite, stored);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_TRUE(back["small"].passed);
    // Three of the dropped lines also name "small"; a score of 200 shows that they did not replace
    // the good line before them.
    EXPECT_EQ(back["small"].result.score, 200);
    EXPECT_TRUE(back["any end"].passed);
    EXPECT_EQ(back["any end"].result.score, -2147483647 - 1);

    // The teacher asked for more corn since: the same counters fail now.
    write_file(folder.file("task.toml"), std::string(TASK).replace(std::string(TASK).find("= 10,"), 5, "= 15,"));
    Suite stricter;
    std::string error;
    ASSERT_TRUE(suite_read(folder.file("task.toml").string(), stricter, error)) << error;
    // 12 grains were enough for 10 but are not for 15, though the stored text is the same.
    EXPECT_FALSE(task_results_read(stricter, text)["small"].passed);
}

}  // namespace
