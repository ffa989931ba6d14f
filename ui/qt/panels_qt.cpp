/*
 * Puts a run's controls and its transcript around the maze: rows of tool bars, a table in a dock,
 * and two labels in the status bar. News from the application comes in two ways: setters such as
 * set_speed change a widget at once, while transcript_changed only raises flags that tick, run by
 * a timer, turns into a model refresh. What the user does goes the other way, through the sliders
 * to the handlers in spec, or through the window's own actions. The widgets live in the main
 * window and are held by QPointer; the model and the timer are kept by QtPanels.
 */
#include "ui/qt/panels_qt.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include "ui/qt/window_qt_private.h"

namespace {

using window_qt::qs;

// The transcript as a virtual table: it asks its source only for the rows
// on screen, so a million lines cost the view nothing.
class TranscriptModel : public QAbstractTableModel {
public:
    // Copies the callbacks and the context pointer, so what the context points to must stay usable
    // for as long as the model is asked for rows.
    explicit TranscriptModel(const TranscriptSource& source) : source_(source) {}

    // Gives the count last announced to the view, not the source's present one. A valid parent is
    // a cell, and cells have no rows beneath them.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 4; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QVariant();
        // One name for each of the 4 columns that columnCount gives; section is the index.
        static const char* const NAMES[] = {"#", "Received", "Sent", "Meaning"};
        return QString::fromLatin1(NAMES[section]);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || source_.row == nullptr)
            return QVariant();
        const PanelRow& row = fetch(static_cast<size_t>(index.row()));
        switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
            case 0:
                return qs(row.number);
            case 1:
                return qs(row.received);
            case 2:
                return qs(row.sent);
            default:
                return qs(row.meaning);
            }
        // The colours go by the row's kind alone, so its four cells look alike; an empty QVariant
        // leaves the view's own colour.
        case Qt::BackgroundRole:
            if (row.kind == PanelRowKind::Failed)
                return QColor(255, 205, 205);
            if (row.kind == PanelRowKind::Pending)
                return QColor(255, 245, 190);
            return QVariant();
        case Qt::ForegroundRole:
            return row.kind == PanelRowKind::Note ? QColor(90, 90, 160) : QVariant();
        // Over the number column a note gives its meaning, and other rows give their number.
        case Qt::ToolTipRole: {
            // The text whole, where the column cuts it.
            const std::string& whole = index.column() == 1                                     ? row.received
                                       : index.column() == 2                                   ? row.sent
                                       : index.column() == 3 || row.kind == PanelRowKind::Note ? row.meaning
                                                                                               : row.number;
            // A failed row's tip starts with the reason: over a sent text "m 1" it reads "The
            // request that ended the run: m 1", over an empty cell just the sentence.
            if (row.kind == PanelRowKind::Failed)
                return qs("The request that ended the run" + (whole.empty() ? std::string() : ": " + whole));
            return whole.empty() ? QVariant() : QVariant(qs(whole));
        }
        default:
            return QVariant();
        }
    }

    // Takes in the source's lines as they stand now.
    void refresh() {
        // Compares the source's count with rows_ and announces the difference. From 5 rows to 8,
        // rows 0 to 4 are announced as changed and 5 to 7 as inserted; from 8 to 5 the model is
        // reset. The cap keeps the count within the int that Qt uses for rows.
        const int count = static_cast<int>(
            std::min<size_t>(source_.count ? source_.count(source_.context) : 0, static_cast<size_t>(INT32_MAX)));
        // The source may have changed the row that fetch keeps, so it is dropped before the view
        // asks again.
        cached_ = -1;
        if (count < rows_) {
            // A reset also clears the view's selection, which may hold rows that are gone.
            beginResetModel();
            rows_ = count;
            endResetModel();
            return;
        }
        if (rows_ > 0)  // the lines kept may have moved up, the last one changed
            emit dataChanged(index(0, 0), index(rows_ - 1, 3));
        if (count > rows_) {
            // Qt wants the first and last new row, not a count, and rows_ may change only between
            // the begin and end calls.
            beginInsertRows(QModelIndex(), rows_, count - 1);
            rows_ = count;
            endInsertRows();
        }
    }

    // The whole line in the source's own wording; copying and saving use it instead of the four
    // cells.
    std::string text(size_t i) const { return source_.text ? source_.text(source_.context, i) : std::string(); }
    int failed_row() const {
        // Searches from the end, so of several failed rows the last one is found, and one near the
        // end costs few fetches.
        for (int i = rows_; i-- > 0;)
            if (fetch(static_cast<size_t>(i)).kind == PanelRowKind::Failed)
                return i;
        return -1;
    }

private:
    // The view asks for each column and role of a row in turn.
    const PanelRow& fetch(size_t i) const {
        // The starting -1 equals no row, so the first call fetches. The reference returned holds
        // that row only until another one is fetched.
        if (cached_ != static_cast<int64_t>(i)) {
            row_ = source_.row(source_.context, i);
            cached_ = static_cast<int64_t>(i);
        }
        return row_;
    }

    TranscriptSource source_;
    int rows_ = 0;
    mutable int64_t cached_ = -1;
    mutable PanelRow row_;
};

// The base view's Copy key would take just the current cell, so this view hands that key to copy
// when one is set; other keys go on to the base.
class TranscriptView : public QTableView {
public:
    using QTableView::QTableView;
    std::function<void()> copy;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Copy) && copy) {
            copy();
            return;
        }
        QTableView::keyPressEvent(event);
    }
};

// A line of text one line high: what does not fit is cut with "..." and
// shown whole in the tool tip. The status asks for no width of its own, so
// a long one never widens the window or takes a second line from the maze;
// a wide label asks for its text's width but may still be cut.
class LineLabel : public QWidget {
public:
    explicit LineLabel(QWidget* parent, bool wide = false) : QWidget(parent), wide_(wide) {
        // Ignored makes the layout disregard the hint's width; Preferred starts from sizeHint and
        // may shrink to minimumSizeHint.
        setSizePolicy(wide ? QSizePolicy::Preferred : QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    void set_text(const QString& text) {
        // The same text again costs neither a new layout nor a repaint.
        if (text == text_)
            return;
        text_ = text;
        update_tip();
        // A wide label's size hint depends on its text, so the layout has to ask for it again.
        updateGeometry();
        update();
    }
    const QString& text() const { return text_; }
    QSize sizeHint() const override {
        return QSize(wide_ ? fontMetrics().horizontalAdvance(text_) + 8 : 0, fontMetrics().height());
    }
    QSize minimumSizeHint() const override {
        // A short text asks for its own width at least; a long one may shrink to about 12
        // characters.
        return QSize(wide_ ? std::min(sizeHint().width(), fontMetrics().averageCharWidth() * 12) : 0,
                     fontMetrics().height());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), (wide_ ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                         fontMetrics().elidedText(text_, Qt::ElideRight, width()));
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // Whether the text is cut depends on the width too, not only on the text.
        update_tip();
    }

private:
    void update_tip() {
        // A wide label keeps the tip it was given, as panels_qt_create gives one to the maze
        // label.
        if (!wide_)
            setToolTip(fontMetrics().horizontalAdvance(text_) > width() ? text_ : QString());
    }
    QString text_;
    bool wide_;
};

struct QtPanels : Panels {
    PanelsSpec spec;
    QPointer<QMainWindow> main;
    // Not owned; action_of looks up commands among its actions.
    window_qt::QtWindow* window = nullptr;
    QPointer<QDockWidget> transcript_dock;
    QPointer<TranscriptView> view;
    // Owned here, because setModel does not take ownership; destroy detaches the view before the
    // model goes.
    std::unique_ptr<TranscriptModel> model;
    QPointer<QToolBar> tool_bar;
    QPointer<QToolBar> speed_bar;
    QPointer<QSlider> slider;
    QPointer<QLabel> speed_label;
    QPointer<QToolBar> position_bar;  // a recording's requests, while one plays
    QPointer<QSlider> position_slider;
    QPointer<QLabel> position_label;
    QPointer<LineLabel> status_label;
    QPointer<QToolButton> controller_button;
    QPointer<LineLabel> maze_label;  // the run's maze, right in the status bar
    QPointer<QTimer> timer;
    std::unique_ptr<QObject> receiver;  // the timer's owner; lives as long as this

    std::mutex mutex;  // what other threads send, until the next tick
    // This text and its flag are read and written only while mutex is held.
    std::string status;
    bool status_changed = false;
    // Raised by transcript_changed and cleared by tick; being atomic, the two flags need no mutex.
    std::atomic<bool> transcript_dirty{false};
    std::atomic<bool> to_failed{false};
};

QtPanels& self(Panels& panels) { return static_cast<QtPanels&>(panels); }
const QtPanels& self(const Panels& panels) { return static_cast<const QtPanels&>(panels); }

// Finds the action whose data holds the command's number. Callers take null to mean that the
// window has no such command, and leave it out.
QAction* action_of(const QtPanels& p, int32_t id) {
    if (p.window == nullptr)
        return nullptr;
    for (QAction* action : p.window->actions)
        if (action->data().toInt() == id)
            return action;
    return nullptr;
}

QDockWidget* dock_of(const QtPanels& p, PanelKind kind) {
    if (kind == PanelKind::Transcript)
        return p.transcript_dock;
    // The console's dock is not one of this struct's own: it is looked up by object name at each
    // call, so the answer is null while there is none and no stale pointer is kept.
    return p.main ? p.main->findChild<QDockWidget*>(QStringLiteral("console")) : nullptr;
}

void show_speed(QtPanels& p, float speed) {
    // One decimal below 10, none from there on: 2.5 shows as "2.5 fields/s", 40 as "40 fields/s".
    if (p.speed_label)
        p.speed_label->setText(QString::asprintf(speed < 10 ? "%.1f fields/s" : "%.0f fields/s", speed));
}

void copy_selection(QtPanels& p) {
    std::set<int> rows;
    for (const QModelIndex& index : p.view->selectionModel()->selectedIndexes())
        rows.insert(index.row());
    std::string text;
    for (int row : rows)
        text += p.model->text(static_cast<size_t>(row)) + "\n";
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

void save_transcript(QtPanels& p) {
    // The dialog runs an event loop, so ticks go on and the transcript may grow while it is open.
    // The rows are counted after it closes, and an empty path means it was cancelled.
    const QString path =
        QFileDialog::getSaveFileName(p.main, QStringLiteral("Save Transcript"), QStringLiteral("transcript.txt"));
    if (path.isEmpty())
        return;
    std::FILE* file = std::fopen(path.toLocal8Bit().constData(), "w");
    bool written = file != nullptr;
    for (int i = 0; written && i < p.model->rowCount(); i++) {
        const std::string line = p.model->text(static_cast<size_t>(i)) + "\n";
        // The first short write ends the loop, since written is part of its condition.
        written = std::fwrite(line.data(), 1, line.size(), file) == line.size();
    }
    // fclose writes out what is still buffered, so a full disk may show only here. It is called
    // after a failed write too, so the file is closed either way.
    if (file != nullptr && std::fclose(file) != 0)
        written = false;
    if (!written)
        QMessageBox::critical(p.main, QStringLiteral("wscuttel"), QStringLiteral("write error on file\n") + path);
}

// Shows what came since the last tick, then lets the application tick.
void tick(QtPanels& p) {
    // The flag is cleared before the refresh: a change that comes during it raises the flag again,
    // and the next tick takes it in.
    if (p.transcript_dirty.exchange(false) && p.model) {
        QScrollBar* bar = p.view->verticalScrollBar();
        // Read before the refresh, since new rows raise the maximum. The view follows new lines
        // only if it stood at the bottom; a user who has scrolled up stays there.
        const bool follow = bar->value() >= bar->maximum();
        p.model->refresh();
        // The wish to see the failed row is used up here even if no such row is found; the view
        // then follows the end as usual.
        const int failed = p.to_failed.exchange(false) ? p.model->failed_row() : -1;
        if (failed >= 0)
            p.view->scrollTo(p.model->index(failed, 0), QAbstractItemView::PositionAtCenter);
        else if (follow)
            p.view->scrollToBottom();
    }
    // Called without mutex held, so the handler may set a status itself, and before the status is
    // read, so that one shows in this same tick.
    if (p.spec.handlers.tick != nullptr)
        p.spec.handlers.tick(p.spec.handlers.context);
    std::string status;
    bool changed = false;
    {
        // Only the copying happens under the lock; the label is changed after it, so layout work
        // keeps no sender waiting.
        std::lock_guard<std::mutex> guard(p.mutex);
        changed = p.status_changed;
        p.status_changed = false;
        status = p.status;
    }
    if (changed && p.status_label)
        p.status_label->set_text(qs(status));
}

void build_transcript(QtPanels& p) {
    p.transcript_dock = new QDockWidget(QStringLiteral("Transcript"), p.main);
    // saveState and restoreState know docks and tool bars by object name, here and in
    // build_tool_bar; under a new name, a kept layout would no longer place the panel.
    p.transcript_dock->setObjectName(QStringLiteral("transcript"));
    p.model = std::make_unique<TranscriptModel>(p.spec.transcript);
    p.view = new TranscriptView(p.transcript_dock);
    p.view->setModel(p.model.get());
    p.view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    p.view->setSelectionBehavior(QAbstractItemView::SelectRows);
    p.view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    p.view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab goes on to the next part of the window, not to the next cell:
    // otherwise it never reaches the maze again.
    p.view->setTabKeyNavigation(false);
    p.view->setWordWrap(false);
    p.view->setShowGrid(false);
    p.view->verticalHeader()->hide();
    // Fixed rows: the view never measures a row it does not show.
    p.view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // All rows share one height, taken from the view's font, so the font has to be set before
    // this.
    p.view->verticalHeader()->setDefaultSectionSize(QFontMetrics(p.view->font()).height() + 4);
    QHeaderView* header = p.view->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    // Columns as narrow as their usual contents, so the meaning is in sight
    // at the window's first width: a number of 7 digits, a turn, a move's
    // reply; a longer one is cut (whole in the copy), the meaning whole in
    // its tool tip.
    const QFontMetrics metrics(p.view->font());
    const int margin = 2 * p.view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, p.view) + 6;
    header->resizeSection(0, metrics.horizontalAdvance(QStringLiteral("0000000")) + margin);
    header->resizeSection(1, metrics.horizontalAdvance(QStringLiteral("t 0 -1 ")) + margin);
    header->resizeSection(2, metrics.horizontalAdvance(QStringLiteral("m 0 10 2 0 0")) + margin);
    p.transcript_dock->setWidget(p.view);
    // The lambdas keep this raw pointer. It holds because destroy deletes the dock, and the view
    // with it, before the struct.
    QtPanels* q = &p;
    p.view->copy = [q] { copy_selection(*q); };
    p.view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(p.view, &QWidget::customContextMenuRequested, p.view, [q](const QPoint& at) {
        QMenu menu(q->view);
        menu.addAction(QStringLiteral("&Copy"), QKeySequence(QKeySequence::Copy), [q] { copy_selection(*q); });
        menu.addAction(QStringLiteral("Select &All"), [q] { q->view->selectAll(); });
        menu.addSeparator();
        menu.addAction(QStringLiteral("&Save Transcript..."), [q] { save_transcript(*q); });
        // A scroll area reports the point in its viewport's coordinates, so the viewport maps it
        // to the screen; the view itself would be off by its header.
        menu.exec(q->view->viewport()->mapToGlobal(at));
    });
    p.main->addDockWidget(Qt::BottomDockWidgetArea, p.transcript_dock);
}

void build_tool_bar(QtPanels& p) {
    p.tool_bar = p.main->addToolBar(QStringLiteral("Run"));
    p.tool_bar->setObjectName(QStringLiteral("run"));
    p.tool_bar->setMovable(false);
    p.tool_bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const PanelsTool& tool : p.spec.tool_bar) {
        // Command 0 stands for a separator; a command without an action in the window gets no
        // button.
        if (tool.command == 0) {
            p.tool_bar->addSeparator();
        } else if (QAction* action = action_of(p, tool.command)) {
            action->setIconText(qs(tool.text));  // what the button shows
            // The button shares the window's own action, so enabling, checking or triggering it
            // counts for both.
            p.tool_bar->addAction(action);
        }
    }
    // The speed on a row of its own: a narrow maze's window shows both.
    p.main->addToolBarBreak();
    p.speed_bar = p.main->addToolBar(QStringLiteral("Speed"));
    p.speed_bar->setObjectName(QStringLiteral("speed"));
    p.speed_bar->setMovable(false);
    auto* speed = new QWidget(p.speed_bar);
    auto* layout = new QHBoxLayout(speed);
    layout->setSpacing(6);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(new QLabel(QStringLiteral("Speed"), speed));
    p.slider = new QSlider(Qt::Horizontal, speed);
    p.slider->setRange(0, SPEED_STEPS);
    p.slider->setFixedWidth(120);
    p.slider->setToolTip(QStringLiteral("Fields per second, 0.1 to 100; takes effect at the next step"));
    layout->addWidget(p.slider);
    p.speed_label = new QLabel(speed);
    p.speed_label->setMinimumWidth(
        QFontMetrics(p.speed_label->font()).horizontalAdvance(QStringLiteral("100 fields/s ")));
    layout->addWidget(p.speed_label);
    // The controller that Start runs; a click chooses another.
    if (QAction* select = action_of(p, p.spec.controller_command)) {
        layout->addSpacing(12);
        layout->addWidget(new QLabel(QStringLiteral("Scuttel"), speed));
        // Made only if the window has the action; otherwise the pointer stays null and
        // set_controller does nothing.
        p.controller_button = new QToolButton(speed);
        p.controller_button->setAutoRaise(false);
        p.controller_button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        p.controller_button->setMaximumWidth(QFontMetrics(p.controller_button->font()).averageCharWidth() * 28);
        // A click triggers the action itself, so choosing here takes the same path as the command
        // does elsewhere.
        QObject::connect(p.controller_button, &QToolButton::clicked, select, &QAction::trigger);
        layout->addWidget(p.controller_button);
    }
    layout->addStretch(1);
    p.speed_bar->addWidget(speed);
    QtPanels* q = &p;
    // Set before the signal is connected, so the starting speed is not reported as a change. The
    // label gets the speed as given, not the one of the slider's step.
    p.slider->setValue(panels_position_of_speed(p.spec.speed));
    show_speed(p, p.spec.speed);
    QObject::connect(p.slider, &QSlider::valueChanged, p.slider, [q](int position) {
        const float speed = panels_speed_of_position(position);
        show_speed(*q, speed);
        if (q->spec.handlers.speed_changed != nullptr)
            q->spec.handlers.speed_changed(q->spec.handlers.context, speed);
    });

    // The position in a recording, on a row of its own, shown while one plays.
    p.main->addToolBarBreak();
    p.position_bar = p.main->addToolBar(QStringLiteral("Recording"));
    p.position_bar->setObjectName(QStringLiteral("recording"));
    p.position_bar->setMovable(false);
    auto* position = new QWidget(p.position_bar);
    auto* row = new QHBoxLayout(position);
    row->setSpacing(6);
    row->setContentsMargins(4, 0, 4, 0);
    row->addWidget(new QLabel(QStringLiteral("Request"), position));
    p.position_slider = new QSlider(Qt::Horizontal, position);
    p.position_slider->setMinimumWidth(120);
    p.position_slider->setToolTip(QStringLiteral("The recording after this request; Shift+F10 goes one back"));
    row->addWidget(p.position_slider, 1);
    p.position_label = new QLabel(position);
    row->addWidget(p.position_label);
    p.position_bar->addWidget(position);
    // Hidden until set_position gets a count of 0 or more.
    p.position_bar->hide();
    // The slider runs from 0 to the number of requests, so its value goes to the handler
    // unconverted.
    QObject::connect(p.position_slider, &QSlider::valueChanged, p.position_slider, [q](int at) {
        if (q->spec.handlers.position_changed != nullptr)
            q->spec.handlers.position_changed(q->spec.handlers.context, at);
    });
}

// A View menu item stays checked while its panel is shown.
void follow_dock(QtPanels& p, PanelKind kind, int32_t command) {
    // Works one way: the dock's toggleViewAction follows each showing and hiding, the dock's own
    // close button included, and sets the check mark. Nothing here moves the dock when the item is
    // chosen. The dock must exist by now, or the item is left as it is.
    QDockWidget* dock = dock_of(p, kind);
    QAction* action = action_of(p, command);
    if (dock == nullptr || action == nullptr)
        return;
    action->setCheckable(true);
    action->setChecked(!dock->isHidden());
    QObject::connect(dock->toggleViewAction(), &QAction::toggled, action,
                     [action](bool shown) { action->setChecked(shown); });
}

void destroy(Panels& panels) {
    QtPanels* p = &self(panels);
    // The order matters. The timer goes first, so no tick meets half the widgets; the view lets go
    // of the model that p owns; the docks and bars go before p, because their lambdas point to it.
    // Widgets that went with the main window are null here, and deleting null does nothing.
    delete p->timer.data();
    if (p->view)
        p->view->setModel(nullptr);
    delete p->transcript_dock.data();
    delete p->tool_bar.data();
    delete p->speed_bar.data();
    delete p->position_bar.data();
    delete p;
}

void set_status(Panels& panels, const std::string& text) {
    QtPanels& p = self(panels);
    {
        std::lock_guard<std::mutex> guard(p.mutex);
        p.status = text;
        p.status_changed = true;
    }
    if (p.status_label)
        p.status_label->set_text(qs(text));
}

std::string status(const Panels& panels) {
    const QtPanels& p = self(panels);
    // What the label shows now; empty once it has gone with the window.
    return p.status_label ? p.status_label->text().toStdString() : std::string();
}

void show_panel(Panels& panels, PanelKind kind, bool shown) {
    QtPanels& p = self(panels);
    if (QDockWidget* dock = dock_of(p, kind)) {
        // Docks tabbed together share one place, so a shown panel could still lie behind the
        // other's tab; raise brings it to the front.
        dock->setVisible(shown);
        if (shown)
            dock->raise();
    }
}

bool panel_shown(const Panels& panels, PanelKind kind) {
    const QDockWidget* dock = dock_of(self(panels), kind);
    // isHidden asks about the dock itself; isVisible would also be false whenever the main window
    // is not shown.
    return dock != nullptr && !dock->isHidden();
}

void transcript_changed(Panels& panels, bool to_failed) {
    QtPanels& p = self(panels);
    // Raised before transcript_dirty, because tick looks at to_failed only after it has found the
    // transcript dirty. The other way round, a tick in between would refresh without the jump and
    // leave it for a later change.
    if (to_failed)
        p.to_failed = true;
    p.transcript_dirty = true;
}

void set_speed(Panels& panels, float speed) {
    QtPanels& p = self(panels);
    if (!p.slider)
        return;
    // With signals blocked the slider's own handler does not run, so the label is set by hand
    // below. It shows the speed asked for, held to 0.1 to 100: a speed of 250 reads "100
    // fields/s".
    const QSignalBlocker quiet(p.slider.data());  // the application set it: no echo
    p.slider->setValue(panels_position_of_speed(speed));
    show_speed(p, std::clamp(speed, 0.1f, 100.0f));
}

float speed(const Panels& panels) {
    const QtPanels& p = self(panels);
    // Worked out from the slider's step, so a speed passed to set_speed may come back slightly
    // different; without the slider it is the speed from the spec.
    return p.slider ? panels_speed_of_position(p.slider->value()) : p.spec.speed;
}

void set_checked(Panels& panels, int32_t command, bool checked) {
    if (QAction* action = action_of(self(panels), command)) {
        // Qt lets only checkable actions be checked. setChecked emits toggled but not triggered.
        action->setCheckable(true);
        action->setChecked(checked);
    }
}

bool checked(const Panels& panels, int32_t command) {
    QAction* action = action_of(self(panels), command);
    return action != nullptr && action->isChecked();
}

std::string layout(const Panels& panels) {
    const QtPanels& p = self(panels);
    // Covers all docks and tool bars of the main window, not just the ones built here; base64
    // turns Qt's binary state into plain text.
    return p.main ? p.main->saveState().toBase64().toStdString() : std::string();
}

void restore_layout(Panels& panels, const std::string& text) {
    QtPanels& p = self(panels);
    if (p.main && !text.empty()) {
        // The recording's row shows only while one plays, whatever was kept.
        const bool playing = p.position_bar && !p.position_bar->isHidden();
        p.main->restoreState(QByteArray::fromBase64(QByteArray::fromStdString(text)));
        if (p.position_bar)
            p.position_bar->setVisible(playing);
    }
}

void set_position(Panels& panels, int64_t count, int64_t at) {
    QtPanels& p = self(panels);
    if (!p.position_bar || !p.position_slider)
        return;
    // A negative count means that no recording plays; a count of 0 still shows the bar.
    if (count < 0) {
        p.position_bar->hide();
        return;
    }
    // With count 200 and at 5 the slider runs from 0 to 200, a page step is 10 and the label reads
    // "5 of 200". With count 7, 7 / 20 gives 0, so the page step is raised to 1.
    const int most = static_cast<int>(std::min<int64_t>(count, INT32_MAX));
    const QSignalBlocker quiet(p.position_slider.data());  // the application set it: no echo
    // The range comes before the value, because a slider cuts a value to the range it has at that
    // moment.
    p.position_slider->setRange(0, most);
    p.position_slider->setPageStep(std::max(1, most / 20));
    p.position_slider->setValue(static_cast<int>(std::clamp<int64_t>(at, 0, most)));
    p.position_label->setText(
        QString::asprintf("%lld of %lld", static_cast<long long>(at), static_cast<long long>(count)));
    p.position_bar->show();
}

void set_controller(Panels& panels, const std::string& name, const std::string& whole) {
    QtPanels& p = self(panels);
    if (!p.controller_button)
        return;
    const QFontMetrics metrics(p.controller_button->font());
    // A button takes a single & as the mark of a shortcut key, so each is doubled: "a&b" is set as
    // "a&&b" and shows as "a&b". This comes after the cut, which could otherwise split a pair.
    p.controller_button->setText(
        metrics.elidedText(qs(name), Qt::ElideMiddle, p.controller_button->maximumWidth() - 12).replace("&", "&&"));
    p.controller_button->setToolTip(QStringLiteral("Start runs %1\nClick to choose another controller").arg(qs(whole)));
}

void set_maze(Panels& panels, const std::string& words) {
    QtPanels& p = self(panels);
    if (p.maze_label)
        p.maze_label->set_text(qs(words));
}

// Filled by position, so the order must be that of the members of PanelsOps. Several entries have
// the same signature, such as status and layout, and swapping those would still compile.
const PanelsOps QT_PANELS_OPS = {destroy,      set_status,     status,      show_panel, panel_shown, transcript_changed,
                                 set_speed,    speed,          set_checked, checked,    layout,      restore_layout,
                                 set_position, set_controller, set_maze};

}  // namespace

PanelsPtr panels_qt_create(Window& owner, const PanelsSpec& spec) {
    if (QCoreApplication::instance() == nullptr)
        return PanelsPtr();
    auto* p = new QtPanels();
    p->ops = &QT_PANELS_OPS;
    p->gui_thread = std::this_thread::get_id();
    p->spec = spec;
    p->window = &window_qt::self(owner);
    p->main = p->window->main;
    p->receiver = std::make_unique<QObject>();

    // The tool bars take their buttons from the window's actions, so these have to exist before
    // the panels are created.
    build_tool_bar(*p);
    build_transcript(*p);
    // The two share tabs only if the console's dock is there already; otherwise the transcript
    // keeps the bottom area that build_transcript gave it.
    if (QDockWidget* console = dock_of(*p, PanelKind::Console))
        p->main->tabifyDockWidget(console, p->transcript_dock);
    p->transcript_dock->raise();
    p->status_label = new LineLabel(p->main->statusBar());
    p->main->statusBar()->addWidget(p->status_label, 1);
    p->maze_label = new LineLabel(p->main->statusBar(), true);
    p->maze_label->setToolTip(QStringLiteral(
        "The maze the run uses. Each run starts on the maze the last one started on, unless you changed it since;\n"
        "Run > Start on the Maze as the Last Run Left It starts on the maze as it stands."));
    // A permanent widget sits at the right and is not covered by the status bar's passing
    // messages, unlike the status label.
    p->main->statusBar()->addPermanentWidget(p->maze_label);
    p->main->statusBar()->setSizeGripEnabled(false);
    follow_dock(*p, PanelKind::Console, spec.console_command);
    follow_dock(*p, PanelKind::Transcript, spec.transcript_command);

    p->timer = new QTimer(p->receiver.get());
    QtPanels* q = p;
    QObject::connect(p->timer, &QTimer::timeout, p->receiver.get(), [q] { tick(*q); });
    // Ticks come from the main thread's event loop, which also runs while the context menu or the
    // save dialog is open.
    p->timer->start(100);
    return PanelsPtr(p);
}

QDockWidget* panels_qt_dock(Panels& panels, PanelKind kind) { return dock_of(self(panels), kind); }
// This getter and those below give null once their widget is gone.
QTableView* panels_qt_transcript_view(Panels& panels) { return self(panels).view; }
QToolBar* panels_qt_tool_bar(Panels& panels) { return self(panels).tool_bar; }
QSlider* panels_qt_speed_slider(Panels& panels) { return self(panels).slider; }
QSlider* panels_qt_position_slider(Panels& panels) { return self(panels).position_slider; }
