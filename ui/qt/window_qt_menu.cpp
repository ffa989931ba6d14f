/*
 * Turns a menu resource into Qt menus and lets the program query and change their items by id.
 * build_menu fills the window's action list through add_items, and the later calls search that
 * list. Each action carries its id as its data, which is also what the command handler receives.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "ui/qt/window_qt_private.h"

namespace window_qt {

namespace {

// The first match wins when ids repeat. Separators and submenus without an id are not in the list,
// so they cannot be found.
QAction* find_action(const QtWindow& w, int32_t id) {
    for (QAction* action : w.actions) {
        if (action->data().toInt() == id) {
            return action;
        }
    }
    return nullptr;
}

}  // namespace

namespace {

// Calls itself for nested items. An entry with neither id nor children is a separator; one with
// children becomes a submenu and sends no command itself.
void add_items(QtWindow* w, QMenu* menu, const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
        if (item.id == 0 && item.items.empty()) {
            menu->addSeparator();
            continue;
        }
        if (!item.items.empty()) {
            QMenu* sub = menu->addMenu(qs(item.text));
            if (item.id != 0) {
                sub->menuAction()->setData(item.id);
                w->actions.push_back(sub->menuAction());
            }
            add_items(w, sub, item.items);
            continue;
        }
        QAction* action = menu->addAction(qs(item.text));
        action->setData(item.id);
        if (!item.keys.empty()) {
            // Window-wide, so that a key works with the menu closed.
            action->setShortcuts(QKeySequence::listFromString(qs(item.keys)));
            action->setShortcutContext(Qt::WindowShortcut);
            action->setProperty("keys", qs(item.keys));
        }
        // Handler and id are read when the item is triggered, so handlers may be set after the
        // menu is built and a changed id takes effect. The window is held by pointer and must stay
        // at its address.
        QObject::connect(action, &QAction::triggered, w->main, [w, action] {
            if (w->handlers.command != nullptr) {
                w->handlers.command(w->handlers.context, *w, action->data().toInt());
            }
        });
        w->actions.push_back(action);
    }
}

}  // namespace

void build_menu(QtWindow& window, const MenuResource& resource) {
    QtWindow* w = &window;
    QMenuBar* bar = w->main->menuBar();
    bar->setNativeMenuBar(false);
    for (const MenuPopup& popup : resource.popups) {
        QMenu* menu = bar->addMenu(qs(popup.text));
        // Runs before a top-level menu appears, giving the program the chance to update its items.
        QObject::connect(menu, &QMenu::aboutToShow, w->main, [w] {
            if (w->handlers.init_menu != nullptr) {
                w->handlers.init_menu(w->handlers.context, *w);
            }
        });
        add_items(w, menu, popup.items);
    }
}

// An unknown id is ignored here and in the two setters below. Disabling an item also stops its
// shortcut keys.
void enable_menu_item(Window& window, int32_t id, bool enabled) {
    if (QAction* action = find_action(self(window), id)) {
        action->setEnabled(enabled);
    }
}

// After this the item answers only to new_id: once 10 has become 11, a lookup of 10 no longer
// finds it.
void set_menu_item(Window& window, int32_t id, int32_t new_id, const std::string& text) {
    if (QAction* action = find_action(self(window), id)) {
        action->setData(new_id);
        action->setText(qs(text));
    }
}

void show_menu_item(Window& window, int32_t id, bool visible) {
    if (QAction* action = find_action(self(window), id)) {
        action->setVisible(visible);
    }
}

MenuItemState menu_item(const Window& window, int32_t id) {
    const QtWindow& w = self(window);
    if (QAction* action = find_action(w, id)) {
        // The keys come from the property set in add_items, so they read as the resource spelled
        // them.
        return {true, action->isEnabled(), action->text().toStdString(),
                action->property("keys").toString().toStdString(), action->isVisible()};
    }
    return {false, false, std::string()};
}

}  // namespace window_qt
