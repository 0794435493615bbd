// What the end-to-end harness and its probe library share. The harness hooks
// the program's main thread with the library's hook procedure (Windows then
// loads the library into the program), writes its request into a named
// shared memory block that it created for that process, and sends a control
// (or a window) the probe message. Inside the program, the hook carries the
// request out and writes its answer into the block:
// - font: the control's font (WM_GETFONT), described;
// - text: the same, and what the control's text needs in that font (DrawText
//   with DT_CALCRECT at the control's width) and which of its characters the
//   font has no glyph for (GetGlyphIndicesW, GGI_MARK_NONEXISTING_GLYPHS);
// - dpi_changed: WM_DPICHANGED sent to the window with a DPI and a suggested
//   rectangle, which must point into the program's own memory.
// A font handle means nothing in another process, WM_GETFONT itself cannot be
// sent across processes under Wine, and a WM_DPICHANGED sent from another
// process arrives with a pointer that means nothing there, so all of this
// happens where the window lives.
#pragma once

#include <windows.h>

#include <string>

namespace font_probe {

inline constexpr wchar_t kLibrary[] = L"e2e_font_probe.dll";  // beside the test programs
inline constexpr char kHookProcedure[] = "font_probe_hook";   // a WH_CALLWNDPROC hook
inline constexpr wchar_t kMessage[] = L"QuelmoE2eFontProbe";  // registered; wParam: request number

enum Kind : LONG { font = 0, text = 1, dpi_changed = 2 };

inline constexpr int kSampleLength = 512;
inline constexpr int kMissingLength = 64;

struct Report {
  LONG request;  // the request number, written last
  // The request, written by the harness before it sends the message.
  LONG kind;
  UINT format;                  // text: the DrawText flags the control draws with
  WCHAR sample[kSampleLength];  // text: the characters to look for ("": the control's own text)
  UINT dpi;                     // dpi_changed
  RECT suggested;               // dpi_changed
  // The answer.
  BOOL has_font;             // WM_GETFONT gave a font (else the control draws with the system font)
  BOOL is_default_gui_font;  // that font is the stock DEFAULT_GUI_FONT
  BOOL described;            // GetObjectW described it
  LOGFONTW font;
  SIZE needs;                          // text: width and height the control's text needs
  int characters;                      // text: how many characters were looked for
  int missing;                         // text: how many of them the font has no glyph for
  WCHAR missing_text[kMissingLength];  // text: the first of those
  WCHAR face_used[LF_FACESIZE];        // text: the face the system picked for the font (GetTextFaceW)
  LRESULT result;                      // dpi_changed: what the window answered
};

inline std::wstring block_name(DWORD process_id) {
  return L"QuelmoE2eFontProbe-" + std::to_wstring(process_id);
}

}  // namespace font_probe
