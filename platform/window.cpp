/*
 * Carries window and dialog requests through the ops table stored in each record, so the backend
 * that filled the table does the work. The table pointer is used without a check and must be set
 * beforehand. Beside these forwarders stand helpers that need no window: dialog unit conversion,
 * number parsing and file name completion. The surface lock and the cancel function are only
 * stored in the record here.
 */
#include "platform/window.h"

#include <cctype>
#include <cstdint>
#include <string>

#include <sys/stat.h>

// For letters_width 338, 338 / 26 = 13 is twice the average of 6.5, and (13 + 1) / 2 gives 7. Both
// results are at least 1, so an empty measurement cannot collapse every control to zero size.
DialogBaseUnits dialog_base_units(int32_t letters_width, int32_t height) {
    // The average width of the 52 letters, rounded to nearest.
    int32_t x = (letters_width / 26 + 1) / 2;
    return {x > 0 ? x : 1, height > 0 ? height : 1};
}

// Computes a * b / c rounded to nearest, halves away from zero; c must be positive. The product is
// 64-bit because two int32_t factors can overflow 32 bits. With 5, 7 and 4, (35 + 2) / 4 gives 9;
// with -5, (-35 - 2) / 4 gives -9, since division truncates toward zero.
static int32_t mul_div(int32_t a, int32_t b, int32_t c) {
    int64_t p = static_cast<int64_t>(a) * b;
    int64_t half = c / 2;
    return static_cast<int32_t>(p >= 0 ? (p + half) / c : (p - half) / c);
}

int32_t dialog_units_to_x(const DialogBaseUnits& base, int32_t units) {
    return mul_div(units, base.x, 4);
}

int32_t dialog_units_to_y(const DialogBaseUnits& base, int32_t units) {
    return mul_div(units, base.y, 8);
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
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        // Testing after each digit keeps value within 32 bits before the next multiplication, so
        // the 64-bit sum cannot wrap however long the text is. 4294967295 passes, 4294967296 gives
        // 0.
        if (value > UINT32_MAX) {
            return 0;
        }
        ++i;
        ++digits;
    }
    while (i < n && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    // Rejects blank text and anything left after the trailing blanks: " 12 " gives 12, while "12a"
    // and "1 2" give 0. Callers cannot tell these from a typed 0.
    if (digits == 0 || i != n) {
        return 0;
    }
    return static_cast<uint32_t>(value);
}

uint32_t dialog_item_int(const Dialog& dialog, int32_t id) {
    return dialog_parse_uint(dialog.ops->text(dialog, id));
}

void dialog_end(Dialog& dialog, int32_t value) {
    dialog.ops->end(dialog, value);
}

std::string file_dialog_add_extension(const std::string& file_name,
                                      const std::string& extension) {
    if (extension.empty() || file_name.empty()) {
        return file_name;
    }
    // Only the last component is searched for a dot, so "my.dir/level" with "maz" still becomes
    // "my.dir/level.maz". A name ending in a slash has no last component and stays as it is.
    size_t slash = file_name.find_last_of('/');
    std::string last = slash == std::string::npos ? file_name : file_name.substr(slash + 1);
    if (last.empty()) {
        return file_name;
    }
    // A leading dot names a hidden file, not an extension.
    size_t dot = last.find_last_of('.');
    if (dot != std::string::npos && dot > 0) {
        return file_name;
    }
    return file_name + "." + extension;
}

std::string file_dialog_chosen_name(const FileDialog& dialog, const std::string& name) {
    std::string with_extension = file_dialog_add_extension(name, dialog.default_extension);
    if (dialog.must_exist != FileMustExist::File) {
        return with_extension;
    }
    struct stat st;
    // The name as typed wins if it exists, and also when neither form does, so a later failure
    // concerns what the user entered. "level" becomes "level.maz" only when just the latter is
    // there.
    if (stat(name.c_str(), &st) == 0 || stat(with_extension.c_str(), &st) != 0) {
        return name;
    }
    return with_extension;
}

// Releasing the record is left to the backend's destroy operation; nothing is deleted here.
void WindowDeleter::operator()(Window* window) const {
    if (window != nullptr) {
        window->ops->destroy(*window);
    }
}

void window_show(Window& window) { window.ops->show(window); }

void window_set_title(Window& window, const std::string& title) {
    window.ops->set_title(window, title);
}

std::string window_title(const Window& window) { return window.ops->title(window); }

void window_enable_menu_item(Window& window, int32_t id, bool enabled) {
    window.ops->enable_menu_item(window, id, enabled);
}

void window_set_menu_item(Window& window, int32_t id, int32_t new_id,
                          const std::string& text) {
    window.ops->set_menu_item(window, id, new_id, text);
}

MenuItemState window_menu_item(const Window& window, int32_t id) {
    return window.ops->menu_item(window, id);
}

void window_set_client_size(Window& window, int32_t width, int32_t height) {
    window.ops->set_client_size(window, width, height);
}

void window_client_size(const Window& window, int32_t& width, int32_t& height) {
    window.ops->client_size(window, width, height);
}

void window_invalidate(Window& window) { window.ops->invalidate(window); }

void window_present(Window& window) { window.ops->present(window); }

void window_message_box(Window& window, const std::string& text,
                        const std::string& caption, MessageIcon icon) {
    window.ops->message_box(window, text, caption, icon);
}

int32_t window_run_dialog(Window& window, const DialogResource& resource,
                          DialogProc proc, const Surface* picture) {
    return window.ops->run_dialog(window, resource, proc, picture);
}

bool window_open_file(Window& window, FileDialog& dialog) {
    return window.ops->open_file(window, dialog);
}

int window_run(Window& window) { return window.ops->run(window); }

void window_post_quit(Window& window, int code) { window.ops->post_quit(window, code); }

// The window does not own the mutex, which must outlive its use.
void window_set_surface_lock(Window& window, std::mutex* lock) {
    window.surface_lock = lock;
}

void window_set_call_cancel(Window& window, bool (*cancelled)()) {
    window.calls_cancelled = cancelled;
}
