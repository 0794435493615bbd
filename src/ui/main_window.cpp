// MainWindow: its template, its own messages and keys, and the object that
// shows a run in it.
#include "ui/main_window.h"

#include <atomic>
#include <iterator>
#include <string>

#include "platform/platform.h"
#include "platform/win/fatal.h"
#include "platform/win/wide.h"
#include "ui/control_ids.h"
#include "ui/dpi.h"
#include "ui/scaffold.h"
#include "ui/window.h"

using namespace ui_ids;

namespace {

constexpr int kWidth = 756;
constexpr int kHeight = 466;
const char kTitle[] = "Quelmo计算机性能评估工具";

// The window template: controls in their order. A box's parent is its group box.
constexpr DWORD kButtonStyle =
    WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON | BS_CENTER | BS_VCENTER | BS_MULTILINE | BS_TEXT;
constexpr DWORD kGroupStyle = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | BS_GROUPBOX | BS_LEFT;
constexpr DWORD kBoxStyle =
    WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_LEFT | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY;
constexpr DWORD kLabelStyle = WS_CHILD | WS_VISIBLE | SS_OWNERDRAW | SS_NOPREFIX;

const ControlSpec kControls[] = {
    {按钮_关于, L"BUTTON", kButtonStyle, 0, 0, 254, 392, 100, 30, "关于"},
    {按钮_退出, L"BUTTON", kButtonStyle, 0, 0, 638, 391, 100, 30, "退出"},
    {分组框_运算性能信息, L"BUTTON", kGroupStyle, 0, 0, 380, 51, 360, 330, "运算性能信息"},
    {编辑框_性能信息, L"EDIT", kBoxStyle, WS_EX_CLIENTEDGE, 分组框_运算性能信息, 16, 21, 330, 295, ""},
    {按钮_复制到剪贴板, L"BUTTON", kButtonStyle, 0, 0, 515, 391, 100, 30, "复制到剪贴板"},
    {编辑框_计算机信息, L"EDIT", kBoxStyle, WS_EX_CLIENTEDGE, 分组框_计算机信息, 16, 21, 330, 295, ""},
    {按钮_开始评估, L"BUTTON", kButtonStyle, 0, 0, 387, 391, 100, 30, "开始评估"},
    {标签_主标题, L"STATIC", kLabelStyle, 0, 0, -4, 3, 756, 40, "Quelmo计算机性能评估工具 "},
    {分组框_计算机信息, L"BUTTON", kGroupStyle, 0, 0, 10, 50, 360, 330, "计算机信息"},
};
static_assert(std::size(kControls) <= kMaxControls, "more controls than a window's record holds");

// 微软雅黑 at a character height of `height` pixels, with the Chinese
// character set: where that face is missing, the system then picks another
// face that has the Chinese characters.
HFONT make_font(int height) {
  return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, PROOF_QUALITY, DEFAULT_PITCH, to_wide("微软雅黑").c_str());
}

// The group boxes parent the text boxes, so the boxes' colour requests and
// notifications arrive at them: the boxes stay black on white while
// read-only, and notifications go on to the window.
LRESULT CALLBACK group_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return guard_fatal([&]() -> LRESULT {
    switch (message) {
      case WM_CTLCOLORSTATIC:
      case WM_CTLCOLOREDIT:
        return black_on(reinterpret_cast<HDC>(wparam), RGB(255, 255, 255),
                        static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      case WM_COMMAND:
        return SendMessageW(GetParent(hwnd), message, wparam, lparam);
      case WM_ERASEBKGND: {
        // A group box draws only its frame and caption: fill what lies inside.
        RECT rect;
        GetClientRect(hwnd, &rect);
        FillRect(reinterpret_cast<HDC>(wparam), &rect, GetSysColorBrush(COLOR_BTNFACE));
        return TRUE;
      }
      default:
        // The group box's own procedure, kept in its user data.
        return CallWindowProcW(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)), hwnd,
                               message, wparam, lparam);
    }
  });
}

void draw_title(const Window& window, const DRAWITEMSTRUCT& item) {
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
  const int length = GetWindowTextLengthW(item.hwndItem);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(item.hwndItem, text.data(), length + 1);
  HGDIOBJ old_font = SelectObject(item.hDC, window.fonts.title);
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, RGB(0, 0, 0));
  RECT rect = item.rcItem;
  DrawTextW(item.hDC, text.c_str(), got, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(item.hDC, old_font);
}

HWND box_handle(const Window& window, Section section) {
  return control(window, section == Section::computer ? 编辑框_计算机信息 : 编辑框_性能信息);
}

// On the main thread: the text goes at the very end, whatever the user has
// selected (the selection is dropped), and the box shows that end.
void append_now(HWND hwnd, const std::wstring& wide) {
  if (hwnd == nullptr) return;
  const LRESULT length = SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
  SendMessageW(hwnd, EM_SETSEL, static_cast<WPARAM>(length), length);
  SendMessageW(hwnd, EM_SCROLLCARET, 0, 0);
  SendMessageW(hwnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(wide.c_str()));
}

std::wstring text_of(HWND hwnd) {
  std::wstring wide;
  if (hwnd == nullptr) return wide;
  const int length = GetWindowTextLengthW(hwnd);
  wide.assign(static_cast<size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, wide.data(), length + 1);
  wide.resize(got >= 0 && got < length + 1 ? static_cast<size_t>(got) : 0);
  return wide;
}

MainWindow& owner_of(const Window& window) { return *static_cast<MainWindow*>(window.owner); }

// ---- The window's own part of the scaffolding ---------------------------------

// Character heights 12 (the title label 16) at 96 DPI, scaled.
FontSet fonts(UINT dpi) { return FontSet(make_font(scaled(-12, dpi)), make_font(scaled(-16, dpi))); }

bool created(Window& window, const void* creation_data) {
  for (int id : {编辑框_计算机信息, 编辑框_性能信息}) {
    SendMessageW(control(window, id), EM_SETLIMITTEXT, 0, 0);  // the system maximum
  }
  for (int id : {分组框_计算机信息, 分组框_运算性能信息}) {
    HWND group = control(window, id);
    SetWindowLongPtrW(group, GWLP_USERDATA, GetWindowLongPtrW(group, GWLP_WNDPROC));
    SetWindowLongPtrW(group, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&group_procedure));
  }
  // The window belongs to the MainWindow that made it (MainWindow::open).
  window.owner = const_cast<void*>(creation_data);
  owner_of(window).attach(window);
  return true;
}

bool handle(Window& window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  // Until `created` has run (while the controls are made, or when the
  // creation failed before it, which destroys the window) it belongs to no
  // MainWindow yet: what it gets then is Windows' own to handle.
  if (window.owner == nullptr) return false;
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wparam) == BN_CLICKED) owner_of(window).command(LOWORD(wparam));
      return true;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      if (item->CtlID != 标签_主标题) return false;
      draw_title(window, *item);
      result = TRUE;
      return true;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      result = black_on(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_BTNFACE),
                        GetSysColorBrush(COLOR_BTNFACE));
      return true;
    // The two messages of the run carry nothing: what they announce is read
    // from the run, so one sent or posted by another program changes nothing.
    case kTextsChanged:
      owner_of(window).show_new_text();
      return true;
    case kRunEnded:
      owner_of(window).tell_run_ended();
      return true;
    case WM_DESTROY:
      owner_of(window).detach();
      return true;
    case WM_SYSCOMMAND:
      // A move or size loop (also one another program asks for) runs until
      // the mouse or a key lets go: none begins while the window holds still.
      // A close still closes.
      if ((wparam & 0xFFF0) == SC_CLOSE || !owner_of(window).holding_still()) return false;
      result = 0;
      return true;
    case WM_ENDSESSION:
      // The session ends once this returns, and the process with it.
      if (wparam != FALSE) owner_of(window).session_ending();
      result = 0;
      return true;
    default:
      return false;
  }
}

bool key(Window& window, const MSG& msg) {
  if (msg.wParam == VK_ESCAPE) {
    // A close request: nothing handles it, so the window is destroyed at once.
    SendMessageW(window.hwnd, WM_CLOSE, 0, 0);
    return true;
  }
  const auto c = [&window](int id) { return control(window, id); };
  const HWND tab_order[] = {c(编辑框_计算机信息), c(编辑框_性能信息),   c(按钮_关于),
                            c(按钮_开始评估),     c(按钮_复制到剪贴板), c(按钮_退出)};
  // Every button is a default-style button; Enter elsewhere clicks the first
  // enabled one in template order.
  const HWND buttons[] = {c(按钮_关于), c(按钮_退出), c(按钮_复制到剪贴板), c(按钮_开始评估)};
  const KeyTable keys = {.tab_order = tab_order, .enter_buttons = buttons, .default_buttons = buttons};
  return handle_navigation_key(keys, msg);
}

// A caption without a system menu: no close box, no minimise or maximise box.
const WindowDefinition kMainWindow = {
    .class_name = kMainWindowClass,
    .title = kTitle,
    .style = WS_OVERLAPPED | WS_CAPTION,
    .width = kWidth,
    .height = kHeight,
    .controls = kControls,
    .first_focus_id = 按钮_开始评估,
    .fallback_focus_id = 编辑框_计算机信息,
    .title_id = 标签_主标题,
    .fonts = fonts,
    .created = created,
    .handle = handle,
    .key = key,
};

}  // namespace

const WindowDefinition& main_window() { return kMainWindow; }

// ---- MainWindow ----------------------------------------------------------------

MainWindow::MainWindow(Evaluation& run, const MainWindowHandlers& handlers,
                       const WindowDefinition& definition)
    : run_(run), handlers_(handlers), definition_(definition) {}

bool MainWindow::open() { return load_window(definition_, this); }

void MainWindow::close() { destroy_window(definition_); }

void MainWindow::attach(Window& record) {
  record_ = &record;
  seen_ = TextsSeen{};
  hwnd_.store(record.hwnd);
  // What the run has written so far, and the start button as the run stands.
  show_new_text();
}

void MainWindow::detach() {
  // From here on the run's lines and its end go nowhere: no other thread may
  // reach a control that is about to go. Then the program hears of it (and
  // stops a run still in progress).
  hwnd_.store(nullptr);
  record_ = nullptr;
  if (handlers_.destroyed != nullptr) handlers_.destroyed(*this);
}

void MainWindow::show_new_text() {
  if (record_ == nullptr) return;
  const TextsAdded added = run_.text_since(seen_);
  if (added.new_run) {
    SetWindowTextW(box_handle(*record_, Section::computer), L"");
    SetWindowTextW(box_handle(*record_, Section::performance), L"");
  }
  if (!added.computer.empty()) append_now(box_handle(*record_, Section::computer), to_wide(added.computer));
  if (!added.performance.empty()) {
    append_now(box_handle(*record_, Section::performance), to_wide(added.performance));
  }
  keep_in_step(Section::computer);
  keep_in_step(Section::performance);
  // One run at a time: the start button stays disabled while one is in
  // progress, so a new run never resets the figures a running one counts in.
  enable_start(!run_.in_progress());
}

void MainWindow::tell_run_ended() {
  if (record_ == nullptr) return;
  show_new_text();
  // Only a run that has really written its score ends, and each run once.
  const uint32_t number = run_.run_number();
  if (!run_.finished(number) || end_told_ == number) return;
  end_told_ = number;
  if (handlers_.run_ended != nullptr) handlers_.run_ended(*this);
}

void MainWindow::command(int id) {
  void (*handler)(MainWindow&) = nullptr;
  switch (id) {
    case 按钮_关于:
      handler = handlers_.about;
      break;
    case 按钮_开始评估:
      handler = handlers_.start;
      break;
    case 按钮_复制到剪贴板:
      handler = handlers_.copy;
      break;
    case 按钮_退出:
      handler = handlers_.exit;
      break;
    default:
      break;
  }
  if (handler != nullptr) handler(*this);
}

void MainWindow::session_ending() {
  if (handlers_.session_ending != nullptr) handlers_.session_ending(*this);
}

// Focus moves off a control that is being disabled, to the next one Tab would reach.
void MainWindow::enable_start(bool enable) {
  HWND button = record_ != nullptr ? control(*record_, 按钮_开始评估) : nullptr;
  if (button == nullptr) return;
  if (!enable && GetFocus() == button) SetFocus(control(*record_, 按钮_复制到剪贴板));
  EnableWindow(button, enable ? TRUE : FALSE);
}

Text MainWindow::box_text(Section section) const {
  if (record_ == nullptr) return Text();
  keep_in_step(section);
  return from_wide(text_of(box_handle(*record_, section)));
}

void MainWindow::keep_in_step(Section section) const {
  if (record_ == nullptr) return;
  HWND box = box_handle(*record_, section);
  if (box == nullptr) return;
  // What the box has shown of the run: its text as far as this window has
  // taken it in.
  const Text run_text = run_.text(section);
  const size_t seen = section == Section::computer ? seen_.computer : seen_.performance;
  const std::wstring wanted = to_wide(seen_.run == run_.run_number() ? run_text.substr(0, seen) : Text());
  if (text_of(box) == wanted) return;
  // Another program changed the box (its text, its limit): the run's text
  // whole again, at the system's maximum, its end in view.
  SendMessageW(box, EM_SETLIMITTEXT, 0, 0);
  SetWindowTextW(box, wanted.c_str());
  const LRESULT length = SendMessageW(box, WM_GETTEXTLENGTH, 0, 0);
  SendMessageW(box, EM_SETSEL, static_cast<WPARAM>(length), length);
  SendMessageW(box, EM_SCROLLCARET, 0, 0);
}

void MainWindow::texts_changed() {
  HWND window = hwnd_.load();
  // One request, carried out by the main thread; from another thread the call
  // waits until it has been. The steps of the append run there together, so
  // no input (a mouse selecting text) comes between them.
  if (window != nullptr) SendMessageW(window, kTextsChanged, 0, 0);
}

void MainWindow::run_ended() {
  HWND window = hwnd_.load();
  // A message to the window, which every loop dispatches, never one to the
  // thread, which a modal loop drops.
  if (window != nullptr) PostMessageW(window, kRunEnded, 0, 0);
}
