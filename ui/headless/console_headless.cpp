/*
 * Keeps a console's text and flags in memory so that a test can read them back. Calls come through
 * the operation table, cast to the HeadlessConsole record and work under its mutex, as writers may
 * be on other threads. Opening starts a run afresh, and the end of a run raises the console if
 * bytes were written since.
 */
#include "ui/headless/console_headless.h"

#include <mutex>
#include <string>

namespace {

HeadlessConsole& self(Console& console) { return static_cast<HeadlessConsole&>(console); }
const HeadlessConsole& self(const Console& console) { return static_cast<const HeadlessConsole&>(console); }

// Console has no virtual destructor, so the delete must go through the derived type.
void destroy(Console& console) { delete &self(console); }

void open(Console& console, const std::string& title) {
    HeadlessConsole& c = self(console);
    std::lock_guard<std::mutex> guard(c.mutex);
    console_buffer_clear(c.buffer);
    c.title = title;
    c.shown = true;
    c.written = false;
    ++c.opens;
}

void write(Console& console, const char* bytes, size_t size) {
    HeadlessConsole& c = self(console);
    std::lock_guard<std::mutex> guard(c.mutex);
    console_buffer_write(c.buffer, bytes, size);
    // An empty write leaves the flag alone, and note does not set it.
    c.written = c.written || size > 0;
}

void note(Console& console, const std::string& line) {
    HeadlessConsole& c = self(console);
    std::lock_guard<std::mutex> guard(c.mutex);
    console_buffer_note(c.buffer, line);
}

std::string text(const Console& console) {
    const HeadlessConsole& c = self(console);
    std::lock_guard<std::mutex> guard(c.mutex);
    // The buffer keeps some lines beyond the last ones between its trims.
    return c.buffer.text.substr(console_lines_beyond(c.buffer.text, CONSOLE_MAX_LINES));
}

void run_ended(Console& console) {
    HeadlessConsole& c = self(console);
    std::lock_guard<std::mutex> guard(c.mutex);
    // A run that left just notes does not raise the console.
    if (c.written) {
        c.shown = true;
        ++c.raised;
    }
}

const ConsoleOps HEADLESS_CONSOLE_OPS = {destroy, open, write, note, text, run_ended};

}  // namespace

ConsolePtr console_headless_create() {
    auto* c = new HeadlessConsole();
    c->ops = &HEADLESS_CONSOLE_OPS;
    return ConsolePtr(c);
}

HeadlessConsole& console_headless(Console& console) { return self(console); }
