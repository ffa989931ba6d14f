// wscuttel: the simulator's window.

#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QMessageBox>

#include "app/app.h"
#include "app/command_line.h"
#include "app/program.h"
#include "os/process.h"
#include "scuttel_version.h"
#include "ui/qt/console_qt.h"
#include "ui/qt/panels_qt.h"
#include "ui/qt/settings_store_qt.h"
#include "ui/qt/window_qt.h"

namespace {

void ownerless_message_box(const std::string& text, const std::string& caption, MessageIcon icon) {
    QMessageBox box(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::Warning,
                    QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
}

CommandLineParse parse_arguments(int argc, char** argv) {
    return command_line_parse(std::vector<std::string>(argv + 1, argv + argc));
}

int refuse(const CommandLineParse& parse) {
    std::fprintf(stderr, "wscuttel: %s\n%sRun wscuttel --help for more.\n", parse.error.c_str(),
                 command_line_usage().c_str());
    return 2;
}

int print(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // --help, --version and a wrong value need no display: they are
    // answered before Qt starts. An option we do not know may be one of
    // Qt's own (-platform, -style, ...), which QApplication takes out, so
    // the rest is parsed again afterwards.
    CommandLineParse parse = parse_arguments(argc, argv);
    if (parse.action == CommandLineAction::Help)
        return print(command_line_help());
    if (parse.action == CommandLineAction::Version)
        return print(command_line_version());
    if (parse.action == CommandLineAction::Usage && !parse.unknown_option)
        return refuse(parse);
    // Before any thread or child: whatever a run leaves orphaned comes here.
    ProcessReaper reaper;
    process_become_subreaper(reaper);
    QApplication application(argc, argv);
    // The window belongs to the installed desktop entry (its icon and name).
    QGuiApplication::setDesktopFileName(QStringLiteral(SCUTTEL_APP_ID));
    parse = parse_arguments(argc, argv);
    if (parse.action == CommandLineAction::Help)
        return print(command_line_help());
    if (parse.action == CommandLineAction::Version)
        return print(command_line_version());
    if (parse.action == CommandLineAction::Usage)
        return refuse(parse);
    // Qt takes the user's locale; numbers in the dialogs ("%g", strtod) and
    // in maze files keep the decimal point whatever the locale says.
    std::setlocale(LC_NUMERIC, "C");
    std::unique_ptr<SettingsStore> store = settings_store_qt_create();
    WindowSystem system = {window_qt_create, ownerless_message_box, console_qt_create, store.get(), panels_qt_create};
    int code = win_main(system, &parse.options, &reaper);
    store->sync();
    return code;
}
