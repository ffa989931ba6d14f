/*
 * Turns what is known of a controller's silence or end into one message for its programmer, with
 * an empty string meaning that nothing better than the general error text can be said.
 * `diagnosis_of_end` tries its explanations in a fixed order, the first match winning, and draws
 * on the file checks, the request check and `diagnosis_traceback` for them. `run_error_text` puts
 * that result above the general text. The two silence functions work separately from a `Silence`
 * alone. Nothing is kept between calls.
 */
#include "link/diagnosis.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "link/explain.h"
#include "link/protocol.h"
#include "os/process.h"

namespace {

std::string base_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A text shorter than part compares unequal, so short and empty lines need no length check first.
bool starts_with(const std::string& text, const char* part) { return text.compare(0, std::strlen(part), part) == 0; }

// Empty lines in the middle are kept as empty strings, but a final line end adds none: "a\n\nb\n"
// gives "a", "" and "b". Callers that index a line's first character therefore have to reckon with
// empty ones.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// True for the empty line too, since the search finds nothing there either.
bool blank(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

// "mine.py, line 7" from a Python frame:   File "/home/me/mine.py", line 7, in <module>
std::string python_place(const std::string& frame) {
    // Each search starts where the one before ended, and a miss is handed on as npos, so the
    // single test below covers all three.
    const size_t open = frame.find('"');
    const size_t close = open == std::string::npos ? open : frame.find('"', open + 1);
    const size_t line = close == std::string::npos ? close : frame.find(", line ", close);
    if (line == std::string::npos)
        return "";
    // 7 is the length of ", line "; the digits from there on are the line number, and whatever
    // follows them (", in <module>") is dropped.
    size_t end = line + 7;
    while (end < frame.size() && frame[end] >= '0' && frame[end] <= '9')
        end++;
    return base_name(frame.substr(open + 1, close - open - 1)) + ", line " + frame.substr(line + 7, end - line - 7);
}

// "Controller.java:5" or "mine.js:5" from a frame "at ...(/path/mine.js:5:7)"
// or "at /path/mine.js:5:7".
std::string stack_place(const std::string& frame) {
    // Expects a line that `is_stack_frame` accepted: it is then not empty, and "at " is sure to be
    // found in the branch without parentheses.
    std::string inside = frame;
    const size_t open = frame.rfind('(');
    if (open != std::string::npos && frame.back() == ')')
        inside = frame.substr(open + 1, frame.size() - open - 2);
    else
        inside = frame.substr(frame.find("at ") + 3);
    // file:line or file:line:column
    size_t colon = inside.rfind(':');
    // A frame without a position, such as "(Native Method)", ends here and the message goes out
    // without a place.
    if (colon == std::string::npos)
        return "";
    std::string rest = inside.substr(0, colon);
    const size_t second = rest.rfind(':');
    // Digits between the last two colons mean that the last number is the column. In
    // "/path/mine.js:5:7" the colon moves back to the one before 5; in "Controller.java:5" there
    // is no second colon and it stays.
    if (second != std::string::npos && rest.find_first_not_of("0123456789", second + 1) == std::string::npos &&
        second + 1 < rest.size()) {
        colon = second;
    }
    const std::string file = inside.substr(0, colon);
    // When no column follows, the search gives npos and the length becomes huge; substr cuts it at
    // the end of the string.
    const std::string number = inside.substr(colon + 1, inside.find(':', colon + 1) - colon - 1);
    if (file.empty() || number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        return "";
    return base_name(file) + ":" + number;
}

bool is_stack_frame(const std::string& line) {
    // The indentation is required, so a message that itself begins with "at " in the first column
    // is not taken for a frame.
    const size_t at = line.find_first_not_of(" \t");
    return at != std::string::npos && at > 0 && line.compare(at, 3, "at ") == 0;
}

std::string with_place(const std::string& message, const std::string& place) {
    return place.empty() ? message : message + " (" + place + ")";
}

// The #! line of the program file, as far as its first 256 bytes go; "" when
// it has none or cannot be read.
std::string hash_bang_line(const std::string& controller) {
    std::string path = process_find_program(controller);
    if (path.empty() && controller.find('/') != std::string::npos)
        path = controller;  // there, but perhaps not executable
    if (path.empty())
        return "";
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return "";
    char head[256];
    const size_t n = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    std::string line(head, n);
    // Only the line feed is cut off; a carriage return before it must stay, as
    // `ends_windows_style` looks for exactly that.
    line = line.substr(0, line.find('\n'));
    return starts_with(line, "#!") ? line : "";
}

bool ends_windows_style(const std::string& controller) {
    return hash_bang_line(controller).find('\r') != std::string::npos;
}

std::string windows_line_end(const std::string& controller) {
    return base_name(controller) +
           ": the first line ends with a Windows line end (CR LF): save the file with Unix "
           "line ends";
}

// A regular file that may not be run.
bool not_executable(const std::string& controller) {
    // A name without a slash is not tested, because it does not say which file is meant.
    // Directories are left out by the regular file test.
    struct stat info;
    return controller.find('/') != std::string::npos && stat(controller.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(controller.c_str(), X_OK) != 0;
}

std::string last_line(const std::string& errors) {
    const std::vector<std::string> lines = lines_of(errors);
    for (auto at = lines.rbegin(); at != lines.rend(); ++at) {
        if (!blank(*at))
            return *at;
    }
    return "";
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A line of text for people rather than a request: a word of two letters
// or more ("I am at 1 0", "created"), or the marks of a printed value
// ("x=3", "(1, 0)"). A request spelled out in words ("move 0", "turn 0 1")
// is a request misunderstood, which the read error's own advice is about.
bool looks_like_text(const std::string& line) {
    static const char* const REQUEST_WORDS[] = {"create", "move", "turn", "load", "done", "look", "pick", "put"};
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos)
        return false;
    size_t after = start;
    while (after < line.size() && is_letter(line[after]))
        after++;
    const std::string first = line.substr(start, after - start);
    // True when only blanks, signs and digits follow the first word, or nothing at all. So "move
    // 0" counts as a request, while "move to 0" goes on to the tests below and is text.
    const bool numbers_follow = line.find_first_not_of(" \t-+0123456789", after) == std::string::npos;
    for (const char* word : REQUEST_WORDS) {
        if (numbers_follow && first == word)
            return false;
    }
    if (line.find_first_of(":=,()[]{}'\"") != std::string::npos)
        return true;
    // Two letters side by side make a word; a request such as "m 0" has only single letters and
    // passes as no text.
    for (size_t i = 0; i + 1 < line.size(); i++) {
        if (is_letter(line[i]) && is_letter(line[i + 1]))
            return true;
    }
    return false;
}

}  // namespace

std::string diagnosis_signal_name(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "segmentation fault";
    case SIGABRT:
        return "aborted";
    case SIGFPE:
        return "floating point exception";
    case SIGBUS:
        return "bus error";
    case SIGILL:
        return "illegal instruction";
    case SIGKILL:
        return "killed";
    case SIGTERM:
        return "terminated";
    case SIGPIPE:
        return "broken pipe";
    case SIGXCPU:
        return "CPU time limit exceeded";
    case SIGXFSZ:
        return "file size limit exceeded";
    default:
        break;
    }
    // Gives the abbreviation without its prefix ("HUP"), or null for a number that is no signal,
    // which becomes "".
    const char* name = sigabbrev_np(signal);
    return name ? std::string("SIG") + name : "";
}

std::string diagnosis_traceback(const std::string& errors) {
    const std::vector<std::string> lines = lines_of(errors);
    // Python: the frames ("  File ...", indented), then the exception's
    // line, at the start of a line; the last such block counts. A syntax
    // error of the script itself comes without "Traceback".
    for (size_t i = lines.size(); i-- > 0;) {
        const std::string& line = lines[i];
        // Going up from the end, these lines cannot be the exception's own line, which starts in
        // the first column.
        if (blank(line) || line[0] == ' ' || line[0] == '\t' || starts_with(line, "Traceback"))
            continue;
        // Walks up over the indented source and marker lines to the nearest "File" line, the
        // innermost frame. An empty line ends the walk, its first character reading as '\0'. At
        // the top of the text the decrement wraps round to the largest value, which the test frame
        // < i then rejects before any indexing.
        size_t frame = i;
        while (frame-- > 0 && (lines[frame][0] == ' ' || lines[frame][0] == '\t') &&
               !starts_with(lines[frame], "  File \"")) {
        }
        if (frame < i && starts_with(lines[frame], "  File \""))
            return with_place(line, python_place(lines[frame]));
        // Only the lowest unindented line is tried: if no Python frame stands above it, the search
        // moves on to the other format.
        break;
    }
    // Java and JavaScript: the exception's line, then its frames ("at ...").
    for (size_t i = 0; i + 1 < lines.size(); i++) {
        // The wanted line is the one directly above the first frame, so the place comes from the
        // top frame, where the exception arose.
        if (!is_stack_frame(lines[i + 1]) || blank(lines[i]) || is_stack_frame(lines[i]))
            continue;
        std::string message = lines[i];
        const char* const JAVA = "Exception in thread \"";
        if (starts_with(message, JAVA)) {
            // Cuts the thread's name away: 'Exception in thread "main" java.lang.Error: x' leaves
            // "java.lang.Error: x".
            const size_t end = message.find("\" ", std::strlen(JAVA));
            if (end != std::string::npos)
                message = message.substr(end + 2);
        }
        return with_place(message, stack_place(lines[i + 1]));
    }
    return "";
}

std::string diagnosis_silence(const Silence& silence) {
    const int64_t seconds = silence.waited_ms / 1000;
    // A partly received line is evidence of its own, so it goes before what the program seems to
    // be doing.
    if (!silence.partial.empty())
        return silence_hint(silence.request, seconds, silence.partial);
    const std::string waiting = "Waiting for request " + std::to_string(silence.request);
    switch (silence.activity) {
    case ControllerActivity::Busy:
        return waiting + ": your program has been busy for " + std::to_string(seconds) +
               " s without sending a request: an endless loop?";
    case ControllerActivity::ReadingInput:
        return waiting + " for " + std::to_string(seconds) +
               " s while your program waits for its reply: the request is still in its output buffer: " + FLUSH_ADVICE;
    default:
        return silence_hint(silence.request, seconds, silence.partial);
    }
}

std::string diagnosis_silence_status(const Silence& silence) {
    // Below one second nothing is shown; the division further down would give "since 0 s".
    if (!silence.waiting || silence.waited_ms < 1000)
        return "";
    std::string text = "Waiting for request " + std::to_string(silence.request) + " since " +
                       std::to_string(silence.waited_ms / 1000) + " s";
    if (silence.waited_ms < SILENCE_HINT_MS)
        return text;
    if (!silence.partial.empty())
        return text + ": received " + protocol_quote(silence.partial) + " but no line end yet";
    if (silence.activity == ControllerActivity::Busy)
        return text + ": an endless loop?";
    return text + ": flush standard output after every request?";
}

std::string diagnosis_of_end(int32_t code, int64_t requests, const ControllerEnd& end) {
    if (code == 0)
        return "";
    const std::string name = base_name(end.controller);
    // Without a start there is no exit status or output to judge, so only the program file itself
    // is examined.
    if (!end.started) {
        if (code != ERROR_START_CHILD)
            return "";
        if (ends_windows_style(end.controller))
            return windows_line_end(end.controller);
        if (not_executable(end.controller))
            return name + ": not executable: make it executable (chmod +x " + name + ")";
        return "";
    }
    // Stands before the `ended_alone` test because the offending line explains the error however
    // the program came to its end.
    if (code == ERROR_READ_PIPE && looks_like_text(end.last_request)) {
        return "Your program wrote " + protocol_quote(end.last_request) +
               " where a request belongs: this looks like text meant for you: write debugging output to standard "
               "error (`log()` in the libraries)";
    }
    if (!end.ended_alone)
        return "";
    if (WIFSIGNALED(end.wait_status)) {
        // The signal number is meaningful only after WIFSIGNALED held, as the exit status below is
        // only after WIFEXITED.
        const int signal = WTERMSIG(end.wait_status);
        const std::string signal_name = diagnosis_signal_name(signal);
        return "Your program crashed: signal " + std::to_string(signal) +
               (signal_name.empty() ? "" : " (" + signal_name + ")");
    }
    if (!WIFEXITED(end.wait_status))
        return "";
    const int status = WEXITSTATUS(end.wait_status);
    // With a first line like "#!/usr/bin/env python3" ending in CR LF, env looks for a program
    // whose name includes the carriage return and exits with 127. This has to come before the
    // general 127 message, which would only say that something was not found.
    if (status == 127 && requests == 0 && ends_windows_style(end.controller))
        return windows_line_end(end.controller);
    const std::string traceback = diagnosis_traceback(end.error_tail);
    // A traceback with status 0 is not called a crash: the program may have printed it and carried
    // on.
    if (status != 0 && !traceback.empty())
        return "Your program crashed: " + traceback;
    // By shell convention 126 means found but not runnable and 127 not found. Once a request has
    // arrived the program did start, and the same numbers may be its own exit status.
    if (requests == 0 && (status == 126 || status == 127)) {
        const std::string said = last_line(end.error_tail);
        const std::string what =
            status == 126 ? "not executable: a program it starts may not be run" : "a program it starts was not found";
        return "Your program exited with status " + std::to_string(status) + " before its first request: " + what +
               (said.empty() ? "" : " (" + said + ")");
    }
    return "";
}

std::string run_diagnosis(ControllerRun& run) {
    return diagnosis_of_end(run_error(run).code, run_requests(run), run_controller_end(run));
}

std::string run_error_text(ControllerRun& run, int32_t code, const std::string& detail, const std::string& controller) {
    const std::string diagnosis = run_diagnosis(run);
    const std::string text = learner_error_text(code, detail, controller);
    return diagnosis.empty() ? text : diagnosis + "\n" + text;
}
