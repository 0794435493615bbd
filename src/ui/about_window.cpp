// AboutWindow: the title, version and maker of the program, the maker's
// contact details and the button that opens the maker's web page.
#include <windows.h>
#include <shellapi.h>

#include <iterator>

#include "platform/win/wide.h"
#include "ui/about_window.h"
#include "ui/control_ids.h"
#include "ui/dpi.h"
#include "ui/scaffold.h"
#include "ui/version.h"
#include "ui/window.h"

using namespace ui_ids;

namespace {

constexpr int kWidth = 378;
constexpr int kHeight = 224;

// What the About button hands to the window.
const char kTitle[] = "Quelmo计算机性能评估工具";
const char kCompany[] = "Quelmo Corporation";
const char kYears[] = "2011-2026";

Text contact_text() {
  return Text("E-Mail: ") + about_contact::kEmail + "\r\nQQ: " + about_contact::kMessenger +
         "\r\n前进！同志，从一个胜利走向另一个胜利！";
}

constexpr DWORD kLabelStyle = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX;
constexpr DWORD kButtonStyle =
    WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_CENTER | BS_VCENTER | BS_TEXT;

const ControlSpec kControls[] = {
    {Email, L"STATIC", kLabelStyle, 0, 0, 16, 109, 348, 36, nullptr},  // the contact text
    {打开博客, L"BUTTON", kButtonStyle, 0, 0, 149, 160, 88, 26, "Quelmo博客"},
    {关于_内容, L"STATIC", kLabelStyle, 0, 0, 16, 47, 344, 57, "标签"},
    {确定, L"BUTTON", kButtonStyle, 0, 0, 266, 160, 88, 26, "确定"},
    {关于窗口主标签, L"STATIC", WS_CHILD | WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX, 0, 0, 0, 4,
     376, 40, "关于"},
};
static_assert(std::size(kControls) <= kMaxControls, "more controls than a window's record holds");

void set_text(HWND hwnd, const Text& text) { SetWindowTextW(hwnd, to_wide(text).c_str()); }

// The fonts at `dpi`, both with the Chinese character set. The labels and
// buttons: the stock default GUI font's face and look at its 96-DPI height
// scaled (Windows makes the stock font at the system DPI). The title: height
// 20 at 96 DPI scaled, normal weight, no face, so that the system picks it.
FontSet fonts(UINT dpi) {
  LOGFONTW font = {};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
  const int at_system = static_cast<int>(system_dpi());
  font.lfHeight = scaled(MulDiv(font.lfHeight, 96, at_system), dpi);
  font.lfWidth = scaled(MulDiv(font.lfWidth, 96, at_system), dpi);
  font.lfCharSet = GB2312_CHARSET;
  return FontSet(CreateFontIndirectW(&font),
                 CreateFontW(scaled(-20, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L""));
}

// The window is composed from the texts it is handed.
bool created(Window& window, const void* creation_data) {
  set_text(control(window, Email), contact_text());
  if (creation_data != nullptr) {
    const AboutInfo& info = *static_cast<const AboutInfo*>(creation_data);
    set_text(window.hwnd, "关于 " + info.title);
    set_text(control(window, 关于窗口主标签), info.title + " " + info.version);
    set_text(control(window, 关于_内容), "版权所有 (C) " + info.years + " " + info.company);
  }
  return true;
}

bool handle(Window&, UINT message, WPARAM wparam, LPARAM, LRESULT& result) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wparam) == BN_CLICKED) {
        if (LOWORD(wparam) == 打开博客) open_blog();
        if (LOWORD(wparam) == 确定) close_about();
      }
      return true;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      HDC dc = reinterpret_cast<HDC>(wparam);
      result = black_on(dc, GetSysColor(COLOR_BTNFACE), GetSysColorBrush(COLOR_BTNFACE));
      SetBkMode(dc, TRANSPARENT);
      return true;
    }
    case WM_CLOSE:  // the close box
      close_about();
      return true;
    default:
      return false;
  }
}

bool key(Window& window, const MSG& msg) {
  if (msg.wParam == VK_ESCAPE) {
    close_about();
    return true;
  }
  // Neither button is a default button: Enter clicks only a focused button.
  const HWND buttons[] = {control(window, 打开博客), control(window, 确定)};
  const KeyTable keys = {.tab_order = buttons, .enter_buttons = buttons, .default_buttons = {}};
  return handle_navigation_key(keys, msg);
}

// Caption with the system menu and close box; no minimise or maximise box.
const WindowDefinition kAboutWindow = {
    .class_name = kAboutWindowClass,
    .title = "关于",
    .style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
    .width = kWidth,
    .height = kHeight,
    .controls = kControls,
    .first_focus_id = 确定,
    .fallback_focus_id = 0,
    .title_id = 关于窗口主标签,
    .fonts = fonts,
    .created = created,
    .handle = handle,
    .key = key,
};

// The outcome is not shown: without a browser nothing happens.
void open_in_shell(const Text& address) {
  ShellExecuteW(nullptr, L"open", to_wide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace

const ShellOpener system_shell_opener = {open_in_shell};
// Process-wide: a test puts its table in place before any About window is made.
Replaceable<ShellOpener> shell_opener(system_shell_opener);

const WindowDefinition& about_window() { return kAboutWindow; }

void show_about() {
  const AboutInfo info = {Text(kTitle), Text(kProgramVersion), Text(kCompany), Text(kYears)};
  load_window(about_window(), &info);
}

void open_blog() { shell_opener.get().open(about_contact::kBlogAddress); }

void close_about() { destroy_window(about_window()); }
