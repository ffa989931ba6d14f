// The programs as installed: what --help and --version say (the man pages
// are made from them), and what make install puts where, checked in a
// temporary DESTDIR: the programs, the course, the desktop entry, an icon
// of every size that decodes to that size, the AppStream metadata, and man
// pages that render.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <png.h>

#include "scuttel_version.h"

namespace {

namespace fs = std::filesystem;

struct Output {
    int status = -1;   // the exit status, -1 when it did not exit
    std::string text;  // standard output (and standard error with both)
};

// Runs a shell command line and collects what it writes.
Output run(const std::string& command) {
    Output out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.text.append(buffer, got);
    const int status = pclose(pipe);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string program(const std::string& name) { return quoted(std::string(SCUTTEL_BIN) + "/" + name); }

// No display of any kind: what help2man meets in a build.
const std::string NO_DISPLAY = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// Text with every run of blanks made one space, as a justified page shows it.
std::string squeezed(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\t';
        if (!blank || out.empty() || out.back() != ' ')
            out += blank ? ' ' : c;
    }
    return out;
}

bool has_program(const std::string& name) { return run("command -v " + name + " >/dev/null 2>&1").status == 0; }

TEST(Programs, HelpAndVersionWithoutADisplay) {
    for (const char* name : {"wscuttel", "cscuttel", "scuttel"}) {
        const Output version = run(NO_DISPLAY + program(name) + " --version 2>&1");
        EXPECT_EQ(version.status, 0) << name;
        EXPECT_EQ(first_line(version.text), std::string(name) + " " + SCUTTEL_VERSION) << name;

        const Output help = run(NO_DISPLAY + program(name) + " --help 2>&1");
        EXPECT_EQ(help.status, 0) << name << help.text;
        EXPECT_NE(help.text.find("Usage: "), std::string::npos) << name << help.text;
        EXPECT_NE(help.text.find("--version"), std::string::npos) << name << help.text;
    }
}

TEST(Programs, WscuttelRefusesABadCommandLineWithItsUsage) {
    // A wrong value is refused before the window system is asked for; an
    // option of neither ours nor Qt's once Qt has taken its own.
    struct Case {
        const char* environment;
        const char* arguments;
    };
    const Case cases[] = {
        {"", "--speed 500"},
        {"", "--speed=abc lab.maz"},
        {"", "a.maz b.maz"},
        {"QT_QPA_PLATFORM=offscreen ", "--nonsense"},
        {"QT_QPA_PLATFORM=offscreen ", "-platform offscreen --nonsense"},
    };
    for (const Case& c : cases) {
        const Output out = run(NO_DISPLAY + c.environment + program("wscuttel") + " " + c.arguments + " 2>&1");
        EXPECT_EQ(out.status, 2) << c.arguments << "\n" << out.text;
        EXPECT_NE(("\n" + out.text).find("\nwscuttel: "), std::string::npos) << c.arguments << "\n" << out.text;
        EXPECT_NE(out.text.find("usage: wscuttel [MAZE.maz]"), std::string::npos) << out.text;
    }
    // The message goes to standard error only.
    const Output quiet = run(NO_DISPLAY + program("wscuttel") + " --speed 0 2>/dev/null");
    EXPECT_EQ(quiet.status, 2);
    EXPECT_EQ(quiet.text, "");
    // Qt's own options stay Qt's.
    const Output help = run(NO_DISPLAY + program("wscuttel") + " -platform offscreen --help 2>/dev/null");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.text.rfind("Usage: wscuttel", 0), 0u) << help.text;
}

TEST(Programs, CscuttelKeepsIgnoringOtherArguments) {
    // Started with arguments it does not know, it still speaks the protocol:
    // its first request is "c".
    const Output out = run("echo | " + program("cscuttel") + " --helper 2>/dev/null");
    EXPECT_EQ(out.text.rfind("c\n", 0), 0u) << out.text;
}

// ---------------------------------------------------------------------------
// make install

class DesktopInstall : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/scuttel-install-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        const Output out = run("DESTDIR=" + quoted(root.string()) + " " + quoted(SCUTTEL_CMAKE) + " --install " +
                               quoted(SCUTTEL_BUILD_DIR) + " --prefix /usr 2>&1");
        install_status = out.status;
        install_log = out.text;
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    void SetUp() override { ASSERT_EQ(install_status, 0) << install_log; }

    static fs::path usr() { return root / "usr"; }

    static std::string read(const fs::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static inline fs::path root;
    static inline int install_status = -1;
    static inline std::string install_log;
};

TEST_F(DesktopInstall, ProgramsAreExecutableAndRunFromTheirNewPlace) {
    for (const char* name : {"wscuttel", "cscuttel", "scuttel"}) {
        const fs::path path = usr() / "bin" / name;
        ASSERT_TRUE(fs::is_regular_file(path)) << path;
        EXPECT_EQ(access(path.c_str(), X_OK), 0) << path;
        const Output version = run(NO_DISPLAY + quoted(path.string()) + " --version");
        EXPECT_EQ(first_line(version.text), std::string(name) + " " + SCUTTEL_VERSION);
    }
    // Every program the build puts beside them is one they need there.
    for (const auto& entry : fs::directory_iterator(SCUTTEL_BIN)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("scuttel", 0) == 0 && name.find("_test") == std::string::npos) {
            EXPECT_TRUE(fs::exists(usr() / "bin" / name)) << name << " is not installed";
        }
    }
}

TEST_F(DesktopInstall, ScuttelRunsTheSampleControllerFromTheNewPlace) {
    // The exec helper that starts every controller is found beside the
    // installed programs, and so is cscuttel; nothing of the build is on
    // the way.
    const Output out = run("cd / && env PATH=/usr/bin:/bin " + quoted((usr() / "bin/scuttel").string()) +
                           " run --json </dev/null 2>&1");
    EXPECT_EQ(out.status, 0) << out.text;
    EXPECT_NE(out.text.find("\"end\":\"done\""), std::string::npos) << out.text;
}

TEST_F(DesktopInstall, TheCourseIsInstalledAndGradesFromThere) {
    const fs::path course = usr() / "share/scuttel/course";
    size_t exercises = 0;
    for (const auto& entry : fs::directory_iterator(course)) {
        if (!entry.is_directory())
            continue;
        exercises++;
        EXPECT_TRUE(fs::is_regular_file(entry.path() / "task.toml")) << entry.path();
        EXPECT_TRUE(fs::is_regular_file(entry.path() / "README.md")) << entry.path();
    }
    EXPECT_EQ(exercises, 12u);
    EXPECT_TRUE(fs::is_regular_file(course / "README.md"));
    EXPECT_FALSE(fs::exists(course / "CMakeLists.txt"));
    // The grade reads a task with its mazes from the installed folder and
    // runs the installed sample controller on every case.
    const Output out = run("cd / && env PATH=/usr/bin:/bin " + quoted((usr() / "bin/scuttel").string()) + " grade " +
                           quoted((course / "01-first-move/task.toml").string()) + " " +
                           quoted((usr() / "bin/cscuttel").string()) + " 2>&1");
    EXPECT_TRUE(out.status == 0 || out.status == 1) << out.text;
    EXPECT_EQ(squeezed(first_line(out.text)), "submission five eight twelve points") << out.text;
}

TEST_F(DesktopInstall, DesktopEntryStartsTheWindowWithTheIcon) {
    const fs::path entry = usr() / "share/applications" / (std::string(SCUTTEL_APP_ID) + ".desktop");
    ASSERT_TRUE(fs::is_regular_file(entry)) << entry;
    const std::string text = read(entry);
    EXPECT_EQ(first_line(text), "[Desktop Entry]");
    for (const std::string& line : std::vector<std::string>{"Type=Application", "Name=WScuttel", "Exec=wscuttel %f",
                                                            "Terminal=false", "Icon=" + std::string(SCUTTEL_APP_ID)}) {
        EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << line;
    }
    EXPECT_EQ(text.find("@"), std::string::npos) << "an unfilled template field\n" << text;
    if (has_program("desktop-file-validate")) {
        const Output check = run("desktop-file-validate " + quoted(entry.string()) + " 2>&1");
        EXPECT_EQ(check.status, 0) << check.text;
    }
}

TEST_F(DesktopInstall, IconOfEverySizeDecodesToThatSize) {
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string side = std::to_string(size);
        const fs::path path =
            usr() / "share/icons/hicolor" / (side + "x" + side) / "apps" / (std::string(SCUTTEL_APP_ID) + ".png");
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0) << path;
        EXPECT_EQ(image.width, static_cast<png_uint_32>(size)) << path;
        EXPECT_EQ(image.height, static_cast<png_uint_32>(size)) << path;
        image.format = PNG_FORMAT_RGBA;
        std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
        ASSERT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0)
            << path << ": " << image.message;
        // A figure on a transparent ground: the corners are clear, the
        // middle of the body is opaque red.
        EXPECT_EQ(pixels[3], 0) << path;
        const size_t middle = (static_cast<size_t>(size / 2) * size + size / 3) * 4;
        EXPECT_EQ(pixels[middle + 3], 255) << path;
        EXPECT_GT(pixels[middle], 200) << path;
        EXPECT_LT(pixels[middle + 1], 60) << path;
    }
}

TEST_F(DesktopInstall, ScalableIconIsAnSvgOfTheSameFigure) {
    const fs::path path = usr() / "share/icons/hicolor/scalable/apps" / (std::string(SCUTTEL_APP_ID) + ".svg");
    ASSERT_TRUE(fs::is_regular_file(path)) << path;
    const std::string text = read(path);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"", 0), 0u);
    EXPECT_NE(text.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
    EXPECT_NE(text.find("viewBox=\""), std::string::npos);
    EXPECT_NE(text.find("</svg>"), std::string::npos);
    // The body's colours and the corn's, as the pictures have them.
    for (const char* color : {"#8c0000", "#e61414", "#ffff00", "#ffa500"})
        EXPECT_NE(text.find(color), std::string::npos) << color;
}

TEST_F(DesktopInstall, AppStreamMetadataNamesTheEntryAndIsValid) {
    const fs::path path = usr() / "share/metainfo" / (std::string(SCUTTEL_APP_ID) + ".metainfo.xml");
    ASSERT_TRUE(fs::is_regular_file(path)) << path;
    const std::string text = read(path);
    EXPECT_NE(text.find("<id>" + std::string(SCUTTEL_APP_ID) + "</id>"), std::string::npos);
    EXPECT_NE(text.find(">" + std::string(SCUTTEL_APP_ID) + ".desktop</launchable>"), std::string::npos);
    EXPECT_NE(text.find("version=\"" + std::string(SCUTTEL_VERSION) + "\""), std::string::npos);
    ASSERT_TRUE(has_program("appstreamcli")) << "appstreamcli (package appstream) is missing";
    const Output check = run("appstreamcli validate --no-net " + quoted(path.string()) + " 2>&1");
    EXPECT_EQ(check.status, 0) << check.text;
}

TEST_F(DesktopInstall, ManPagesRenderWithTheirNameAndOptions) {
    for (const char* name : {"wscuttel", "cscuttel", "scuttel"}) {
        const fs::path page = usr() / "share/man/man1" / (std::string(name) + ".1");
        ASSERT_TRUE(fs::is_regular_file(page)) << page;
        // groff with its warnings on: a page help2man got wrong shows here.
        const Output warnings = run("groff -man -Tutf8 -ww -z " + quoted(page.string()) + " 2>&1");
        EXPECT_EQ(warnings.status, 0) << name;
        EXPECT_EQ(warnings.text, "") << name;
        Output shown = run("MANWIDTH=80 man -l -P cat " + quoted(page.string()) + " 2>/dev/null");
        shown.text = squeezed(shown.text);
        EXPECT_EQ(shown.status, 0) << name;
        EXPECT_NE(shown.text.find(std::string(name) + " - "), std::string::npos) << shown.text;
        EXPECT_NE(shown.text.find("--version"), std::string::npos) << shown.text;
        EXPECT_NE(shown.text.find(SCUTTEL_VERSION), std::string::npos) << shown.text;
    }
    Output window =
        run("MANWIDTH=80 man -l -P cat " + quoted((usr() / "share/man/man1/wscuttel.1").string()) + " 2>/dev/null");
    window.text = squeezed(window.text);
    for (const char* option : {"--controller PATH", "--speed S", "--start"})
        EXPECT_NE(window.text.find(option), std::string::npos) << option;
}

}  // namespace
