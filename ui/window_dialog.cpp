#include "ui/window_dialog.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "ui/window.h"

DialogBaseUnits dialog_base_units(int32_t letters_width, int32_t height) {
    // The average width of the 52 letters, rounded to nearest.
    int32_t x = (letters_width / 26 + 1) / 2;
    return {x > 0 ? x : 1, height > 0 ? height : 1};
}

static int32_t mul_div(int32_t a, int32_t b, int32_t c) {
    int64_t p = static_cast<int64_t>(a) * b;
    int64_t half = c / 2;
    return static_cast<int32_t>(p >= 0 ? (p + half) / c : (p - half) / c);
}

int32_t dialog_units_to_x(const DialogBaseUnits& base, int32_t units) { return mul_div(units, base.x, 4); }

int32_t dialog_units_to_y(const DialogBaseUnits& base, int32_t units) { return mul_div(units, base.y, 8); }

int32_t dialog_width_for_title(int32_t title_width, int32_t line_height) {
    // Four and a half line heights a side: a window manager may put an icon
    // and three buttons (minimize, maximize, close) with their gaps beside
    // the title of any window, a fixed-size dialog's too, and draw the title
    // in a font of its own, larger than the toolkit's (openbox cut "Set
    // Scuttel Speed" with less).
    return std::max(title_width, 0) + 9 * std::max(line_height, 0);
}

void dialog_set_item_text(Dialog& dialog, int32_t id, const std::string& text) {
    dialog.ops->set_text(dialog, id, text);
}

std::string dialog_item_text(const Dialog& dialog, int32_t id, int32_t max_chars) {
    std::string text = dialog.ops->text(dialog, id);
    if (max_chars >= 0 && text.size() > static_cast<size_t>(max_chars)) {
        text.resize(static_cast<size_t>(max_chars));
    }
    return text;
}

void dialog_set_item_int(Dialog& dialog, int32_t id, uint32_t value) {
    dialog.ops->set_text(dialog, id, std::to_string(value));
}

uint32_t dialog_parse_uint(const std::string& text) {
    size_t i = 0;
    size_t n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    uint64_t value = 0;
    size_t digits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        // Saturated: a long run of digits stays the largest value.
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(text[i] - '0'), uint64_t{UINT32_MAX} + 1);
        ++i;
        ++digits;
    }
    while (i < n && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    if (digits == 0 || i != n) {
        return 0;
    }
    return static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX));
}

uint32_t dialog_item_int(const Dialog& dialog, int32_t id) { return dialog_parse_uint(dialog.ops->text(dialog, id)); }

int32_t dialog_item_int_in(const Dialog& dialog, int32_t id, int32_t low, int32_t high) {
    // Compared as unsigned: a value beyond INT32_MAX must not turn negative.
    const uint32_t value = dialog_item_int(dialog, id);
    if (value < static_cast<uint32_t>(low)) {
        return low;
    }
    return value > static_cast<uint32_t>(high) ? high : static_cast<int32_t>(value);
}

void dialog_end(Dialog& dialog, int32_t value) { dialog.ops->end(dialog, value); }

int32_t window_run_dialog(Window& window, const DialogResource& resource, DialogProc proc, void* context,
                          const Surface* picture) {
    window_check_thread(window, "window_run_dialog");
    return window.ops->run_dialog(window, resource, proc, context, picture);
}
