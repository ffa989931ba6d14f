/*
 * Builds a dock widget on the right of a QMainWindow and fills it from a TaskPanelView, a full
 * description of what to show. Control runs in a circle: a click or a newly chosen row calls a
 * function in TaskPanelHandlers with its context, and the panel changes its contents only when
 * show_view is called with another view. build() makes the widgets once, in the constructor, and
 * show_view then updates them in place. The panel remembers the last page and folder, so that a
 * view with the same text does not disturb the reader's place.
 */
#include "ui/qt/task_panel_qt.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>

#include "ui/qt/window_qt_private.h"

namespace {

using window_qt::qs;

// The description and the hints shown so far, as one page.
std::string page_of(const TaskPanelView& view) {
    // Hints are only ever added after the description, so the page with one hint fewer is a prefix
    // of this one; show_view relies on that to notice a new hint. With two of five hints shown,
    // the last heading reads "Hint 2 of 5".
    std::string page = view.description;
    for (size_t i = 0; i < view.hints.size(); i++) {
        page += "\n\n---\n\n**Hint " + std::to_string(i + 1) + " of " + std::to_string(view.hints_total) + ".** " +
                view.hints[i] + "\n";
    }
    return page;
}

// A tick or a cross and what the condition measured, green or red; a
// bullet for one not measured yet.
QString check_html(const TaskPanelCheck& check) {
    // Escaped because the label shows rich text: a condition such as "a < b" would otherwise be
    // read as markup.
    const QString text = qs(check.text).toHtmlEscaped();
    // held counts only once the condition is measured, so this test comes first.
    if (!check.measured)
        return QStringLiteral("\u2022&nbsp;") + text;
    return check.held ? QStringLiteral("<span style=\"color:#1a7f37\">\u2714</span>&nbsp;") + text
                      : QStringLiteral("<span style=\"color:#cf222e\">\u2718</span>&nbsp;") + text;
}

// The dock belongs to the main window, which may delete it before this object goes. The widgets
// are therefore held by QPointer, which turns null when its widget is deleted.
class QtTaskPanel : public TaskPanel {
public:
    QtTaskPanel(QMainWindow* main, const TaskPanelHandlers& handlers) : handlers_(handlers), main_(main) { build(); }
    // Does nothing when the main window has already deleted the dock. Otherwise the widgets go
    // with it, and so do the connections whose lambdas hold this.
    ~QtTaskPanel() override { delete dock_; }

    void show_view(const TaskPanelView& view) override;
    void set_shown(bool shown) override {
        if (dock_)
            dock_->setVisible(shown);
    }
    // False also while the main window itself is hidden, since isVisible asks about the parents
    // too.
    bool shown() const override { return dock_ && dock_->isVisible(); }

    QPointer<QDockWidget> dock_;
    QPointer<QTextBrowser> description_;
    QPointer<QTreeWidget> cases_;

private:
    void build();
    void call(void (*handler)(void*)) {
        if (handler)
            handler(handlers_.context);
    }

    TaskPanelHandlers handlers_;
    QPointer<QMainWindow> main_;
    QPointer<QLabel> title_;
    QPointer<QPushButton> hint_;
    QPointer<QPushButton> run_;
    QPointer<QPushButton> check_;
    QPointer<QPushButton> stop_;
    QPointer<QProgressBar> progress_;
    QPointer<QLabel> verdict_;
    QPointer<QLabel> checks_;
    QPointer<QLabel> note_;
    QPointer<QLabel> points_;
    std::string page_;  // as the description shows it now
    std::string folder_;
};

void QtTaskPanel::build() {
    dock_ = new QDockWidget(QStringLiteral("Task"), main_);
    // QMainWindow's saveState and restoreState recognize a dock by its object name.
    dock_->setObjectName(QStringLiteral("task"));
    auto* splitter = new QSplitter(Qt::Vertical, dock_);

    auto* top = new QWidget(splitter);
    auto* top_layout = new QVBoxLayout(top);
    top_layout->setContentsMargins(6, 6, 6, 0);
    title_ = new QLabel(top);
    title_->setWordWrap(true);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    top_layout->addWidget(title_);
    description_ = new QTextBrowser(top);
    description_->setOpenExternalLinks(true);
    description_->setMinimumHeight(160);
    top_layout->addWidget(description_, 1);
    hint_ = new QPushButton(QStringLiteral("Show a &Hint"), top);
    top_layout->addWidget(hint_, 0, Qt::AlignLeft);

    auto* bottom = new QWidget(splitter);
    auto* bottom_layout = new QVBoxLayout(bottom);
    bottom_layout->setContentsMargins(6, 0, 6, 6);
    cases_ = new QTreeWidget(bottom);
    cases_->setColumnCount(3);
    cases_->setHeaderLabels({QStringLiteral("Case"), QStringLiteral("Last run"), QStringLiteral("Points")});
    cases_->setRootIsDecorated(false);
    cases_->setUniformRowHeights(true);
    cases_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The case names, not the last column, take the spare width.
    cases_->header()->setStretchLastSection(false);
    cases_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    cases_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    cases_->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    cases_->setMinimumHeight(90);
    bottom_layout->addWidget(cases_, 1);

    auto* buttons = new QHBoxLayout();
    run_ = new QPushButton(QStringLiteral("&Run"), bottom);
    run_->setToolTip(QStringLiteral("Run the chosen case, animated at the window's speed"));
    check_ = new QPushButton(QStringLiteral("&Check All"), bottom);
    check_->setToolTip(QStringLiteral("Run every case at full speed, one after another"));
    stop_ = new QPushButton(QStringLiteral("S&top"), bottom);
    buttons->addWidget(run_);
    buttons->addWidget(check_);
    buttons->addWidget(stop_);
    buttons->addStretch(1);
    bottom_layout->addLayout(buttons);
    progress_ = new QProgressBar(bottom);
    // QProgressBar puts its value for %v and its maximum for %m.
    progress_->setFormat(QStringLiteral("checked %v of %m"));
    progress_->hide();
    bottom_layout->addWidget(progress_);

    verdict_ = new QLabel(bottom);
    verdict_->setFont(bold);
    verdict_->setWordWrap(true);
    checks_ = new QLabel(bottom);
    checks_->setTextFormat(Qt::RichText);
    checks_->setWordWrap(true);
    checks_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    note_ = new QLabel(bottom);
    note_->setWordWrap(true);
    note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    points_ = new QLabel(bottom);
    for (QLabel* label : {verdict_.data(), checks_.data(), note_.data(), points_.data()})
        bottom_layout->addWidget(label);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setMinimumSize(360, 480);
    dock_->setWidget(splitter);
    // The panel takes the whole height on the right, beside the transcript
    // below the maze too.
    main_->setCorner(Qt::TopRightCorner, Qt::RightDockWidgetArea);
    main_->setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
    main_->addDockWidget(Qt::RightDockWidgetArea, dock_);
    dock_->hide();

    // The dock is the context object of these connections, so none of the lambdas runs after it is
    // gone.
    QObject::connect(hint_, &QPushButton::clicked, dock_, [this] { call(handlers_.next_hint); });
    QObject::connect(run_, &QPushButton::clicked, dock_, [this] { call(handlers_.run); });
    QObject::connect(check_, &QPushButton::clicked, dock_, [this] { call(handlers_.check_all); });
    QObject::connect(stop_, &QPushButton::clicked, dock_, [this] { call(handlers_.stop); });
    // item is null when no row is current; the row is then -1 and no case is chosen.
    QObject::connect(cases_, &QTreeWidget::currentItemChanged, dock_, [this](QTreeWidgetItem* item) {
        const int row = item ? cases_->indexOfTopLevelItem(item) : -1;
        if (row >= 0 && handlers_.choose)
            handlers_.choose(handlers_.context, static_cast<size_t>(row));
    });
    // Activating a row (a double click or Enter, by platform) obeys the same condition as the Run
    // button.
    QObject::connect(cases_, &QTreeWidget::itemActivated, dock_, [this] {
        if (run_->isEnabled())
            call(handlers_.run);
    });
}

// Only dock_ is tested: the other widgets are its descendants and live as long as it does.
void QtTaskPanel::show_view(const TaskPanelView& view) {
    if (!dock_)
        return;
    // The title stands above a description that does not begin with it.
    title_->setText(qs(view.title));
    title_->setVisible(view.description.rfind("# ", 0) != 0);
    const std::string page = page_of(view);
    // Setting the Markdown again would lose the scroll position, so an unchanged page in the same
    // folder is left alone.
    if (page != page_ || view.folder != folder_) {
        // A hint more: the page keeps its place unless it grew at the end.
        const bool grew = page.compare(0, page_.size(), page_) == 0 && !page_.empty();
        // Set before the Markdown, so that relative names of images in it are found in the task's
        // folder.
        description_->setSearchPaths({qs(view.folder)});
        description_->setMarkdown(qs(page));
        if (grew)
            description_->verticalScrollBar()->setValue(description_->verticalScrollBar()->maximum());
        page_ = page;
        folder_ = view.folder;
    }
    // The minimum keeps the unsigned subtraction from wrapping: 3 hints with 1 shown leave 2, and
    // 4 shown of 3 would leave 0.
    const size_t left = view.hints_total - std::min(view.hints_total, view.hints.size());
    hint_->setVisible(view.hints_total > 0);
    hint_->setEnabled(left > 0);
    // With 3 hints in all: "(3)" before the first, "(2 more)" after one, "No More Hints" after the
    // third.
    hint_->setText(left == 0            ? QStringLiteral("No More Hints")
                   : view.hints.empty() ? QStringLiteral("Show a &Hint (%1)").arg(view.hints_total)
                                        : QStringLiteral("Show the Next &Hint (%1 more)").arg(left));

    {
        // Removing rows and setting the current one would emit currentItemChanged and call choose
        // as if the user had picked a case.
        const QSignalBlocker quiet(cases_);
        // Surplus rows go from the end, and the others are reused. takeTopLevelItem hands the item
        // to the caller, hence the delete.
        while (cases_->topLevelItemCount() > static_cast<int>(view.cases.size()))
            delete cases_->takeTopLevelItem(cases_->topLevelItemCount() - 1);
        for (size_t i = 0; i < view.cases.size(); i++) {
            const TaskPanelCase& c = view.cases[i];
            // A new item appends itself to the tree, so row i is always case i: with 3 rows and 5
            // cases, rows 3 and 4 are added.
            QTreeWidgetItem* item = i < static_cast<size_t>(cases_->topLevelItemCount())
                                        ? cases_->topLevelItem(static_cast<int>(i))
                                        : new QTreeWidgetItem(cases_);
            QString state;
            // Set afresh on each pass, so that a reused row that was red or green loses its colour
            // when its case runs again.
            QColor colour = cases_->palette().color(QPalette::Text);
            switch (c.state) {
            case TaskCaseState::Passed:
                state = QStringLiteral("\u2714 ");
                colour = QColor(0x1a, 0x7f, 0x37);
                break;
            case TaskCaseState::Failed:
                state = QStringLiteral("\u2718 ");
                colour = QColor(0xcf, 0x22, 0x2e);
                break;
            case TaskCaseState::Running:
                state = QStringLiteral("\u25b6 ");
                break;
            case TaskCaseState::NotRun:
                break;
            }
            item->setText(0, qs(c.name));
            item->setText(1, state + qs(c.result));
            item->setForeground(1, colour);
            item->setText(2, qs(c.points));
        }
        // An index past the end means no choice from the view; the current row stays as it is.
        if (view.chosen < view.cases.size())
            cases_->setCurrentItem(cases_->topLevelItem(static_cast<int>(view.chosen)));
    }
    run_->setEnabled(view.can_run && !view.cases.empty());
    check_->setEnabled(view.can_run && !view.cases.empty());
    stop_->setEnabled(view.can_stop);
    progress_->setVisible(view.progress_total > 0);
    // A range of 0 to 0 would turn the bar into a busy indicator, so it is left untouched then.
    // The range comes before the value because QProgressBar ignores a value outside its range.
    if (view.progress_total > 0) {
        progress_->setRange(0, static_cast<int>(view.progress_total));
        progress_->setValue(static_cast<int>(view.progress));
    }
    verdict_->setText(qs(view.verdict));
    QString lines;
    for (const TaskPanelCheck& check : view.checks)
        lines += (lines.isEmpty() ? QString() : QStringLiteral("<br>")) + check_html(check);
    checks_->setText(lines);
    // Hidden when empty, so that it takes no room in the layout.
    checks_->setVisible(!lines.isEmpty());
    note_->setText(qs(view.note));
    note_->setVisible(!view.note.empty());
    points_->setText(qs(view.points));
}

}  // namespace

// Casts owner to the Qt window without a check, so a window of another kind must not be passed.
// The handlers are copied; their context must stay valid while the panel can call them.
TaskPanelPtr task_panel_qt_create(Window& owner, const TaskPanelHandlers& handlers) {
    if (QCoreApplication::instance() == nullptr)
        return TaskPanelPtr();
    QMainWindow* main = window_qt::self(owner).main;
    if (main == nullptr)
        return TaskPanelPtr();
    return std::make_unique<QtTaskPanel>(main, handlers);
}

// These casts are unchecked too: panel must come from task_panel_qt_create. The result is null
// once the main window has deleted the dock.
QDockWidget* task_panel_qt_dock(TaskPanel& panel) { return static_cast<QtTaskPanel&>(panel).dock_; }
QTextBrowser* task_panel_qt_description(TaskPanel& panel) { return static_cast<QtTaskPanel&>(panel).description_; }
QTreeWidget* task_panel_qt_cases(TaskPanel& panel) { return static_cast<QtTaskPanel&>(panel).cases_; }
