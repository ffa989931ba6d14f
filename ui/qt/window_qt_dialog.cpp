/*
 * Builds a modal Qt dialog from a resource table and runs it, with the caller's proc deciding what
 * each event does. run_dialog makes a ResourceDialog whose constructor lays out the controls; run
 * then sends Init and enters Qt's event loop. Clicks, Escape and closing go through send to the
 * proc, which reads and changes controls by id through the ops in the shared Dialog record. Ending
 * only marks that record; send sees the mark once the proc returns and closes the widget, and run
 * gives back the stored value.
 */
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include "ui/qt/window_qt.h"
#include "ui/qt/window_qt_private.h"

namespace window_qt {

namespace {

// The text of a label that has no control to jump to: its mnemonic marks
// taken out, "&&" kept as one "&".
QString without_mnemonic(const std::string& text) {
    // A single '&' is dropped, also at the end; of a pair one is kept and the other skipped, so
    // "Save &As && go" becomes "Save As & go".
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

class ResourceDialog;

// The record handed to the proc, with the way back to its widget. The ops below cast a Dialog down
// to this type, so QT_DIALOG_OPS must be set only on a QtDialog.
struct QtDialog : Dialog {
    ResourceDialog* widget;
};

class ResourceDialog : public QDialog {
public:
    ResourceDialog(QWidget* owner, const DialogResource& resource, DialogProc proc, void* context,
                   const Surface* picture);

    int32_t run();
    void set_text(int32_t id, const std::string& text);
    std::string text(int32_t id) const;

protected:
    // Escape ends up here. The base versions would close the dialog at once; these pass the choice
    // to the proc, so the dialog stays open until the proc ends it.
    void reject() override { send(DialogMessage::Command, DIALOG_CANCEL); }
    void accept() override { send(DialogMessage::Command, DIALOG_OK); }
    void closeEvent(QCloseEvent* event) override;

private:
    void send(DialogMessage message, int32_t command);

    QtDialog record_;
    DialogProc proc_;
    void* context_;
    // Owns nothing: the widgets are children of the dialog, which deletes them. Controls with
    // negative ids are not entered, and of two with the same id the later one wins.
    std::map<int32_t, QWidget*> controls_;
};

void qt_dialog_set_text(Dialog& dialog, int32_t id, const std::string& text) {
    static_cast<QtDialog&>(dialog).widget->set_text(id, text);
}

std::string qt_dialog_text(const Dialog& dialog, int32_t id) {
    return static_cast<const QtDialog&>(dialog).widget->text(id);
}

// Closes nothing itself, so the proc can still read controls after this call. If called twice in
// one message, the later value stands.
void qt_dialog_end(Dialog& dialog, int32_t value) {
    dialog.ended = true;
    dialog.end_value = value;
}

const DialogOps QT_DIALOG_OPS = {qt_dialog_set_text, qt_dialog_text, qt_dialog_end};

ResourceDialog::ResourceDialog(QWidget* owner, const DialogResource& resource, DialogProc proc, void* context,
                               const Surface* picture)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), proc_(proc), context_(context) {
    record_.ops = &QT_DIALOG_OPS;
    // Only the address is kept, so the resource must outlive the dialog.
    record_.resource = &resource;
    record_.ended = false;
    record_.end_value = -1;
    record_.widget = this;

    setWindowTitle(qs(resource.caption));
    setModal(true);
    QFont font = QApplication::font("QMessageBox");
    QString family = qs(resource.font);
    // A family that is not installed is passed over, which keeps the message box font instead of a
    // substitute picked by Qt.
    if (!family.isEmpty() && QFontDatabase::hasFamily(family)) {
        font.setFamily(family);
    }
    if (resource.point_size > 0) {
        font.setPointSize(resource.point_size);
    }
    setFont(font);
    // Measured once family and size are settled, since the dialog units below scale with these
    // metrics.
    QFontMetrics metrics(font);
    DialogBaseUnits base = dialog_base_units(
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")),
        metrics.height());
    auto rect = [&](const ControlResource& c) {
        return QRect(dialog_units_to_x(base, c.x), dialog_units_to_y(base, c.y), dialog_units_to_x(base, c.width),
                     dialog_units_to_y(base, c.height));
    };

    std::vector<QLabel*> labels_waiting;  // labels whose buddy comes next
    for (const ControlResource& c : resource.controls) {
        QWidget* widget = nullptr;
        switch (c.kind) {
        case ControlKind::Label: {
            auto* label = new QLabel(this);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setText(without_mnemonic(c.text));
            // Marked text waits for a control to jump to; without a buddy QLabel would show the
            // '&' itself.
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
                QImage image(reinterpret_cast<const uchar*>(picture->pixels.data()), picture->width, picture->height,
                             picture->width * 4, QImage::Format_RGB32);
                // The QImage only borrows the surface's pixels, at width * 4 bytes a row; the copy
                // makes the pixmap independent of them.
                label->setPixmap(QPixmap::fromImage(image.copy()));
                label->setFixedSize(picture->width, picture->height);
            }
            widget = label;
            break;
        }
        case ControlKind::Edit: {
            auto* edit = new QLineEdit(this);
            edit->setText(qs(c.text));
            // The pattern also matches nothing at all, so an empty field passes and its reader has
            // to expect that.
            if (c.flags & CONTROL_DIGITS) {
                edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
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
            // Qt turns autoDefault on for buttons in a dialog, which would let a focused plain
            // button take Enter from the default one.
            button->setAutoDefault(is_default);
            int32_t id = c.id;
            connect(button, &QPushButton::clicked, this, [this, id] { send(DialogMessage::Command, id); });
            widget = button;
            break;
        }
        }
        if (c.kind != ControlKind::Picture || picture == nullptr) {
            widget->setGeometry(rect(c));
        } else {
            widget->move(rect(c).topLeft());
        }
        // Labels in a row share the next edit or button: with two marked labels before one edit,
        // both shortcuts lead to it.
        if (c.kind == ControlKind::Edit || c.kind == ControlKind::Button || c.kind == ControlKind::DefaultButton) {
            for (QLabel* label : labels_waiting) {
                label->setBuddy(widget);
            }
            labels_waiting.clear();
        }
        if (c.id >= 0) {
            controls_[c.id] = widget;
        }
    }
    // No control followed these, so their marks come out after all.
    for (QLabel* label : labels_waiting) {
        label->setText(without_mnemonic(label->text().toStdString()));
    }
    // The table's width is for the controls in the dialog font; the title
    // is drawn in the window system's font, often larger and bold, and must
    // not be cut. A wider dialog keeps its controls in the middle.
    int32_t width = dialog_units_to_x(base, resource.width);
    QFontMetrics title(window_qt_title_font());
    int32_t needed = dialog_width_for_title(title.horizontalAdvance(windowTitle()), title.height());
    if (needed > width) {
        // With 300 needed and a table width of 200, the controls move right by 50. Only direct
        // children are moved, because a nested widget follows its parent and would shift twice.
        const int32_t shift = (needed - width) / 2;
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            child->move(child->pos() + QPoint(shift, 0));
        }
        width = needed;
    }
    setFixedSize(width, dialog_units_to_y(base, resource.height));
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

// An unknown id gives an empty string, just as an empty edit does. A button's text comes back with
// its '&' marks.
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

// Carries the messages that follow Init. Once the record is ended nothing more reaches the proc,
// even if closing brings further events.
void ResourceDialog::send(DialogMessage message, int32_t command) {
    if (record_.ended) {
        return;
    }
    proc_(context_, record_, message, command);
    if (record_.ended) {
        QDialog::done(0);
    }
}

// The proc may refuse: unless it ends the dialog on Close, the event is ignored and the window
// stays.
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
    // Init comes before the dialog is shown, so the proc can fill controls unseen, or end the
    // dialog so that it never appears.
    proc_(context_, record_, DialogMessage::Init, 0);
    if (record_.ended) {
        return record_.end_value;
    }
    exec();
    // The result of exec is not used; -1 stands for a loop that stopped without the proc ending
    // the dialog.
    return record_.ended ? record_.end_value : -1;
}

}  // namespace

int32_t run_dialog(Window& window, const DialogResource& resource, DialogProc proc, void* context,
                   const Surface* picture) {
    // Blocks until the dialog is over, so the picture and context need to live only as long as
    // this call.
    ResourceDialog dialog(self(window).main, resource, proc, context, picture);
    return dialog.run();
}

}  // namespace window_qt

QFont window_qt_title_font() {
    // Most window systems draw titles in bold.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return font;
}
