/*
 * Carries out the Window operations with Qt widgets: a main widget around a fixed-size client
 * widget that shows the window's surface. invalidate queues a run of the application's paint
 * handler followed by a widget update, while present and present_rect only ask for the update;
 * paintEvent then draws the surface. The surface is read and resized under surface_lock when one
 * is set. Surface pixels and Qt's logical pixels are converted by one factor, the device pixel
 * ratio divided by the whole scale, and painting, mouse input and sizes must agree on it.
 */
#include "platform/qt/window_qt.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QLayout>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QRect>
#include <QRectF>
#include <QRegion>

#include "platform/qt/window_qt_private.h"

namespace window_qt {

// The cast is unchecked: the window must be one that window_qt_create made.
QtWindow& self(Window& window) { return static_cast<QtWindow&>(window); }
const QtWindow& self(const Window& window) { return static_cast<const QtWindow&>(window); }

int current_scale(const QWidget* widget) {
    return window_qt_scale(widget->devicePixelRatioF());
}

// Fixes the client widget to show width x height surface pixels at the
// whole multiple that suits the screen.
void fix_client_size(QtWindow& w) {
    double ratio = w.client->devicePixelRatioF();
    int scale = window_qt_scale(ratio);
    // At ratio 1.5 the scale is 2, so 300 surface pixels take 300 * 2 / 1.5 = 400 logical ones,
    // which are 600 on the device. The 1e-9 keeps a rounding error just above a whole number from
    // adding a pixel.
    int width = static_cast<int>(std::ceil(w.client_width * scale / ratio - 1e-9));
    int height = static_cast<int>(std::ceil(w.client_height * scale / ratio - 1e-9));
    w.client->setFixedSize(width, height);
}

void ClientWidget::paintEvent(QPaintEvent* event) {
    // Only the area asked for is drawn, so that presenting a sprite's step
    // costs the sprite's pixels and not the window's.
    QPainter painter(this);
    const QRect area = event->rect();
    // Held until the paint returns, because the QImage below borrows the surface's pixels without
    // a copy and set_client_size may resize them from under it.
    std::unique_lock<std::mutex> lock;
    if (window_->surface_lock != nullptr) {
        lock = std::unique_lock<std::mutex>(*window_->surface_lock);
    }
    const Surface* surface = window_->surface.get();
    if (surface == nullptr || surface->width <= 0 || surface->height <= 0) {
        painter.fillRect(area, Qt::white);
        return;
    }
    // Shown at a whole multiple of its size: factor surface pixels per
    // logical pixel, and without smoothing every surface pixel becomes a
    // sharp square of scale x scale device pixels.
    const double factor = devicePixelRatioF() / current_scale(this);
    const QRectF shown(0, 0, surface->width / factor, surface->height / factor);
    // Whatever the surface does not cover becomes white first; the image is then drawn over its
    // own part.
    if (!shown.contains(QRectF(area))) {
        painter.fillRect(area, Qt::white);
    }
    // Starts round down and ends round up, so partly covered surface pixels are drawn whole. At
    // factor 0.75 an area from 10 up to 15 gives 7.5 and 11.25, hence pixels 7 up to 12. The ends
    // use right() + 1 and bottom() + 1 because QRect's edges are inclusive.
    auto to_surface = [](double v, int32_t limit, bool up) {
        double rounded = up ? std::ceil(v - 1e-9) : std::floor(v + 1e-9);
        return static_cast<int32_t>(std::clamp(rounded, 0.0, static_cast<double>(limit)));
    };
    const int32_t x0 = to_surface(area.left() * factor, surface->width, false);
    const int32_t y0 = to_surface(area.top() * factor, surface->height, false);
    const int32_t x1 = to_surface((area.right() + 1) * factor, surface->width, true);
    const int32_t y1 = to_surface((area.bottom() + 1) * factor, surface->height, true);
    if (x1 <= x0 || y1 <= y0) {
        return;
    }
    QImage image(reinterpret_cast<const uchar*>(surface->pixels.data()), surface->width,
                 surface->height, surface->width * 4, QImage::Format_RGB32);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The target is computed back from whole surface pixels, so a partial repaint lands on the
    // same grid as a full one. It may reach past the area, where Qt clips it.
    painter.drawImage(QRectF(x0 / factor, y0 / factor, (x1 - x0) / factor, (y1 - y0) / factor),
                      image, QRectF(x0, y0, x1 - x0, y1 - y0));
}

void ClientWidget::mousePressEvent(QMouseEvent* event) {
    MouseButton button;
    switch (event->button()) {
    case Qt::LeftButton: button = MouseButton::Left; break;
    case Qt::RightButton: button = MouseButton::Right; break;
    case Qt::MiddleButton: button = MouseButton::Middle; break;
    default: return;
    }
    double factor = devicePixelRatioF() / current_scale(this);
    // floor and not a plain cast: -0.5 must become -1 and be rejected below, where truncation
    // would make it a press on pixel 0.
    int32_t x = static_cast<int32_t>(std::floor(event->position().x() * factor));
    int32_t y = static_cast<int32_t>(std::floor(event->position().y() * factor));
    if (x < 0 || y < 0 || x >= window_->client_width || y >= window_->client_height) {
        return;
    }
    uint32_t modifiers = 0;
    if (event->modifiers() & Qt::ShiftModifier) {
        modifiers |= MODIFIER_SHIFT;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        modifiers |= MODIFIER_CONTROL;
    }
    if (window_->handlers.mouse_press != nullptr) {
        window_->handlers.mouse_press(*window_, button, modifiers, x, y);
    }
}

void MainWidget::closeEvent(QCloseEvent* event) {
    // The application decides what closing means; the window stays until it
    // is destroyed.
    event->ignore();
    if (window_->handlers.close != nullptr) {
        window_->handlers.close(*window_);
    }
}

}  // namespace window_qt

namespace {

using namespace window_qt;

void destroy(Window& window) {
    QtWindow* w = &self(window);
    // The client is a child of the main widget and goes with it, as does a paint that invalidate
    // still has queued on it. That paint holds a bare pointer to w, so w is deleted last.
    delete w->main;
    delete w;
}

void show(Window& window) {
    QtWindow& w = self(window);
    window_invalidate(window);
    w.main->show();
    // The scale depends on the screen the window landed on.
    fix_client_size(w);
}

void set_title(Window& window, const std::string& title) {
    QtWindow& w = self(window);
    QString text = qs(title);
    post_to(w.main, [main = w.main, text] { main->setWindowTitle(text); });
}

// Reads the widget, so a title given to set_title appears here only once its posted call has run.
std::string title(const Window& window) {
    return self(window).main->windowTitle().toStdString();
}

void set_client_size(Window& window, int32_t width, int32_t height) {
    QtWindow& w = self(window);
    {
        // Surface and recorded size change together under the lock. It is released before the
        // widgets are touched, since a paint they set off would take the same mutex again.
        std::unique_lock<std::mutex> lock;
        if (w.surface_lock != nullptr) {
            lock = std::unique_lock<std::mutex>(*w.surface_lock);
        }
        surface_resize(*w.surface, width, height);
        w.client_width = width;
        w.client_height = height;
    }
    // Resizing may shift the window, so its corner is noted before and restored after.
    QPoint corner = w.main->pos();
    fix_client_size(w);
    w.main->adjustSize();
    w.main->move(corner);
    w.client->update();
}

void client_size(const Window& window, int32_t& width, int32_t& height) {
    const QtWindow& w = self(window);
    double factor = w.client->devicePixelRatioF() / current_scale(w.client);
    // Measured from the widget, not from the recorded size. At factor 0.75, 100 surface pixels
    // were given 134 logical ones, and 134 * 0.75 = 100.5 rounds down to 100 again.
    width = static_cast<int32_t>(std::floor(w.client->width() * factor + 1e-9));
    height = static_cast<int32_t>(std::floor(w.client->height() * factor + 1e-9));
}

void invalidate(Window& window) {
    QtWindow& w = self(window);
    // Test and set in one step, so of several threads invalidating at once just one queues the
    // paint.
    if (w.paint_queued.exchange(true)) {
        return;  // one paint serves every invalidation before it
    }
    QtWindow* p = &w;
    QMetaObject::invokeMethod(
        w.client,
        [p] {
            // Cleared before the handler runs, so that an invalidation made while painting queues
            // another paint and is not lost.
            p->paint_queued = false;
            if (p->handlers.paint != nullptr) {
                p->handlers.paint(*p);
            }
            p->client->update();
        },
        Qt::QueuedConnection);
}

void present(Window& window) {
    QtWindow& w = self(window);
    post_to(w.client, [client = w.client] { client->update(); });
}

// Updates the client where the surface was presented: each rectangle in
// logical pixels, rounded outward.
void update_dirty(QtWindow& w) {
    QRegion dirty;
    {
        // Region and flag are taken together: a rectangle added after this finds the flag clear
        // and posts its own update.
        std::lock_guard<std::mutex> guard(w.dirty_mutex);
        dirty.swap(w.dirty);
        w.dirty_queued = false;
    }
    const double factor = w.client->devicePixelRatioF() / current_scale(w.client);
    for (const QRect& r : dirty) {
        // At factor 0.75 a rectangle from 10 up to 15 covers 13.33 to 20 logical pixels and
        // updates 13 up to 20. Rounding inward would leave stale edges.
        const int left = static_cast<int>(std::floor(r.left() / factor + 1e-9));
        const int top = static_cast<int>(std::floor(r.top() / factor + 1e-9));
        const int right = static_cast<int>(std::ceil((r.right() + 1) / factor - 1e-9));
        const int bottom = static_cast<int>(std::ceil((r.bottom() + 1) / factor - 1e-9));
        w.client->update(QRect(left, top, right - left, bottom - top));
    }
}

void present_rect(Window& window, const SurfaceRect& rect) {
    QtWindow& w = self(window);
    if (surface_rect_empty(rect)) {
        return;
    }
    {
        // Rectangles presented before the update runs join it, so a fast
        // animation queues one update, not one per step.
        std::lock_guard<std::mutex> guard(w.dirty_mutex);
        w.dirty += QRect(rect.x, rect.y, rect.width, rect.height);
        if (w.dirty_queued) {
            return;
        }
        w.dirty_queued = true;
    }
    QtWindow* p = &w;
    post_to(w.client, [p] { update_dirty(*p); });
}

int run(Window& window) {
    QtWindow& w = self(window);
    if (w.quit) {
        return w.quit_code;
    }
    int code = QApplication::exec();
    // The posted code wins; exec's own result counts only when the loop ended without post_quit.
    return w.quit ? w.quit_code.load() : code;
}

void post_quit(Window& window, int code) {
    QtWindow& w = self(window);
    // Stored before the flag, because run reads the code as soon as it sees quit set.
    w.quit_code = code;
    w.quit = true;
    // Queued, so that a quit posted before the loop runs ends it at once.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [code] { QCoreApplication::exit(code); },
        Qt::QueuedConnection);
}

// Filled by position, so the order must follow the fields of WindowOps. Swapping entries of the
// same signature, such as invalidate and present, would still compile.
const WindowOps QT_WINDOW_OPS = {
    destroy,       show,      set_title,       title,       enable_menu_item,
    set_menu_item, menu_item, set_client_size, client_size, invalidate,
    present,       present_rect, message_box, run_dialog, open_file, run,
    post_quit,     ask,       show_menu_item,
};

}  // namespace

int window_qt_scale(double device_pixel_ratio) {
    // Rounds to the nearest whole number, halves upward: 1.25 gives 1 and 1.5 gives 2. Ratios
    // below 0.5 would give 0, by which callers divide, hence the minimum of 1.
    int scale = static_cast<int>(std::lround(device_pixel_ratio));
    return scale < 1 ? 1 : scale;
}

WindowPtr window_qt_create(const WindowSpec& spec) {
    // Qt widgets cannot exist before the application object, so the caller gets an empty pointer.
    if (QCoreApplication::instance() == nullptr) {
        return WindowPtr();
    }
    auto* w = new QtWindow();
    w->ops = &QT_WINDOW_OPS;
    w->handlers = spec.handlers;
    w->surface_lock = nullptr;
    w->surface = surface_create(spec.client_width, spec.client_height);
    if (!w->surface) {
        delete w;
        return WindowPtr();
    }
    w->client_width = spec.client_width;
    w->client_height = spec.client_height;

    // A caption with a system menu and a close box, no sizing border, no
    // minimize or maximize box.
    w->main = new MainWidget(w);
    w->main->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    w->main->setWindowTitle(qs(spec.title));
    w->client = new ClientWidget(w);
    w->main->setCentralWidget(w->client);
    // Makes the main widget follow its contents' size, so the user cannot resize it and the
    // client's fixed size decides.
    w->main->layout()->setSizeConstraint(QLayout::SetFixedSize);

    if (spec.menu != nullptr) {
        build_menu(*w, *spec.menu);
    }
    // Comes after the menu is built, so that adjustSize counts the menu bar too.
    fix_client_size(*w);
    w->main->adjustSize();
    w->main->move(spec.x, spec.y);
    return WindowPtr(w);
}

QMainWindow* window_qt_main(Window& window) { return self(window).main; }

QWidget* window_qt_client(Window& window) { return self(window).client; }
