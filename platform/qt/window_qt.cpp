#include "platform/qt/window_qt.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSortFilterProxyModel>
#include <QThread>

namespace {

bool on_main_thread() {
    return QCoreApplication::instance() != nullptr &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Runs f on the thread of context: at once on that thread, else queued
// without waiting.
template <class F>
void post_to(QObject* context, F f) {
    if (on_main_thread()) {
        f();
    } else {
        QMetaObject::invokeMethod(context, std::move(f), Qt::QueuedConnection);
    }
}

// Runs f on the thread of context and waits for it.
template <class F>
void call_on(QObject* context, F f) {
    if (on_main_thread()) {
        f();
    } else {
        QMetaObject::invokeMethod(context, std::move(f), Qt::BlockingQueuedConnection);
    }
}

// Runs f on the thread of context and waits for it, unless cancelled()
// turns true first: then it returns false at once, and f, if it has not
// started yet, never runs. f must own what it uses, since the waiter may be
// gone when it runs.
template <class F>
bool call_on_unless(QObject* context, F f, bool (*cancelled)()) {
    if (on_main_thread() || cancelled == nullptr) {
        call_on(context, std::move(f));
        return true;
    }
    struct Call {
        std::mutex mutex;
        std::condition_variable done_changed;
        bool started = false;
        bool done = false;
        bool abandoned = false;
    };
    auto call = std::make_shared<Call>();
    QMetaObject::invokeMethod(
        context,
        [call, f = std::move(f)]() mutable {
            {
                std::lock_guard<std::mutex> guard(call->mutex);
                if (call->abandoned) {
                    return;
                }
                call->started = true;
            }
            f();
            std::lock_guard<std::mutex> guard(call->mutex);
            call->done = true;
            call->done_changed.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> guard(call->mutex);
    // Nothing signals the cancel, so it is looked at in short slices.
    while (!call->done) {
        if (cancelled()) {
            call->abandoned = true;
            return false;
        }
        call->done_changed.wait_for(guard, std::chrono::milliseconds(10));
    }
    return true;
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The text of a label that has no control to jump to: its mnemonic marks
// taken out, "&&" kept as one "&".
QString without_mnemonic(const std::string& text) {
    QString out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += QChar::fromLatin1(text[i]);
    }
    return out;
}

struct QtWindow;

class ClientWidget : public QWidget {
public:
    explicit ClientWidget(QtWindow* window) : window_(window) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setCursor(Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QtWindow* window_;
};

class MainWidget : public QMainWindow {
public:
    explicit MainWidget(QtWindow* window) : window_(window) {}

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QtWindow* window_;
};

struct QtWindow : Window {
    MainWidget* main = nullptr;
    ClientWidget* client = nullptr;
    std::vector<QAction*> actions;
    std::atomic<bool> paint_queued{false};
    std::atomic<bool> quit{false};
    std::atomic<int> quit_code{0};
    int32_t client_width = 0;   // in surface pixels
    int32_t client_height = 0;
};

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
    int width = static_cast<int>(std::ceil(w.client_width * scale / ratio - 1e-9));
    int height = static_cast<int>(std::ceil(w.client_height * scale / ratio - 1e-9));
    w.client->setFixedSize(width, height);
}

void ClientWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    std::unique_lock<std::mutex> lock;
    if (window_->surface_lock != nullptr) {
        lock = std::unique_lock<std::mutex>(*window_->surface_lock);
    }
    const Surface* surface = window_->surface.get();
    if (surface == nullptr || surface->width <= 0 || surface->height <= 0) {
        return;
    }
    QImage image(reinterpret_cast<const uchar*>(surface->pixels.data()), surface->width,
                 surface->height, surface->width * 4, QImage::Format_RGB32);
    // Shown at a whole multiple of its size; without smoothing, every
    // surface pixel becomes a sharp square of scale x scale device pixels.
    int scale = current_scale(this);
    image.setDevicePixelRatio(devicePixelRatioF() / scale);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QPointF(0, 0), image);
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

// ---------------------------------------------------------------------------
// Dialogs

class ResourceDialog;

struct QtDialog : Dialog {
    ResourceDialog* widget;
};

class ResourceDialog : public QDialog {
public:
    ResourceDialog(QWidget* owner, const DialogResource& resource, DialogProc proc,
                   const Surface* picture);

    int32_t run();
    void set_text(int32_t id, const std::string& text);
    std::string text(int32_t id) const;

protected:
    void reject() override { send(DialogMessage::Command, DIALOG_CANCEL); }
    void accept() override { send(DialogMessage::Command, DIALOG_OK); }
    void closeEvent(QCloseEvent* event) override;

private:
    void send(DialogMessage message, int32_t command);

    QtDialog record_;
    DialogProc proc_;
    std::map<int32_t, QWidget*> controls_;
};

void qt_dialog_set_text(Dialog& dialog, int32_t id, const std::string& text) {
    static_cast<QtDialog&>(dialog).widget->set_text(id, text);
}

std::string qt_dialog_text(const Dialog& dialog, int32_t id) {
    return static_cast<const QtDialog&>(dialog).widget->text(id);
}

void qt_dialog_end(Dialog& dialog, int32_t value) {
    dialog.ended = true;
    dialog.end_value = value;
}

const DialogOps QT_DIALOG_OPS = {qt_dialog_set_text, qt_dialog_text, qt_dialog_end};

ResourceDialog::ResourceDialog(QWidget* owner, const DialogResource& resource,
                               DialogProc proc, const Surface* picture)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      proc_(proc) {
    record_.ops = &QT_DIALOG_OPS;
    record_.resource = &resource;
    record_.ended = false;
    record_.end_value = -1;
    record_.widget = this;

    setWindowTitle(qs(resource.caption));
    setModal(true);
    QFont font = QApplication::font("QMessageBox");
    QString family = qs(resource.font);
    if (!family.isEmpty() && QFontDatabase::hasFamily(family)) {
        font.setFamily(family);
    }
    if (resource.point_size > 0) {
        font.setPointSize(resource.point_size);
    }
    setFont(font);
    QFontMetrics metrics(font);
    DialogBaseUnits base = dialog_base_units(
        metrics.horizontalAdvance(
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")),
        metrics.height());
    auto rect = [&](const ControlResource& c) {
        return QRect(dialog_units_to_x(base, c.x), dialog_units_to_y(base, c.y),
                     dialog_units_to_x(base, c.width), dialog_units_to_y(base, c.height));
    };

    std::vector<QLabel*> labels_waiting;  // labels whose buddy comes next
    for (const ControlResource& c : resource.controls) {
        QWidget* widget = nullptr;
        switch (c.kind) {
        case ControlKind::Label: {
            auto* label = new QLabel(this);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setText(without_mnemonic(c.text));
            if (c.text.find('&') != std::string::npos) {
                label->setText(qs(c.text));
                labels_waiting.push_back(label);
            }
            widget = label;
            break;
        }
        case ControlKind::Picture: {
            auto* label = new QLabel(this);
            if (picture != nullptr && picture->width > 0 && picture->height > 0) {
                QImage image(reinterpret_cast<const uchar*>(picture->pixels.data()),
                             picture->width, picture->height, picture->width * 4,
                             QImage::Format_RGB32);
                label->setPixmap(QPixmap::fromImage(image.copy()));
                label->setFixedSize(picture->width, picture->height);
            }
            widget = label;
            break;
        }
        case ControlKind::Edit: {
            auto* edit = new QLineEdit(this);
            edit->setText(qs(c.text));
            if (c.flags & CONTROL_DIGITS) {
                edit->setValidator(new QRegularExpressionValidator(
                    QRegularExpression(QStringLiteral("[0-9]*")), edit));
            }
            if (c.flags & CONTROL_READ_ONLY) {
                edit->setReadOnly(true);
            }
            widget = edit;
            break;
        }
        case ControlKind::Button:
        case ControlKind::DefaultButton: {
            auto* button = new QPushButton(qs(c.text), this);
            bool is_default = c.kind == ControlKind::DefaultButton;
            button->setDefault(is_default);
            button->setAutoDefault(is_default);
            int32_t id = c.id;
            connect(button, &QPushButton::clicked, this,
                    [this, id] { send(DialogMessage::Command, id); });
            widget = button;
            break;
        }
        }
        if (c.kind != ControlKind::Picture || picture == nullptr) {
            widget->setGeometry(rect(c));
        } else {
            widget->move(rect(c).topLeft());
        }
        if (c.kind == ControlKind::Edit || c.kind == ControlKind::Button ||
            c.kind == ControlKind::DefaultButton) {
            for (QLabel* label : labels_waiting) {
                label->setBuddy(widget);
            }
            labels_waiting.clear();
        }
        if (c.id >= 0) {
            controls_[c.id] = widget;
        }
    }
    for (QLabel* label : labels_waiting) {
        label->setText(without_mnemonic(label->text().toStdString()));
    }
    setFixedSize(dialog_units_to_x(base, resource.width),
                 dialog_units_to_y(base, resource.height));
}

void ResourceDialog::set_text(int32_t id, const std::string& text) {
    auto it = controls_.find(id);
    if (it == controls_.end()) {
        return;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(it->second)) {
        edit->setText(qs(text));
    } else if (auto* button = qobject_cast<QPushButton*>(it->second)) {
        button->setText(qs(text));
    } else if (auto* label = qobject_cast<QLabel*>(it->second)) {
        label->setText(qs(text));
    }
}

std::string ResourceDialog::text(int32_t id) const {
    auto it = controls_.find(id);
    if (it == controls_.end()) {
        return std::string();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(it->second)) {
        return edit->text().toStdString();
    }
    if (auto* button = qobject_cast<QPushButton*>(it->second)) {
        return button->text().toStdString();
    }
    if (auto* label = qobject_cast<QLabel*>(it->second)) {
        return label->text().toStdString();
    }
    return std::string();
}

void ResourceDialog::send(DialogMessage message, int32_t command) {
    if (record_.ended) {
        return;
    }
    proc_(record_, message, command);
    if (record_.ended) {
        QDialog::done(0);
    }
}

void ResourceDialog::closeEvent(QCloseEvent* event) {
    if (!record_.ended) {
        send(DialogMessage::Close, 0);
    }
    if (record_.ended) {
        event->accept();
    } else {
        event->ignore();
    }
}

int32_t ResourceDialog::run() {
    proc_(record_, DialogMessage::Init, 0);
    if (record_.ended) {
        return record_.end_value;
    }
    exec();
    return record_.ended ? record_.end_value : -1;
}

// ---------------------------------------------------------------------------
// The window's operations

void destroy(Window& window) {
    QtWindow* w = &self(window);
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

std::string title(const Window& window) {
    return self(window).main->windowTitle().toStdString();
}

QAction* find_action(const QtWindow& w, int32_t id) {
    for (QAction* action : w.actions) {
        if (action->data().toInt() == id) {
            return action;
        }
    }
    return nullptr;
}

void enable_menu_item(Window& window, int32_t id, bool enabled) {
    QtWindow& w = self(window);
    QtWindow* p = &w;
    post_to(w.main, [p, id, enabled] {
        if (QAction* action = find_action(*p, id)) {
            action->setEnabled(enabled);
        }
    });
}

void set_menu_item(Window& window, int32_t id, int32_t new_id, const std::string& text) {
    QtWindow& w = self(window);
    QtWindow* p = &w;
    QString label = qs(text);
    post_to(w.main, [p, id, new_id, label] {
        if (QAction* action = find_action(*p, id)) {
            action->setData(new_id);
            action->setText(label);
        }
    });
}

MenuItemState menu_item(const Window& window, int32_t id) {
    const QtWindow& w = self(window);
    if (QAction* action = find_action(w, id)) {
        return {true, action->isEnabled(), action->text().toStdString()};
    }
    return {false, false, std::string()};
}

void set_client_size(Window& window, int32_t width, int32_t height) {
    QtWindow& w = self(window);
    {
        std::unique_lock<std::mutex> lock;
        if (w.surface_lock != nullptr) {
            lock = std::unique_lock<std::mutex>(*w.surface_lock);
        }
        surface_resize(*w.surface, width, height);
        w.client_width = width;
        w.client_height = height;
    }
    QPoint corner = w.main->pos();
    fix_client_size(w);
    w.main->adjustSize();
    w.main->move(corner);
    w.client->update();
}

void client_size(const Window& window, int32_t& width, int32_t& height) {
    const QtWindow& w = self(window);
    double factor = w.client->devicePixelRatioF() / current_scale(w.client);
    width = static_cast<int32_t>(std::floor(w.client->width() * factor + 1e-9));
    height = static_cast<int32_t>(std::floor(w.client->height() * factor + 1e-9));
}

void invalidate(Window& window) {
    QtWindow& w = self(window);
    if (w.paint_queued.exchange(true)) {
        return;  // one paint serves every invalidation before it
    }
    QtWindow* p = &w;
    QMetaObject::invokeMethod(
        w.client,
        [p] {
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

void message_box(Window& window, const std::string& text, const std::string& caption,
                 MessageIcon icon) {
    QtWindow& w = self(window);
    QMessageBox::Icon qicon = icon == MessageIcon::Error     ? QMessageBox::Critical
                              : icon == MessageIcon::Warning ? QMessageBox::Warning
                                                             : QMessageBox::Information;
    QPointer<QMainWindow> owner = w.main;
    call_on_unless(
        w.main,
        [owner, qicon, caption = qs(caption), text = qs(text)] {
            if (owner.isNull()) {
                return;
            }
            QMessageBox box(qicon, caption, text, QMessageBox::Ok, owner.data());
            box.exec();
        },
        w.calls_cancelled);
}

int32_t run_dialog(Window& window, const DialogResource& resource, DialogProc proc,
                   const Surface* picture) {
    QtWindow& w = self(window);
    // The resource and the picture are the application's, alive as long as
    // the window; the result is shared with the call, which may outlive
    // this frame when it is cancelled.
    auto result = std::make_shared<std::atomic<int32_t>>(-1);
    QPointer<QMainWindow> owner = w.main;
    const DialogResource* res = &resource;
    bool finished = call_on_unless(
        w.main,
        [owner, res, proc, picture, result] {
            if (owner.isNull()) {
                return;
            }
            ResourceDialog dialog(owner.data(), *res, proc, picture);
            *result = dialog.run();
        },
        w.calls_cancelled);
    return finished ? result->load() : -1;
}

// Shows only folders and executable files while an executable filter is
// selected. The file dialog takes a filter's patterns from the parentheses
// of its name, which for "(executable files)" would be two words; so the
// model's name patterns are cleared and this proxy does the choosing.
class ExecutableFilter : public QSortFilterProxyModel {
public:
    void set_active(bool active) {
        active_ = active;
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!active_ || files == nullptr) {
            return true;
        }
        QFileInfo info = files->fileInfo(files->index(row, 0, parent));
        return info.isDir() || info.isExecutable();
    }

private:
    bool active_ = false;
};

void apply_filter(QFileDialog& dialog, ExecutableFilter& proxy, const FileDialog& record,
                  int index) {
    if (index < 0 || index >= static_cast<int>(record.filters.size())) {
        return;
    }
    bool executable = record.filters[static_cast<size_t>(index)].executable;
    if (executable) {
        if (auto* model = dialog.findChild<QFileSystemModel*>()) {
            model->setNameFilters(QStringList());
        }
    }
    proxy.set_active(executable);
}

bool open_file(Window& window, FileDialog& record) {
    QtWindow& w = self(window);
    bool chosen = false;
    call_on(w.main, [&] {
        QFileDialog dialog(w.main, qs(record.title));
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setAcceptMode(record.saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(record.must_exist == FileMustExist::File ? QFileDialog::ExistingFile
                                                                    : QFileDialog::AnyFile);
        QStringList names;
        for (const FileFilter& filter : record.filters) {
            names << qs(filter.name);
        }
        auto* proxy = new ExecutableFilter();  // the dialog takes it over
        dialog.setProxyModel(proxy);
        dialog.setNameFilters(names);
        int index = std::clamp<int>(record.filter_index, 0,
                                    std::max<int>(0, static_cast<int>(names.size()) - 1));
        if (!names.isEmpty()) {
            dialog.selectNameFilter(names[index]);
        }
        apply_filter(dialog, *proxy, record, index);
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog, proxy, &record, names](const QString& name) {
                             apply_filter(dialog, *proxy, record,
                                          static_cast<int>(names.indexOf(name)));
                         });
        // Only for saving: a file chosen for loading is taken as it is.
        if (record.saving && !record.default_extension.empty()) {
            dialog.setDefaultSuffix(qs(record.default_extension));
        }
        if (!record.file_name.empty()) {
            QFileInfo info(qs(record.file_name));
            if (info.dir().exists()) {
                dialog.setDirectory(info.absolutePath());
            }
            dialog.selectFile(info.fileName());
        }
        for (;;) {
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
                return;
            }
            QString name = dialog.selectedFiles().first();
            QFileInfo info(name);
            if (record.must_exist == FileMustExist::Path && !info.absoluteDir().exists()) {
                QMessageBox::warning(&dialog, qs(record.title),
                                     QStringLiteral("The folder does not exist:\n%1")
                                         .arg(info.absolutePath()));
                continue;
            }
            record.file_name = file_dialog_chosen_name(record, name.toStdString());
            int selected = static_cast<int>(names.indexOf(dialog.selectedNameFilter()));
            if (selected >= 0) {
                record.filter_index = selected;
            }
            chosen = true;
            return;
        }
    });
    return chosen;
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
        QCoreApplication::instance(), [code] { QCoreApplication::exit(code); },
        Qt::QueuedConnection);
}

const WindowOps QT_WINDOW_OPS = {
    destroy,       show,      set_title,       title,       enable_menu_item,
    set_menu_item, menu_item, set_client_size, client_size, invalidate,
    present,       message_box, run_dialog,    open_file,   run,
    post_quit,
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
    w->main->layout()->setSizeConstraint(QLayout::SetFixedSize);

    if (spec.menu != nullptr) {
        QMenuBar* bar = w->main->menuBar();
        bar->setNativeMenuBar(false);
        for (const MenuPopup& popup : spec.menu->popups) {
            QMenu* menu = bar->addMenu(qs(popup.text));
            QObject::connect(menu, &QMenu::aboutToShow, w->main, [w] {
                if (w->handlers.init_menu != nullptr) {
                    w->handlers.init_menu(*w);
                }
            });
            for (const MenuItem& item : popup.items) {
                if (item.id == 0) {
                    menu->addSeparator();
                    continue;
                }
                QAction* action = menu->addAction(qs(item.text));
                action->setData(item.id);
                QObject::connect(action, &QAction::triggered, w->main, [w, action] {
                    if (w->handlers.command != nullptr) {
                        w->handlers.command(*w, action->data().toInt());
                    }
                });
                w->actions.push_back(action);
            }
        }
    }
    fix_client_size(*w);
    w->main->adjustSize();
    w->main->move(spec.x, spec.y);
    return WindowPtr(w);
}

QMainWindow* window_qt_main(Window& window) { return self(window).main; }

QWidget* window_qt_client(Window& window) { return self(window).client; }
