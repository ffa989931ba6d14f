/*
 * Hands the request to call_on_unless as a closure holding its own copies of both strings, along
 * with the window's cancel function.
 */
#include <string>

#include <QMessageBox>
#include <QPointer>

#include "platform/qt/window_qt_private.h"

namespace window_qt {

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
            // The QPointer reads null once the main window is destroyed, so a late call never
            // builds a box on a dead parent.
            if (owner.isNull()) {
                return;
            }
            QMessageBox box(qicon, caption, text, QMessageBox::Ok, owner.data());
            box.exec();
        },
        w.calls_cancelled);
}

}  // namespace window_qt
