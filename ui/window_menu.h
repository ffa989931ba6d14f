#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The window's menu bar: the resource it is built from, and what the
// application can change and ask of its items once the window exists.

struct Window;

// One menu item; id 0 with an empty text is a separator. "&" marks the
// mnemonic, "&&" is a literal ampersand. keys are the item's shortcuts in
// portable text ("Ctrl+O", "Ctrl+Shift+S", "F1"), several parted by "; "
// ("Ctrl+=; Ctrl++"), the first one shown in the menu; empty for none. A
// shortcut of a grayed item does nothing.
//
// An item with items of its own is a submenu: its id (which may be 0)
// grays or shows it as a whole, its items work as the others do.
struct MenuItem {
    int32_t id;
    std::string text;
    std::string keys = std::string();
    std::vector<MenuItem> items = std::vector<MenuItem>();
};

// One pop-up of the menu bar.
struct MenuPopup {
    std::string text;
    std::vector<MenuItem> items;
};

// A menu bar resource.
struct MenuResource {
    int32_t id;
    std::vector<MenuPopup> popups;
};

// What the window says about one menu item.
struct MenuItemState {
    bool exists;
    bool enabled;
    std::string text;
    std::string keys = std::string();  // as the menu resource gave them
    bool visible = true;
};

// Grays or enables the menu item with command id.
void window_enable_menu_item(Window& window, int32_t id, bool enabled);

// Gives the menu item that has command id the new id and text.
void window_set_menu_item(Window& window, int32_t id, int32_t new_id, const std::string& text);

// Shows or hides the menu item that has command id.
void window_show_menu_item(Window& window, int32_t id, bool visible);

// The state of the menu item that has command id.
MenuItemState window_menu_item(const Window& window, int32_t id);

// True when keys, a list as a menu item has them, holds the one shortcut key.
bool menu_keys_contain(const std::string& keys, const std::string& key);
