#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/surface.h"

// Modal dialogs built from dialog resources, and how their handlers see
// them while they run.

struct Window;

// ---------------------------------------------------------------------------
// Dialog resources. Positions and sizes are in dialog units: a horizontal
// unit is a quarter of the dialog font's average character width, a
// vertical unit an eighth of its height.

enum class ControlKind {
    Label,          // static text, left-aligned, no id of its own
    Edit,           // edit field with a border and horizontal scrolling
    Button,         // push button
    DefaultButton,  // push button pressed by Enter
    Picture,        // static picture of the dialog's bitmap
};

constexpr uint32_t CONTROL_DIGITS = 1;     // edit accepts digits only
constexpr uint32_t CONTROL_READ_ONLY = 2;  // edit cannot be changed

// One control of a dialog.
struct ControlResource {
    int32_t id;  // -1 for labels and pictures
    ControlKind kind;
    uint32_t flags;
    std::string text;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// A modal dialog resource.
struct DialogResource {
    int32_t id;
    std::string caption;
    int32_t width;  // dialog units
    int32_t height;
    std::string font;  // family; empty: the window system's dialog font
    int32_t point_size;
    std::vector<ControlResource> controls;
};

// Pixels per four horizontal and per eight vertical dialog units.
struct DialogBaseUnits {
    int32_t x;
    int32_t y;
};

// The base units of a font whose 52 letters A-Z a-z are letters_width pixels
// wide and whose lines are height pixels high.
DialogBaseUnits dialog_base_units(int32_t letters_width, int32_t height);

// Converts a horizontal and a vertical length in dialog units to pixels,
// rounding to nearest as the window system does.
int32_t dialog_units_to_x(const DialogBaseUnits& base, int32_t units);
int32_t dialog_units_to_y(const DialogBaseUnits& base, int32_t units);

// The least width in pixels of a dialog whose title is title_width pixels
// wide in the title font, whose lines are line_height pixels high: the text,
// and on either side room for the window system's buttons and margins.
int32_t dialog_width_for_title(int32_t title_width, int32_t line_height);

// ---------------------------------------------------------------------------
// Running dialogs. A handler gets the dialog and one message; it returns
// true when it handled the message. Unhandled messages get the default
// handling, which for commands and close is: nothing.

enum class DialogMessage {
    Init,     // the controls exist and show their resource texts
    Command,  // a button: 1 for OK and the Enter key, 2 for Cancel and Escape
    Close,    // the window system asks the dialog to close
};

constexpr int32_t DIALOG_OK = 1;
constexpr int32_t DIALOG_CANCEL = 2;

struct Dialog;
using DialogProc = bool (*)(void* context, Dialog& dialog, DialogMessage message, int32_t command);

struct DialogOps {
    void (*set_text)(Dialog& dialog, int32_t id, const std::string& text);
    std::string (*text)(const Dialog& dialog, int32_t id);
    void (*end)(Dialog& dialog, int32_t value);
};

// A running modal dialog, as its handler sees it.
struct Dialog {
    const DialogOps* ops;
    const DialogResource* resource;
    bool ended;
    int32_t end_value;
};

// Shows text in control id.
void dialog_set_item_text(Dialog& dialog, int32_t id, const std::string& text);

// The text of control id, at most max_chars characters of it (no limit when
// max_chars is negative); empty for an unknown id.
std::string dialog_item_text(const Dialog& dialog, int32_t id, int32_t max_chars = -1);

// Shows value in control id as an unsigned decimal number.
void dialog_set_item_int(Dialog& dialog, int32_t id, uint32_t value);

// The text of control id as an unsigned decimal number: blanks around the
// digits are allowed; an empty text or any other character reads as 0, and
// a number beyond 32 bits as the largest 32-bit value (never wrapped).
uint32_t dialog_item_int(const Dialog& dialog, int32_t id);

// The number of control id as dialog_item_int reads it, brought into the
// field's range low..high (0 <= low <= high): anything larger becomes high,
// so a number too large for the field is its largest value.
int32_t dialog_item_int_in(const Dialog& dialog, int32_t id, int32_t low, int32_t high);

// Ends the dialog once its handler returns; the dialog run returns value.
void dialog_end(Dialog& dialog, int32_t value);

// The number reading of dialog_item_int on a text.
uint32_t dialog_parse_uint(const std::string& text);

// Runs the dialog resource modally, owned by the window, with its handler,
// which gets context first; picture is shown by its picture controls.
// Returns the dialog's end value, or -1 when it could not be shown.
int32_t window_run_dialog(Window& window, const DialogResource& resource, DialogProc proc, void* context,
                          const Surface* picture = nullptr);
