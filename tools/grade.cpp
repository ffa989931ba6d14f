// scuttel grade: every submission on every case of a suite, side by side,
// with limits and an optional sandbox, and the outputs autograders read.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "grade/suite.h"
#include "link/run.h"
#include "os/safe_save.h"
#include "tools/commands.h"
#include "tools/grade_html.h"
#include "tools/grade_report.h"
#include "tools/grade_run.h"
#include "tools/grade_sandbox.h"
#include "tools/grade_shard.h"
#include "tools/grade_submission.h"

namespace {

namespace fs = std::filesystem;

// The files a grade or a merge writes; "" for those not asked for.
struct OutputFiles {
    std::string json, gradescope, junit, csv, csv_excel, html;
};

struct GradeOptions {
    std::string suite;
    std::vector<std::string> submissions;
    std::string entry = "controller";
    int jobs = 0;  // 0: one per core
    double timeout = 0;
    int64_t max_requests = 0;
    uint64_t memory_mb = 0;
    uint64_t cpu_seconds = 0;
    uint64_t processes = 0;  // 0: the default, 64
    uint64_t file_size_mb = 64;
    std::vector<std::string> env;  // NAME or NAME=VALUE
    bool in_place = false;
    uint64_t stderr_limit_kb = 64;
    double log_limit_mb = 16;
    bool sandbox = false;
    std::string logs;
    OutputFiles out;
    bool pictures = false;  // keep each run's picture in the JSON (always for --html)
    std::string shard;
    size_t shard_count = 0;   // with --shard auto where the batch system tells only the index
    std::string update;       // results to update: these submissions' runs made anew
    std::string only_failed;  // results to update: the runs of these submissions that did not pass
};

struct MergeOptions {
    OutputFiles out;
    std::vector<std::string> parts;
    bool allow_missing = false;
};

int usage(const std::string& text) {
    std::fprintf(stderr, "scuttel grade: %s\n", text.c_str());
    return 2;
}

// Every file of a grade is written through the safe save: a result that
// could not be written whole leaves the old one as it was.
bool write_text(const std::string& path, const std::string& text) {
    const int32_t saved = safe_save(path, [&](std::FILE* file) {
        return std::fwrite(text.data(), 1, text.size(), file) == text.size() ? int32_t{SAFE_SAVE_OK}
                                                                             : int32_t{SAFE_SAVE_WRITE_ERROR};
    });
    if (saved == SAFE_SAVE_CANNOT_OPEN) {
        std::fprintf(stderr, "scuttel grade: cannot open file %s\n", path.c_str());
        return false;
    }
    if (saved != SAFE_SAVE_OK) {
        std::fprintf(stderr, "scuttel grade: write error on file %s\n", path.c_str());
        return false;
    }
    return true;
}

std::string dump(const nlohmann::ordered_json& doc) {
    // A path or a detail may hold any byte; never let one stop the output.
    return doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// The table and every file output the options ask for; false when a file
// could not be written.
bool write_outputs(const GradeBook& book, const OutputFiles& out) {
    bool ok = true;
    if (!out.json.empty())
        ok = write_text(out.json, dump(grade_json(book))) && ok;
    if (!out.gradescope.empty())
        ok = write_text(out.gradescope, dump(grade_gradescope(book))) && ok;
    if (!out.junit.empty())
        ok = write_text(out.junit, grade_junit(book)) && ok;
    if (!out.csv.empty())
        ok = write_text(out.csv, grade_csv(book)) && ok;
    if (!out.csv_excel.empty())
        ok = write_text(out.csv_excel, grade_csv(book, true)) && ok;
    if (!out.html.empty())
        ok = write_text(out.html, grade_html(book)) && ok;
    std::fputs(grade_table(book).c_str(), stdout);
    std::fflush(stdout);
    return ok;
}

// A grade's results as written by --json; false with a message on
// standard error when the file cannot be read or is not one.
bool read_results(const std::string& path, GradeBook& book) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "scuttel grade: cannot open file %s\n", path.c_str());
        return false;
    }
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    std::string error;
    if (doc.is_discarded() || !grade_from_json(doc, book, error)) {
        std::fprintf(stderr, "scuttel grade: %s: %s\n", path.c_str(), error.empty() ? "not JSON" : error.c_str());
        return false;
    }
    return true;
}

// This machine's name, for the reports.
std::string host_name() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return "";
    return name;
}

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool parse_shard(const std::string& text, size_t& k, size_t& n) {
    unsigned long a = 0, b = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%lu/%lu%c", &a, &b, &tail) != 2 || b < 1 || a < 1 || a > b ||
        text.find_first_not_of("0123456789/") != std::string::npos)
        return false;
    k = a;
    n = b;
    return true;
}

// The runs a grade keeps from the results it updates: those it does not
// make anew, of the suite's cases, judged again by the suite's pass rules
// and points (a rule or the points may have changed since).
std::vector<GradedRun> kept_runs(const GradeBook& base, const Suite& suite,
                                 const std::set<std::pair<std::string, std::string>>& remade) {
    std::vector<GradedRun> kept;
    for (const GradedRun& run : base.runs) {
        if (remade.count({run.submission, run.case_name}))
            continue;
        for (const SuiteCase& c : suite.cases) {
            if (c.name != run.case_name)
                continue;
            GradedRun r = run;
            r.passed = pass_rule_holds(c.pass, r.report.end, r.report.result, c.corn_available, r.failure);
            r.points = r.passed ? c.points : 0;
            r.max_points = c.points;
            kept.push_back(std::move(r));
        }
    }
    return kept;
}

// The book of a grade: the suite's cases, the submissions of the results
// it updates and then those given, the runs kept and the runs made.
GradeBook make_book(const Suite& suite, const std::vector<Submission>& submissions, const GradeBook& base,
                    std::vector<GradedRun> made) {
    GradeBook book;
    book.suite = suite.name;
    for (const SuiteCase& c : suite.cases)
        book.cases.push_back({c.name, c.points, c.hidden, c.visibility});
    book.submissions = base.submissions;
    for (const Submission& s : submissions)
        if (std::find(book.submissions.begin(), book.submissions.end(), s.name) == book.submissions.end())
            book.submissions.push_back(s.name);
    std::set<std::pair<std::string, std::string>> remade;
    for (const GradedRun& r : made)
        remade.insert({r.submission, r.case_name});
    book.runs = kept_runs(base, suite, remade);
    for (GradedRun& r : made)
        book.runs.push_back(std::move(r));
    grade_sort(book);
    return book;
}

// The grade's private folder: the runs' copies and builds, the recordings
// of the pictures when --logs keeps none. Others may pass through it (not
// read it) to the folder of a run they own: the sandbox's user, whose bwrap
// shows that folder. "" when none can be made.
std::string make_scratch_folder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/scuttel-grade-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()))
        return "";
    chmod(name.data(), 0711);
    return name.data();
}

// What every run shares, and what the runs need made ready: the sandbox
// tried once, the log folders, the grade's private folder. Returns 0, or the
// exit status after the message.
int prepare_runs(const GradeOptions& options, const OutputFiles& out, const Suite& suite,
                 const std::vector<Submission>& submissions, ProcessReaper& reaper, GradeRunSettings& settings) {
    if (options.sandbox) {
        settings.bwrap = sandbox_find_bwrap();
        if (settings.bwrap.empty())
            return usage("--sandbox needs bubblewrap (the program bwrap, Debian's package bubblewrap) on PATH");
    }
    if (!options.logs.empty()) {
        for (const Submission& s : submissions) {
            std::error_code ec;
            fs::create_directories(fs::path(options.logs) / s.name, ec);
            if (ec)
                return usage("cannot make the log folder " + (fs::path(options.logs) / s.name).string() + ": " +
                             ec.message());
        }
    }
    settings.timeout = options.timeout > 0 ? options.timeout : suite.timeout;
    settings.max_requests = options.max_requests > 0 ? options.max_requests : suite.max_requests;
    settings.bounds.memory_mb = options.memory_mb;
    settings.bounds.cpu_seconds = options.cpu_seconds;
    settings.bounds.processes = options.processes > 0 ? options.processes : 64;
    // The limits that hold instead of a cgroup are named in the results;
    // the grade says so on standard error too when it was given bounds.
    settings.bounds.told = options.memory_mb > 0 || options.cpu_seconds > 0 || options.processes > 0;
    settings.bounds.file_size_mb = options.file_size_mb;
    settings.entry = options.entry;
    settings.in_place = options.in_place;
    settings.env = suite.env;
    for (const std::string& entry : options.env) {
        std::string why;
        if (!suite_env_entry_ok(entry, why))
            return usage("--env: " + why);
        settings.env.push_back(entry);
    }
    settings.stderr_limit = options.stderr_limit_kb * 1024;
    settings.log_limit_mb = options.log_limit_mb;
    settings.logs = options.logs;
    settings.pictures = options.pictures || !out.html.empty();
    settings.scratch = make_scratch_folder();
    if (settings.scratch.empty())
        return usage("cannot make a private folder for the runs in " +
                     std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + ": " + std::strerror(errno));
    std::string why;
    if (!settings.bwrap.empty() && !sandbox_works(settings.bwrap, reaper, settings.scratch, why)) {
        std::error_code ec;
        fs::remove_all(settings.scratch, ec);
        return usage("bubblewrap cannot make a sandbox on this machine: " + why);
    }
    settings.workers =
        options.jobs > 0 ? static_cast<size_t>(options.jobs) : std::max(1u, std::thread::hardware_concurrency());
    return 0;
}

// The runs to make: this shard's part of submission x case, split the same
// way for every shard; with --only-failed only those that did not pass in
// the results updated (failed, missing, new).
std::vector<GradeJob> plan_jobs(const GradeOptions& options, const Suite& suite,
                                const std::vector<Submission>& submissions, const GradeBook& base, size_t shard_k,
                                size_t shard_n) {
    std::set<std::pair<std::string, std::string>> passed_before;
    for (const GradedRun& r : base.runs)
        if (r.passed)
            passed_before.insert({r.submission, r.case_name});
    std::vector<GradeJob> jobs;
    for (size_t s = 0; s < submissions.size(); s++)
        for (size_t c = 0; c < suite.cases.size(); c++)
            if ((s * suite.cases.size() + c) % shard_n == shard_k - 1 &&
                (options.only_failed.empty() || !passed_before.count({submissions[s].name, suite.cases[c].name})))
                jobs.push_back({s, c});
    return jobs;
}

// The stages of a grade: read the suite, the submissions and the results it
// updates; make ready what the runs need; make the runs; write what they
// gave.
int grade_command(const GradeOptions& options, ProcessReaper& reaper) {
    const int64_t started_ms = now_ms();
    const int64_t started_clock = run_clock_ms();
    if (options.suite.empty() || options.submissions.empty())
        return usage("give a suite and at least one submission (scuttel grade SUITE SUBMISSION...)");
    size_t shard_k = 1, shard_n = 1;
    if (options.shard == "auto") {
        std::string why;
        if (!grade_shard_auto(options.shard_count, shard_k, shard_n, why))
            return usage("--shard auto: " + why);
    } else if (!options.shard.empty() && !parse_shard(options.shard, shard_k, shard_n)) {
        return usage("--shard wants K/N with 1 <= K <= N, or auto, got '" + options.shard + "'");
    } else if (options.shard_count > 0) {
        return usage("--shard-count goes with --shard auto");
    }
    if (!options.update.empty() && !options.only_failed.empty())
        return usage("give --update or --only-failed, not both");
    const std::string& base_path = options.update.empty() ? options.only_failed : options.update;
    if (!base_path.empty() && !options.shard.empty())
        return usage("--update and --only-failed change a whole result, not a shard of one");

    Suite suite;
    std::string error;
    if (!suite_read(options.suite, suite, error)) {
        std::fprintf(stderr, "scuttel grade: %s\n", error.c_str());
        return 2;
    }
    std::vector<Submission> submissions;
    if (!resolve_submissions(options.submissions, options.entry, submissions, error))
        return usage(error);
    GradeBook base;
    if (!base_path.empty()) {
        if (!read_results(base_path, base))
            return 2;
        if (base.suite != suite.name)
            return usage(base_path + " holds the results of the suite \"" + base.suite + "\", not of \"" + suite.name +
                         "\"");
    }
    OutputFiles out = options.out;
    if (!base_path.empty() && out.json.empty())
        out.json = base_path;  // the results updated in place
    {
        std::set<std::string> all(base.submissions.begin(), base.submissions.end());
        for (const Submission& s : submissions)
            all.insert(s.name);
        if (!out.gradescope.empty() && all.size() != 1)
            return usage("--gradescope writes the results of one submission; " + std::to_string(all.size()) +
                         " were given");
    }
    GradeRunSettings settings;
    // Every child from here on is a run's (the sandbox's try too), and the
    // runs follow each other until the grade ends: their starts and ends
    // reap the orphans, no thread is needed.
    process_become_subreaper(reaper, false);
    if (int status = prepare_runs(options, out, suite, submissions, reaper, settings))
        return status;
    bool logs_failed = false;
    GradeRuns made = grade_run_all(suite, submissions, plan_jobs(options, suite, submissions, base, shard_k, shard_n),
                                   settings, reaper, &logs_failed);

    GradeBook book = make_book(suite, submissions, base, std::move(made.runs));
    book.bounds = std::move(made.bounds);
    book.started_ms = started_ms;
    book.elapsed_ms = run_clock_ms() - started_clock;
    book.host = host_name();
    if (shard_n > 1)
        book.shard = std::to_string(shard_k) + "/" + std::to_string(shard_n);
    if (!write_outputs(book, out) || logs_failed)
        return 2;
    return grade_status(book);
}

int merge_command(const MergeOptions& options) {
    std::vector<GradeBook> parts;
    for (const std::string& path : options.parts) {
        GradeBook book;
        if (!read_results(path, book))
            return 2;
        parts.push_back(std::move(book));
    }
    if (!options.out.gradescope.empty() && !parts.empty() && parts[0].submissions.size() != 1)
        return usage("--gradescope writes the results of one submission");
    GradeBook merged;
    std::string error;
    if (!grade_merge(parts, merged, error))
        return usage(error);
    const auto missing = grade_missing(merged);
    if (!missing.empty()) {
        const size_t all = merged.submissions.size() * merged.cases.size();
        std::string shards = grade_shards_missing(parts);
        std::fprintf(stderr, "scuttel grade merge: %zu of %zu runs are missing%s:\n%s", missing.size(), all,
                     shards.empty() ? "" : (" (" + shards + ")").c_str(), grade_missing_text(merged).c_str());
        if (!options.allow_missing) {
            std::fprintf(stderr,
                         "scuttel grade merge: nothing written; merge the missing parts too, or give "
                         "--allow-missing to write what there is\n");
            return 2;
        }
    }
    if (!write_outputs(merged, options.out))
        return 2;
    return grade_status(merged);
}

void add_output_options(CLI::App* cmd, OutputFiles& out) {
    cmd->add_option("--gradescope", out.gradescope, "Write Gradescope's results.json (one submission) to FILE")
        ->type_name("FILE");
    cmd->add_option("--junit", out.junit, "Write JUnit XML to FILE")->type_name("FILE");
    cmd->add_option("--csv", out.csv, "Write the points as CSV to FILE")->type_name("FILE");
    cmd->add_option("--csv-excel", out.csv_excel, "Write the points as CSV for a spreadsheet (a byte order mark first)")
        ->type_name("FILE");
    cmd->add_option("--html", out.html, "Write the class report, one self-contained page, to FILE")->type_name("FILE");
}

}  // namespace

void add_grade_command(CLI::App& app, int& status, ProcessReaper& reaper) {
    auto options = std::make_shared<GradeOptions>();
    CLI::App* cmd = app.add_subcommand("grade", "Run every submission on every case of a suite and grade the runs");
    cmd->add_option("-j,--jobs", options->jobs, "Runs side by side; default: the number of cores")
        ->type_name("N")
        ->check(CLI::Range(1, 1024));
    cmd->add_option("--entry", options->entry, "The program in a submission's folder (default: controller)")
        ->type_name("NAME");
    cmd->add_option("--timeout", options->timeout, "Seconds per run, over the suite's timeout")
        ->type_name("S")
        ->check(CLI::PositiveNumber);
    cmd->add_option("--max-requests", options->max_requests, "End a run after N requests, over the suite's value")
        ->type_name("N")
        ->check(CLI::Range(int64_t{1}, INT64_MAX));
    cmd->add_option("--memory", options->memory_mb,
                    "Memory of all a run's processes together in MB, without swap (a cgroup; where none can be "
                    "made, each process's data)")
        ->type_name("MB")
        ->check(CLI::Range(uint64_t{1}, uint64_t{1} << 40));
    cmd->add_option("--cpu", options->cpu_seconds,
                    "CPU seconds of all a run's processes together (a cgroup; where none can be made, each "
                    "process's)")
        ->type_name("S")
        ->check(CLI::Range(uint64_t{1}, uint64_t{1} << 31));
    cmd->add_option("--log-limit", options->log_limit_mb,
                    "MB of a run's trace and of its recording kept under --logs (16; 0 for no limit)")
        ->type_name("MB")
        ->check(CLI::Range(0.0, 1e9));
    cmd->add_option("--processes", options->processes,
                    "Processes and threads a run may have at once (64; a cgroup, or the sandbox's user)")
        ->type_name("N")
        ->check(CLI::Range(uint64_t{1}, uint64_t{1} << 22));
    cmd->add_option("--file-size", options->file_size_mb,
                    "MB of any file a run writes, and of the sandbox's /tmp and /dev/shm (64)")
        ->type_name("MB")
        ->check(CLI::Range(uint64_t{1}, uint64_t{1} << 30));
    cmd->add_option("--env", options->env,
                    "Give the controllers NAME (this shell's value) or NAME=VALUE beyond their fixed environment")
        ->type_name("NAME[=VALUE]");
    cmd->add_flag("--in-place", options->in_place,
                  "Run each submission in its own folder (read-only in the sandbox), not in a fresh copy per run");
    cmd->add_option("--stderr-limit", options->stderr_limit_kb, "KB of a run's standard error kept in its log (64)")
        ->type_name("KB")
        ->check(CLI::Range(uint64_t{0}, uint64_t{1} << 30));
    cmd->add_flag("--sandbox", options->sandbox,
                  "Run each controller under bubblewrap (bwrap): no network, no capabilities, only the system's "
                  "folders and its copy (as nobody when run as root)");
    cmd->add_option("--logs", options->logs,
                    "Keep each run's standard error, trace and recording in DIR/SUBMISSION/CASE")
        ->type_name("DIR");
    cmd->add_option("--json", options->out.json, "Write every run as JSON to FILE")->type_name("FILE");
    add_output_options(cmd, options->out);
    cmd->add_flag("--pictures", options->pictures,
                  "Keep a picture of each run's trail in the JSON, for a later --html (--html makes them anyway)");
    cmd->add_option("--shard", options->shard,
                    "Run only the K-th of N parts of the runs; auto: K and N from the batch system")
        ->type_name("K/N|auto");
    cmd->add_option("--shard-count", options->shard_count,
                    "N for --shard auto where the batch system tells only the index (Kubernetes)")
        ->type_name("N")
        ->check(CLI::Range(size_t{1}, size_t{1} << 20));
    cmd->add_option("--update", options->update,
                    "Grade the submissions given anew, replacing their runs in the results of FILE")
        ->type_name("FILE");
    cmd->add_option("--only-failed", options->only_failed,
                    "Run again only what did not pass in the results of FILE (failed, missing or new runs)")
        ->type_name("FILE");
    cmd->add_option("suite", options->suite, "The suite (TOML)")->type_name("SUITE");
    cmd->add_option("submissions", options->submissions, "Executables, or folders holding --entry")
        ->type_name("SUBMISSION");

    cmd->footer(
        "Examples:\n"
        "  scuttel grade week3.toml submissions/*/\n"
        "                     every submission on every case; a table of who passed\n"
        "  scuttel grade --sandbox --logs logs --csv grades.csv week3.toml submissions/*/\n"
        "                     each run under bubblewrap, its logs and recording kept, points as CSV\n"
        "  scuttel grade --shard 1/4 --json part1.json week3.toml submissions/*/\n"
        "                     the first of four parts, for scuttel grade merge\n"
        "  scuttel grade --html class.html --json results.json week3.toml submissions/*/\n"
        "                     the class report: a page with every run's picture and reason\n"
        "  scuttel grade --update results.json --html class.html week3.toml submissions/carol/\n"
        "                     carol's runs made anew, every output made from the whole class\n"
        "  scuttel grade --shard auto --json part-$SLURM_ARRAY_TASK_ID.json week3.toml submissions/*/\n"
        "                     one task of a Slurm array job (also Kubernetes, GitLab CI)");

    auto merge = std::make_shared<MergeOptions>();
    CLI::App* m = cmd->add_subcommand("merge", "Join the --json results of shards into the same outputs");
    add_output_options(m, merge->out);
    m->add_flag("--allow-missing", merge->allow_missing,
                "Write what there is when runs are missing, each marked missing");
    m->add_option("out", merge->out.json, "The merged JSON")->type_name("OUT.json")->required();
    m->add_option("parts", merge->parts, "The shards' JSON")->type_name("IN.json")->required();
    m->footer(
        "Example:\n"
        "  scuttel grade merge --csv grades.csv all.json part1.json part2.json\n"
        "                     the grade of both shards, as one grade of everything would give it;\n"
        "                     refused (status 2) while runs are missing, unless --allow-missing");
    m->callback([merge, &status] { status = merge_command(*merge); });

    cmd->callback([options, cmd, m, &status, &reaper] {
        if (cmd->got_subcommand(m))
            return;
        status = grade_command(*options, reaper);
    });
}
