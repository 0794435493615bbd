// What every window of the program is made of: its definition (a table of
// controls and the few handlers of its own that the shared scaffolding,
// window.cpp, calls) and, while it exists, its record. The scaffolding
// creates the controls, gives them their fonts, finds them by id, keeps the
// keyboard focus across activations, carries out destroy requests and passes
// keys on.
#pragma once

#include <windows.h>

#include <span>

#include "text/text.h"

// Private messages of the windows. None carries a parameter: each says only
// that something may have happened, and the window reads what from its own
// state (a destroy it asked for, the run's texts and end), so one that
// another program sends or posts changes nothing. The numbers are the
// program's own: only windows of its own classes receive them.
inline constexpr UINT kDestroyRequest = WM_APP + 1;  // destroy_window asked for the window to go
inline constexpr UINT kTextsChanged = WM_APP + 2;    // sent: the run's texts have changed
inline constexpr UINT kRunEnded = WM_APP + 3;        // posted: the run has ended

// One control of a window's template, at 96 DPI. A control whose parent is
// another control (a box inside its group box) is created after its parent.
//
// The scaffolding lays the controls out at the window's DPI: every position
// and size is scaled (ui/dpi.h), and then no text is cut. A label (a STATIC
// control that draws text) whose text needs more height in its font than
// that gives grows in height at its width; the controls of the window below
// it move down as much and the window grows with them. A push button whose
// one-line caption needs more width grows about its centre. Where the
// layout fits, nothing moves.
struct ControlSpec {
  int id;
  const wchar_t* window_class;
  DWORD style;
  DWORD ex_style;
  int parent_id;  // 0: the window itself
  int left, top, width, height;
  const char* text;  // nullptr: empty, the window fills it in
};

// The most controls a window has: a template with more fails the window's
// creation (and each window's own template is checked where it is defined).
inline constexpr int kMaxControls = 16;

struct WindowDefinition;

// The two fonts of a window at its DPI: the one of its controls and the one
// of its title label. The set owns them: they are deleted when the set is
// replaced or goes.
struct FontSet {
  HFONT text = nullptr;
  HFONT title = nullptr;

  FontSet() = default;
  FontSet(HFONT text_font, HFONT title_font) : text(text_font), title(title_font) {}
  FontSet(FontSet&& other) noexcept;
  FontSet& operator=(FontSet&& other) noexcept;
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;
  ~FontSet();
};

// One window while it exists: made when Windows creates the window
// (WM_NCCREATE), held behind its GWLP_USERDATA and freed when the window is
// gone (WM_NCDESTROY). Only the window's own (the main) thread touches it.
struct Window {
  HWND hwnd = nullptr;
  const WindowDefinition* definition = nullptr;
  HWND controls[kMaxControls] = {};  // in the order of the template
  UINT dpi = 96;                     // the DPI the window is laid out and its fonts made for
  FontSet fonts;                     // made for `dpi`
  HWND saved_focus = nullptr;        // the control to give the focus back to
  bool destroy_pending = false;      // destroy_window has asked for it to go
  bool replaced = false;             // load_window destroys it to make it anew at once
  bool destroying = false;           // Windows is destroying it (not a WM_DESTROY sent from outside)
  bool creating = true;              // load_window is still making it (controls, fonts, showing)
  bool close_asked = false;          // a close came while it was being made: carried out once it is
  void* owner = nullptr;             // the object the window belongs to, if any (set by `created`)
};

struct WindowDefinition {
  const wchar_t* class_name;
  const char* title;
  DWORD style;  // WS_OVERLAPPED | WS_CAPTION ...; always WS_EX_APPWINDOW, no owner
  // Outer size at 96 DPI. The window's client area is the one this gives at
  // 96 DPI, scaled by the window's DPI; the window opens centred on the
  // screen.
  int width, height;
  std::span<const ControlSpec> controls;
  int first_focus_id;     // the control that has the focus when the window opens
  int fallback_focus_id;  // where the focus goes when that one is disabled (0: none)
  int title_id;           // the control that gets the title font; every other one gets the text font
  // The window's fonts for `dpi`, made anew: once the controls exist, and
  // whenever the window's DPI changes (WM_DPICHANGED). The scaffolding gives
  // them to the controls and the record keeps them. Fonts ask for
  // GB2312_CHARSET.
  FontSet (*fonts)(UINT dpi);
  // The window's own part of WM_CREATE, once the controls exist and have
  // their fonts (texts); `creation_data` is what load_window was given. False
  // fails the creation. The scaffolding lays the window out afterwards.
  bool (*created)(Window& window, const void* creation_data);
  // The messages the window handles itself; true when handled, with `result`.
  bool (*handle)(Window& window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);
  // Keys of the window (Esc, Tab, Enter) before they are dispatched; true
  // when the key has been handled.
  bool (*key)(Window& window, const MSG& msg);
};

// The control of the window with this id (nullptr when the template has none).
HWND control(const Window& window, int id);

// A window's creation records what failed (`what`, e.g. "控件“关于”") with
// the error Windows gave for it.
void note_creation_failure(const Text& what, DWORD error);

// The window's controls that Tab visits, in order, and those that Enter
// clicks: a focused one of `enter_buttons` is clicked; otherwise the first
// enabled of `default_buttons` (may be empty).
struct KeyTable {
  std::span<const HWND> tab_order;
  std::span<const HWND> enter_buttons;
  std::span<const HWND> default_buttons;
};

// Tab, Shift+Tab and Enter for a window described by `keys`. Returns whether
// the key was one of those.
bool handle_navigation_key(const KeyTable& keys, const MSG& msg);

// Black text on `background`, and the brush to fill with.
LRESULT black_on(HDC dc, COLORREF background, HBRUSH brush);
