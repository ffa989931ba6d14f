/*
 * Checks how a suite's TOML text becomes a Suite and how a pass rule judges a run. The first two
 * tests write a task.toml into a scratch folder, read it with suite_read, and compare the
 * description and hints or the error text. The third needs no files: it fills PassRule values
 * directly and compares two tellings of one verdict, the yes or no line of each check and the
 * reason string that names the failed conditions.
 */
#include "grade/suite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/run.h"
#include "tests/support/files.h"

namespace {

// Goes last in each text: in TOML a key written after the [[case]] header would belong to that
// case, so description and hints have to stand before it.
const char* const ONE_CASE = "[[case]]\nname = \"one\"\ngenerate = { size = \"4x3\" }\n";

struct Read {
    bool ok;
    Suite suite;
    std::string error;
};

// Each call overwrites task.toml, while other files put in the folder stay there for the next text
// to name by relative path.
Read read_suite_text(const ScratchFolder& folder, const std::string& text) {
    write_file(folder.file("task.toml"), text);
    Read r;
    r.ok = suite_read(folder.file("task.toml").string(), r.suite, r.error);
    return r;
}

TEST(SuiteTask, ReadsTheDescriptionInlineOrFromItsFileAndTheHintsInOrder) {
    ScratchFolder folder("suite_task");
    Read plain = read_suite_text(folder, ONE_CASE);
    ASSERT_TRUE(plain.ok) << plain.error;
    EXPECT_EQ(plain.suite.description, "");
    EXPECT_TRUE(plain.suite.hints.empty());

    // TOML drops a newline right after the opening quotes and keeps the one before the closing
    // quotes, so the description starts at '#' and ends in a newline.
    Read inline_text =
        read_suite_text(folder, std::string("description = \"\"\"\n# Corn\nBring *all* of it home.\n\"\"\"\n") +
                                    "hints = [\"Look first.\", \"Then move.\"]\n" + ONE_CASE);
    ASSERT_TRUE(inline_text.ok) << inline_text.error;
    EXPECT_EQ(inline_text.suite.description, "# Corn\nBring *all* of it home.\n");
    EXPECT_EQ(inline_text.suite.description_file, "");
    EXPECT_EQ(inline_text.suite.hints, (std::vector<std::string>{"Look first.", "Then move."}));

    std::filesystem::create_directory(folder.file("text"));
    write_file(folder.file("text/README.md"), "# From a file\n\xC3\xA9t\xC3\xA9\n");
    Read from_file = read_suite_text(folder, std::string("description_file = \"text/README.md\"\n") + ONE_CASE);
    ASSERT_TRUE(from_file.ok) << from_file.error;
    EXPECT_EQ(from_file.suite.description, "# From a file\n\xC3\xA9t\xC3\xA9\n");
    EXPECT_EQ(from_file.suite.description_file, "text/README.md");
}

TEST(SuiteTask, RefusesADescriptionOrHintsThatCannotServe) {
    ScratchFolder folder("suite_task_faults");
    write_file(folder.file("long.md"), std::string(SUITE_DESCRIPTION_MOST + 1, 'x'));
    write_file(folder.file("short.md"), "text");
    struct Case {
        const char* what;
        std::string head;
        std::string error;  // the part after the file's name
    };
    const Case cases[] = {
        {"both", "description = \"a\"\ndescription_file = \"short.md\"\n",
         ":2: key 'description_file': a suite has either description or description_file, not both"},
        {"missing file", "description_file = \"none.md\"\n", ":1: key 'description_file': cannot open file "},
        {"too long", "description_file = \"long.md\"\n", ":1: key 'description_file': "},
        {"not text", "description = 3\n", ":1: key 'description': expected a string"},
        {"hints not a list", "hints = \"one\"\n", ":1: key 'hints': expected a list of strings"},
        {"a hint not text", "hints = [\"one\", 2]\n", ":1: key 'hints': expected a string"},
        {"an empty hint", "hints = [\"\"]\n", ":1: key 'hints': a hint is not empty"},
    };
    for (const Case& c : cases) {
        Read r = read_suite_text(folder, c.head + ONE_CASE);
        EXPECT_FALSE(r.ok) << c.what;
        // Only the start is compared, since a message may go on with text the table leaves out,
        // such as the path after "cannot open file ".
        const std::string expected = folder.file("task.toml").string() + c.error;
        EXPECT_EQ(r.error.substr(0, expected.size()), expected) << c.what;
    }
    Read long_file = read_suite_text(folder, std::string("description_file = \"long.md\"\n") + ONE_CASE);
    EXPECT_NE(long_file.error.find("longer than 1 MiB"), std::string::npos) << long_file.error;
}

// Each condition as a learner reads it, and the failure scuttel grade
// writes made of the same checks.
TEST(PassRuleChecks, TellEveryConditionWithWhatTheRunReached) {
    PassRule rule;
    rule.has_score_min = true;
    // The has_ flag switches a condition on, not its value: a minimum of 0 still yields a line.
    rule.score_min = 0;
    rule.has_corn_collected_min = true;
    rule.corn_collected_min = 40;
    rule.has_moves_max = true;
    rule.moves_max = 300;
    rule.has_crashes_max = true;
    rule.crashes_max = 0;
    rule.all_corn = true;
    // Corn, moves, crashes and score, in that order. With 45 grains in all, 41 meets the minimum
    // of 40 but not all_corn, so corn gets two lines with different answers.
    RunResult result{41, 200, 2, 580};
    std::vector<std::string> lines;
    for (const PassCheck& check : pass_rule_checks(rule, "done", result, 45))
        lines.push_back(pass_check_text(check));
    EXPECT_EQ(lines, (std::vector<std::string>{"end: done, wanted done: yes", "score: 580, at least 0: yes",
                                               "corn home: 41, at least 40: yes", "moves: 200, at most 300: yes",
                                               "crashes: 2, at most 0: no", "corn home: 41, all 45: no"}));
    std::string why;
    EXPECT_FALSE(pass_rule_holds(rule, "done", result, 45, why));
    EXPECT_EQ(why, "crashes 2 > 0; corn collected 41 of 45");

    struct Case {
        const char* wanted;
        const char* end;
        const char* line;
        const char* why;
    };
    const Case ends[] = {
        {"done", "timeout", "end: timeout, wanted done: no", "end timeout, wanted done"},
        {"error", "error", "end: error, wanted error: yes", ""},
        {"any", "limit", "end: limit, any end: yes", ""},
    };
    for (const Case& c : ends) {
        PassRule only_end;
        only_end.end = c.wanted;
        std::vector<PassCheck> checks = pass_rule_checks(only_end, c.end, RunResult{}, 0);
        ASSERT_EQ(checks.size(), 1u);
        EXPECT_EQ(pass_check_text(checks[0]), c.line);
        EXPECT_EQ(pass_rule_holds(only_end, c.end, RunResult{}, 0, why), std::string(c.why).empty());
        // The string is shared by all rounds, so a rule that holds has to clear it: the second
        // case expects it empty after the first left a reason there.
        EXPECT_EQ(why, c.why);
    }
}

}  // namespace
