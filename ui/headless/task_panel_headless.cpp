/*
 * Hands out a heap-made HeadlessTaskPanel as a TaskPanelPtr the caller owns.
 */
#include "ui/headless/task_panel_headless.h"

TaskPanelPtr task_panel_headless_create(const TaskPanelHandlers& handlers) {
    return std::make_unique<HeadlessTaskPanel>(handlers);
}
