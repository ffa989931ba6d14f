#include "platform/qt/console_qt.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "platform/qt/window_qt.h"

namespace {

struct QtConsole : Console {
    // Everything below but the mutex's charge is the main thread's.
    QPointer<QWidget> owner;   // the main window
    QPointer<QWidget> widget;  // may go with the owner
    QPointer<QPlainTextEdit> view;
    std::unique_ptr<QObject> receiver;  // where flushes are posted; lives as long as this
    bool placed = false;

    // What the writers have sent since the last flush, under mutex.
    std::mutex mutex;
    ConsoleBuffer pending;
    bool flush_posted = false;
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
    QMetaObject::invokeMethod(c.receiver.get(), [p] { flush(*p); }, Qt::QueuedConnection);
}

// Puts the console to the right of the main window, as far as the screen
// allows, 80 columns by 25 lines of its font.
void place(QtConsole& c) {
    QWidget& widget = *c.widget;
    const QFontMetrics metrics(c.view->font());
    const int frame = 2 * c.view->frameWidth() + 2 * static_cast<int>(c.view->document()->documentMargin());
    const int bar = c.view->verticalScrollBar()->sizeHint().width();
    widget.resize(metrics.horizontalAdvance(QString(80, QLatin1Char('M'))) + frame + bar,
                  metrics.lineSpacing() * 25 + frame + bar);
    if (c.owner == nullptr)
        return;
    const QRect main = c.owner->frameGeometry();
    QPoint corner(main.right() + 9, main.top());
    if (const QScreen* screen = c.owner->screen()) {
        const QRect room = screen->availableGeometry();
        corner.setX(std::max(room.left(), std::min(corner.x(), room.right() + 1 - widget.width())));
        corner.setY(std::max(room.top(), std::min(corner.y(), room.bottom() + 1 - widget.height())));
    }
    widget.move(corner);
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
    }
    if (c.widget == nullptr)
        return;
    c.view->clear();
    c.widget->setWindowTitle(QString::fromStdString(title));
    if (!c.placed) {
        place(c);
        c.placed = true;
    }
    c.widget->setWindowState(c.widget->windowState() & ~Qt::WindowMinimized);
    c.widget->show();
    c.widget->raise();
}

void write(Console& console, const char* bytes, size_t size) {
    QtConsole& c = self(console);
    bool post = false;
    {
        std::lock_guard<std::mutex> guard(c.mutex);
        console_buffer_write(c.pending, bytes, size);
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

const ConsoleOps QT_CONSOLE_OPS = {destroy, open, write, note, text};

}  // namespace

ConsolePtr console_qt_create(Window& owner) {
    if (QCoreApplication::instance() == nullptr)
        return ConsolePtr();
    auto* c = new QtConsole();
    c->ops = &QT_CONSOLE_OPS;
    c->owner = window_qt_main(owner);
    c->receiver = std::make_unique<QObject>();

    // A tool window of the main window: it stays beside it, takes no part in
    // its modality, and closing it only hides it.
    c->widget = new QWidget(c->owner, Qt::Tool);
    c->widget->setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(c->widget);
    layout->setContentsMargins(0, 0, 0, 0);
    c->view = new QPlainTextEdit(c->widget);
    layout->addWidget(c->view);
    c->view->setReadOnly(true);
    c->view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    c->view->setLineWrapMode(QPlainTextEdit::NoWrap);
    c->view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    c->view->setUndoRedoEnabled(false);  // the document would keep every insert
    c->view->document()->setUndoRedoEnabled(false);
    return ConsolePtr(c);
}

QWidget* console_qt_widget(Console& console) { return self(console).widget; }

QPlainTextEdit* console_qt_view(Console& console) { return self(console).view; }
