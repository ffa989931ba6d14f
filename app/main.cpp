// wscuttel: the simulator's window.

#include <clocale>
#include <string>

#include <QApplication>
#include <QMessageBox>

#include "app/main_window.h"
#include "platform/qt/console_qt.h"
#include "platform/qt/window_qt.h"

namespace {

void ownerless_message_box(const std::string& text, const std::string& caption,
                           MessageIcon icon) {
    QMessageBox box(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::Warning,
                    QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok);
    box.exec();
}

const WindowSystem QT_SYSTEM = {window_qt_create, ownerless_message_box, console_qt_create};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Qt takes the user's locale; numbers in the dialogs ("%g", strtod) and
    // in maze files keep the decimal point whatever the locale says.
    std::setlocale(LC_NUMERIC, "C");
    return win_main(QT_SYSTEM);
}
