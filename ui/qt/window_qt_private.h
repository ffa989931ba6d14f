#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractScrollArea>
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMetaObject>
#include <QMouseEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include "ui/window.h"

// What the files of the Qt window share: the window record, its widgets,
// and the operations each file adds to the window's operation table.

namespace window_qt {

inline QString qs(const std::string& text) { return QString::fromStdString(text); }

struct QtWindow;

// The client area: a scrolling view of the picture (the maze, as the
// application draws it at 16 pixels a field), at a whole zoom of 1 to 8 on
// top of the screen's own whole scale. The window surface holds only the
// part of the picture in view; when the view moves, the surface is moved
// over the picture and the paint handler fills it. A picture smaller than
// the view is centred in it.
class ClientWidget : public QAbstractScrollArea {
public:
    explicit ClientWidget(QtWindow* window);

    // Logical pixels per picture pixel.
    double unit() const;
    // Where picture pixel (0, 0) is, in viewport coordinates.
    QPointF picture_origin() const;
    // The content's size in logical pixels at the current zoom.
    QSize content_size() const;
    // Sets the scroll bars' ranges for the picture and the view, then the
    // part of the picture the surface holds (painting it when it moved).
    void sync();
    // Zooms to zoom, keeping the picture point under anchor (viewport
    // coordinates) where it is.
    void zoom_to(int zoom, QPointF anchor);
    // The picture pixel under a viewport point; false off the picture.
    bool picture_pixel(QPointF point, int32_t& x, int32_t& y) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    QtWindow* window_;
};

class MainWidget : public QMainWindow {
public:
    explicit MainWidget(QtWindow* window) : window_(window) { setAcceptDrops(true); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QtWindow* window_;
};

struct QtWindow : Window {
    MainWidget* main = nullptr;
    ClientWidget* client = nullptr;
    std::vector<QAction*> actions;
    QTimer* timer = nullptr;         // window_set_timer
    std::atomic<bool> woken{false};  // a wake is queued
    bool paint_queued = false;
    std::atomic<bool> quit{false};
    std::atomic<int> quit_code{0};
    int32_t client_width = 0;  // the picture's size, in its pixels
    int32_t client_height = 0;
    int zoom = 1;         // 1..8
    bool placed = false;  // moved and sized by set_place
    QRect focus_rect;     // the keyboard's cursor, in picture pixels
    QSize main_size;      // the window's size that fit_to_picture gave it
    // The window has the size fit_to_picture gave it, or one its layout
    // grew to: panels and bars that take the view's room later make it grow
    // again. A size the user (or set_place) gave it ends that.
    bool fitted = false;
    // The surface rectangles presented since the last update of the client,
    // and whether that update is queued.
    QRegion dirty;
    bool dirty_queued = false;
};

QtWindow& self(Window& window);
const QtWindow& self(const Window& window);

// The whole multiple the widget shows surface pixels at.
int current_scale(const QWidget* widget);

// Sizes the window to show the whole picture at its zoom, as far as the
// screen's available area allows, and never narrower than its menu bar.
void fit_to_picture(QtWindow& w);

// Menus (window_qt_menu.cpp).
void build_menu(QtWindow& window, const MenuResource& resource);
void enable_menu_item(Window& window, int32_t id, bool enabled);
void set_menu_item(Window& window, int32_t id, int32_t new_id, const std::string& text);
MenuItemState menu_item(const Window& window, int32_t id);
void show_menu_item(Window& window, int32_t id, bool visible);

// Message boxes (window_qt_message_box.cpp).
void message_box(Window& window, const std::string& text, const std::string& caption, MessageIcon icon);
int32_t ask(Window& window, const std::string& text, const std::string& caption,
            const std::vector<std::string>& buttons, int32_t default_index, int32_t cancel_index);

// Dialogs (window_qt_dialog.cpp).
int32_t run_dialog(Window& window, const DialogResource& resource, DialogProc proc, void* context,
                   const Surface* picture);

// File dialogs (window_qt_file_dialog.cpp).
bool open_file(Window& window, FileDialog& record);

}  // namespace window_qt
