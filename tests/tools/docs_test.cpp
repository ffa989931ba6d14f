// The README and docs/ kept true: every command example that shows its
// output gives that output, and every relative link leads somewhere.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program.h"

namespace {

namespace fs = std::filesystem;

// The Markdown files: the README and everything in docs/, as paths
// relative to the sources.
std::vector<std::string> markdown_files() {
    std::vector<std::string> files{"README.md"};
    for (const auto& entry : fs::directory_iterator(SCUTTEL_SOURCE_DIR "/docs")) {
        if (entry.path().extension() == ".md")
            files.push_back("docs/" + entry.path().filename().string());
    }
    return files;
}

std::string source_text(const std::string& path) {
    std::ifstream in(std::string(SCUTTEL_SOURCE_DIR "/") + path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fenced block of a Markdown file: its info string ("sh", "json", ""),
// its text, the lines of its fences (counting from 1), and whether the
// section it stands in runs all its commands (see RUN_ALL).
struct Block {
    std::string info;
    std::string body;
    size_t first;
    size_t last;
    bool run_all;
};

// A section (from one "## " heading to the next) with this line has every
// sh block run, one after the other, such as a worked example whose steps
// build on each other.
const char* const RUN_ALL = "<!-- The tests run every command of this section, in order. -->";

// The fenced blocks of text, and in prose everything outside them.
std::vector<Block> fenced_blocks(const std::string& text, std::string* prose = nullptr) {
    std::vector<Block> blocks;
    std::istringstream lines(text);
    std::string line;
    bool inside = false;
    bool run_all = false;
    size_t section_first = 0;  // the section's first block
    for (size_t number = 1; std::getline(lines, line); number++) {
        if (!inside && line.rfind("## ", 0) == 0) {
            run_all = false;
            section_first = blocks.size();
        }
        if (!inside && line == RUN_ALL) {
            run_all = true;
            for (size_t i = section_first; i < blocks.size(); i++)
                blocks[i].run_all = true;
        }
        if (line.rfind("```", 0) == 0) {
            if (!inside)
                blocks.push_back({line.substr(3), "", number, 0, run_all});
            else
                blocks.back().last = number;
            inside = !inside;
        } else if (inside) {
            blocks.back().body += line + "\n";
        } else if (prose) {
            *prose += line + "\n";
        }
    }
    return blocks;
}

// A command example to run: a sh block, and the output it shows when a
// block of plain text or JSON follows it after one blank line.
struct Example {
    std::string file;
    size_t line;
    std::string commands;
    bool shown;
    std::string output;
};

std::vector<Example> runnable_examples(const std::string& file) {
    std::vector<Example> examples;
    const std::vector<Block> blocks = fenced_blocks(source_text(file));
    for (size_t i = 0; i < blocks.size(); i++) {
        if (blocks[i].info != "sh")
            continue;
        const Block* next = i + 1 < blocks.size() ? &blocks[i + 1] : nullptr;
        const bool shown = next && (next->info.empty() || next->info == "json") && next->first == blocks[i].last + 2;
        if (shown || blocks[i].run_all)
            examples.push_back({file, blocks[i].first, blocks[i].body, shown, shown ? next->body : ""});
    }
    return examples;
}

// Every example is run as the docs write it: the blocks of one file one
// after the other in a scratch folder of its own (so that a later block
// finds the files an earlier one made), with the sources' examples/,
// libraries/ and course/ beside them and the programs on PATH. A run's wall time
// differs from one run to the next; all else must be as shown, and a block
// that shows nothing must succeed.
TEST(Examples, DocsResultsAreWhatTheCommandsPrint) {
    if (std::system("python3 -c '' 2>/dev/null") != 0)
        GTEST_SKIP() << "no python3 here for the Python example";
    std::vector<Example> all;
    for (const std::string& file : markdown_files()) {
        const std::vector<Example> examples = runnable_examples(file);
        if (examples.empty())
            continue;
        std::string dir = file;
        for (char& c : dir)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        dir = testing::TempDir() + "scuttel_docs_" + std::to_string(getpid()) + "_" + dir;
        const std::string shell = "mkdir -p '" + dir + "' && cd '" + dir +
                                  "' && ln -sfn '" SCUTTEL_SOURCE_DIR
                                  "/examples' examples && ln -sfn '" SCUTTEL_SOURCE_DIR
                                  "/libraries' libraries && ln -sfn '" SCUTTEL_SOURCE_DIR
                                  "/course' course && unset SCUTTEL_SEED && PATH='" SCUTTEL_BIN "':\"$PATH\" && {\n";
        const std::regex elapsed("\"elapsed_ms\":[0-9]+");
        auto timeless = [&](const std::string& out) { return std::regex_replace(out, elapsed, "\"elapsed_ms\":_"); };
        for (const Example& example : examples) {
            Ran ran = run_shell(shell + example.commands + "}");
            if (example.shown)
                EXPECT_EQ(timeless(ran.out), timeless(example.output)) << example.file << ":" << example.line;
            else
                EXPECT_EQ(ran.status, 0) << example.file << ":" << example.line << "\n" << ran.err;
        }
        std::system(("rm -rf '" + dir + "'").c_str());
        all.insert(all.end(), examples.begin(), examples.end());
    }

    // The examples the docs have always shown stay among them.
    struct Case {
        std::string command;
        std::string output;
    };
    const Case cases[] = {
        {"scuttel generate --seed 7 -o maze7.maz", ""},
        {"scuttel run --maze maze7.maz examples/follow_wall.py",
         "Corn collected: 41\nMoves made: 200\nCrashes against walls: 0\nScore: 620\n"},
        {"scuttel run --json --maze maze7.maz examples/follow_wall.py",
         "{\"corn_collected\":41,\"moves_made\":200,\"crashes_against_walls\":0,\"score\":620,"
         "\"end\":\"done\",\"error_code\":0,\"error\":null,\"detail\":null,\"elapsed_ms\":173,"
         "\"requests\":558,\"controller_exit\":null}\n"},
        {"scuttel run --json -- sh -c 'printf \"c\\nm 0\\nm 3\\n\"; sleep 1'",
         "{\"corn_collected\":0,\"moves_made\":1,\"crashes_against_walls\":0,\"score\":-1,"
         "\"end\":\"error\",\"error_code\":-6,\"error\":\"read error on pipe\","
         "\"detail\":\"request 3 'm 3': no scuttel with id 3\",\"elapsed_ms\":2,\"requests\":2,"
         "\"controller_exit\":null}\n"},
    };
    for (const Case& c : cases) {
        bool found = false;
        for (const Example& example : all) {
            found = found || (example.shown && example.commands.find(c.command + "\n") != std::string::npos &&
                              (c.output.empty() || example.output == c.output));
        }
        EXPECT_TRUE(found) << "not in the docs: " << c.command;
    }
}

// The anchor GitHub gives a heading: lower case, without punctuation,
// blanks as hyphens.
std::string anchor_of(const std::string& heading) {
    std::string anchor;
    for (unsigned char c : heading) {
        if (std::isalnum(c) || c == '-' || c == '_')
            anchor += static_cast<char>(std::tolower(c));
        else if (c == ' ')
            anchor += '-';
        else if (c >= 0x80)
            anchor += static_cast<char>(c);  // letters of other scripts stay
    }
    return anchor;
}

// The anchors of a Markdown file's headings; a heading met again gets -1,
// -2 and so on.
std::set<std::string> anchors_of(const std::string& file) {
    std::string prose;
    fenced_blocks(source_text(file), &prose);
    std::set<std::string> anchors;
    std::istringstream lines(prose);
    std::string line;
    const std::regex heading(R"(^#{1,6} +(.*?)[ #]*$)");
    while (std::getline(lines, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, heading))
            continue;
        const std::string anchor = anchor_of(m[1].str());
        std::string unique = anchor;
        for (int n = 1; anchors.count(unique); n++)
            unique = anchor + "-" + std::to_string(n);
        anchors.insert(unique);
    }
    return anchors;
}

TEST(Docs, EveryRelativeLinkLeadsToAFileOrHeading) {
    const std::regex link(R"(\]\(([^)\s]+)\))");
    const std::regex external("^[a-z]+:");
    size_t checked = 0;
    for (const std::string& file : markdown_files()) {
        std::string prose;
        fenced_blocks(source_text(file), &prose);
        // A link inside inline code is no link.
        prose = std::regex_replace(prose, std::regex("`[^`\n]*`"), "");
        const fs::path folder = fs::path(file).parent_path();
        for (std::sregex_iterator m(prose.begin(), prose.end(), link), end; m != end; ++m) {
            const std::string target = (*m)[1].str();
            if (std::regex_search(target, external))
                continue;
            checked++;
            const size_t hash = target.find('#');
            const std::string path = target.substr(0, hash);
            const std::string linked = path.empty() ? file : (folder / path).lexically_normal().string();
            if (!fs::exists(std::string(SCUTTEL_SOURCE_DIR "/") + linked)) {
                ADD_FAILURE() << file << ": " << target << ": no such file";
                continue;
            }
            if (hash != std::string::npos && !anchors_of(linked).count(target.substr(hash + 1)))
                ADD_FAILURE() << file << ": " << target << ": no such heading in " << linked;
        }
    }
    EXPECT_GT(checked, 20u);
}

// The anchors as GitHub makes them, for the headings the docs have.
TEST(Docs, HeadingsGiveGitHubsAnchors) {
    struct Case {
        const char* heading;
        const char* anchor;
    };
    const Case cases[] = {
        {"The learner's guide", "the-learners-guide"},
        {"Recordings: `scuttel replay`", "recordings-scuttel-replay"},
        {"Pictures and animations of a recording: `scuttel render --recording`",
         "pictures-and-animations-of-a-recording-scuttel-render---recording"},
        {"Mazes (`.maz`)", "mazes-maz"},
        {"The sample controller `cscuttel`", "the-sample-controller-cscuttel"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(anchor_of(c.heading), c.anchor) << c.heading;
}

}  // namespace
