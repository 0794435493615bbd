// The probe library, loaded into the program by the harness's hook (see
// font_probe.h). It does nothing unless a window receives the probe message.
#include "font_probe.h"

#include <vector>

namespace {

// Reads the control's text at its current length, then trims to the count GetWindowTextW returned,
// so a shorter result or a failure (0) leaves no trailing nulls.
std::wstring text_of(HWND control) {
  const int length = GetWindowTextLengthW(control);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(control, text.data(), length + 1);
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

// What the control's text needs in `font`, and the characters the font lacks.
void measure(HWND control, HFONT font, font_probe::Report& report) {
  const std::wstring text = text_of(control);
  // A sample whose first character is null means the glyph check covers the control's own text
  // instead.
  std::wstring sample = report.sample[0] != L'\0' ? std::wstring(report.sample) : text;
  HDC dc = GetDC(control);
  if (dc == nullptr) return;
  // With no font from WM_GETFONT the control draws with the system font, so that font is the one
  // measured and checked.
  HGDIOBJ old_font = SelectObject(dc, font != nullptr ? font : GetStockObject(SYSTEM_FONT));
  RECT client = {};
  GetClientRect(control, &client);
  // The rectangle starts at the control's client width and zero height; DT_CALCRECT then sets it
  // to what the text needs with the given flags, and for an empty text it stays {0, 0, width, 0},
  // so needs is width x 0.
  RECT rect = {0, 0, client.right - client.left, 0};
  if (!text.empty())
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, report.format | DT_CALCRECT);
  report.needs = SIZE{rect.right - rect.left, rect.bottom - rect.top};
  GetTextFaceW(dc, LF_FACESIZE, report.face_used);
  // Line breaks and other control characters are not drawn.
  std::wstring drawn;
  for (wchar_t c : sample) {
    if (c >= L' ') drawn.push_back(c);
  }
  report.characters = static_cast<int>(drawn.size());
  report.missing = 0;
  if (!drawn.empty()) {
    std::vector<WORD> indices(drawn.size());
    // GGI_MARK_NONEXISTING_GLYPHS turns each character the font lacks into index 0xFFFF; if the
    // call fails as a whole, missing is set to -1 instead of a count.
    if (GetGlyphIndicesW(dc, drawn.c_str(), static_cast<int>(drawn.size()), indices.data(),
                         GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR) {
      report.missing = -1;
    } else {
      int kept = 0;
      for (size_t i = 0; i < drawn.size(); ++i) {
        if (indices[i] != 0xFFFF) continue;
        ++report.missing;
        // Every lacking character is counted, but only the first kMissingLength - 1 are copied,
        // which leaves room for the terminating null.
        if (kept < font_probe::kMissingLength - 1) report.missing_text[kept++] = drawn[i];
      }
      report.missing_text[kept] = L'\0';
    }
  }
  // The original font goes back into the control's DC before the DC is released.
  SelectObject(dc, old_font);
  ReleaseDC(control, dc);
}

void answer(HWND window, LONG request) {
  const std::wstring name = font_probe::block_name(GetCurrentProcessId());
  // The block is the one the harness created under this process's id; without it nothing is
  // written, and the harness waits until its deadline.
  HANDLE block = OpenFileMappingW(FILE_MAP_WRITE, FALSE, name.c_str());
  if (block == nullptr) return;
  auto* report = static_cast<font_probe::Report*>(
      MapViewOfFile(block, FILE_MAP_WRITE, 0, 0, sizeof(font_probe::Report)));
  if (report != nullptr) {
    if (report->kind == font_probe::dpi_changed) {
      // Same thread as the window: this reaches its window procedure directly,
      // with a rectangle in this process.
      RECT suggested = report->suggested;
      report->result = SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(report->dpi, report->dpi),
                                    reinterpret_cast<LPARAM>(&suggested));
    } else {
      const HFONT font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
      report->has_font = font != nullptr;
      report->is_default_gui_font = font != nullptr && font == GetStockObject(DEFAULT_GUI_FONT);
      LOGFONTW described = {};
      report->described =
          font != nullptr && GetObjectW(font, sizeof(described), &described) == sizeof(described);
      report->font = described;
      if (report->kind == font_probe::text) measure(window, font, *report);
    }
    // The request number is written last, and atomically, so the harness, which polls this field,
    // sees it only after every other field of the answer is in place.
    InterlockedExchange(&report->request, request);
    UnmapViewOfFile(report);
  }
  CloseHandle(block);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK font_probe_hook(int code, WPARAM wparam, LPARAM lparam) {
  // Registered once per process on the first hooked message; if registration gave 0, no message is
  // ever taken for a probe.
  static const UINT probe = RegisterWindowMessageW(font_probe::kMessage);
  if (code == HC_ACTION) {
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lparam);
    if (probe != 0 && sent->message == probe) answer(sent->hwnd, static_cast<LONG>(sent->wParam));
  }
  // Every message, probe or not, is passed on down the hook chain.
  return CallNextHookEx(nullptr, code, wparam, lparam);
}
