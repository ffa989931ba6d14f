/*
 * Puts up modal Qt boxes over the main window and waits in exec() for the user. A box lives on the
 * stack of its call, and exec() spins a nested event loop, so timers and queued wakes can still be
 * delivered before the call returns.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <QPushButton>

#include <QMessageBox>
#include <QPointer>

#include "ui/qt/window_qt_private.h"

namespace window_qt {

void message_box(Window& window, const std::string& text, const std::string& caption, MessageIcon icon) {
    QtWindow& w = self(window);
    // An icon that is neither Error nor Warning falls through to Information.
    QMessageBox::Icon qicon = icon == MessageIcon::Error     ? QMessageBox::Critical
                              : icon == MessageIcon::Warning ? QMessageBox::Warning
                                                             : QMessageBox::Information;
    QMessageBox box(qicon, qs(caption), qs(text), QMessageBox::Ok, w.main);
    box.exec();
}

}  // namespace window_qt

namespace window_qt {

int32_t ask(Window& window, const std::string& text, const std::string& caption,
            const std::vector<std::string>& buttons, int32_t default_index, int32_t cancel_index) {
    QtWindow& w = self(window);
    QMessageBox box(QMessageBox::Question, qs(caption), qs(text), QMessageBox::NoButton, w.main);
    std::vector<QPushButton*> pushed;
    for (size_t i = 0; i < buttons.size(); ++i) {
        // With three buttons and cancel_index 2, buttons 0 and 1 accept and button 2 rejects.
        QMessageBox::ButtonRole role =
            static_cast<int32_t>(i) == cancel_index ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
        pushed.push_back(box.addButton(qs(buttons[i]), role));
    }
    if (default_index >= 0 && default_index < static_cast<int32_t>(pushed.size())) {
        box.setDefaultButton(pushed[static_cast<size_t>(default_index)]);
    }
    if (cancel_index >= 0 && cancel_index < static_cast<int32_t>(pushed.size())) {
        box.setEscapeButton(pushed[static_cast<size_t>(cancel_index)]);
    }
    box.exec();
    // The platform may lay the buttons out in another order, so the answer is found by pointer:
    // pushed keeps the caller's order.
    for (size_t i = 0; i < pushed.size(); ++i) {
        if (box.clickedButton() == pushed[i]) {
            return static_cast<int32_t>(i);
        }
    }
    return cancel_index;
}

}  // namespace window_qt
