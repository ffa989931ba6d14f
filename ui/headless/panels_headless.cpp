/*
 * Holds the state of the panels in plain fields, so that a test can read what the application set
 * and act as the user. Setters reached through the operation table store values without calling a
 * handler. The tick and the slider move go the other way, from the test to the handlers of the
 * spec. The status and the transcript records are locked, as other threads may touch them.
 */
#include "ui/headless/panels_headless.h"

#include <algorithm>

namespace {

HeadlessPanels& self(Panels& panels) { return static_cast<HeadlessPanels&>(panels); }
const HeadlessPanels& self(const Panels& panels) { return static_cast<const HeadlessPanels&>(panels); }

void destroy(Panels& panels) { delete &self(panels); }

void set_status(Panels& panels, const std::string& text) {
    HeadlessPanels& p = self(panels);
    std::lock_guard<std::mutex> guard(p.mutex);
    p.status = text;
}

std::string status(const Panels& panels) {
    const HeadlessPanels& p = self(panels);
    std::lock_guard<std::mutex> guard(p.mutex);
    return p.status;
}

// Any kind other than Console means the transcript here.
void show_panel(Panels& panels, PanelKind kind, bool shown) {
    HeadlessPanels& p = self(panels);
    (kind == PanelKind::Console ? p.console_shown : p.transcript_shown) = shown;
}

bool panel_shown(const Panels& panels, PanelKind kind) {
    const HeadlessPanels& p = self(panels);
    return kind == PanelKind::Console ? p.console_shown : p.transcript_shown;
}

void transcript_changed(Panels& panels, bool to_failed) {
    HeadlessPanels& p = self(panels);
    std::lock_guard<std::mutex> guard(p.mutex);
    p.transcript_changes++;
    // Once set, the flag stays set, so a later change without a failure does not hide an earlier
    // one.
    p.to_failed = p.to_failed || to_failed;
}

void set_speed(Panels& panels, float speed) { self(panels).speed = std::clamp(speed, 0.1f, 100.0f); }
float speed(const Panels& panels) { return self(panels).speed; }
void set_checked(Panels& panels, int32_t command, bool checked) { self(panels).checks[command] = checked; }
bool checked(const Panels& panels, int32_t command) {
    // Looks up without inserting: a command that was never set counts as unchecked.
    const auto& checks = self(panels).checks;
    auto found = checks.find(command);
    return found != checks.end() && found->second;
}
std::string layout(const Panels& panels) { return self(panels).layout; }
void restore_layout(Panels& panels, const std::string& layout) { self(panels).layout = layout; }

void set_position(Panels& panels, int64_t count, int64_t at) {
    HeadlessPanels& p = self(panels);
    p.position_count = count;
    // A negative count stays stored and hides the slider, while the position becomes 0. The inner
    // max keeps the upper bound from falling below the lower one, which std::clamp requires.
    p.position = std::clamp<int64_t>(at, 0, std::max<int64_t>(count, 0));
}

void set_controller(Panels& panels, const std::string& name, const std::string& whole) {
    HeadlessPanels& p = self(panels);
    p.controller_name = name;
    p.controller_whole = whole;
}

void set_maze(Panels& panels, const std::string& words) { self(panels).maze_words = words; }

// Filled by position, so the order must match the fields of PanelsOps.
const PanelsOps HEADLESS_PANELS_OPS = {
    destroy,     set_status, status, show_panel,     panel_shown,  transcript_changed, set_speed, speed,
    set_checked, checked,    layout, restore_layout, set_position, set_controller,     set_maze};

}  // namespace

PanelsPtr panels_headless_create(const PanelsSpec& spec) {
    auto* p = new HeadlessPanels();
    p->ops = &HEADLESS_PANELS_OPS;
    p->gui_thread = std::this_thread::get_id();
    p->spec = spec;
    p->speed = spec.speed;
    return PanelsPtr(p);
}

HeadlessPanels& panels_headless(Panels& panels) { return self(panels); }

void panels_headless_tick(Panels& panels) {
    HeadlessPanels& p = self(panels);
    if (p.spec.handlers.tick != nullptr)
        p.spec.handlers.tick(p.spec.handlers.context);
}

void panels_headless_move_position(Panels& panels, int64_t at) {
    HeadlessPanels& p = self(panels);
    // A hidden slider cannot be moved, so the handler hears nothing.
    if (p.position_count < 0)
        return;
    // The end itself is a valid position: with a count of 10, 15 becomes 10 and the handler is
    // given 10.
    p.position = std::clamp<int64_t>(at, 0, p.position_count);
    if (p.spec.handlers.position_changed != nullptr)
        p.spec.handlers.position_changed(p.spec.handlers.context, p.position);
}
