#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The controller's console: a window of the simulator that shows what the
// controller writes to its standard error, as it comes. It stands in for the
// console window other systems give a child process. Two implementations
// share this interface: Qt (ui/qt/console_qt.h) and headless
// (ui/headless/console_headless.h), which records the text.

// The most lines a console keeps; older ones are dropped.
constexpr int CONSOLE_MAX_LINES = 10000;

struct Console;

struct ConsoleOps {
    void (*destroy)(Console& console);
    void (*open)(Console& console, const std::string& title);
    void (*write)(Console& console, const char* bytes, size_t size);
    void (*note)(Console& console, const std::string& line);
    std::string (*text)(const Console& console);
    void (*run_ended)(Console& console);
};

// The console record every implementation starts with.
struct Console {
    const ConsoleOps* ops;
};

struct ConsoleDeleter {
    void operator()(Console* console) const;
};

using ConsolePtr = std::unique_ptr<Console, ConsoleDeleter>;

// Shows the console titled title (the controller path), empty: a new run's
// output starts on a clean page. Main thread.
void console_open(Console& console, const std::string& title);

// Appends bytes of the controller's standard error, decoded as UTF-8 with
// bad bytes replaced (a sequence split between two writes is joined).
// Callable from any thread; never waits for the main thread.
void console_write(Console& console, const char* bytes, size_t size);

// Appends one line of the simulator's own, such as how the controller
// ended, on a line of its own. Callable from any thread.
void console_note(Console& console, const std::string& line);

// The run has ended: when its controller wrote anything to standard error
// since the console was opened, the console comes to the front (shown, and
// before the panel tabbed with it), on the main thread soon after. Callable
// from any thread.
void console_run_ended(Console& console);

// What the console shows now, as UTF-8 (for tests).
std::string console_text(const Console& console);

// ---------------------------------------------------------------------------
// What both implementations share: the decoder and the kept text.

// A line longer than this many bytes goes on over the next line, as a
// terminal wraps it: an endless line stays within the memory of the kept
// lines. A character is never split.
constexpr int32_t CONSOLE_MAX_LINE_BYTES = 4096;

// A UTF-8 decoder that keeps a sequence open between two writes.
struct Utf8Decoder {
    uint32_t code = 0;     // the bits of the open sequence so far
    uint8_t have = 0;      // bytes of it seen
    uint8_t need = 0;      // bytes it takes in all; 0: none open
    uint8_t lower = 0x80;  // the range of its next byte
    uint8_t upper = 0xBF;
};

// Appends bytes to out as well-formed UTF-8: whole sequences as they are, and
// U+FFFD for every byte that is no part of one (overlong forms, surrogates,
// code points above U+10FFFF, stray continuation bytes, a sequence cut short
// by another byte). A sequence still open at the end waits for the next call.
void utf8_decode(Utf8Decoder& decoder, const char* bytes, size_t size, std::string& out);

// Ends the input: every byte of a sequence still open becomes U+FFFD.
void utf8_decode_end(Utf8Decoder& decoder, std::string& out);

// The text a console keeps, as its writers build it. Lines end in '\n'; an
// open last line counts as a line. The text may hold more than
// CONSOLE_MAX_LINES lines until console_buffer_trim; not thread-safe, its
// owner guards it.
struct ConsoleBuffer {
    Utf8Decoder decoder;
    std::string text;      // well-formed UTF-8
    int64_t newlines = 0;  // '\n' in text
    int32_t column = 0;    // bytes on the open line of the stream
    bool trimmed = false;  // lines were dropped from the front of text
};

// Decodes bytes onto the end of the buffer, leaving out carriage returns and
// breaking lines that grow beyond CONSOLE_MAX_LINE_BYTES; trims it now and
// then when it holds more than the kept lines.
void console_buffer_write(ConsoleBuffer& buffer, const char* bytes, size_t size);

// Appends line on a line of its own: an open line and an open sequence are
// ended first.
void console_buffer_note(ConsoleBuffer& buffer, const std::string& line);

// Drops lines from the front of the text until at most max_lines remain,
// setting trimmed when it drops any.
void console_buffer_trim(ConsoleBuffer& buffer, int32_t max_lines);

// Empties the text and forgets the open line and sequence.
void console_buffer_clear(ConsoleBuffer& buffer);

// How many bytes at the front of text to drop so that at most max_lines
// lines remain ('\n' ends a line; an open last line counts as one).
size_t console_lines_beyond(const std::string& text, int32_t max_lines);
