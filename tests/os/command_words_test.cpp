/*
 * Checks how a command line is split into words without a shell, and how words are joined back
 * into a line. Tables pair a line with the words expected or with the start of the reason for its
 * refusal. The last test feeds joined words to the splitter, so the quoting of one must be undone
 * exactly by the other.
 */
#include "os/command_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

TEST(CommandSplit, SplitsAsAShellWouldWithoutExpanding) {
    struct Case {
        std::string line;
        Words words;
    };
    // Within double quotes a backslash is dropped before a quote, a backslash or a dollar sign,
    // but kept before x. A # starts a comment only at the start of a word, so a#b stays whole.
    // Quotes with nothing in them still make a word when they stand alone, but add nothing inside
    // one: a''b gives ab.
    const Case cases[] = {
        {"python3 mine.py", {"python3", "mine.py"}},
        {"  java   -cp .\tController\n", {"java", "-cp", ".", "Controller"}},
        {"java -Xss8m -cp . Controller", {"java", "-Xss8m", "-cp", ".", "Controller"}},
        {"", {}},
        {"   \t ", {}},
        {"'/home/me/My Programs/mine.py'", {"/home/me/My Programs/mine.py"}},
        {"/home/me/My\\ Programs/mine.py", {"/home/me/My Programs/mine.py"}},
        {"\"a \\\"b\\\" \\\\ \\$ \\x\"", {"a \"b\" \\ $ \\x"}},
        {"'it'\\''s'", {"it's"}},
        {"a''b \"\" ''", {"ab", "", ""}},
        {"one\\\ntwo", {"onetwo"}},
        {"mine.py # a comment | with ; anything", {"mine.py"}},
        {"a#b", {"a#b"}},
        // Patterns, ~ and = go to the program as they stand.
        {"java -cp lib/* Main ~/x a=b", {"java", "-cp", "lib/*", "Main", "~/x", "a=b"}},
        {"echo $ '$HOME' \"a $\" x$", {"echo", "$", "$HOME", "a $", "x$"}},
        {"'|' \"&;<>()\" \\|", {"|", "&;<>()", "|"}},
    };
    for (const Case& c : cases) {
        // Both results start with stale content, so a split that only appended, or left an old
        // reason behind, would fail here.
        Words words{"left over"};
        std::string why = "left over";
        EXPECT_TRUE(command_split(c.line, words, why)) << c.line << ": " << why;
        EXPECT_EQ(words, c.words) << c.line;
        EXPECT_EQ(why, "");
    }
}

TEST(CommandSplit, RefusesWhatWouldNeedAShell) {
    struct Case {
        std::string line;
        std::string why_starts;
    };
    // A dollar sign is refused when a name, a digit, a brace or a parenthesis follows, even within
    // double quotes. The NUL case gives its length, 10, because a string built from the bare
    // literal would end at the NUL, after 8 characters.
    const Case cases[] = {
        {"python3 'mine.py", "the quote ' is not closed"},
        {"python3 \"mine.py", "the quote \" is not closed"},
        {"python3 mine.py\\", "the backslash at the end"},
        {"./mine | tee log", "'|' needs a shell"},
        {"./mine > log", "'>' needs a shell"},
        {"./mine; ls", "';' needs a shell"},
        {"./mine &", "'&' needs a shell"},
        {"(./mine)", "'(' needs a shell"},
        {"./mine `date`", "the backquote ` needs a shell"},
        {"./mine \"`date`\"", "the backquote ` needs a shell"},
        {"python3 $HOME/mine.py", "'$HOME/mine.py' would need a shell to expand it"},
        {"python3 \"${HOME}/mine.py\"", "'${HOME}/mine.py' would need a shell"},
        {"./mine $(pwd)", "'$(pwd)' would need a shell"},
        {"./mine $1", "'$1' would need a shell"},
        {std::string("./mine a\0b", 10), "a command cannot hold a NUL byte"},
    };
    for (const Case& c : cases) {
        // A refusal must also empty words, so no caller is left with half a command.
        Words words{"left over"};
        std::string why;
        EXPECT_FALSE(command_split(c.line, words, why)) << c.line;
        EXPECT_TRUE(words.empty()) << c.line;
        EXPECT_EQ(why.substr(0, c.why_starts.size()), c.why_starts) << c.line << ": " << why;
    }
}

TEST(CommandJoin, QuotesOnlyWhatNeedsItAndSplitsBackTheSame) {
    EXPECT_EQ(command_join({"python3", "mine.py"}), "python3 mine.py");
    EXPECT_EQ(command_join({"java", "-Xss8m", "-cp", ".", "a=b,c@d%e+f:g_h"}), "java -Xss8m -cp . a=b,c@d%e+f:g_h");
    EXPECT_EQ(command_join({"/home/me/My Programs/mine.py"}), "'/home/me/My Programs/mine.py'");
    // A single quote cannot stand within single quotes: the quoting is closed, an escaped quote
    // added, and the quoting opened again. The empty word becomes '' because it would otherwise
    // vanish, while an empty list gives an empty line.
    EXPECT_EQ(command_join({"it's", ""}), "'it'\\''s' ''");
    EXPECT_EQ(command_join({}), "");
    const Words hard[] = {
        {"a b", "", "'", "\"", "\\", "$HOME", "`x`", "#c", "|", "~", "*", "tab\there", "line\nend",
         "\xc3\xa9t\xc3\xa9"},
        {"''", "'\\''", "--opt=\"x y\""},
    };
    for (const Words& words : hard) {
        Words back;
        std::string why;
        ASSERT_TRUE(command_split(command_join(words), back, why)) << command_join(words) << ": " << why;
        EXPECT_EQ(back, words) << command_join(words);
    }
}

}  // namespace
