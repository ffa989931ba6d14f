#pragma once

#include "ui/task_panel.h"

// The Task panel without a window system, for tests: it keeps the last
// view it was given and whether it is shown, and a test acts as the learner
// through the handlers it was made with.
class HeadlessTaskPanel : public TaskPanel {
public:
    explicit HeadlessTaskPanel(const TaskPanelHandlers& handlers) : handlers(handlers) {}
    void show_view(const TaskPanelView& shown_view) override {
        view = shown_view;
        views++;
    }
    void set_shown(bool shown) override { is_shown = shown; }
    bool shown() const override { return is_shown; }

    TaskPanelHandlers handlers;
    TaskPanelView view;
    int views = 0;  // how many views it was given
    bool is_shown = false;
};

// Creates a headless Task panel; never fails.
TaskPanelPtr task_panel_headless_create(const TaskPanelHandlers& handlers);
