/*
 * Stands in for a real window and its user: it records what a program asks of its window and plays
 * back answers queued beforehand. A window made here carries a table of operations, which lead
 * back to the functions below and to state kept under one mutex. Paint requests wait until the
 * pump, called directly or by the run loop, hands them to the paint handler. Dialogs and file
 * choices take the next queued answer at once and never wait for one, so answers must be queued
 * first. Paint and dialog handlers are called with the mutex free, because they may call back into
 * the window.
 */
#include "platform/headless/window_headless.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace {

// The cast is unchecked: it holds only for windows that window_headless_create made.
HeadlessWindow& self(Window& window) { return static_cast<HeadlessWindow&>(window); }

const HeadlessWindow& self(const Window& window) {
    return static_cast<const HeadlessWindow&>(window);
}

// A dialog while it runs: the texts of its controls.
struct HeadlessDialog : Dialog {
    std::map<int32_t, std::string> texts;
};

void dialog_set_text(Dialog& dialog, int32_t id, const std::string& text) {
    auto& d = static_cast<HeadlessDialog&>(dialog);
    // An id that run_dialog did not enter is ignored. Adding it here would make it show up in the
    // recorded texts as if the dialog had such a field.
    if (d.texts.count(id) != 0) {
        d.texts[id] = text;
    }
}

std::string dialog_text(const Dialog& dialog, int32_t id) {
    const auto& d = static_cast<const HeadlessDialog&>(dialog);
    auto it = d.texts.find(id);
    return it == d.texts.end() ? std::string() : it->second;
}

void dialog_end_run(Dialog& dialog, int32_t value) {
    dialog.ended = true;
    dialog.end_value = value;
}

const DialogOps HEADLESS_DIALOG_OPS = {dialog_set_text, dialog_text, dialog_end_run};

void destroy(Window& window) { delete &self(window); }

void show(Window& window) {
    HeadlessWindow& w = self(window);
    {
        // The block ends the lock before the invalidation below: invalidate takes the same mutex,
        // and one thread cannot lock a std::mutex twice.
        std::lock_guard<std::mutex> lock(w.mutex);
        w.shown = true;
    }
    // Showing a window paints it.
    window_invalidate(window);
}

void set_title(Window& window, const std::string& title) {
    HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    w.title = title;
    // Each call adds an entry, also when the title is the same as before, so the list tells the
    // order and number of changes.
    w.titles.push_back(title);
}

std::string title(const Window& window) {
    const HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    return w.title;
}

void enable_menu_item(Window& window, int32_t id, bool enabled) {
    HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    for (HeadlessMenuItem& item : w.menu_items) {
        if (item.id == id) {
            item.enabled = enabled;
            return;
        }
    }
}

void set_menu_item(Window& window, int32_t id, int32_t new_id, const std::string& text) {
    HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    for (HeadlessMenuItem& item : w.menu_items) {
        if (item.id == id) {
            // From here on the item answers to new_id only. After a change from 7 to 9, enabling 7
            // finds nothing and does nothing, unless another item has that id.
            item.id = new_id;
            item.text = text;
            return;
        }
    }
}

MenuItemState menu_item(const Window& window, int32_t id) {
    const HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    for (const HeadlessMenuItem& item : w.menu_items) {
        if (item.id == id) {
            return {true, item.enabled, item.text};
        }
    }
    return {false, false, std::string()};
}

void set_client_size(Window& window, int32_t width, int32_t height) {
    HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    w.client_width = width;
    w.client_height = height;
    if (w.surface) {
        surface_resize(*w.surface, width, height);
    }
}

void client_size(const Window& window, int32_t& width, int32_t& height) {
    const HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    width = w.client_width;
    height = w.client_height;
}

void invalidate(Window& window) {
    HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    ++w.invalidations;
    // Set to 1, not counted up, so requests merge: three calls before a pump give three
    // invalidations but one paint.
    w.pending_paints = 1;
}

void present(Window& window) {
    HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    ++w.presents;
}

void message_box(Window& window, const std::string& text, const std::string& caption,
                 MessageIcon icon) {
    HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    w.message_boxes.push_back({text, caption, icon});
}

int32_t run_dialog(Window& window, const DialogResource& resource, DialogProc proc,
                   const Surface*) {
    HeadlessWindow& w = self(window);
    // With no answer queued this stays without steps: the handler gets Init alone, and the result
    // is -1 unless Init ends the dialog.
    HeadlessDialogAnswer answer;
    {
        // Held just to take the answer. The handler called later may use the window or even run
        // another dialog, which takes the next answer and is recorded before this one.
        std::lock_guard<std::mutex> lock(w.mutex);
        if (!w.dialog_answers.empty()) {
            answer = std::move(w.dialog_answers.front());
            w.dialog_answers.pop_front();
        }
    }

    HeadlessDialog dialog;
    dialog.ops = &HEADLESS_DIALOG_OPS;
    dialog.resource = &resource;
    dialog.ended = false;
    dialog.end_value = -1;
    for (const ControlResource& control : resource.controls) {
        // Only edit controls with an id of 0 or more get a text; for other ids dialog_text gives
        // an empty string.
        if (control.id >= 0 && control.kind == ControlKind::Edit) {
            dialog.texts[control.id] = control.text;
        }
    }

    HeadlessDialogRecord record{};
    record.resource_id = resource.id;
    record.init_handled = proc(dialog, DialogMessage::Init, 0);
    // Taken after Init, so it holds what the handler filled in, before any step types over it.
    record.shown = dialog.texts;
    size_t sent = 0;
    for (const HeadlessDialogStep& step : answer.steps) {
        // Checked before each step, so the step that ends the dialog still counts: of three steps,
        // with the end in the second, steps_sent is 2.
        if (dialog.ended) {
            break;
        }
        // Typing comes before the step's message, so the handler finds the new texts when it reads
        // them. The typing itself sends no message.
        for (const auto& [id, text] : step.type) {
            const ControlResource* control = nullptr;
            for (const ControlResource& c : resource.controls) {
                if (c.id == id && c.kind == ControlKind::Edit) {
                    control = &c;
                }
            }
            // A read-only field takes nothing; a digits-only one takes a
            // paste as it comes, to show what the handler makes of it.
            if (control != nullptr && (control->flags & CONTROL_READ_ONLY) == 0) {
                dialog.texts[id] = text;
            }
        }
        proc(dialog, step.message, step.command);
        ++sent;
    }
    record.steps_sent = sent;
    record.ended_by_handler = dialog.ended;
    record.end_value = dialog.ended ? dialog.end_value : -1;
    record.final = dialog.texts;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.dialogs.push_back(record);
    }
    return record.end_value;
}

bool open_file(Window& window, FileDialog& dialog) {
    HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    // Recorded before the answer is looked at, so a cancelled request is listed too, with the file
    // name and filter the caller proposed.
    w.file_dialogs.push_back({dialog.title, dialog.filters, dialog.filter_index,
                              dialog.file_name, dialog.default_extension,
                              dialog.must_exist, dialog.saving});
    if (w.file_answers.empty()) {
        return false;
    }
    HeadlessFileAnswer answer = std::move(w.file_answers.front());
    w.file_answers.pop_front();
    if (!answer.confirm) {
        return false;
    }
    dialog.file_name = file_dialog_chosen_name(dialog, answer.name);
    // A negative index keeps the filter the caller had set.
    if (answer.filter_index >= 0) {
        dialog.filter_index = answer.filter_index;
    }
    return true;
}

int run(Window& window) {
    HeadlessWindow& w = self(window);
    for (;;) {
        window_headless_pump(window);
        // Another thread may ask for a paint after the pump returned; the check under the lock
        // sees it and the loop goes round again. The lock ends with each pass, before the pump
        // needs it.
        std::lock_guard<std::mutex> lock(w.mutex);
        if (w.quit || w.pending_paints == 0) {
            // Nothing can come any more: a headless loop has no user.
            return w.quit ? w.quit_code : 0;
        }
    }
}

void post_quit(Window& window, int code) {
    HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    // Only a note for run, which reads it once the pump has no paint left; paints already asked
    // for still happen.
    w.quit = true;
    w.quit_code = code;
}

// Filled by position, so the order must match the fields of WindowOps. Destroy, show, invalidate
// and present have the same signature: swapping two of them would still compile.
const WindowOps HEADLESS_WINDOW_OPS = {
    destroy,         show,       set_title,    title,       enable_menu_item,
    set_menu_item,   menu_item,  set_client_size, client_size, invalidate,
    present,         message_box, run_dialog,  open_file,   run,
    post_quit,
};

}  // namespace

WindowPtr window_headless_create(const WindowSpec& spec) {
    auto* w = new HeadlessWindow();
    w->ops = &HEADLESS_WINDOW_OPS;
    w->handlers = spec.handlers;
    w->surface = surface_create(spec.client_width, spec.client_height);
    w->surface_lock = nullptr;
    // Without a surface there is no window: the half-built object is freed here, as no WindowPtr
    // owns it yet, and the caller gets an empty one.
    if (!w->surface) {
        delete w;
        return WindowPtr();
    }
    w->title = spec.title;
    w->titles.push_back(spec.title);
    if (spec.menu != nullptr) {
        for (const MenuPopup& popup : spec.menu->popups) {
            for (const MenuItem& item : popup.items) {
                // Items with id 0 are left out, so the menu functions cannot find them.
                if (item.id != 0) {
                    w->menu_items.push_back({item.id, item.text, true});
                }
            }
        }
    }
    w->x = spec.x;
    w->y = spec.y;
    w->client_width = spec.client_width;
    w->client_height = spec.client_height;
    w->shown = false;
    w->invalidations = 0;
    // Nothing is due until the window is shown or invalidated: a pump before that returns 0.
    w->pending_paints = 0;
    w->paints = 0;
    w->presents = 0;
    w->quit = false;
    w->quit_code = 0;
    return WindowPtr(w);
}

HeadlessWindow& window_headless(Window& window) { return self(window); }

int32_t window_headless_pump(Window& window) {
    HeadlessWindow& w = self(window);
    int32_t ran = 0;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(w.mutex);
            if (w.pending_paints == 0) {
                return ran;
            }
            // Cleared before the handler runs, so that an invalidation made while painting stays
            // pending and brings another round; clearing it afterwards would lose that request.
            w.pending_paints = 0;
            ++w.paints;
        }
        if (w.handlers.paint != nullptr) {
            w.handlers.paint(window);
        }
        // Done also without a paint handler, and outside the lock, which present takes itself.
        present(window);
        ++ran;
    }
}

void window_headless_answer_dialog(Window& window, HeadlessDialogAnswer answer) {
    HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    // Answers are used in the order they were queued, one for each dialog, and file answers have a
    // queue of their own.
    w.dialog_answers.push_back(std::move(answer));
}

void window_headless_answer_file(Window& window, HeadlessFileAnswer answer) {
    HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    w.file_answers.push_back(std::move(answer));
}
