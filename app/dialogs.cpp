/*
 * Holds the handlers of the modal dialogs and the two functions that run them. A setting dialog
 * fills its fields from the session on Init, reads them back and stores them on OK, and leaves
 * every other message to cancelled, so nothing is stored before OK. A handler's return value only
 * says whether it handled the message; the dialog closes through dialog_end, whose number becomes
 * the result of run_dialog or show_result. run_dialog hands the App to the handler as an untyped
 * context, while the Result dialog gets a RunResult, so each handler must be run with the context
 * it casts to.
 */
#include "app/dialogs.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/app.h"
#include "app/messages.h"
#include "app/resources.h"
#include "base/error_code.h"
#include "maze/maze.h"

namespace {

// A dialog that only shows something: OK, Cancel (Escape) and close all
// end it with 0.
bool end_on_any(Dialog& dialog, DialogMessage message, int32_t command) {
    if ((message == DialogMessage::Command && (command == DIALOG_OK || command == DIALOG_CANCEL)) ||
        message == DialogMessage::Close) {
        dialog_end(dialog, 0);
        return true;
    }
    return false;
}

// Cancel and close of the setting dialogs.
bool cancelled(Dialog& dialog, DialogMessage message, int32_t command) {
    if ((message == DialogMessage::Command && command == DIALOG_CANCEL) || message == DialogMessage::Close) {
        dialog_end(dialog, -1);
        return true;
    }
    return false;
}

// Tests the message first, since command carries a button's id only with Command.
bool is_ok(DialogMessage message, int32_t command) { return message == DialogMessage::Command && command == DIALOG_OK; }

}  // namespace

bool about_dialog_proc(void*, Dialog& dialog, DialogMessage message, int32_t command) {
    return end_on_any(dialog, message, command);
}

bool size_dialog_proc(void* context, Dialog& dialog, DialogMessage message, int32_t command) {
    App& a = *static_cast<App*>(context);
    if (message == DialogMessage::Init) {
        // With no maze to show, the fields start at the size of the first maze.
        const Maze* maze = session_shown_maze(a.session);
        dialog_set_item_int(dialog, IDC_X_EXTENT, static_cast<uint32_t>(maze ? maze->xext : FIRST_MAZE_WIDTH));
        dialog_set_item_int(dialog, IDC_Y_EXTENT, static_cast<uint32_t>(maze ? maze->yext : FIRST_MAZE_HEIGHT));
        return true;
    }
    if (is_ok(message, command)) {
        int32_t x = dialog_item_int_in(dialog, IDC_X_EXTENT, 8, 64);
        int32_t y = dialog_item_int_in(dialog, IDC_Y_EXTENT, 1, 64);
        // Always a fresh cleared maze, also for the same extents.
        std::unique_ptr<Maze> maze = maze_create(x, y);
        // The new maze is made before the old one is given up, so when memory runs out the
        // document still has its maze.
        if (!maze) {
            report_error(a, ERROR_NO_MEMORY);
            dialog_end(dialog, -1);
            return true;
        }
        // This destroys the document's old maze; a plain pointer to it must not be used
        // afterwards.
        a.session.document.maze = std::move(maze);
        dialog_end(dialog, 0);
        return true;
    }
    return cancelled(dialog, message, command);
}

bool randomize_dialog_proc(void* context, Dialog& dialog, DialogMessage message, int32_t command) {
    App& a = *static_cast<App*>(context);
    Settings& settings = a.session.settings;
    if (message == DialogMessage::Init) {
        // The added 0.5 rounds to the nearest percent, as the cast alone cuts off: 0.25 gives 25.5
        // and so 25, and a product that falls just short of 29 still shows 29.
        auto percent = static_cast<int32_t>(settings.wall_probability * 100.0f + 0.5f);
        dialog_set_item_int(dialog, IDC_WALL_PERCENT, static_cast<uint32_t>(percent));
        dialog_set_item_int(dialog, IDC_TOTAL_CORN, static_cast<uint32_t>(settings.total_corn));
        dialog_set_item_int(dialog, IDC_MAX_HEAP, static_cast<uint32_t>(settings.max_heap));
        return true;
    }
    if (is_ok(message, command)) {
        float probability = static_cast<float>(dialog_item_int_in(dialog, IDC_WALL_PERCENT, 0, 100)) / 100.0f;
        // The generator caps a large total at what the maze holds anyway.
        int32_t total = dialog_item_int_in(dialog, IDC_TOTAL_CORN, 0, INT32_MAX);
        int32_t heap = dialog_item_int_in(dialog, IDC_MAX_HEAP, 1, 255);
        // The settings take the values as limited by the fields, so the next Init shows what was
        // really used.
        settings.wall_probability = probability;
        settings.total_corn = total;
        settings.max_heap = heap;
        // Carves the document's maze in place, so this dialog needs a document that has one when
        // OK comes.
        maze_generate(*a.session.document.maze, random_source, probability, total, heap);
        dialog_end(dialog, 0);
        return true;
    }
    return cancelled(dialog, message, command);
}

// Trims the blanks, turns a comma into a point and lets strtod read the rest: " 2,5 " becomes
// "2,5", then "2.5", then 2.5. value is written only after the last check, so a refusal leaves it
// as it was.
bool decimal_from_text(const std::string& text, double& value) {
    size_t first = text.find_first_not_of(" \t");
    size_t last = text.find_last_not_of(" \t");
    if (first == std::string::npos) {
        return false;
    }
    std::string number = text.substr(first, last - first + 1);
    // A decimal comma as many locales write it; one mark at most.
    size_t comma = number.find(',');
    if (comma != std::string::npos) {
        if (number.find('.') != std::string::npos) {
            return false;
        }
        // Only the first comma is replaced. A second one, as in "1,2,3", stays and fails the
        // character check below.
        number[comma] = '.';
    }
    // Plain decimals only: no hexadecimal, no "nan" or "inf" words.
    if (number.find_first_not_of("+-.0123456789eE") != std::string::npos) {
        return false;
    }
    char* end = nullptr;
    double read = std::strtod(number.c_str(), &end);
    // The character check lets through texts that are no numbers: "+-" gives strtod nothing to
    // read, and "1e" leaves the "e" unread. Both are refused here.
    if (end == number.c_str() || *end != '\0' || std::isnan(read)) {
        return false;
    }
    value = read;
    return true;
}

bool speed_from_text(const std::string& text, float& speed) {
    double value = 0.0;
    if (!decimal_from_text(text, value)) {
        return false;
    }
    // Compared as double, before narrowing, so huge values never reach the cast: "1e999" reads as
    // infinity and becomes 100, and "-3" becomes 0.1.
    speed = value < 0.1 ? 0.1f : value > 100.0 ? 100.0f : static_cast<float>(value);
    return true;
}

bool speed_dialog_proc(void* context, Dialog& dialog, DialogMessage message, int32_t command) {
    App& a = *static_cast<App*>(context);
    if (message == DialogMessage::Init) {
        char text[16];
        // %g writes no needless zeros (2.5 as "2.5", 10 as "10") and at most six significant
        // digits, which fits the 16 characters.
        std::snprintf(text, sizeof text, "%g", static_cast<double>(settings_speed(a.session.settings)));
        dialog_set_item_text(dialog, IDC_SPEED, text);
        return true;
    }
    if (is_ok(message, command)) {
        std::string text = dialog_item_text(dialog, IDC_SPEED, 15);
        float speed = 0.0f;
        if (!speed_from_text(text, speed)) {
            // The dialog stays open for a better try.
            report_message(a, "\"" + text +
                                  "\" is not a number. Type the speed in fields per "
                                  "second, such as 2.5 or 2,5.");
            // Returning true without dialog_end is what keeps the dialog open.
            return true;
        }
        settings_set_speed(a.session.settings, speed);
        dialog_end(dialog, 0);
        return true;
    }
    return cancelled(dialog, message, command);
}

// The context is a RunResult, not the App, so this handler is run by show_result; run_dialog would
// hand it the wrong type.
bool result_dialog_proc(void* context, Dialog& dialog, DialogMessage message, int32_t command) {
    const RunResult& result = *static_cast<const RunResult*>(context);
    if (message == DialogMessage::Init) {
        dialog_set_item_int(dialog, IDC_CORN_COLLECTED, static_cast<uint32_t>(result.corn_collected));
        dialog_set_item_int(dialog, IDC_MOVES_MADE, static_cast<uint32_t>(result.moves_made));
        dialog_set_item_int(dialog, IDC_CRASHES, static_cast<uint32_t>(result.crashes_against_walls));
        char text[16];
        // The score goes in as text because dialog_set_item_int takes unsigned numbers and would
        // lose a minus sign.
        std::snprintf(text, sizeof text, "%ld", static_cast<long>(result.score));
        dialog_set_item_text(dialog, IDC_SCORE, text);
        return true;
    }
    return end_on_any(dialog, message, command);
}

int32_t run_dialog(App& app, int32_t id, DialogProc proc, const Surface* picture) {
    const DialogResource* resource = resource_dialog(id);
    if (!app.window || resource == nullptr) {
        // The same -1 as for a cancelled dialog, so a caller cannot tell an unknown id or an
        // absent window from Cancel.
        return -1;
    }
    return window_run_dialog(*app.window, *resource, proc, &app, picture);
}

int32_t show_result(App& app, const RunResult& result) {
    const DialogResource* resource = resource_dialog(DLG_RESULT);
    if (!app.window || resource == nullptr) {
        return -1;
    }
    // The dialog's context is the result itself: it may run on another
    // thread, and needs nothing else.
    RunResult shown = result;
    // shown lives on this stack frame, which is enough because the call returns only after the
    // dialog has ended.
    return window_run_dialog(*app.window, *resource, result_dialog_proc, &shown);
}
