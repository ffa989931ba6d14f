#include "ui/qt/console_qt.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include <QDockWidget>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "ui/qt/window_qt.h"

namespace {

struct QtConsole : Console {
    // Everything below but the mutex's charge is the main thread's.
    QPointer<QWidget> owner;   // the main window
    QPointer<QWidget> widget;  // may go with the owner
    QPointer<QPlainTextEdit> view;
    std::unique_ptr<QObject> receiver;  // where flushes are posted; lives as long as this

    // What the writers have sent since the last flush, under mutex.
    std::mutex mutex;
    ConsoleBuffer pending;
    bool flush_posted = false;
    bool written = false;  // the controller wrote since the last open
};

QtConsole& self(Console& console) { return static_cast<QtConsole&>(console); }
const QtConsole& self(const Console& console) { return static_cast<const QtConsole&>(console); }

// Drops blocks from the top of the view until it shows at most the kept
// lines. An empty last block is the place after a line's end, no line.
void trim_view(QTextDocument& document) {
    const int blocks = document.blockCount();
    const bool open = !document.lastBlock().text().isEmpty();
    const int allowed = CONSOLE_MAX_LINES + (open ? 0 : 1);
    if (blocks <= allowed)
        return;
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, blocks - allowed);
    cursor.removeSelectedText();
}

// Shows everything pending at once, on the main thread.
void flush(QtConsole& c) {
    std::string text;
    bool trimmed = false;
    {
        std::lock_guard<std::mutex> guard(c.mutex);
        c.flush_posted = false;
        text.swap(c.pending.text);
        trimmed = c.pending.trimmed;
        c.pending.newlines = 0;
        c.pending.trimmed = false;
    }
    QPlainTextEdit* view = c.view;
    if (view == nullptr || text.empty())
        return;
    // When more lines came than are kept, whatever the view shows is gone
    // too: the first line of the text may have gone on from its last line.
    const size_t drop = console_lines_beyond(text, CONSOLE_MAX_LINES);
    if (drop > 0) {
        text.erase(0, drop);
        trimmed = true;
    }
    QString chunk = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // The document would break its blocks at these, too; a line is what
    // '\n' ends.
    chunk.replace(QChar::ParagraphSeparator, QChar::ReplacementCharacter);
    chunk.replace(QChar(0xFDD0), QChar::ReplacementCharacter);
    chunk.replace(QChar(0xFDD1), QChar::ReplacementCharacter);

    QScrollBar* bar = view->verticalScrollBar();
    const bool follow = bar->value() >= bar->maximum();
    QTextDocument& document = *view->document();
    if (trimmed)
        document.clear();
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(chunk);
    trim_view(document);
    if (follow)
        bar->setValue(bar->maximum());
}

void post_flush(QtConsole& c) {
    QtConsole* p = &c;
    QMetaObject::invokeMethod(
        c.receiver.get(), [p] { flush(*p); }, Qt::QueuedConnection);
}

// Saves what the console shows, as UTF-8.
void save(QtConsole& c) {
    const QString path =
        QFileDialog::getSaveFileName(c.owner, QStringLiteral("Save Console"), QStringLiteral("console.txt"));
    if (path.isEmpty())
        return;
    const std::string text = c.view->document()->toPlainText().toStdString() + "\n";
    std::FILE* file = std::fopen(path.toLocal8Bit().constData(), "w");
    bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file != nullptr && std::fclose(file) != 0)
        written = false;
    if (!written)
        QMessageBox::critical(c.owner, QStringLiteral("wscuttel"), QStringLiteral("write error on file\n") + path);
}

void destroy(Console& console) {
    QtConsole* c = &self(console);
    delete c->widget.data();
    delete c;  // its receiver takes any flush still posted with it
}

void open(Console& console, const std::string& title) {
    QtConsole& c = self(console);
    {
        std::lock_guard<std::mutex> guard(c.mutex);
        console_buffer_clear(c.pending);
        c.written = false;
    }
    if (c.widget == nullptr)
        return;
    c.view->clear();
    c.widget->setWindowTitle(QString::fromStdString(title));
    c.widget->show();
}

void write(Console& console, const char* bytes, size_t size) {
    QtConsole& c = self(console);
    bool post = false;
    {
        std::lock_guard<std::mutex> guard(c.mutex);
        console_buffer_write(c.pending, bytes, size);
        c.written = c.written || size > 0;
        post = !c.flush_posted;
        c.flush_posted = true;
    }
    if (post)
        post_flush(c);
}

void note(Console& console, const std::string& line) {
    QtConsole& c = self(console);
    bool post = false;
    {
        std::lock_guard<std::mutex> guard(c.mutex);
        console_buffer_note(c.pending, line);
        post = !c.flush_posted;
        c.flush_posted = true;
    }
    if (post)
        post_flush(c);
}

std::string text(const Console& console) {
    const QtConsole& c = self(console);
    if (c.view == nullptr)
        return std::string();
    return c.view->document()->toPlainText().toStdString();
}

// After what the controller wrote is on screen: the console shows itself,
// before the transcript where the two share a place.
void run_ended(Console& console) {
    QtConsole& c = self(console);
    {
        std::lock_guard<std::mutex> guard(c.mutex);
        if (!c.written)
            return;
    }
    QtConsole* p = &c;
    QMetaObject::invokeMethod(
        c.receiver.get(),
        [p] {
            if (p->widget == nullptr)
                return;
            p->widget->show();
            p->widget->raise();
        },
        Qt::QueuedConnection);
}

const ConsoleOps QT_CONSOLE_OPS = {destroy, open, write, note, text, run_ended};

}  // namespace

ConsolePtr console_qt_create(Window& owner) {
    if (QCoreApplication::instance() == nullptr)
        return ConsolePtr();
    auto* c = new QtConsole();
    c->ops = &QT_CONSOLE_OPS;
    c->owner = window_qt_main(owner);
    c->receiver = std::make_unique<QObject>();

    // A dock panel of the main window, below the maze: it never covers the
    // maze, can be floated, and closing it only hides it.
    auto* dock = new QDockWidget(QStringLiteral("Console"), c->owner);
    dock->setObjectName(QStringLiteral("console"));
    c->widget = dock;
    c->view = new QPlainTextEdit(dock);
    dock->setWidget(c->view);
    if (auto* main = qobject_cast<QMainWindow*>(c->owner.data()))
        main->addDockWidget(Qt::BottomDockWidgetArea, dock);
    dock->hide();
    c->view->setReadOnly(true);
    c->view->setTabChangesFocus(true);  // Tab goes on round the window
    c->view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Long lines wrap, at a blank where there is one: a traceback's last
    // line is read without scrolling.
    c->view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    c->view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    c->view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    c->view->setUndoRedoEnabled(false);  // the document would keep every insert
    c->view->document()->setUndoRedoEnabled(false);
    // Its own menu, and Clear and Save beside Copy.
    c->view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(c->view, &QWidget::customContextMenuRequested, c->view, [c](const QPoint& at) {
        std::unique_ptr<QMenu> menu(c->view->createStandardContextMenu());
        menu->addSeparator();
        menu->addAction(QStringLiteral("C&lear"), [c] { c->view->clear(); });
        menu->addAction(QStringLiteral("Sa&ve Console..."), [c] { save(*c); });
        menu->exec(c->view->viewport()->mapToGlobal(at));
    });
    return ConsolePtr(c);
}

QWidget* console_qt_widget(Console& console) { return self(console).widget; }

QPlainTextEdit* console_qt_view(Console& console) { return self(console).view; }
