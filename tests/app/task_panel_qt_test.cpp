// The Task panel on the Qt window (offscreen platform): what it shows of a
// view, and that its list and buttons reach the application.

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/app.h"
#include "tests/app/app_fixture.h"
#include "ui/qt/task_panel_qt.h"
#include "ui/qt/window_qt.h"

namespace {

// Drives a Task panel made on the Qt window of a started application, in both directions. A
// hand-filled view goes in through show_view, and the test reads the resulting widgets back from
// the panel's dock. Clicks and a changed selection come out through the handlers, which append a
// line each to one shared record, so order and content are checked together.
void no_box(const std::string&, const std::string&, MessageIcon) {}

struct Heard {
    std::vector<std::string> calls;
};

// Handlers get their context as an untyped pointer; the cast holds only because the test sets that
// context to its Heard.
Heard& heard(void* context) { return *static_cast<Heard*>(context); }

// Finds a button by its whole caption, ignoring the '&' that marks a shortcut key; text() returns
// a copy, so the button keeps its own. Null if none matches, and callers use the result at once.
QPushButton* button(QDockWidget* dock, const QString& text) {
    for (QPushButton* b : dock->findChildren<QPushButton*>())
        if (b->text().remove('&') == text)
            return b;
    return nullptr;
}

TEST(TaskPanelQt, ShowsTheViewAndTellsWhatTheLearnerDid) {
    const WindowSystem system = {window_qt_create, no_box};
    Session session;
    App app{session, system};
    ASSERT_TRUE(app_start(app));
    Heard h;
    TaskPanelHandlers handlers;
    // The panel reports into h through this pointer, so h has to outlive it.
    handlers.context = &h;
    handlers.choose = [](void* c, size_t i) { heard(c).calls.push_back("choose " + std::to_string(i)); };
    handlers.run = [](void* c) { heard(c).calls.push_back("run"); };
    handlers.check_all = [](void* c) { heard(c).calls.push_back("check all"); };
    handlers.stop = [](void* c) { heard(c).calls.push_back("stop"); };
    handlers.next_hint = [](void* c) { heard(c).calls.push_back("hint"); };
    TaskPanelPtr panel = task_panel_qt_create(*app.window, handlers);
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->shown());

    TaskPanelView view;
    view.title = "Try";
    view.description = "# Try\n\nBring the **corn** home.";
    view.hints = {"Look first."};
    // One hint given of two in total: hence "Hint 1 of 2." and a button offering 1 more.
    view.hints_total = 2;
    view.cases = {{"small", TaskCaseState::Passed, "pass 400", "2/2"}, {"large", TaskCaseState::NotRun, "", "-/1"}};
    view.verdict = "small: passed, 2 of 2 points";
    view.checks = {{"corn home: 12, at least 10: yes", true, true}, {"crashes: 2, at most 0: no", true, false}};
    view.points = "Points: 2 of 3, 2 cases";
    view.can_run = true;
    view.progress = 1;
    view.progress_total = 2;
    panel->set_shown(true);
    panel->show_view(view);
    settle();
    EXPECT_TRUE(panel->shown());
    QDockWidget* dock = task_panel_qt_dock(*panel);
    ASSERT_NE(dock, nullptr);
    // The asterisks are gone because the description is rendered as Markdown.
    EXPECT_NE(task_panel_qt_description(*panel)->toPlainText().indexOf("Bring the corn home."), -1);
    EXPECT_NE(task_panel_qt_description(*panel)->toPlainText().indexOf("Hint 1 of 2."), -1);
    QTreeWidget* cases = task_panel_qt_cases(*panel);
    ASSERT_EQ(cases->topLevelItemCount(), 2);
    EXPECT_EQ(cases->topLevelItem(0)->text(1), QString::fromUtf8("\u2714 pass 400"));
    EXPECT_EQ(cases->topLevelItem(1)->text(2), "-/1");
    EXPECT_EQ(cases->currentItem(), cases->topLevelItem(0));
    bool ticks = false;
    // One label must hold both marks: the tick for the check that held, the cross for the crashes.
    for (QLabel* label : dock->findChildren<QLabel*>())
        ticks = ticks || (label->text().contains(QString::fromUtf8("\u2714")) &&
                          label->text().contains(QString::fromUtf8("\u2718")) && label->text().contains("crashes"));
    EXPECT_TRUE(ticks);
    QProgressBar* progress = dock->findChild<QProgressBar*>();
    ASSERT_NE(progress, nullptr);
    // isVisible() also needs visible parents, so this relies on set_shown(true) above.
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->value(), 1);
    EXPECT_TRUE(h.calls.empty());  // showing a view tells nothing

    // Unlike the selection made by show_view, this one must be reported, with its index 1.
    cases->setCurrentItem(cases->topLevelItem(1));
    button(dock, "Run")->click();
    button(dock, "Check All")->click();
    button(dock, "Show the Next Hint (1 more)")->click();
    EXPECT_FALSE(button(dock, "Stop")->isEnabled());
    EXPECT_EQ(h.calls, (std::vector<std::string>{"choose 1", "run", "check all", "hint"}));

    view.can_run = false;
    view.can_stop = true;
    // A total of 0 hides the progress bar.
    view.progress_total = 0;
    panel->show_view(view);
    EXPECT_FALSE(button(dock, "Run")->isEnabled());
    EXPECT_FALSE(progress->isVisible());
    // click() does nothing on a disabled button, so "stop" arrives only if can_stop enabled it.
    button(dock, "Stop")->click();
    EXPECT_EQ(h.calls.back(), "stop");
    // The panel was made on the application's window, so it goes before app_finish.
    panel.reset();
    app_finish(app);
}

}  // namespace
