/*
 * Cuts the help texts out of documents linked into the program and brings them up on request. A
 * request goes to the app's help panel when one was created, else to a page of the window itself;
 * the texts are built anew from the bytes on each call. The help_looked flag is set by asking for
 * Getting Started and cleared by help_reset, and the hint is given only while it is clear on a
 * first launch.
 */
#include "app/help.h"

#include <string>
#include <vector>

#include "app/app.h"
#include "app/remembered.h"
#include "app/resources.h"

// The pages of docs/, embedded at build time (cmake/embed_files.cmake).
extern const uint8_t scuttel_doc_protocol[];
extern const size_t scuttel_doc_protocol_size;
extern const uint8_t scuttel_doc_learner_guide[];
extern const size_t scuttel_doc_learner_guide_size;

namespace {

std::string doc(const uint8_t* bytes, size_t size) { return std::string(reinterpret_cast<const char*>(bytes), size); }

// The part of markdown text under the level-two heading title: from the
// heading up to the next level-two heading or the end; empty without it.
std::string section(const std::string& text, const std::string& title) {
    const std::string heading = "## " + title + "\n";
    // The newline before the heading pins the match to the start of a line; a heading at the very
    // start of the text has none and is compared apart.
    size_t begin = text.compare(0, heading.size(), heading) == 0 ? 0 : text.find("\n" + heading);
    if (begin == std::string::npos)
        return std::string();
    if (text[begin] == '\n')
        begin++;
    const size_t end = text.find("\n## ", begin);
    // The + 1 keeps the newline that ends the section: with begin 20 and the next heading's
    // newline at 120, 101 characters are taken, 20 to 120.
    return text.substr(begin, end == std::string::npos ? std::string::npos : end + 1 - begin);
}

}  // namespace

std::string help_getting_started() {
    return section(doc(scuttel_doc_learner_guide, scuttel_doc_learner_guide_size), "Getting started");
}

std::string help_protocol() { return doc(scuttel_doc_protocol, scuttel_doc_protocol_size); }

void help_reset(App& app) { app.help_looked = false; }

std::vector<HelpPage> help_pages() {
    return {{"Getting Started", help_getting_started()}, {"Protocol", help_protocol()}};
}

void help_show(App& app, int32_t id) {
    if (!app.window) {
        return;
    }
    Window& window = *app.window;
    if (id == CMD_GETTING_STARTED) {
        app.help_looked = true;
    }
    // With a panel, an id other than CMD_PROTOCOL falls to Getting Started; without one it shows
    // nothing.
    if (app.help) {
        help_panel_show(*app.help, id == CMD_PROTOCOL ? HELP_PAGE_PROTOCOL : HELP_PAGE_GETTING_STARTED);
    } else if (id == CMD_GETTING_STARTED) {
        window_show_page(window, "Getting Started", help_getting_started());
    } else if (id == CMD_PROTOCOL) {
        window_show_page(window, "Protocol", help_protocol());
    }
}

void help_create_panel(App& app) {
    if (app.window && app.system.create_help != nullptr) {
        app.help = app.system.create_help(*app.window, help_pages());
    }
}

std::string help_first_launch_hint(const App& app) {
    if (app.help_looked || !remembered_first_launch(app)) {
        return std::string();
    }
    return "New here? Help > Getting Started shows the first steps";
}
