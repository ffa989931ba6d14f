// What the files of scuttel run and scuttel grade hold after bad luck: a
// full disk, a kill, two grades writing the same logs, a case name too long
// for a file name, a run that floods its logs. The old file stays until the
// new one is whole; a file cut off is kept beside it as NAME.partial.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/small_disk.h"

namespace {

namespace fs = std::filesystem;

// The tests here make scuttel fail, die or overlap while it writes its output files, then compare
// the folder byte for byte with what should be left. The fixture gives every test its own scratch
// folder, a controller that finishes after one move and a suite of two cases. Commands run through
// the shell in that folder, so relative names in a test's command line and the paths built from
// dir meet in the same place. Exact folder listings also catch temporary files that were left
// behind.
class ResultFiles : public ::testing::Test {
protected:
    void SetUp() override {
        write_script(dir / "ctl", "printf 'c\\n'; read r; printf 'm 0\\n'; read r; printf 'd 0\\n'; read r\n");
        write_file(dir / "suite.toml",
                   "[[case]]\nname = \"one\"\ngenerate = { size = \"8x8\" }\n"
                   "[[case]]\nname = \"two\"\ngenerate = { size = \"8x8\", seed = 2 }\n");
    }
    // Runs the shell line in the scratch folder, scuttel as $S.
    Ran shell(const std::string& line) {
        return run_shell("export S='" SCUTTEL_BIN "/scuttel'; " + line, dir.string());
    }

    // Must stay above dir: members are initialised in the order of declaration, and dir takes its
    // path from scratch.
    ScratchFolder scratch{"result-files"};
    const fs::path dir = scratch.path();
};

}  // namespace

TEST_F(ResultFiles, OnAFullDiskEveryOutputKeepsItsOldFile) {
    fs::create_directory(dir / "disk");
    // The old files, then a filler that takes the rest of the disk: every
    // new file fails at its first block.
    const std::string fill =
        "cd disk && for f in out.json out.xml out.csv gs.json r.scuttelrec t.txt; do echo old >$f; done && "
        "dd if=/dev/zero of=filler bs=4096 2>/dev/null; ";
    // An empty command from small_disk_shell means that no small disk could be had; why then holds
    // the reason for the skip. The filler's dd ends in an error once the disk is full, so a ';'
    // and not '&&' leads on to scuttel.
    std::string why;
    const std::string grade = small_disk_shell(
        (dir / "disk").string(), 256,
        fill +
            "$S grade --json out.json --junit out.xml --csv out.csv --gradescope gs.json ../suite.toml ../ctl "
            ">/dev/null; echo status $?; cat out.json out.xml out.csv gs.json",
        why);
    if (grade.empty())
        GTEST_SKIP() << why;
    Ran ran = shell(grade);
    EXPECT_EQ(ran.out, "status 2\nold\nold\nold\nold\n") << ran.err;
    for (const char* name : {"out.json", "out.xml", "out.csv", "gs.json"})
        EXPECT_NE(ran.err.find("write error on file " + std::string(name) + "\n"), std::string::npos)
            << name << ": " << ran.err;

    // A run's recording and trace: the old files stay, the parts are named.
    ran = shell(small_disk_shell((dir / "disk").string(), 256,
                                 fill + "$S run --record r.scuttelrec --trace t.txt ../ctl >/dev/null; echo status $?; "
                                        "cat r.scuttelrec t.txt; ls -a",
                                 why));
    // The listing has to match whole, so a temporary file under any other name fails it as well.
    // The fill writes all six old files again, which is why the outputs of grade are listed too.
    EXPECT_EQ(ran.out,
              "status 2\nold\nold\n.\n..\nfiller\ngs.json\nout.csv\nout.json\nout.xml\nr.scuttelrec\n"
              "r.scuttelrec.partial\nt.txt\nt.txt.partial\n")
        << ran.err;
    // Run puts the file's name on a line of its own, where grade keeps it on the line of the
    // message.
    EXPECT_NE(ran.err.find("write error on file\nr.scuttelrec\n"), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("the recording as far as it was written is kept in r.scuttelrec.partial"), std::string::npos)
        << ran.err;
    EXPECT_NE(ran.err.find("the trace as far as it was written is kept in t.txt.partial"), std::string::npos)
        << ran.err;
}

TEST_F(ResultFiles, AKilledRunKeepsItsRecordingAndTraceAsParts) {
    // The controller stays alive after two requests, so the run is still open when the signal
    // comes.
    write_script(dir / "slow", "printf 'c\\n'; read r; printf 'm 0\\n'; read r; exec sleep 100\n");
    write_file(dir / "r.scuttelrec", "old\n");
    write_file(dir / "t.txt", "old\n");
    // Forked by hand because the test needs scuttel's own process id to signal and its raw wait
    // status. With execl the child becomes scuttel itself, with no shell in between.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        chdir(dir.c_str());
        const int null = open("/dev/null", O_WRONLY);
        const int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null, 1);
        dup2(err, 2);
        execl(SCUTTEL_BIN "/scuttel", "scuttel", "run", "--record", "r.scuttelrec", "--trace", "t.txt", "./slow",
              static_cast<char*>(nullptr));
        // Reached only if execl fails; _exit keeps the child from running the test program's exit
        // handlers and flushing its copied buffers.
        _exit(127);
    }
    // Killed once the second request was served.
    for (int i = 0; i < 500 && folder_listing(dir).find("partial") == std::string::npos; i++) {
        // The signal goes out at i = 30, after 31 sleeps or about 310 ms, which leaves time for
        // both requests. The polling then goes on until a part shows up, for 500 rounds at most.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (i == 30)
            kill(pid, SIGTERM);
    }
    // The loop stops at the first part it sees, while the other may still be on its way. Only
    // after the process has ended are the files and messages below final.
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(read_file(dir / "r.scuttelrec"), "old\n");
    EXPECT_EQ(read_file(dir / "t.txt"), "old\n");
    EXPECT_EQ(read_file(dir / "t.txt.partial"), "> c\n< c 0 0 0 0 0 0 0\n> m 0\n< m 0 1 0 0 0\n");
    Ran replay = shell("$S replay --check r.scuttelrec.partial");
    EXPECT_EQ(replay.status, 0) << replay.out << replay.err;
    EXPECT_NE(replay.err.find("cut off before its end line"), std::string::npos) << replay.err;
    EXPECT_EQ(read_file(dir / "err.txt"),
              "scuttel run: the trace as far as it was written is kept in t.txt.partial\n"
              "scuttel run: the recording as far as it was written is kept in r.scuttelrec.partial\n");
    EXPECT_EQ(folder_listing(dir),
              "ctl err.txt r.scuttelrec r.scuttelrec.partial slow suite.toml t.txt t.txt.partial ");
}

TEST_F(ResultFiles, TwoGradesSharingTheirLogsLeaveEveryLogWhole) {
    std::string suite;
    for (int i = 0; i < 30; i++)
        suite += "[[case]]\nname = \"c" + std::to_string(i) +
                 "\"\ngenerate = { size = \"20x15\", seed = " + std::to_string(i) + " }\n";
    write_file(dir / "many.toml", suite);
    fs::copy_file(SCUTTEL_BIN "/cscuttel", dir / "walker");
    Ran ran = shell(
        "$S grade -j 4 --logs logs many.toml walker >one.txt & $S grade -j 4 --logs logs many.toml walker "
        ">two.txt; wait; cat one.txt two.txt >/dev/null");
    // The shell line ends with cat, so this status tells that both output files could be read; the
    // logs are judged one by one below.
    ASSERT_EQ(ran.status, 0) << ran.err;
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(dir / "logs" / "walker")) {
        const std::string name = entry.path().filename().string();
        EXPECT_NE(name[0], '.') << "a temporary file left behind: " << name;
        if (entry.path().extension() != ".scuttelrec")
            continue;
        Ran check = shell("$S replay --check " + shell_quoted(entry.path().string()));
        EXPECT_EQ(check.status, 0) << name << ": " << check.out << check.err;
        checked++;
    }
    // Both grades use the same 30 names, so one recording for each case remains, not 60. The count
    // also keeps the loop from passing on an empty folder.
    EXPECT_EQ(checked, 30);
}

TEST_F(ResultFiles, ACaseNameTooLongForAFileNameGetsALogNameThatFits) {
    // 150 + 75 + 3 * 2 + 100 = 331 bytes, since each accented letter takes two in UTF-8; a file
    // name commonly has room for 255.
    const std::string name =
        std::string(150, 'a') + std::string(75, 'e') + "\u00e9\u00e9\u00e9" + std::string(100, 'z');
    write_file(dir / "long.toml", "[[case]]\nname = \"" + name + "\"\ngenerate = { size = \"8x8\" }\n");
    Ran ran = shell("$S grade --logs logs long.toml ctl");
    EXPECT_EQ(ran.status, 0) << ran.err;
    // Cut before the accented letters, which do not fit whole.
    const std::string cut = std::string(150, 'a') + std::string(75, 'e') + "\u00e9";
    // 225 plain letters and one whole accented letter of two bytes. A second one would bring it to
    // 229.
    ASSERT_EQ(cut.size(), 227u);
    std::string kept;
    for (const auto& entry : fs::directory_iterator(dir / "logs" / "ctl")) {
        const std::string file = entry.path().filename().string();
        EXPECT_LE(file.size(), 255u);
        EXPECT_EQ(file.rfind(cut + "~", 0), 0u) << file;
        // The case name has no dot, so the text before the first dot is the stem that the three
        // logs share, whichever file comes last.
        kept = file.substr(0, file.find('.'));
    }
    EXPECT_EQ(folder_listing(dir / "logs" / "ctl"), kept + ".log " + kept + ".scuttelrec " + kept + ".trace ");
    EXPECT_NE(ran.err.find("its logs are " + kept + ".log"), std::string::npos) << ran.err;
}

TEST_F(ResultFiles, ARunThatFloodsItsLogsIsCutAtTheLogLimit) {
    // 3000 turns sent at once; their replies fit the pipe.
    write_script(dir / "flood", "printf 'c\\n'; yes 't 0 1' | head -n 3000; printf 'd 0\\n'; sleep 1\n");
    // 0.01 MB is 10485.76 bytes, hence the bound of 10486 below. The 3000 turns alone, at 8 bytes
    // for each "> t 0 1" line, would fill 24000 bytes of trace.
    Ran ran = shell("$S grade --log-limit 0.01 --logs logs suite.toml flood");
    EXPECT_EQ(ran.status, 0) << ran.err;
    const std::string trace = read_file(dir / "logs" / "flood" / "one.trace");
    // The note's offset is the number of trace bytes kept before it, so the limit is held against
    // that and not against the file's size.
    const size_t note = trace.rfind("[scuttel grade: ");
    ASSERT_NE(note, std::string::npos);
    EXPECT_LE(note, 10486u);
    EXPECT_NE(trace.find("more bytes of the trace were dropped (--log-limit 0.01 MB)]\n", note), std::string::npos)
        << trace.substr(note);
    const std::string log = read_file(dir / "logs" / "flood" / "one.log");
    EXPECT_EQ(log.rfind("[scuttel grade: the recording stops after request ", 0), 0u) << log;
    // The recording carries no note, which would not be a line of JSON; the log tells of the cut
    // instead.
    EXPECT_LE(fs::file_size(dir / "logs" / "flood" / "one.scuttelrec"), 10486u);
    Ran check = shell("$S replay --check logs/flood/one.scuttelrec");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    // This is the warning for a cut between lines, not inside one: the recording stops after a
    // whole request and still replays.
    EXPECT_NE(check.err.find("cut off before its end line"), std::string::npos) << check.err;
}
