#include "ui/window.h"

#include <cstdint>
#include <mutex>
#include <string>

void WindowDeleter::operator()(Window* window) const {
    if (window != nullptr) {
        window->ops->destroy(*window);
    }
}

void window_show(Window& window) { window.ops->show(window); }

void window_set_title(Window& window, const std::string& title) { window.ops->set_title(window, title); }

std::string window_title(const Window& window) { return window.ops->title(window); }

void window_set_client_size(Window& window, int32_t width, int32_t height) {
    window.ops->set_client_size(window, width, height);
}

void window_client_size(const Window& window, int32_t& width, int32_t& height) {
    window.ops->client_size(window, width, height);
}

void window_invalidate(Window& window) { window.ops->invalidate(window); }

void window_present(Window& window) { window.ops->present(window); }

void window_present_rect(Window& window, const SurfaceRect& rect) { window.ops->present_rect(window, rect); }

int window_run(Window& window) { return window.ops->run(window); }

void window_set_zoom(Window& window, int32_t zoom) { window.ops->set_zoom(window, zoom); }

int32_t window_zoom(const Window& window) { return window.ops->zoom(window); }

int32_t window_fit_zoom(const Window& window) { return window.ops->fit_zoom(window); }

void window_set_place(Window& window, const WindowPlace& place) { window.ops->set_place(window, place); }

WindowPlace window_place(const Window& window) { return window.ops->place(window); }

void window_set_focus_rect(Window& window, const SurfaceRect& rect) { window.ops->set_focus_rect(window, rect); }

void window_show_page(Window& window, const std::string& title, const std::string& markdown) {
    window.ops->show_page(window, title, markdown);
}

void window_set_accessible(Window& window, const std::string& name, const std::string& description) {
    window.ops->set_accessible(window, name, description);
}

void window_post_quit(Window& window, int code) { window.ops->post_quit(window, code); }

void window_set_surface_lock(Window& window, std::mutex* lock) { window.surface_lock = lock; }

void window_set_call_cancel(Window& window, bool (*cancelled)(void* context), void* context) {
    window.calls_cancelled = {cancelled, context};
}
