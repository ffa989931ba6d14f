// wscuttel: the simulator's window.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include "app/app.h"
#include "app/command_line.h"
#include "app/main_window.h"
#include "app/program.h"
#include "app/resources.h"
#include "os/process.h"
#include "scuttel_version.h"
#include "ui/qt/console_qt.h"
#include "ui/qt/help_panel_qt.h"
#include "ui/qt/panels_qt.h"
#include "ui/qt/settings_store_qt.h"
#include "ui/qt/task_panel_qt.h"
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

// SIGTERM and SIGHUP end the window as Quit does (the run's controller and
// all it started are ended, unsaved changes asked for), and then the window
// dies of the same signal. The handler only writes to a pipe, which the
// event loop watches.
int quit_pipe[2] = {-1, -1};
volatile sig_atomic_t quit_signal = 0;

void on_quit_signal(int number) {
    quit_signal = number;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(quit_pipe[1], &byte, 1);
}

void catch_quit_signals() {
    if (pipe2(quit_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

// Once the window is up: a signal caught is Quit for it.
std::unique_ptr<QSocketNotifier> watch_quit_signals(App& app) {
    if (quit_pipe[0] < 0)
        return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(quit_pipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [&app] {
        char bytes[16];
        while (read(quit_pipe[0], bytes, sizeof bytes) > 0) {
        }
        main_window_command(app, CMD_QUIT);
    });
    return notifier;
}

// After a quit by signal: die of it, as the signal's sender expects.
void die_of_quit_signal() {
    const int number = quit_signal;
    if (number == 0)
        return;
    signal(number, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, number);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(number);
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
    catch_quit_signals();
    std::unique_ptr<SettingsStore> store = settings_store_qt_create();
    WindowSystem system = {window_qt_create, ownerless_message_box, console_qt_create,   store.get(),
                           panels_qt_create, task_panel_qt_create,  help_panel_qt_create};
    std::unique_ptr<QSocketNotifier> quit_watch;
    int code = win_main(system, &parse.options, &reaper,
                        [&](App* app) { quit_watch = app ? watch_quit_signals(*app) : nullptr; });
    store->sync();
    die_of_quit_signal();
    return code;
}
