/*
 * Forwards window calls to the implementation behind the record's ops table. Apart from
 * window_wake, the public calls first compare the calling thread with the stored GUI thread, so a
 * misplaced call stops before it reaches toolkit state. The table entries are called without a
 * null test, so an implementation has to fill in ops before handing its window out.
 */
#include "ui/window.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Window has no virtual destructor, so deleting a derived record through this pointer would be
// undefined; destroy lets the implementation take down its own type.
void WindowDeleter::operator()(Window* window) const {
    if (window != nullptr) {
        window->ops->destroy(*window);
    }
}

void window_show(Window& window) {
    window_check_thread(window, "window_show");
    window.ops->show(window);
}

void window_set_title(Window& window, const std::string& title) {
    window_check_thread(window, "window_set_title");
    window.ops->set_title(window, title);
}

std::string window_title(const Window& window) {
    window_check_thread(window, "window_title");
    return window.ops->title(window);
}

void window_set_client_size(Window& window, int32_t width, int32_t height) {
    window_check_thread(window, "window_set_client_size");
    window.ops->set_client_size(window, width, height);
}

void window_client_size(const Window& window, int32_t& width, int32_t& height) {
    window_check_thread(window, "window_client_size");
    window.ops->client_size(window, width, height);
}

void window_invalidate(Window& window) {
    window_check_thread(window, "window_invalidate");
    window.ops->invalidate(window);
}

void window_present(Window& window) {
    window_check_thread(window, "window_present");
    window.ops->present(window);
}

void window_present_rect(Window& window, const SurfaceRect& rect) {
    window_check_thread(window, "window_present_rect");
    window.ops->present_rect(window, rect);
}

int window_run(Window& window) {
    window_check_thread(window, "window_run");
    return window.ops->run(window);
}

// The zoom is passed on unclamped: holding it to the range is left to the implementation.
void window_set_zoom(Window& window, int32_t zoom) {
    window_check_thread(window, "window_set_zoom");
    window.ops->set_zoom(window, zoom);
}

int32_t window_zoom(const Window& window) {
    window_check_thread(window, "window_zoom");
    return window.ops->zoom(window);
}

int32_t window_fit_zoom(const Window& window) {
    window_check_thread(window, "window_fit_zoom");
    return window.ops->fit_zoom(window);
}

void window_set_place(Window& window, const WindowPlace& place) {
    window_check_thread(window, "window_set_place");
    window.ops->set_place(window, place);
}

WindowPlace window_place(const Window& window) {
    window_check_thread(window, "window_place");
    return window.ops->place(window);
}

void window_set_focus_rect(Window& window, const SurfaceRect& rect) {
    window_check_thread(window, "window_set_focus_rect");
    window.ops->set_focus_rect(window, rect);
}

void window_scroll_to(Window& window, const SurfaceRect& rect) {
    window_check_thread(window, "window_scroll_to");
    window.ops->scroll_to(window, rect);
}

void window_follow(Window& window, const SurfaceRect& rect, int32_t margin) {
    window_check_thread(window, "window_follow");
    window.ops->follow(window, rect, margin);
}

void window_show_page(Window& window, const std::string& title, const std::string& markdown) {
    window_check_thread(window, "window_show_page");
    window.ops->show_page(window, title, markdown);
}

void window_set_accessible(Window& window, const std::string& name, const std::string& description) {
    window_check_thread(window, "window_set_accessible");
    window.ops->set_accessible(window, name, description);
}

// Checked like the rest: another thread that wants the loop to end has to wake the window and let
// the wake handler call this.
void window_post_quit(Window& window, int code) {
    window_check_thread(window, "window_post_quit");
    window.ops->post_quit(window, code);
}

// No thread check here, since other threads call it. The implementation's wake therefore runs on
// the caller's thread and may share only synchronized state with the GUI thread, such as the
// atomic woken flag in QtWindow.
void window_wake(Window& window) { window.ops->wake(window); }

// The deadline is a point on the clock, not a delay: to wait 250 ms when the clock reads 5000,
// pass 5250.
void window_set_timer(Window& window, int64_t deadline_ms) {
    window_check_thread(window, "window_set_timer");
    window.ops->set_timer(window, deadline_ms);
}

void window_check_thread(const Window& window, const char* call) {
#ifndef NDEBUG
    // A default-constructed thread id equals no running thread's, so gui_thread must be set before
    // the first checked call or that call aborts.
    if (std::this_thread::get_id() != window.gui_thread) {
        std::fprintf(stderr, "%s called off the window's GUI thread\n", call);
        std::abort();
    }
#else
    (void)window;
    (void)call;
#endif
}
