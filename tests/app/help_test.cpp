// Help > Getting Started and Help > Protocol, and the first launch's word
// in the status line.

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/help.h"
#include "app/main_window.h"
#include "app/recent.h"
#include "app/resources.h"
#include "app/run_menu.h"
#include "app/run_view.h"
#include "app/status.h"
#include "app/tick.h"
#include "app/view.h"
#include "session/settings.h"
#include "ui/headless/window_headless.h"
#include "ui/qt/help_panel_qt.h"
#include "ui/qt/window_qt.h"
#include "ui/settings_store.h"

namespace {

void no_box(const std::string&, const std::string&, MessageIcon) {}

class HelpTest : public ::testing::Test {
protected:
    void start() {
        recent_set(app, {});
        system.store = &store;
        ASSERT_TRUE(app_start(app));
    }
    void TearDown() override { app_finish(app); }
    HeadlessWindow& w() { return window_headless(*app.window); }

    MemorySettingsStore store;
    WindowSystem system = {window_headless_create, no_box};
    Session session;
    App app{session, system};
};

TEST_F(HelpTest, TheHelpMenuShowsEachPageBesideTheMaze) {
    start();
    main_window_command(app, CMD_PROTOCOL);
    main_window_command(app, CMD_GETTING_STARTED);
    ASSERT_EQ(w().pages.size(), 2u);
    EXPECT_EQ(w().pages[0].first, "Protocol");
    EXPECT_EQ(w().pages[1].first, "Getting Started");
    // The protocol's five requests with their replies.
    const std::string& protocol = w().pages[0].second;
    for (const char* row : {"| `c` |", "| `m id` |", "| `t id sense` |", "| `l id amount` |", "| `d id` |",
                            "`c id x y heading look corn load`", "`m id x y look corn`", "`t id heading look`",
                            "`l id corn load`", "`d 0`"}) {
        EXPECT_NE(protocol.find(row), std::string::npos) << row;
    }
    // A newcomer's steps: a maze, the sample, a program of one's own, where
    // the examples and libraries are.
    const std::string& start_here = w().pages[1].second;
    for (const char* words :
         {"Randomize Maze", "cscuttel", "Select Scuttel", "Help > Protocol", "libraries", "examples/"}) {
        EXPECT_NE(start_here.find(words), std::string::npos) << words;
    }
}

std::string source_file(const char* path) {
    std::ifstream in(std::string(SCUTTEL_SOURCE_DIR "/") + path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Help shows the files of docs/ themselves, so the two cannot drift apart:
// the protocol whole, and of the learner's guide its Getting started
// section, up to the next section.
TEST_F(HelpTest, ThePagesAreTheFilesOfTheDocs) {
    start();
    main_window_command(app, CMD_PROTOCOL);
    main_window_command(app, CMD_GETTING_STARTED);
    ASSERT_EQ(w().pages.size(), 2u);
    const std::string protocol = source_file("docs/protocol.md");
    ASSERT_FALSE(protocol.empty());
    EXPECT_EQ(w().pages[0].second, protocol);

    const std::string guide = source_file("docs/learner-guide.md");
    const std::string& shown = w().pages[1].second;
    const size_t at = guide.find("\n## Getting started\n");
    ASSERT_NE(at, std::string::npos);
    ASSERT_GT(shown.size(), 1000u);
    EXPECT_EQ(guide.compare(at + 1, shown.size(), shown), 0) << shown;
    const size_t after = at + 1 + shown.size();
    EXPECT_TRUE(after == guide.size() || guide.compare(after, 3, "## ") == 0) << guide.substr(after, 80);

    // The page beside the maze follows only links to the web: a link to
    // another file or a heading would lead nowhere there.
    const std::regex local_link(R"(\]\((?!https?://))");
    for (const auto& page : w().pages) {
        EXPECT_FALSE(std::regex_search(page.second, local_link)) << page.first;
    }
}

TEST_F(HelpTest, AFirstLaunchPointsToGettingStartedUntilItIsShown) {
    start();
    EXPECT_NE(help_first_launch_hint(app).find("Getting Started"), std::string::npos);
    EXPECT_NE(status_line(app, 0).find("Help > Getting Started"), std::string::npos);
    main_window_command(app, CMD_GETTING_STARTED);
    EXPECT_EQ(help_first_launch_hint(app), "");
    EXPECT_EQ(status_line(app, 0).find("Getting Started"), std::string::npos);
    // The next launch is not a first one.
    app_finish(app);
    start();
    EXPECT_EQ(help_first_launch_hint(app), "");
}

TEST(HelpQt, APageIsAWindowOfItsOwnShownAgainNotTwice) {
    const WindowSystem qt = {window_qt_create, no_box};
    Session session;
    App app(session, qt);
    recent_set(app, {});
    ASSERT_TRUE(app_start(app));
    main_window_command(app, CMD_PROTOCOL);
    main_window_command(app, CMD_PROTOCOL);
    QCoreApplication::processEvents();
    QMainWindow* main = window_qt_main(*app.window);
    QList<QDialog*> pages = main->findChildren<QDialog*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0]->windowTitle().toStdString(), "Protocol");
    EXPECT_TRUE(pages[0]->isVisible());
    EXPECT_FALSE(pages[0]->isModal());
    QTextBrowser* text = pages[0]->findChild<QTextBrowser*>();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->toPlainText().contains("step forward"));
    app_finish(app);
}

}  // namespace

namespace {

// Help is a panel of the main window beside the maze: F1 opens it on
// Getting Started, Help > Protocol on the protocol, the main window's
// shortcuts work while it has the focus, it closes as a panel does, and its
// place is kept with the panels'.
TEST(HelpQt, HelpIsAPanelBesideTheMazeAndTheShortcutsWorkThere) {
    WindowSystem qt = {window_qt_create, no_box};
    qt.create_help = help_panel_qt_create;
    Session session;
    App app(session, qt);
    recent_set(app, {});
    ASSERT_TRUE(app_start(app));
    ASSERT_TRUE(app.help);
    QMainWindow* main = window_qt_main(*app.window);
    main->show();
    QDockWidget* dock = help_panel_qt_dock(*app.help);
    ASSERT_NE(dock, nullptr);
    EXPECT_FALSE(dock->isVisible());
    EXPECT_EQ(main->dockWidgetArea(dock), Qt::RightDockWidgetArea);

    QAction* getting_started = nullptr;
    QAction* start = nullptr;
    for (QAction* action : main->findChildren<QAction*>()) {
        if (action->data().toInt() == CMD_GETTING_STARTED)
            getting_started = action;
        if (action->data().toInt() == CMD_RUN_START)
            start = action;
    }
    ASSERT_NE(getting_started, nullptr);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(getting_started->shortcut(), QKeySequence(Qt::Key_F1));
    getting_started->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dock->isVisible());
    EXPECT_EQ(help_panel_page(*app.help), HELP_PAGE_GETTING_STARTED);
    EXPECT_TRUE(help_panel_qt_text(*app.help)->toPlainText().contains("Quick start"));
    EXPECT_EQ(main->findChildren<QDialog*>(QString(), Qt::FindDirectChildrenOnly).size(), 0);
    main_window_command(app, CMD_PROTOCOL);
    EXPECT_EQ(help_panel_page(*app.help), HELP_PAGE_PROTOCOL);
    EXPECT_TRUE(help_panel_qt_text(*app.help)->toPlainText().contains("step forward"));
    // A tab goes to the other page.
    help_panel_qt_tabs(*app.help)->setCurrentIndex(0);
    EXPECT_TRUE(help_panel_qt_text(*app.help)->toPlainText().contains("Quick start"));

    // The shortcuts of the main window, with the focus in the help text.
    QSignalSpy started(start, &QAction::triggered);
    help_panel_qt_text(*app.help)->setFocus();
    QTest::keyClick(help_panel_qt_text(*app.help), Qt::Key_F5);
    EXPECT_EQ(started.count(), 1);
    run_menu_quit(app);

    dock->close();
    EXPECT_FALSE(help_panel_shown(*app.help));
    app_finish(app);
}

}  // namespace
