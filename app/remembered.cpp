/*
 * Carries settings, window place, zoom, recent files and panel layout from one launch to the next,
 * as text under the keys below. remembered_set_store comes first, since the other functions take
 * the store from app.remembered and leave everything alone when it is null. The restore functions
 * read each key on its own, so a missing one leaves the current value in place. remembered_keep
 * writes the live state over the stored one, so the restores must run before it or the old values
 * are lost.
 */
#include "app/remembered.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/dialogs.h"
#include "app/recent.h"
#include "ui/settings_store.h"

namespace {

constexpr const char* KEY_LAUNCHED = "launched";
constexpr const char* KEY_SPEED = "run/speed";
constexpr const char* KEY_CONTROLLER = "run/controller";
constexpr const char* KEY_START_AS_LEFT = "run/start_as_left";
constexpr const char* KEY_LAST_MAZE = "maze/last";
constexpr const char* KEY_RECENT = "maze/recent";
constexpr const char* KEY_ZOOM = "view/zoom";
constexpr const char* KEY_PLACE = "window/place";
constexpr const char* KEY_PANELS = "window/panels";

// A line break at the end adds no empty entry: "a\nb\n" gives a and b. An empty line in the middle
// does give an empty string, which recent_set drops.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace

void remembered_set_store(App& app, SettingsStore* s) {
    app.remembered.store = s;
    std::string mark;
    Remembered& r = app.remembered;
    // Decided once, here: the mark remembered_keep writes later does not change the answer for
    // this launch. Without a store, each launch counts as the first.
    r.first_launch = r.store == nullptr || !r.store->read(KEY_LAUNCHED, mark);
}

bool remembered_first_launch(const App& app) { return app.remembered.first_launch; }

void remembered_restore_settings(App& app) {
    if (app.remembered.store == nullptr) {
        return;
    }
    std::string text;
    float speed = 0.0f;
    // Applied only when the key exists and its text parses, so the 0.0 above never becomes the
    // speed.
    if (app.remembered.store->read(KEY_SPEED, text) && speed_from_text(text, speed)) {
        settings_set_speed(app.session.settings, speed);
    }
    if (app.remembered.store->read(KEY_CONTROLLER, text) && !text.empty()) {
        app.session.settings.controller = text;
    }
    if (app.remembered.store->read(KEY_START_AS_LEFT, text)) {
        // Stored text other than "1" means off; a missing key leaves the setting alone.
        app.session.settings.start_as_left = text == "1";
    }
    if (app.remembered.store->read(KEY_LAST_MAZE, text) && !text.empty() && text != NO_MAZE_FILE) {
        // Load opens in its folder, with it chosen.
        app.maze_file_dialog.file_name = text;
    }
    if (app.remembered.store->read(KEY_RECENT, text)) {
        recent_set(app, lines(text));
    }
}

void remembered_restore_window(App& app) {
    if (app.remembered.store == nullptr || !app.window) {
        return;
    }
    Window& window = *app.window;
    std::string text;
    WindowPlace place;
    // x,y,width,height and, since the window keeps a size the user gave
    // it, whether it is one and whether the window was maximized.
    int sized = 1, maximized = 0;
    // Four numbers are enough: "10,20,640,480" is accepted with sized left at 1 and maximized at
    // 0. Width and height must be positive, while x and y may be negative.
    if (app.remembered.store->read(KEY_PLACE, text) &&
        std::sscanf(text.c_str(), "%d,%d,%d,%d,%d,%d", &place.x, &place.y, &place.width, &place.height, &sized,
                    &maximized) >= 4 &&
        place.width > 0 && place.height > 0) {
        place.sized = sized != 0;
        place.maximized = maximized != 0;
        window_set_place(window, place);
    }
    int zoom = 0;
    // Text that is no number, or a zoom outside 1 to 8 such as 0 or 9, leaves the window's zoom as
    // it is.
    if (app.remembered.store->read(KEY_ZOOM, text) && std::sscanf(text.c_str(), "%d", &zoom) == 1 && zoom >= 1 &&
        zoom <= 8) {
        window_set_zoom(window, zoom);
    }
}

void remembered_keep(App& app) {
    if (app.remembered.store == nullptr) {
        return;
    }
    if (app.window) {
        // Room for the longest place: four 32-bit numbers of up to 11 characters, two flags, five
        // commas and the final zero make 52.
        char text[64];
        std::snprintf(text, sizeof text, "%d", window_zoom(*app.window));
        app.remembered.store->write(KEY_ZOOM, text);
        WindowPlace place = window_place(*app.window);
        std::snprintf(text, sizeof text, "%d,%d,%d,%d,%d,%d", place.x, place.y, place.width, place.height,
                      place.sized ? 1 : 0, place.maximized ? 1 : 0);
        app.remembered.store->write(KEY_PLACE, text);
    }
    app.remembered.store->write(KEY_LAUNCHED, "1");
    char speed[32];
    // %g keeps up to six significant digits and drops trailing zeros, so 2.5 is stored as "2.5".
    std::snprintf(speed, sizeof speed, "%g", static_cast<double>(settings_speed(app.session.settings)));
    app.remembered.store->write(KEY_SPEED, speed);
    app.remembered.store->write(KEY_CONTROLLER, app.session.settings.controller);
    app.remembered.store->write(KEY_START_AS_LEFT, app.session.settings.start_as_left ? "1" : "0");
    // A maze without a file leaves the earlier entry in the store, so the last real file is still
    // remembered.
    if (app.session.document.file != NO_MAZE_FILE) {
        app.remembered.store->write(KEY_LAST_MAZE, app.session.document.file);
    }
    std::string recent;
    for (const std::string& name : app.recent.files) {
        // A name with a line break cannot be listed in one line; it is
        // left out rather than split.
        if (name.find('\n') == std::string::npos) {
            recent += name + "\n";
        }
    }
    app.remembered.store->write(KEY_RECENT, recent);
    if (app.panels) {
        app.remembered.store->write(KEY_PANELS, panels_layout(*app.panels));
    }
}

void remembered_restore_panels(App& app) {
    std::string layout;
    if (app.remembered.store != nullptr && app.panels && app.remembered.store->read(KEY_PANELS, layout)) {
        panels_restore_layout(*app.panels, layout);
    }
}
