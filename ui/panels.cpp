/*
 * Forwards the panels' calls to the implementation behind the ops table, and converts between
 * slider positions and speeds. In debug builds, check_thread stops the program when a call that
 * uses it comes from a thread other than gui_thread, before the implementation is reached.
 */
#include "ui/panels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// The implementation frees its own object through destroy, since Panels has no virtual destructor
// for a plain delete to rely on.
void PanelsDeleter::operator()(Panels* panels) const {
    if (panels != nullptr)
        panels->ops->destroy(*panels);
}

namespace {

// As window_check_thread, for the panels.
void check_thread(const Panels& panels, const char* call) {
#ifndef NDEBUG
    // Aborts at the wrong call itself, with its name printed; with NDEBUG defined nothing is
    // compared.
    if (std::this_thread::get_id() != panels.gui_thread) {
        std::fprintf(stderr, "%s called off the panels' GUI thread\n", call);
        std::abort();
    }
#else
    (void)panels;
    (void)call;
#endif
}

}  // namespace

void panels_set_status(Panels& panels, const std::string& text) {
    check_thread(panels, "panels_set_status");
    panels.ops->set_status(panels, text);
}
std::string panels_status(const Panels& panels) {
    check_thread(panels, "panels_status");
    return panels.ops->status(panels);
}
void panels_show(Panels& panels, PanelKind kind, bool shown) {
    check_thread(panels, "panels_show");
    panels.ops->show_panel(panels, kind, shown);
}
bool panels_shown(const Panels& panels, PanelKind kind) {
    check_thread(panels, "panels_shown");
    return panels.ops->panel_shown(panels, kind);
}
void panels_transcript_changed(Panels& panels, bool to_failed) {
    check_thread(panels, "panels_transcript_changed");
    panels.ops->transcript_changed(panels, to_failed);
}
void panels_set_speed(Panels& panels, float fields_per_second) {
    check_thread(panels, "panels_set_speed");
    panels.ops->set_speed(panels, fields_per_second);
}
float panels_speed(const Panels& panels) {
    check_thread(panels, "panels_speed");
    return panels.ops->speed(panels);
}
void panels_set_checked(Panels& panels, int32_t command, bool checked) {
    check_thread(panels, "panels_set_checked");
    panels.ops->set_checked(panels, command, checked);
}
bool panels_checked(const Panels& panels, int32_t command) {
    check_thread(panels, "panels_checked");
    return panels.ops->checked(panels, command);
}
std::string panels_layout(const Panels& panels) {
    check_thread(panels, "panels_layout");
    return panels.ops->layout(panels);
}
void panels_restore_layout(Panels& panels, const std::string& layout) {
    check_thread(panels, "panels_restore_layout");
    panels.ops->restore_layout(panels, layout);
}

void panels_set_position(Panels& panels, int64_t count, int64_t at) {
    check_thread(panels, "panels_set_position");
    panels.ops->set_position(panels, count, at);
}

void panels_set_controller(Panels& panels, const std::string& name, const std::string& whole) {
    panels.ops->set_controller(panels, name, whole);
}

// Equal slider steps multiply the speed by equal factors: 100 steps are a factor of ten, so 0,
// 100, 200 and 300 give 0.1, 1, 10 and 100. Positions outside the scale count as its nearest end.
// The 3.0 keeps the division out of integers.
float panels_speed_of_position(int32_t position) {
    position = std::clamp<int32_t>(position, 0, SPEED_STEPS);
    // Three decades, 0.1 to 100.
    return static_cast<float>(0.1 * std::pow(10.0, 3.0 * position / SPEED_STEPS));
}

// The inverse, rounded to a whole step, so a speed may come back slightly changed: 2.5 gives
// log10(25) / 3 * 300 = 139.8, thus position 140, which maps to about 2.51.
int32_t panels_position_of_speed(float fields_per_second) {
    // Clamped before the logarithm, which has no finite value at zero or below; a speed of 0 gives
    // position 0.
    const double speed = std::clamp<double>(fields_per_second, 0.1, 100.0);
    return static_cast<int32_t>(std::lround(std::log10(speed / 0.1) / 3.0 * SPEED_STEPS));
}

void panels_set_maze(Panels& panels, const std::string& words) { panels.ops->set_maze(panels, words); }
