/*
 * Stands in for a real window by recording what is asked of it and running its events when a test
 * pumps it. Calls arrive through the operation table and change the HeadlessWindow record under
 * its mutex. An invalidation, a timer deadline or a wake is just stored; window_headless_pump
 * picks it up later and calls the handlers of the spec. It does so with the mutex released, since
 * a handler may call back into the window and the mutex is not recursive. run and
 * window_headless_run_until repeat the pump, and the press, drop and scroll functions play the
 * user.
 */
#include "ui/headless/window_headless.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "ui/headless/window_headless_private.h"

namespace headless_window {

// The cast is unchecked: window must be a HeadlessWindow.
HeadlessWindow& self(Window& window) { return static_cast<HeadlessWindow&>(window); }

const HeadlessWindow& self(const Window& window) { return static_cast<const HeadlessWindow&>(window); }

void run_during_modal(HeadlessWindow& w) {
    std::function<void()> action;
    // Emptied before the call, so the action runs once even if it opens another modal window, and
    // it may set up the next action itself.
    action.swap(w.during_modal);
    if (action) {
        action();
    }
}

}  // namespace headless_window

namespace {

using namespace headless_window;

void destroy(Window& window) { delete &self(window); }

void show(Window& window) {
    HeadlessWindow& w = self(window);
    {
        // The inner scope releases the mutex before the invalidation, which locks it again.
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
    w.titles.push_back(title);
}

std::string title(const Window& window) {
    const HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    return w.title;
}

void set_client_size(Window& window, int32_t width, int32_t height) {
    HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    w.client_width = width;
    w.client_height = height;
    // Resized under the same lock as the recorded size, so a present on another thread does not
    // clip against a surface halfway through the change.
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
    // Set rather than counted up: three invalidations before a pump add 3 to invalidations but
    // lead to one paint.
    w.pending_paints = 1;
}

// Records what a present sends to the screen: rect, or the whole surface
// when rect is null.
void record_present(HeadlessWindow& w, const SurfaceRect* rect) {
    std::lock_guard<std::mutex> lock(w.mutex);
    ++w.presents;
    // Without a surface the present is still counted, but no rectangle is recorded.
    if (!w.surface) {
        return;
    }
    const Surface& surface = *w.surface;
    SurfaceRect clipped = surface_rect_clip(surface, rect ? *rect : SurfaceRect{0, 0, surface.width, surface.height});
    if (!surface_rect_empty(clipped)) {
        w.presented.push_back(clipped);
        // Widened to 64 bits before multiplying, so the product is not computed in 32 bits.
        w.presented_pixels += int64_t{clipped.width} * clipped.height;
    }
}

void present(Window& window) { record_present(self(window), nullptr); }

void present_rect(Window& window, const SurfaceRect& rect) {
    // An empty rectangle does not even count as a present.
    if (surface_rect_empty(rect)) {
        return;
    }
    record_present(self(window), &rect);
}

// The steady clock does not jump when the system time is set. Timer deadlines are compared with
// this value, so they must be on the same scale.
int64_t clock_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int run(Window& window) {
    HeadlessWindow& w = self(window);
    for (;;) {
        window_headless_pump(window);
        int64_t deadline = -1;
        {
            std::lock_guard<std::mutex> lock(w.mutex);
            // Looked at after the pump, so what was already due still runs before the loop ends.
            if (w.quit) {
                return w.quit_code;
            }
            deadline = w.timer_deadline;
        }
        if (w.pending_paints == 0 && !w.woken && deadline < 0) {
            return 0;  // nothing can come any more: a headless loop has no user
        }
        if (deadline > clock_ms()) {
            // Sleeps in short steps, so that a wake, a paint or a quit from elsewhere is noticed
            // within about 10 ms: a deadline 35 ms away takes sleeps of about 10, 10, 10 and 5.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(deadline - clock_ms(), 10)));
        }
    }
}

void post_quit(Window& window, int code) {
    HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    // Just leaves a note for run, which returns the code after its current pump.
    w.quit = true;
    w.quit_code = code;
}

// The items with an id, those of submenus included, in menu order.
void add_menu_items(HeadlessWindow& w, const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
        // Id 0 marks an entry that carries no command; window_headless_press_keys relies on it to
        // mean that nothing was found.
        if (item.id != 0) {
            w.menu_items.push_back({item.id, item.text, true, item.keys, true});
        }
        // Descends even when the item itself was left out, so the commands of a submenu whose
        // title has no id are still recorded.
        add_menu_items(w, item.items);
    }
}

void set_zoom(Window& window, int32_t zoom) {
    HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    w.zoom = std::clamp(zoom, 1, 8);
}

int32_t zoom(const Window& window) {
    const HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    return w.zoom;
}

int32_t fit_zoom(const Window& window) {
    const HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    if (w.client_width <= 0 || w.client_height <= 0) {
        return 1;
    }
    // The tighter direction decides: a 640 by 480 client gives 1920 / 640 = 3 and 1080 / 480 = 2,
    // so 2. A client larger than the screen divides to 0, which the clamp lifts to 1.
    return std::clamp(std::min(w.screen_width / w.client_width, w.screen_height / w.client_height), 1, 8);
}

void set_place(Window& window, const WindowPlace& place) {
    HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    WindowPlace p = place;
    // The size is limited first, because the test for being off the screen uses it. A window 640
    // wide at x = -700 ends at -60 and goes back to 0, 0; at x = -600 it still shows 40 pixels and
    // stays.
    p.width = std::clamp(p.width, 1, w.screen_width);
    p.height = std::clamp(p.height, 1, w.screen_height);
    // Off the one screen: back onto it.
    if (p.x + p.width <= 0 || p.y + p.height <= 0 || p.x >= w.screen_width || p.y >= w.screen_height) {
        p.x = 0;
        p.y = 0;
    }
    w.place = p;
    w.x = p.x;
    w.y = p.y;
}

WindowPlace place(const Window& window) {
    const HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    // The position comes from x and y; the rest is as the place was last stored.
    WindowPlace p = w.place;
    p.x = w.x;
    p.y = w.y;
    return p;
}

void scroll_to(Window& window, const SurfaceRect& rect) {
    HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    w.scrolls_to.push_back(rect);
}

void follow(Window& window, const SurfaceRect& rect, int32_t) {
    HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    w.follows.push_back(rect);
}

void set_focus_rect(Window& window, const SurfaceRect& rect) {
    HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    w.focus_rect = rect;
}

void set_accessible(Window& window, const std::string& name, const std::string& description) {
    HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    w.accessible_name = name;
    w.accessible_description = description;
}

void show_page(Window& window, const std::string& title, const std::string& markdown) {
    HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    w.pages.emplace_back(title, markdown);
}

void wake(Window& window) {
    HeadlessWindow& w = self(window);
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        // Set under the mutex although it is atomic: otherwise the wake could fall between the
        // waiter's check of woken and its sleep, and the notification would be lost.
        w.woken = true;
    }
    w.wake_changed.notify_all();
}

void set_timer(Window& window, int64_t deadline_ms) {
    HeadlessWindow& w = self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    // There is one timer, so a new deadline replaces the old one. A negative value turns it off,
    // and one already past is due at the next pump.
    w.timer_deadline = deadline_ms;
}

// Filled by position, so the order must match WindowOps. Swapping neighbours of the same type,
// such as zoom and fit_zoom, would still compile.
const WindowOps HEADLESS_WINDOW_OPS = {
    destroy,
    show,
    set_title,
    title,
    enable_menu_item,
    set_menu_item,
    menu_item,
    set_client_size,
    client_size,
    invalidate,
    present,
    present_rect,
    message_box,
    run_dialog,
    open_file,
    run,
    post_quit,
    ask,
    show_menu_item,
    set_zoom,
    zoom,
    fit_zoom,
    set_place,
    place,
    set_focus_rect,
    set_accessible,
    show_page,
    scroll_to,
    follow,
    wake,
    set_timer,
};

}  // namespace

WindowPtr window_headless_create(const WindowSpec& spec) {
    auto* w = new HeadlessWindow();
    w->ops = &HEADLESS_WINDOW_OPS;
    w->handlers = spec.handlers;
    w->surface = surface_create(spec.client_width, spec.client_height);
    w->gui_thread = std::this_thread::get_id();
    // Without a surface there is no window: the record is freed here, as no WindowPtr owns it yet,
    // and the caller gets an empty pointer.
    if (!w->surface) {
        delete w;
        return WindowPtr();
    }
    w->title = spec.title;
    // The title from the spec counts as the first one set, so titles begins with it.
    w->titles.push_back(spec.title);
    if (spec.menu != nullptr) {
        for (const MenuPopup& popup : spec.menu->popups) {
            add_menu_items(*w, popup.items);
        }
    }
    w->x = spec.x;
    w->y = spec.y;
    w->place = {spec.x, spec.y, spec.client_width, spec.client_height};
    w->client_width = spec.client_width;
    w->client_height = spec.client_height;
    // Creation shows and paints nothing; the first paint is queued by an invalidation, such as the
    // one from show.
    w->shown = false;
    w->invalidations = 0;
    w->pending_paints = 0;
    w->paints = 0;
    w->presents = 0;
    w->presented_pixels = 0;
    w->quit = false;
    w->quit_code = 0;
    return WindowPtr(w);
}

HeadlessWindow& window_headless(Window& window) { return self(window); }

void window_headless_during_next_modal(Window& window, std::function<void()> action) {
    self(window).during_modal = std::move(action);
}

int32_t window_headless_pump(Window& window) {
    HeadlessWindow& w = self(window);
    window_check_thread(window, "window_headless_pump");
    int32_t ran = 0;
    for (;;) {
        // The exchange reads and clears the flag in one step, so a wake that comes while the
        // handler runs is kept for the next round. Several wakes before it merge into one call.
        if (w.woken.exchange(false)) {
            if (w.handlers.wake != nullptr) {
                w.handlers.wake(w.handlers.context, window);
            }
            // Starts over after each handler, so wakes go before the timer and the timer before
            // paints, and a paint shows what the handlers changed.
            continue;
        }
        bool due = false;
        bool paint = false;
        {
            std::lock_guard<std::mutex> lock(w.mutex);
            if (w.timer_deadline >= 0 && w.timer_deadline <= clock_ms()) {
                // Turned off before the handler runs, so that the handler can set the next
                // deadline without it being wiped.
                w.timer_deadline = -1;
                due = true;
            } else if (w.pending_paints != 0) {
                // Cleared before painting: an invalidation made by the paint handler queues a
                // further paint, which this same pump runs.
                w.pending_paints = 0;
                ++w.paints;
                paint = true;
            }
        }
        if (due) {
            if (w.handlers.timer != nullptr) {
                w.handlers.timer(w.handlers.context, window);
            }
            continue;
        }
        if (!paint) {
            return ran;
        }
        if (w.handlers.paint != nullptr) {
            w.handlers.paint(w.handlers.context, window);
        }
        // Follows a paint even when there is no paint handler, and needs the mutex free because it
        // locks it.
        present(window);
        ++ran;
    }
}

bool window_headless_run_until(Window& window, const std::function<bool()>& done, int64_t limit_ms) {
    HeadlessWindow& w = self(window);
    const int64_t limit = clock_ms() + limit_ms;
    for (;;) {
        window_headless_pump(window);
        // Asked after the pump and before the time limit, so even a limit of 0 runs what is due
        // once and can succeed.
        if (done()) {
            return true;
        }
        const int64_t now = clock_ms();
        if (now > limit) {
            return false;
        }
        std::unique_lock<std::mutex> lock(w.mutex);
        int64_t until = now + 10;
        if (w.timer_deadline >= 0) {
            // A deadline closer than 10 ms shortens the wait; one already past ends it at once,
            // and the next pump runs the timer.
            until = std::min(until, w.timer_deadline);
        }
        // Waiting releases the mutex so that wake can set the flag. The milliseconds convert
        // straight back to a time point because clock_ms counts from the epoch of this same clock.
        w.wake_changed.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::milliseconds(until)),
                                  [&] { return w.woken.load(); });
    }
}

bool window_headless_press_keys(Window& window, const std::string& keys) {
    HeadlessWindow& w = self(window);
    int32_t id = 0;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        for (const HeadlessMenuItem& item : w.menu_items) {
            // The first match in menu order wins; disabled or hidden items are passed over, so a
            // later item with the same keys can still answer.
            if (item.enabled && item.visible && menu_keys_contain(item.keys, keys)) {
                id = item.id;
                break;
            }
        }
    }
    if (id == 0) {
        return false;
    }
    // Called with the mutex released, on the copied id, because a command may well change the
    // menu. The keys count as handled even without a command handler.
    if (w.handlers.command != nullptr) {
        w.handlers.command(w.handlers.context, window, id);
    }
    return true;
}

void window_headless_press_key(Window& window, WindowKey key, uint32_t modifiers) {
    if (window.handlers.key_press != nullptr) {
        window.handlers.key_press(window.handlers.context, window, key, modifiers);
    }
}

void window_headless_drop_file(Window& window, const std::string& path) {
    if (window.handlers.drop_file != nullptr) {
        window.handlers.drop_file(window.handlers.context, window, path);
    }
}

void window_headless_user_scroll(Window& window) {
    HeadlessWindow& w = headless_window::self(window);
    // Tells the handler alone; scrolls_to and follows record the application's own requests and
    // stay as they are.
    if (w.handlers.scrolled != nullptr) {
        w.handlers.scrolled(w.handlers.context, w);
    }
}
