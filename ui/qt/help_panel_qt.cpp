/*
 * Builds a dock on the right of the main window in which a tab bar chooses one of the given pages
 * and a text browser shows its Markdown. The tab bar holds the state: a new tab, chosen by a click
 * or by show, reaches show_page through the currentChanged signal. Calls on the panel come through
 * the QT_HELP_OPS table. The main window may take the widgets with it, and the QPointers then turn
 * null.
 */
#include "ui/qt/help_panel_qt.h"

#include <algorithm>

#include <QCoreApplication>
#include <QMainWindow>
#include <QPointer>
#include <QVBoxLayout>

#include "ui/qt/window_qt.h"

namespace {

struct QtHelpPanel : HelpPanel {
    // A copy, so the caller's list need not outlive the panel.
    std::vector<HelpPage> pages;
    QPointer<QDockWidget> dock;  // may go with its main window
    QPointer<QTabBar> tabs;
    QPointer<QTextBrowser> text;
};

QtHelpPanel& self(HelpPanel& help) { return static_cast<QtHelpPanel&>(help); }
const QtHelpPanel& self(const HelpPanel& help) { return static_cast<const QtHelpPanel&>(help); }

// Ignores a page out of range, such as the -1 that a tab bar without tabs gives.
void show_page(QtHelpPanel& h, int page) {
    if (!h.text || page < 0 || page >= static_cast<int>(h.pages.size()))
        return;
    h.text->setMarkdown(QString::fromStdString(h.pages[static_cast<size_t>(page)].markdown));
}

void destroy(HelpPanel& help) {
    // The dock goes first, since its tab bar's signal calls into h; when the dock is already gone,
    // deleting null does nothing.
    QtHelpPanel* h = &self(help);
    delete h->dock.data();
    delete h;
}

void show(HelpPanel& help, size_t page) {
    QtHelpPanel& h = self(help);
    if (!h.dock || h.pages.empty())
        return;
    // A page past the end shows the last one: page 9 of 3 pages gives index 2.
    const int index = static_cast<int>(std::min(page, h.pages.size() - 1));
    if (h.tabs->currentIndex() != index)
        h.tabs->setCurrentIndex(index);  // shows the page
    h.dock->show();
    h.dock->raise();
    h.text->setFocus(Qt::OtherFocusReason);
}

bool shown(const HelpPanel& help) {
    const QtHelpPanel& h = self(help);
    return h.dock && h.dock->isVisible();
}

size_t page(const HelpPanel& help) {
    const QtHelpPanel& h = self(help);
    return h.tabs ? static_cast<size_t>(std::max(0, h.tabs->currentIndex())) : 0;
}

const HelpPanelOps QT_HELP_OPS = {destroy, show, shown, page};

}  // namespace

HelpPanelPtr help_panel_qt_create(Window& owner, const std::vector<HelpPage>& pages) {
    auto* main = qobject_cast<QMainWindow*>(window_qt_main(owner));
    if (QCoreApplication::instance() == nullptr || main == nullptr)
        return HelpPanelPtr();
    auto* h = new QtHelpPanel();
    h->ops = &QT_HELP_OPS;
    h->pages = pages;
    // Beside the maze, never over it; its place is kept with the panels'.
    h->dock = new QDockWidget(QStringLiteral("Help"), main);
    // The main window's saveState and restoreState know the dock by this name.
    h->dock->setObjectName(QStringLiteral("help"));
    auto* body = new QWidget(h->dock);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    h->tabs = new QTabBar(body);
    h->tabs->setDocumentMode(true);
    h->tabs->setExpanding(false);
    for (const HelpPage& page : pages)
        h->tabs->addTab(QString::fromStdString(page.title));
    layout->addWidget(h->tabs);
    h->text = new QTextBrowser(body);
    h->text->setOpenExternalLinks(true);
    // Wide enough to read a page; the window makes room beside the maze.
    h->text->setMinimumWidth(h->text->fontMetrics().averageCharWidth() * 40);
    layout->addWidget(h->text, 1);
    h->dock->setWidget(body);
    main->addDockWidget(Qt::RightDockWidgetArea, h->dock);
    h->dock->hide();
    QtHelpPanel* q = h;
    // Connected only after the tabs are added, because the first addTab already changes the
    // current index; page 0 is therefore shown by hand.
    QObject::connect(h->tabs, &QTabBar::currentChanged, h->text, [q](int index) { show_page(*q, index); });
    show_page(*h, 0);
    return HelpPanelPtr(h);
}

QDockWidget* help_panel_qt_dock(HelpPanel& help) { return self(help).dock; }
QTabBar* help_panel_qt_tabs(HelpPanel& help) { return self(help).tabs; }
QTextBrowser* help_panel_qt_text(HelpPanel& help) { return self(help).text; }
