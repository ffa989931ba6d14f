#pragma once

#include <cstdint>
#include <string>

#include "ui/headless/window_headless.h"

// What the files of the headless window share: the record behind a window,
// and the operations each file adds to the window's operation table.

namespace headless_window {

HeadlessWindow& self(Window& window);
const HeadlessWindow& self(const Window& window);

// Runs what window_headless_during_next_modal left for the modal window
// that opens now, once.
void run_during_modal(HeadlessWindow& w);

// Menus (window_headless_menu.cpp).
void enable_menu_item(Window& window, int32_t id, bool enabled);
void set_menu_item(Window& window, int32_t id, int32_t new_id, const std::string& text);
MenuItemState menu_item(const Window& window, int32_t id);
void show_menu_item(Window& window, int32_t id, bool visible);

// Message boxes (window_headless_message_box.cpp).
void message_box(Window& window, const std::string& text, const std::string& caption, MessageIcon icon);
int32_t ask(Window& window, const std::string& text, const std::string& caption,
            const std::vector<std::string>& buttons, int32_t default_index, int32_t cancel_index);

// Dialogs (window_headless_dialog.cpp).
int32_t run_dialog(Window& window, const DialogResource& resource, DialogProc proc, void* context,
                   const Surface* picture);

// File dialogs (window_headless_file_dialog.cpp).
bool open_file(Window& window, FileDialog& dialog);

}  // namespace headless_window
