#include "ui/panels.h"

#include <algorithm>
#include <cmath>

void PanelsDeleter::operator()(Panels* panels) const {
    if (panels != nullptr)
        panels->ops->destroy(*panels);
}

void panels_set_status(Panels& panels, const std::string& text) { panels.ops->set_status(panels, text); }
std::string panels_status(const Panels& panels) { return panels.ops->status(panels); }
void panels_show(Panels& panels, PanelKind kind, bool shown) { panels.ops->show_panel(panels, kind, shown); }
bool panels_shown(const Panels& panels, PanelKind kind) { return panels.ops->panel_shown(panels, kind); }
void panels_transcript_changed(Panels& panels, bool to_failed) { panels.ops->transcript_changed(panels, to_failed); }
void panels_set_speed(Panels& panels, float fields_per_second) { panels.ops->set_speed(panels, fields_per_second); }
float panels_speed(const Panels& panels) { return panels.ops->speed(panels); }
void panels_set_checked(Panels& panels, int32_t command, bool checked) {
    panels.ops->set_checked(panels, command, checked);
}
bool panels_checked(const Panels& panels, int32_t command) { return panels.ops->checked(panels, command); }
std::string panels_layout(const Panels& panels) { return panels.ops->layout(panels); }
void panels_restore_layout(Panels& panels, const std::string& layout) { panels.ops->restore_layout(panels, layout); }

void panels_set_position(Panels& panels, int64_t count, int64_t at) { panels.ops->set_position(panels, count, at); }

void panels_set_controller(Panels& panels, const std::string& name, const std::string& whole) {
    panels.ops->set_controller(panels, name, whole);
}

float panels_speed_of_position(int32_t position) {
    position = std::clamp<int32_t>(position, 0, SPEED_STEPS);
    // Three decades, 0.1 to 100.
    return static_cast<float>(0.1 * std::pow(10.0, 3.0 * position / SPEED_STEPS));
}

int32_t panels_position_of_speed(float fields_per_second) {
    const double speed = std::clamp<double>(fields_per_second, 0.1, 100.0);
    return static_cast<int32_t>(std::lround(std::log10(speed / 0.1) / 3.0 * SPEED_STEPS));
}

void panels_set_maze(Panels& panels, const std::string& words) { panels.ops->set_maze(panels, words); }
