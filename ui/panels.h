#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The main window's run panels, which never cover the maze: the run tool
// bar (the Run menu's commands and the speed slider), a status bar line, and
// the transcript as a dock panel beside or below the maze (the console is a
// dock of its own, ui/console.h). The View menu shows and hides each
// panel. Two implementations share this interface: Qt
// (ui/qt/panels_qt.h) and headless (ui/headless/panels_headless.h).

struct Window;

enum class PanelKind { Console, Transcript };

// One transcript line as the panel shows it.
enum class PanelRowKind { Answered, Pending, Failed, Note };
struct PanelRow {
    PanelRowKind kind = PanelRowKind::Note;
    std::string number;    // the request's number; "" for a note
    std::string received;  // the request as received, escaped
    std::string sent;      // its reply as sent, "" without one
    std::string meaning;   // in plain words, or the note's text
};

// Where the transcript panel reads its lines; another thread may add lines
// there, and the panel only ever reads those it shows (a virtual list).
struct TranscriptSource {
    void* context = nullptr;
    size_t (*count)(void* context) = nullptr;
    PanelRow (*row)(void* context, size_t i) = nullptr;
    std::string (*text)(void* context, size_t i) = nullptr;  // as copied and saved
};

// What the application hears from the panels, on the GUI thread.
struct PanelsHandlers {
    void* context = nullptr;
    // About ten times a second, for the status line.
    void (*tick)(void* context) = nullptr;
    // The speed slider was moved: fields per second, 0.1 to 100.
    void (*speed_changed)(void* context, float fields_per_second) = nullptr;
    // The position slider of a recording was moved to after request at.
    void (*position_changed)(void* context, int64_t at) = nullptr;
};

// A button of the tool bar: the menu command it runs, and its short text.
struct PanelsTool {
    int32_t command;  // 0 is a separator
    std::string text;
};

struct PanelsSpec {
    std::vector<PanelsTool> tool_bar;
    int32_t console_command = 0;     // the View menu items kept checked
    int32_t transcript_command = 0;  // with their panels' visibility
    int32_t controller_command = 0;  // run by the controller's name on the tool bar (Select Scuttel)
    TranscriptSource transcript;
    PanelsHandlers handlers;
    float speed = 2.5f;
};

struct Panels;

struct PanelsOps {
    void (*destroy)(Panels& panels);
    void (*set_status)(Panels& panels, const std::string& text);
    std::string (*status)(const Panels& panels);
    void (*show_panel)(Panels& panels, PanelKind kind, bool shown);
    bool (*panel_shown)(const Panels& panels, PanelKind kind);
    void (*transcript_changed)(Panels& panels, bool to_failed);
    void (*set_speed)(Panels& panels, float fields_per_second);
    float (*speed)(const Panels& panels);
    void (*set_checked)(Panels& panels, int32_t command, bool checked);
    bool (*checked)(const Panels& panels, int32_t command);
    std::string (*layout)(const Panels& panels);
    void (*restore_layout)(Panels& panels, const std::string& layout);
    void (*set_position)(Panels& panels, int64_t count, int64_t at);
    void (*set_controller)(Panels& panels, const std::string& name, const std::string& whole);
    void (*set_maze)(Panels& panels, const std::string& words);
};

struct Panels {
    const PanelsOps* ops;
    std::thread::id gui_thread;  // the thread that made them: every call comes from there (window_check_thread)
};

struct PanelsDeleter {
    void operator()(Panels* panels) const;
};
using PanelsPtr = std::unique_ptr<Panels, PanelsDeleter>;

// The status line, one line high whatever it says: a text too long for it
// is cut with "..." and shown whole in its tool tip.
void panels_set_status(Panels& panels, const std::string& text);
std::string panels_status(const Panels& panels);

// Shows or hides a panel.
void panels_show(Panels& panels, PanelKind kind, bool shown);
bool panels_shown(const Panels& panels, PanelKind kind);

// The transcript source has new lines, shown at the next tick. to_failed
// scrolls to the failing request.
void panels_transcript_changed(Panels& panels, bool to_failed = false);

// The speed slider's value (fields per second, kept to 0.1 .. 100).
void panels_set_speed(Panels& panels, float fields_per_second);
float panels_speed(const Panels& panels);

// A checkable menu item (Pause on Crash, Show Trail) and its check mark.
void panels_set_checked(Panels& panels, int32_t command, bool checked);
bool panels_checked(const Panels& panels, int32_t command);

// Where the panels stand (docked, floating, sizes), as text to keep between
// launches; restoring a layout that is not one changes nothing.
std::string panels_layout(const Panels& panels);
void panels_restore_layout(Panels& panels, const std::string& layout);

// The position slider of a recording being played: 0 to count requests,
// standing at at; a count below 0 hides it. Setting it tells no handler.
void panels_set_position(Panels& panels, int64_t count, int64_t at);

// The controller's name on the tool bar (name, short) and in its tool tip
// (whole, the command as it is run).
void panels_set_controller(Panels& panels, const std::string& name, const std::string& whole);

// Which maze the run uses, at the right end of the status bar ("maze7.maz,
// as loaded"); "" shows nothing.
void panels_set_maze(Panels& panels, const std::string& words);

// The slider's scale: position 0 .. SPEED_STEPS maps to 0.1 .. 100 fields
// per second logarithmically, and back (nearest position).
constexpr int32_t SPEED_STEPS = 300;
float panels_speed_of_position(int32_t position);
int32_t panels_position_of_speed(float fields_per_second);
