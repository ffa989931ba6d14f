#include "ui/qt/window_qt.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLayout>
#include <QMenuBar>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/qt/window_qt_private.h"

namespace window_qt {

QtWindow& self(Window& window) { return static_cast<QtWindow&>(window); }
const QtWindow& self(const Window& window) { return static_cast<const QtWindow&>(window); }

int current_scale(const QWidget* widget) { return window_qt_scale(widget->devicePixelRatioF()); }

ClientWidget::ClientWidget(QtWindow* window) : window_(window) {
    setFrameShape(QFrame::NoFrame);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::StrongFocus);
}

double ClientWidget::unit() const {
    return static_cast<double>(window_->zoom * current_scale(this)) / devicePixelRatioF();
}

QSize ClientWidget::content_size() const {
    const double u = unit();
    return QSize(static_cast<int>(std::ceil(window_->client_width * u - 1e-9)),
                 static_cast<int>(std::ceil(window_->client_height * u - 1e-9)));
}

QPointF ClientWidget::picture_origin() const {
    const QSize content = content_size();
    const QSize view = viewport()->size();
    // Centred while it is smaller than the view, at whole logical pixels.
    const int margin_x = std::max(0, (view.width() - content.width()) / 2);
    const int margin_y = std::max(0, (view.height() - content.height()) / 2);
    return QPointF(margin_x - horizontalScrollBar()->value(), margin_y - verticalScrollBar()->value());
}

bool ClientWidget::picture_pixel(QPointF point, int32_t& x, int32_t& y) const {
    const QPointF origin = picture_origin();
    const double u = unit();
    const double px = std::floor((point.x() - origin.x()) / u + 1e-9);
    const double py = std::floor((point.y() - origin.y()) / u + 1e-9);
    if (px < 0 || py < 0 || px >= window_->client_width || py >= window_->client_height) {
        return false;
    }
    x = static_cast<int32_t>(px);
    y = static_cast<int32_t>(py);
    return true;
}

void ClientWidget::sync() {
    const QSize content = content_size();
    // Without scroll bars when the whole picture fits the room they would
    // leave: otherwise bars shown for a larger zoom would keep themselves.
    QSize view = viewport()->size();
    const QSize room = maximumViewportSize();
    if (content.width() <= room.width() && content.height() <= room.height()) {
        view = room;
    }
    const double u = unit();
    const int step = std::max(1, static_cast<int>(16 * u));
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - view.width()));
    verticalScrollBar()->setRange(0, std::max(0, content.height() - view.height()));
    horizontalScrollBar()->setPageStep(std::max(1, view.width()));
    verticalScrollBar()->setPageStep(std::max(1, view.height()));
    horizontalScrollBar()->setSingleStep(step);
    verticalScrollBar()->setSingleStep(step);

    // The picture pixels in view, whole ones and parts.
    const QPointF origin = picture_origin();
    auto first = [u](double o, int32_t limit) {
        return static_cast<int32_t>(std::clamp(std::floor(-o / u + 1e-9), 0.0, static_cast<double>(limit)));
    };
    auto last = [u](double o, int extent, int32_t limit) {
        return static_cast<int32_t>(std::clamp(std::ceil((extent - o) / u - 1e-9), 0.0, static_cast<double>(limit)));
    };
    const int32_t x0 = first(origin.x(), window_->client_width);
    const int32_t y0 = first(origin.y(), window_->client_height);
    const int32_t x1 = std::max(x0, last(origin.x(), view.width(), window_->client_width));
    const int32_t y1 = std::max(y0, last(origin.y(), view.height(), window_->client_height));
    bool moved = false;
    Surface& surface = *window_->surface;
    if (surface.offset_x != x0 || surface.offset_y != y0 || surface.width != x1 - x0 || surface.height != y1 - y0) {
        if (surface.width != x1 - x0 || surface.height != y1 - y0) {
            surface_resize(surface, x1 - x0, y1 - y0);
        }
        surface.offset_x = x0;
        surface.offset_y = y0;
        moved = true;
    }
    // What came into view is painted now, before it is shown.
    if (moved && window_->handlers.paint != nullptr) {
        window_->handlers.paint(window_->handlers.context, *window_);
    }
    viewport()->update();
}

void ClientWidget::zoom_to(int zoom, QPointF anchor) {
    zoom = std::clamp(zoom, 1, 8);
    if (zoom == window_->zoom) {
        return;
    }
    const QPointF origin = picture_origin();
    const QPointF point((anchor.x() - origin.x()) / unit(), (anchor.y() - origin.y()) / unit());
    window_->zoom = zoom;
    // The ranges first, so that the new values are not cut to the old ones.
    const QSize content = content_size();
    const QSize view = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - view.width()));
    verticalScrollBar()->setRange(0, std::max(0, content.height() - view.height()));
    const double u = unit();
    const int margin_x = std::max(0, (viewport()->width() - content.width()) / 2);
    const int margin_y = std::max(0, (viewport()->height() - content.height()) / 2);
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(margin_x + point.x() * u - anchor.x())));
    verticalScrollBar()->setValue(static_cast<int>(std::lround(margin_y + point.y() * u - anchor.y())));
    sync();
}

void ClientWidget::paintEvent(QPaintEvent* event) {
    // Only the area asked for is drawn, so that presenting a sprite's step
    // costs the sprite's pixels and not the window's.
    QPainter painter(viewport());
    const QRect area = event->rect();
    const Surface* surface = window_->surface.get();
    if (surface == nullptr || surface->width <= 0 || surface->height <= 0) {
        painter.fillRect(area, Qt::white);
        return;
    }
    // Each surface pixel becomes a sharp square of unit() logical pixels, a
    // whole number of device pixels: no smoothing.
    const double u = unit();
    const QPointF origin = picture_origin();
    const QRectF shown(origin.x() + surface->offset_x * u, origin.y() + surface->offset_y * u, surface->width * u,
                       surface->height * u);
    if (!shown.contains(QRectF(area))) {
        painter.fillRect(area, Qt::white);
    }
    auto to_surface = [](double v, int32_t limit, bool up) {
        double rounded = up ? std::ceil(v - 1e-9) : std::floor(v + 1e-9);
        return static_cast<int32_t>(std::clamp(rounded, 0.0, static_cast<double>(limit)));
    };
    const int32_t x0 = to_surface((area.left() - shown.left()) / u, surface->width, false);
    const int32_t y0 = to_surface((area.top() - shown.top()) / u, surface->height, false);
    const int32_t x1 = to_surface((area.right() + 1 - shown.left()) / u, surface->width, true);
    const int32_t y1 = to_surface((area.bottom() + 1 - shown.top()) / u, surface->height, true);
    if (x1 <= x0 || y1 <= y0) {
        return;
    }
    // The surface's pixels are 0x00RRGGBB; Qt's RGB32 wants 0xFF in the top
    // byte, and some paint engines (a window with an alpha channel on X11)
    // read a 0 there as transparent. So the part to show is copied with it.
    QImage image(x1 - x0, y1 - y0, QImage::Format_RGB32);
    for (int32_t row = y0; row < y1; ++row) {
        const Pixel* from = surface->pixels.data() + static_cast<size_t>(row) * surface->width + x0;
        auto* to = reinterpret_cast<uint32_t*>(image.scanLine(row - y0));
        for (int32_t i = 0; i < x1 - x0; ++i) {
            to[i] = from[i] | 0xFF000000u;
        }
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRectF(shown.left() + x0 * u, shown.top() + y0 * u, (x1 - x0) * u, (y1 - y0) * u), image);
    if (!window_->focus_rect.isEmpty() && hasFocus()) {
        // The keyboard's cursor: a frame in the highlight colour, inside the
        // field's wall lines so that it hides none of them.
        const QRect& r = window_->focus_rect;
        const QRectF frame(origin.x() + (r.x() + 1) * u, origin.y() + (r.y() + 1) * u, (r.width() - 2) * u,
                           (r.height() - 2) * u);
        QPen pen(palette().color(QPalette::Highlight));
        pen.setWidthF(std::max(2.0, u));
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const double inset = pen.widthF() / 2;
        painter.drawRect(frame.adjusted(inset, inset, -inset, -inset));
    }
}

void ClientWidget::mousePressEvent(QMouseEvent* event) {
    MouseButton button;
    switch (event->button()) {
    case Qt::LeftButton:
        button = MouseButton::Left;
        break;
    case Qt::RightButton:
        button = MouseButton::Right;
        break;
    case Qt::MiddleButton:
        button = MouseButton::Middle;
        break;
    default:
        return;
    }
    setFocus(Qt::MouseFocusReason);
    int32_t x = 0;
    int32_t y = 0;
    if (!picture_pixel(event->position(), x, y)) {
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
        window_->handlers.mouse_press(window_->handlers.context, *window_, button, modifiers, x, y);
    }
}

void ClientWidget::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (event->modifiers() & Qt::ControlModifier) {
        // Around the pointer: the field under it stays under it.
        if (delta != 0) {
            zoom_to(window_->zoom + (delta > 0 ? 1 : -1), event->position());
        }
        event->accept();
        return;
    }
    if (event->modifiers() & Qt::ShiftModifier) {
        // Across; some systems already turn a shifted wheel into x.
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(bar->value() - delta * bar->singleStep() * 3 / 120);
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void ClientWidget::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (window_->handlers.key_press == nullptr || (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    WindowKey key;
    switch (event->key()) {
    case Qt::Key_Left:
        key = WindowKey::Left;
        break;
    case Qt::Key_Right:
        key = WindowKey::Right;
        break;
    case Qt::Key_Up:
        key = WindowKey::Up;
        break;
    case Qt::Key_Down:
        key = WindowKey::Down;
        break;
    case Qt::Key_Delete:
        key = WindowKey::Delete;
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        key = WindowKey::Plus;
        break;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        key = WindowKey::Minus;
        break;
    case Qt::Key_0:
        key = WindowKey::Zero;
        break;
    case Qt::Key_H:
        key = WindowKey::Home;
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    window_->handlers.key_press(window_->handlers.context, *window_, key,
                                (mods & Qt::ShiftModifier) ? MODIFIER_SHIFT : 0);
    event->accept();
}

void ClientWidget::resizeEvent(QResizeEvent* event) {
    // The maze's bottom row holds the home: a view scrolled to the bottom
    // stays there when it grows or shrinks.
    QScrollBar* bar = verticalScrollBar();
    const bool at_bottom = bar->maximum() > 0 && bar->value() == bar->maximum();
    QAbstractScrollArea::resizeEvent(event);
    sync();
    if (at_bottom) {
        bar->setValue(bar->maximum());
    }
    // A panel or bar that came up in the window took the view's room: the
    // window grows to show the maze whole again, as far as the screen
    // lets it. A size the user gave the window is left alone.
    const QSize content = content_size();
    if (window_->fitted && window_->main->isVisible() && !window_->main->isMaximized() &&
        !window_->main->isFullScreen() &&
        ((event->size().height() < event->oldSize().height() && event->size().height() < content.height()) ||
         (event->size().width() < event->oldSize().width() && event->size().width() < content.width()))) {
        QtWindow* w = window_;
        QMetaObject::invokeMethod(
            this, [w] { fit_to_picture(*w); }, Qt::QueuedConnection);
    }
}

void ClientWidget::scrollContentsBy(int, int) { sync(); }

void ClientWidget::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Reached with the keyboard: the keys edit from here on.
    const Qt::FocusReason reason = event->reason();
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && window_->handlers.focused != nullptr) {
        window_->handlers.focused(window_->handlers.context, *window_);
    }
}

void MainWidget::resizeEvent(QResizeEvent* event) {
    // A size from the window system (the user dragging the frame, a tiling
    // window manager) is the user's; one the program or the window's own
    // layout set is not.
    if (event->spontaneous() && event->size() != window_->main_size) {
        window_->fitted = false;
    }
    QMainWindow::resizeEvent(event);
}

void MainWidget::closeEvent(QCloseEvent* event) {
    // The application decides what closing means; the window stays until it
    // is destroyed.
    event->ignore();
    if (window_->handlers.close != nullptr) {
        window_->handlers.close(window_->handlers.context, *window_);
    }
}

namespace {

// The first local file of a drag, or an empty name.
QString dropped_file(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) {
        return QString();
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            return url.toLocalFile();
        }
    }
    return QString();
}

}  // namespace

void MainWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (window_->handlers.drop_file != nullptr && !dropped_file(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void MainWidget::dropEvent(QDropEvent* event) {
    const QString file = dropped_file(event->mimeData());
    if (window_->handlers.drop_file == nullptr || file.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    // After the drop has ended: opening may ask about unsaved changes.
    QtWindow* w = window_;
    const std::string name = file.toStdString();
    QMetaObject::invokeMethod(
        this, [w, name] { w->handlers.drop_file(w->handlers.context, *w, name); }, Qt::QueuedConnection);
}

}  // namespace window_qt

namespace window_qt {

void keep_on_screen(QtWindow& w) {
    QScreen* screen = w.main->screen() != nullptr ? w.main->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QSize frame = w.main->frameGeometry().size() - w.main->geometry().size();
    const QSize room = area.size() - frame;
    if (w.main->width() > room.width() || w.main->height() > room.height()) {
        w.main->resize(std::min(w.main->width(), room.width()), std::min(w.main->height(), room.height()));
    }
    const QRect outside = w.main->frameGeometry();
    QPoint corner = outside.topLeft();
    corner.setX(std::max(area.left(), std::min(corner.x(), area.right() + 1 - outside.width())));
    corner.setY(std::max(area.top(), std::min(corner.y(), area.bottom() + 1 - outside.height())));
    if (corner != outside.topLeft()) {
        w.main->move(corner);
    }
}

void fit_to_picture(QtWindow& w) {
    ClientWidget* view = w.client;
    const QSize content = view->content_size();
    QScreen* screen = w.main->screen() != nullptr ? w.main->screen() : QGuiApplication::primaryScreen();
    // The room the screen has for the window: its available area less the
    // frame the window system adds (known once the window is shown).
    QSize room(1 << 20, 1 << 20);
    if (screen != nullptr) {
        const QSize frame = w.main->frameGeometry().size() - w.main->geometry().size();
        room = screen->availableGeometry().size() - frame;
    }
    // A maze narrower than the menu bar gets the menu bar's width, so that
    // no menu is folded away; nor is the window narrower than its tool bars
    // let it be.
    const int least_width = std::max(w.main->menuBar()->sizeHint().width(), w.main->minimumSizeHint().width());
    const int scroll_bar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // What the window has around its view (menu bar, tool bars, panels,
    // status line) shows once its layout has placed them: a few rounds.
    for (int round = 0; round < 3; ++round) {
        if (w.main->layout() != nullptr) {
            w.main->layout()->activate();
        }
        const QSize chrome(std::max(0, w.main->width() - view->width()),
                           std::max(0, w.main->height() - view->height()));
        int width = std::max(content.width() + chrome.width(), least_width);
        int height = content.height() + chrome.height();
        if (height > room.height()) {
            width += scroll_bar;  // a vertical bar takes its part
        }
        if (width > room.width()) {
            height += scroll_bar;
        }
        width = std::min(width, room.width());
        height = std::min(height, room.height());
        if (w.main->size() == QSize(width, height)) {
            break;
        }
        w.main->resize(width, height);
    }
    keep_on_screen(w);
    w.main_size = w.main->size();
    w.fitted = true;
    view->sync();
}

}  // namespace window_qt

namespace {

using namespace window_qt;

void destroy(Window& window) {
    QtWindow* w = &self(window);
    delete w->main;
    delete w;
}

// Scrolls to the bottom row now and once more when the window's layout has
// settled (panels and bars placed around the view change its height).
void scroll_to_home(QtWindow& w) {
    QScrollBar* bar = w.client->verticalScrollBar();
    bar->setValue(bar->maximum());
    QPointer<QScrollBar> later = bar;
    QMetaObject::invokeMethod(
        bar,
        [later] {
            if (!later.isNull()) {
                later->setValue(later->maximum());
            }
        },
        Qt::QueuedConnection);
}

void show(Window& window) {
    QtWindow& w = self(window);
    window_invalidate(window);
    w.main->show();
    w.client->setFocus(Qt::OtherFocusReason);
    // The scale depends on the screen the window landed on; a window put
    // back where it was keeps its size.
    if (w.placed) {
        keep_on_screen(w);
        w.client->sync();
    } else {
        fit_to_picture(w);
    }
    scroll_to_home(w);
}

void set_title(Window& window, const std::string& title) { self(window).main->setWindowTitle(qs(title)); }

std::string title(const Window& window) { return self(window).main->windowTitle().toStdString(); }

void set_client_size(Window& window, int32_t width, int32_t height) {
    QtWindow& w = self(window);
    const bool same = w.client_width == width && w.client_height == height;
    // Nothing of the new picture is held until the view says which part is
    // in view.
    surface_resize(*w.surface, 0, 0);
    w.surface->offset_x = 0;
    w.surface->offset_y = 0;
    w.client_width = width;
    w.client_height = height;
    // A window sized, maximized or tiled by the user keeps its size: the
    // picture is shown inside it. One the program sized fits a picture of
    // another size; the same size again (Undo, a recording of the maze)
    // leaves it as it is.
    if (w.fitted && !same) {
        fit_to_picture(w);
    } else {
        w.client->sync();
    }
    if (!same) {
        // Where it does not fit, the view starts at the bottom left.
        w.client->horizontalScrollBar()->setValue(0);
        scroll_to_home(w);
    }
}

void client_size(const Window& window, int32_t& width, int32_t& height) {
    const QtWindow& w = self(window);
    width = w.client_width;
    height = w.client_height;
}

void invalidate(Window& window) {
    QtWindow& w = self(window);
    if (w.paint_queued) {
        return;  // one paint serves every invalidation before it
    }
    w.paint_queued = true;
    QtWindow* p = &w;
    QMetaObject::invokeMethod(
        w.client,
        [p] {
            p->paint_queued = false;
            if (p->handlers.paint != nullptr) {
                p->handlers.paint(p->handlers.context, *p);
            }
            p->client->viewport()->update();
        },
        Qt::QueuedConnection);
}

void present(Window& window) { self(window).client->viewport()->update(); }

// Updates the view where the surface was presented: each rectangle of the
// picture in logical pixels, rounded outward.
void update_dirty(QtWindow& w) {
    QRegion dirty;
    dirty.swap(w.dirty);
    w.dirty_queued = false;
    const double u = w.client->unit();
    const QPointF origin = w.client->picture_origin();
    for (const QRect& r : dirty) {
        const int left = static_cast<int>(std::floor(origin.x() + r.left() * u + 1e-9));
        const int top = static_cast<int>(std::floor(origin.y() + r.top() * u + 1e-9));
        const int right = static_cast<int>(std::ceil(origin.x() + (r.right() + 1) * u - 1e-9));
        const int bottom = static_cast<int>(std::ceil(origin.y() + (r.bottom() + 1) * u - 1e-9));
        w.client->viewport()->update(QRect(left, top, right - left, bottom - top));
    }
}

void present_rect(Window& window, const SurfaceRect& rect) {
    QtWindow& w = self(window);
    if (surface_rect_empty(rect)) {
        return;
    }
    // Rectangles presented before the update runs join it, so a fast
    // animation queues one update, not one per step.
    w.dirty += QRect(rect.x, rect.y, rect.width, rect.height);
    if (w.dirty_queued) {
        return;
    }
    w.dirty_queued = true;
    QtWindow* p = &w;
    QMetaObject::invokeMethod(
        w.client, [p] { update_dirty(*p); }, Qt::QueuedConnection);
}

int run(Window& window) {
    QtWindow& w = self(window);
    if (w.quit) {
        return w.quit_code;
    }
    int code = QApplication::exec();
    return w.quit ? w.quit_code.load() : code;
}

void post_quit(Window& window, int code) {
    QtWindow& w = self(window);
    w.quit_code = code;
    w.quit = true;
    // Queued, so that a quit posted before the loop runs ends it at once.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

void set_zoom(Window& window, int32_t zoom) {
    QtWindow& w = self(window);
    const QSize view = w.client->viewport()->size();
    w.client->zoom_to(zoom, QPointF(view.width() / 2.0, view.height() / 2.0));
}

int32_t zoom(const Window& window) { return self(window).zoom; }

int32_t fit_zoom(const Window& window) {
    const QtWindow& w = self(window);
    // The room of the view without scroll bars.
    const QSize room = w.client->maximumViewportSize();
    const double unit = w.client->unit() / w.zoom;  // at zoom 1
    int zoom = 1;
    while (zoom < 8 && w.client_width * unit * (zoom + 1) <= room.width() + 1e-9 &&
           w.client_height * unit * (zoom + 1) <= room.height() + 1e-9) {
        ++zoom;
    }
    return zoom;
}

void set_place(Window& window, const WindowPlace& place) {
    QtWindow& w = self(window);
    QRect wanted(place.x, place.y, std::max(1, place.width), std::max(1, place.height));
    // The screen that shows most of it, else the window's own.
    QScreen* best = nullptr;
    int64_t best_area = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect shared = screen->availableGeometry().intersected(wanted);
        const int64_t area = int64_t{shared.width()} * shared.height();
        if (!shared.isEmpty() && area > best_area) {
            best = screen;
            best_area = area;
        }
    }
    QScreen* screen = best;
    if (screen == nullptr) {
        screen = w.main->screen() != nullptr ? w.main->screen() : QGuiApplication::primaryScreen();
    }
    if (screen != nullptr) {
        const QRect area = screen->availableGeometry();
        wanted.setWidth(std::min(wanted.width(), area.width()));
        wanted.setHeight(std::min(wanted.height(), area.height()));
        if (best == nullptr || best_area < int64_t{wanted.width()} * wanted.height() / 4) {
            // Not on a screen, or mostly off it: into the screen's corner.
            wanted.moveTopLeft(
                QPoint(std::max(area.left(), std::min(wanted.left(), area.right() + 1 - wanted.width())),
                       std::max(area.top(), std::min(wanted.top(), area.bottom() + 1 - wanted.height()))));
        }
    }
    // The place inside the frame, as place() tells it: the frame is not
    // known before the window is shown, and moving by it would put the
    // window one title bar higher at every launch.
    w.main->setGeometry(wanted);
    w.placed = true;
    w.fitted = !place.sized && !place.maximized;
    w.main_size = w.main->size();
    if (place.maximized) {
        w.main->setWindowState(w.main->windowState() | Qt::WindowMaximized);
    }
    keep_on_screen(w);
}

WindowPlace place(const Window& window) {
    const QtWindow& w = self(window);
    const bool maximized = w.main->isMaximized();
    const QRect inside = maximized ? w.main->normalGeometry() : w.main->geometry();
    return {inside.x(), inside.y(), inside.width(), inside.height(), !w.fitted || maximized, maximized};
}

void set_focus_rect(Window& window, const SurfaceRect& rect) {
    QtWindow& w = self(window);
    w.focus_rect = surface_rect_empty(rect) ? QRect() : QRect(rect.x, rect.y, rect.width, rect.height);
    ClientWidget* view = w.client;
    if (!w.focus_rect.isEmpty()) {
        // Into view, with a field to spare where there is one.
        const double u = view->unit();
        const QPointF origin = view->picture_origin();
        const QRect area(static_cast<int>(origin.x() + (rect.x - 16) * u),
                         static_cast<int>(origin.y() + (rect.y - 16) * u), static_cast<int>((rect.width + 32) * u),
                         static_cast<int>((rect.height + 32) * u));
        QScrollBar* h = view->horizontalScrollBar();
        QScrollBar* v = view->verticalScrollBar();
        const QSize size = view->viewport()->size();
        if (area.left() < 0) {
            h->setValue(h->value() + area.left());
        } else if (area.right() >= size.width()) {
            h->setValue(h->value() + std::min(area.left(), area.right() - size.width() + 1));
        }
        if (area.top() < 0) {
            v->setValue(v->value() + area.top());
        } else if (area.bottom() >= size.height()) {
            v->setValue(v->value() + std::min(area.top(), area.bottom() - size.height() + 1));
        }
    }
    view->viewport()->update();
}

void set_accessible(Window& window, const std::string& name, const std::string& description) {
    QtWindow& w = self(window);
    QWidget* viewport = w.client->viewport();
    const QString new_name = qs(name);
    const QString new_description = qs(description);
    if (viewport->accessibleName() != new_name) {
        viewport->setAccessibleName(new_name);
        w.client->setAccessibleName(new_name);
    }
    if (viewport->accessibleDescription() != new_description) {
        viewport->setAccessibleDescription(new_description);
        w.client->setAccessibleDescription(new_description);
    }
}

void show_page(Window& window, const std::string& title, const std::string& markdown) {
    QtWindow& w = self(window);
    const QString name = QStringLiteral("page:") + qs(title);
    QDialog* page = w.main->findChild<QDialog*>(name, Qt::FindDirectChildrenOnly);
    QTextBrowser* text = nullptr;
    if (page == nullptr) {
        page = new QDialog(w.main, Qt::Window);
        page->setObjectName(name);
        page->setWindowTitle(qs(title));
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        text = new QTextBrowser(page);
        text->setOpenExternalLinks(true);
        layout->addWidget(text);
        page->resize(560, 620);
    } else {
        text = page->findChild<QTextBrowser*>();
    }
    text->setMarkdown(qs(markdown));
    page->show();
    page->raise();
    page->activateWindow();
}

void wake(Window& window) {
    QtWindow& w = self(window);
    if (w.woken.exchange(true)) {
        return;  // one wake serves every call before it runs
    }
    QtWindow* p = &w;
    QMetaObject::invokeMethod(
        w.main,
        [p] {
            p->woken = false;
            if (p->handlers.wake != nullptr) {
                p->handlers.wake(p->handlers.context, *p);
            }
        },
        Qt::QueuedConnection);
}

void set_timer(Window& window, int64_t deadline_ms) {
    QtWindow& w = self(window);
    if (deadline_ms < 0) {
        w.timer->stop();
        return;
    }
    const int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    w.timer->start(static_cast<int>(std::clamp<int64_t>(deadline_ms - now, 0, INT32_MAX)));
}

// Scrolls the view so that rect (picture pixels) is in its middle, along
// the axes asked for.
void centre_on(QtWindow& w, const SurfaceRect& rect, bool across, bool down) {
    ClientWidget* view = w.client;
    const double u = view->unit();
    // The picture's point in the content, whatever the view scrolls to.
    const QPointF origin = view->picture_origin();
    QScrollBar* h = view->horizontalScrollBar();
    QScrollBar* v = view->verticalScrollBar();
    const double cx = origin.x() + h->value() + (rect.x + rect.width / 2.0) * u;
    const double cy = origin.y() + v->value() + (rect.y + rect.height / 2.0) * u;
    const QSize size = view->viewport()->size();
    if (across) {
        h->setValue(static_cast<int>(std::lround(cx - size.width() / 2.0)));
    }
    if (down) {
        v->setValue(static_cast<int>(std::lround(cy - size.height() / 2.0)));
    }
}

void scroll_to(Window& window, const SurfaceRect& rect) {
    QtWindow& w = self(window);
    centre_on(w, rect, true, true);
    // Once more when the window's layout has settled: panels and bars put
    // around the view change its size.
    QPointer<ClientWidget> later = w.client;
    QtWindow* p = &w;
    QMetaObject::invokeMethod(
        w.client,
        [later, p, rect] {
            if (!later.isNull()) {
                centre_on(*p, rect, true, true);
            }
        },
        Qt::QueuedConnection);
}

void follow(Window& window, const SurfaceRect& rect, int32_t margin) {
    QtWindow& w = self(window);
    ClientWidget* view = w.client;
    const double u = view->unit();
    const QPointF origin = view->picture_origin();
    const QSize size = view->viewport()->size();
    const double left = origin.x() + (rect.x - margin) * u;
    const double right = origin.x() + (rect.x + rect.width + margin) * u;
    const double top = origin.y() + (rect.y - margin) * u;
    const double bottom = origin.y() + (rect.y + rect.height + margin) * u;
    centre_on(w, rect, left < 0 || right > size.width(), top < 0 || bottom > size.height());
}

const WindowOps QT_WINDOW_OPS = {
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

int window_qt_scale(double device_pixel_ratio) {
    int scale = static_cast<int>(std::lround(device_pixel_ratio));
    return scale < 1 ? 1 : scale;
}

WindowPtr window_qt_create(const WindowSpec& spec) {
    if (QCoreApplication::instance() == nullptr) {
        return WindowPtr();
    }
    auto* w = new QtWindow();
    w->ops = &QT_WINDOW_OPS;
    w->handlers = spec.handlers;
    w->gui_thread = std::this_thread::get_id();
    w->surface = surface_create(spec.client_width, spec.client_height);
    if (!w->surface) {
        delete w;
        return WindowPtr();
    }
    w->client_width = spec.client_width;
    w->client_height = spec.client_height;

    // A window that can be resized, moved to any screen and maximized; its
    // client area scrolls what does not fit.
    w->main = new MainWidget(w);
    w->main->setWindowTitle(qs(spec.title));
    w->client = new ClientWidget(w);
    w->main->setCentralWidget(w->client);
    // What the user does with the bars, the wheel and the page keys comes
    // as their actions; the program's own scrolling sets their values.
    for (QScrollBar* bar : {w->client->horizontalScrollBar(), w->client->verticalScrollBar()}) {
        QObject::connect(bar, &QAbstractSlider::actionTriggered, w->client, [w](int action) {
            if (action != QAbstractSlider::SliderNoAction && w->handlers.scrolled != nullptr) {
                w->handlers.scrolled(w->handlers.context, *w);
            }
        });
    }
    w->timer = new QTimer(w->main);
    w->timer->setSingleShot(true);
    w->timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(w->timer, &QTimer::timeout, w->main, [w] {
        if (w->handlers.timer != nullptr) {
            w->handlers.timer(w->handlers.context, *w);
        }
    });

    if (spec.menu != nullptr) {
        build_menu(*w, *spec.menu);
    }
    w->main->move(spec.x, spec.y);
    fit_to_picture(*w);
    return WindowPtr(w);
}

QMainWindow* window_qt_main(Window& window) { return self(window).main; }

QWidget* window_qt_client(Window& window) { return self(window).client->viewport(); }

QAbstractScrollArea* window_qt_view(Window& window) { return self(window).client; }
