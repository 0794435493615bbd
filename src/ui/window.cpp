// The scaffolding every window of the program shares: loading and destroying
// a window, creating its controls from its template, finding them, keeping
// the focus across activations, and its keys.
#include "ui/window.h"

#include <atomic>
#include <cwchar>

#include <string>
#include <utility>

#include "platform/win/fatal.h"
#include "platform/win/wide.h"
#include "ui/dpi.h"
#include "ui/scaffold.h"

namespace {

// Process-wide: why the last creation failed (no window holds it: the window
// did not come to be), and the program's one handler for a window's end, set
// at start-up (it outlives every window).
Text g_creation_failure;
void (*g_window_destroyed)() = nullptr;

// What CreateWindowExW hands to the window procedure.
struct Creation {
  const WindowDefinition* definition;
  const void* data;
};

LRESULT CALLBACK scaffold_procedure_guarded(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// The record of one of the program's windows (nullptr for any other window,
// and for one of the program's before WM_NCCREATE and from WM_NCDESTROY on).
// Only windows of the scaffolding's class procedure have a record behind
// their user data.
Window* record_of(HWND hwnd) {
  if (hwnd == nullptr) return nullptr;
  if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC)) != scaffold_procedure_guarded)
    return nullptr;
  return reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// A search among the thread's top-level windows for one of the program's.
struct Search {
  const WindowDefinition* definition;  // nullptr: any of the program's windows
  Window* found;
};

BOOL CALLBACK search_window(HWND hwnd, LPARAM param) {
  Search& search = *reinterpret_cast<Search*>(param);
  Window* w = record_of(hwnd);
  if (w == nullptr || (search.definition != nullptr && w->definition != search.definition)) return TRUE;
  search.found = w;
  return FALSE;
}

// The open window of this definition (any of the program's when nullptr), or
// nullptr. Every window of the program belongs to the main thread, which is
// the one that asks: the windows are found among its top-level windows.
Window* find_window(const WindowDefinition* definition) {
  Search search{definition, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), search_window, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void bring_to_front(HWND hwnd) {
  if (IsIconic(hwnd)) {
    ShowWindow(hwnd, SW_RESTORE);
  } else {
    BringWindowToTop(hwnd);
  }
  SetForegroundWindow(hwnd);
  SetActiveWindow(hwnd);
}

void click(HWND button) {
  HWND parent = GetParent(button);
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
               reinterpret_cast<LPARAM>(button));
}

// The program's icon (resource 1), or the system's application icon when the
// executable carries none.
HICON program_icon() {
  if (HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1))) return icon;
  return LoadIconW(nullptr, IDI_APPLICATION);
}

POINT centred_position(int width, int height) {
  return POINT{(GetSystemMetrics(SM_CXSCREEN) - width) / 2, (GetSystemMetrics(SM_CYSCREEN) - height) / 2};
}

// ---- Layout at the window's DPI ---------------------------------------------

constexpr DWORD kWindowExStyle = WS_EX_APPWINDOW;

// How a control's text must fit: a label grows in height, a button in width.
enum class Fit { none, label, button };

struct FitRule {
  Fit fit = Fit::none;
  UINT format = 0;  // how the control draws its text (DrawText flags)
};

FitRule fit_rule(const ControlSpec& spec) {
  const std::wstring window_class = spec.window_class;
  if (_wcsicmp(window_class.c_str(), L"STATIC") == 0) {
    const DWORD type = spec.style & SS_TYPEMASK;
    const UINT prefix = (spec.style & SS_NOPREFIX) != 0 ? DT_NOPREFIX : 0;
    // An owner-drawn label is the window's title, drawn on one line.
    if (type == SS_OWNERDRAW) return {Fit::label, DT_SINGLELINE | DT_NOPREFIX};
    if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT) {
      if ((spec.style & SS_CENTERIMAGE) != 0) return {Fit::label, DT_SINGLELINE | prefix};
      return {Fit::label, DT_WORDBREAK | DT_EXPANDTABS | prefix};
    }
    return {};
  }
  if (_wcsicmp(window_class.c_str(), L"BUTTON") == 0) {
    const DWORD type = spec.style & BS_TYPEMASK;
    if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) return {Fit::button, DT_SINGLELINE};
  }
  return {};
}

// The size the control's text needs in the control's own font, drawn with
// `format` in a rectangle `width` wide.
SIZE text_needs(HWND control, UINT format, int width) {
  const int length = GetWindowTextLengthW(control);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(control, text.data(), length + 1);
  SIZE needs = {0, 0};
  HDC dc = GetDC(control);
  if (dc == nullptr) return needs;
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  HGDIOBJ old_font = SelectObject(dc, font != nullptr ? font : GetStockObject(SYSTEM_FONT));
  RECT rect = {0, 0, width, 0};
  if (got > 0 && DrawTextW(dc, text.c_str(), got, &rect, format | DT_CALCRECT) != 0) {
    needs = SIZE{rect.right - rect.left, rect.bottom - rect.top};
  }
  SelectObject(dc, old_font);
  ReleaseDC(control, dc);
  return needs;
}

// The room a button's caption keeps from each side: the button's 3-D edge
// and its focus rectangle.
int button_margin(UINT dpi) { return scaled(4, dpi); }

// The window's client area at 96 DPI: what its outer size gives there.
SIZE client_at_96(const WindowDefinition& window) {
  const SIZE frame = outer_size(SIZE{0, 0}, window.style, kWindowExStyle, 96);
  return SIZE{window.width - frame.cx, window.height - frame.cy};
}

// Lays the window out for its DPI: its controls at their 96-DPI places
// scaled, grown where their text needs it, and the window sized to hold them;
// at `at` (the top-left corner), or centred on the screen when not given.
void lay_out(const Window& w, const POINT* at) {
  const WindowDefinition& window = *w.definition;
  const UINT dpi = w.dpi;
  HWND hwnd = w.hwnd;
  RECT scaled_rect[kMaxControls] = {};
  RECT placed[kMaxControls] = {};
  for (int i = 0; i < static_cast<int>(window.controls.size()); ++i) {
    const ControlSpec& spec = window.controls[i];
    const int left = scaled(spec.left, dpi);
    const int top = scaled(spec.top, dpi);
    scaled_rect[i] = RECT{left, top, left + scaled(spec.width, dpi), top + scaled(spec.height, dpi)};
    placed[i] = scaled_rect[i];
  }
  int grown = 0;  // how much taller the client area becomes
  for (int i = 0; i < static_cast<int>(window.controls.size()); ++i) {
    const ControlSpec& spec = window.controls[i];
    HWND c = w.controls[i];
    const FitRule rule = fit_rule(spec);
    const RECT& r = scaled_rect[i];
    if (rule.fit == Fit::label) {
      const int extra = text_needs(c, rule.format, r.right - r.left).cy - (r.bottom - r.top);
      if (extra <= 0) continue;
      placed[i].bottom += extra;
      // What lies below the label in the same parent moves down as much.
      for (int j = 0; j < static_cast<int>(window.controls.size()); ++j) {
        if (j == i || window.controls[j].parent_id != spec.parent_id || scaled_rect[j].top < r.bottom)
          continue;
        placed[j].top += extra;
        placed[j].bottom += extra;
      }
      if (spec.parent_id == 0) grown += extra;
    } else if (rule.fit == Fit::button) {
      const int extra = text_needs(c, rule.format, 0).cx + 2 * button_margin(dpi) - (r.right - r.left);
      if (extra <= 0) continue;
      placed[i].left -= extra / 2;
      placed[i].right += extra - extra / 2;
    }
  }
  for (int i = 0; i < static_cast<int>(window.controls.size()); ++i) {
    const RECT& r = placed[i];
    MoveWindow(w.controls[i], r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
  }
  const SIZE client96 = client_at_96(window);
  const SIZE client = {scaled(client96.cx, dpi), scaled(client96.cy, dpi) + grown};
  const SIZE outer = outer_size(client, window.style, kWindowExStyle, dpi);
  const POINT where = at != nullptr ? *at : centred_position(outer.cx, outer.cy);
  SetWindowPos(hwnd, nullptr, where.x, where.y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  // Where the frame the window really has differs from the one computed
  // (AdjustWindowRectEx's, scaled, where the ForDpi form is missing), the
  // outer size is corrected so that the client area is the one laid out.
  RECT got = {};
  GetClientRect(hwnd, &got);
  const int wider = client.cx - (got.right - got.left);
  const int taller = client.cy - (got.bottom - got.top);
  if (wider != 0 || taller != 0) {
    SetWindowPos(hwnd, nullptr, 0, 0, outer.cx + wider, outer.cy + taller,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  InvalidateRect(hwnd, nullptr, TRUE);
}

// The controls of the template in two passes: those of the window first, then
// those inside another control, whose parent must exist before them.
bool create_controls(Window& w) {
  const WindowDefinition& window = *w.definition;
  // The record holds kMaxControls: a template with more is not made at all
  // (each window's own template is also checked when it is compiled).
  if (window.controls.size() > static_cast<size_t>(kMaxControls)) {
    note_creation_failure("窗口（控件多于 " + int_to_text(kMaxControls) + " 个）", ERROR_INVALID_PARAMETER);
    return false;
  }
  HINSTANCE instance = GetModuleHandleW(nullptr);
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < static_cast<int>(window.controls.size()); ++i) {
      const ControlSpec& spec = window.controls[i];
      if ((spec.parent_id != 0) != (pass == 1)) continue;
      HWND parent = spec.parent_id == 0 ? w.hwnd : control(w, spec.parent_id);
      const wchar_t* window_class = spec.window_class;
      const std::wstring text = spec.text != nullptr ? to_wide(spec.text) : std::wstring();
      HWND created = CreateWindowExW(
          spec.ex_style, window_class, text.c_str(), spec.style, spec.left, spec.top, spec.width, spec.height,
          parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(spec.id)), instance, nullptr);
      if (created == nullptr) {
        note_creation_failure(Text("控件“") + (spec.text != nullptr ? spec.text : "") + "”", GetLastError());
        return false;
      }
      w.controls[i] = created;
    }
  }
  return true;
}

// The window's fonts made anew for its DPI and given to its controls; the
// ones they had before are deleted once the controls have let go of them.
void set_fonts(Window& w) {
  const WindowDefinition& window = *w.definition;
  if (window.fonts == nullptr) return;
  FontSet fresh = window.fonts(w.dpi);
  for (int i = 0; i < static_cast<int>(window.controls.size()); ++i) {
    HFONT font = window.controls[i].id == window.title_id ? fresh.title : fresh.text;
    SendMessageW(w.controls[i], WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  w.fonts = std::move(fresh);
}

// The control that last had the focus gets it back (the fallback when that
// one is disabled).
void restore_focus(const Window& w) {
  HWND target = w.saved_focus;
  if ((target == nullptr || !IsWindowEnabled(target)) && w.definition->fallback_focus_id != 0) {
    target = control(w, w.definition->fallback_focus_id);
  }
  if (target != nullptr) SetFocus(target);
}

// WM_NCDESTROY: the record goes with the window (its fonts with it: the
// controls are gone by now). Then the program hears of the window's end,
// unless load_window is making it anew.
LRESULT window_gone(Window* w, WPARAM wparam, LPARAM lparam) {
  HWND hwnd = w->hwnd;
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  const bool replaced = w->replaced;
  delete w;
  const LRESULT result = DefWindowProcW(hwnd, WM_NCDESTROY, wparam, lparam);
  if (!replaced && g_window_destroyed != nullptr) g_window_destroyed();
  return result;
}

// A window's real end, by whatever route (the program's own requests, a
// plain DestroyWindow), is told apart from a WM_DESTROY or WM_NCDESTROY that
// another program sends or posts (which Windows lets any program do, and
// which would otherwise free the record of a window that lives on, or stop
// the run of one that stays open). Windows tells the
// thread's computer-based training hook of every window it is about to
// destroy (HCBT_DESTROYWND), and nothing another program sends reaches the
// hook: the window is marked there, and its procedure carries out only the
// end of a window so marked. One hook per thread that makes windows (the
// main thread), for as long as the thread lives.
LRESULT CALLBACK watch_destruction(int code, WPARAM wparam, LPARAM lparam) {
  const LRESULT vetoed = CallNextHookEx(nullptr, code, wparam, lparam);
  if (code == HCBT_DESTROYWND && vetoed == 0) {
    if (Window* w = record_of(reinterpret_cast<HWND>(wparam))) w->destroying = true;
  }
  return vetoed;
}

class DestructionWatch {
 public:
  DestructionWatch() : hook_(SetWindowsHookExW(WH_CBT, watch_destruction, nullptr, GetCurrentThreadId())) {}
  DestructionWatch(const DestructionWatch&) = delete;
  DestructionWatch& operator=(const DestructionWatch&) = delete;
  ~DestructionWatch() {
    if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
  }
  bool watching() const { return hook_ != nullptr; }

 private:
  HHOOK hook_;
};

// Whether this thread's destructions are watched (set up the first time).
bool watch_this_thread() {
  static thread_local DestructionWatch watch;
  return watch.watching();
}

void destroy_now(Window& w) { DestroyWindow(w.hwnd); }

LRESULT scaffold_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* creation =
        static_cast<const Creation*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    auto* record = new Window;
    record->hwnd = hwnd;
    record->definition = creation->definition;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record));
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  Window* w = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (w == nullptr) {
    // Not made yet, or already going: a close has nothing to end (Windows'
    // own handling would destroy it).
    if (message == WM_CLOSE) return 0;
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  const WindowDefinition& window = *w->definition;
  switch (message) {
    case WM_CREATE: {
      const auto* creation =
          static_cast<const Creation*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
      const auto made = [&] {
        if (!create_controls(*w)) return false;
        w->saved_focus = control(*w, window.first_focus_id);
        w->dpi = window_dpi(hwnd);
        set_fonts(*w);
        return window.created == nullptr || window.created(*w, creation->data);
      };
      if (!made()) {
        // Windows destroys a window whose creation fails: its end is carried
        // out as any other (the record goes with it). Marked here, since Wine
        // calls no hook for it.
        w->destroying = true;
        return -1;
      }
      lay_out(*w, nullptr);
      return 0;
    }
    case WM_DPICHANGED: {
      // Moved to a display of another scale: the new DPI, and where Windows
      // suggests the window goes. The window keeps that corner and takes the
      // size its layout needs there.
      w->dpi = LOWORD(wparam);
      set_fonts(*w);
      const RECT& suggested = *reinterpret_cast<const RECT*>(lparam);
      const POINT corner = {suggested.left, suggested.top};
      lay_out(*w, &corner);
      return 0;
    }
    case WM_ACTIVATE:
      // The focus goes straight back to the control that had it, never
      // through the window itself.
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(hwnd, focus)) w->saved_focus = focus;
      } else if (HIWORD(wparam) == 0) {
        restore_focus(*w);
      }
      return 0;
    case WM_SETFOCUS:
      restore_focus(*w);
      return 0;
    case WM_CLOSE:
      // Another program may send a window a close at any moment, and Windows
      // hands it over whenever this thread takes sent messages, which it may
      // do while the window is being created, shown and activated (waiting
      // on another thread's reply): carried out then, the close would destroy
      // the window under its own creation. It waits until the window is
      // whole (load_window).
      if (w->creating) {
        w->close_asked = true;
        return 0;
      }
      break;
    case kDestroyRequest:
      // Only a destroy the program asked for (destroy_window): the request
      // itself carries nothing that says so.
      if (w->destroy_pending) destroy_now(*w);
      return 0;
    case WM_DESTROY:
      if (!w->destroying) return 0;  // sent or posted: the window is not going
      break;
    case WM_NCDESTROY:
      if (!w->destroying) return 0;
      return window_gone(w, wparam, lparam);
    default:
      break;
  }
  LRESULT result = 0;
  if (window.handle != nullptr && window.handle(*w, message, wparam, lparam, result)) return result;
  if (message == WM_CLOSE) {
    // What DefWindowProc would do, as the program's own end.
    destroy_now(*w);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK scaffold_procedure_guarded(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return guard_fatal([&] { return scaffold_procedure(hwnd, message, wparam, lparam); });
}

// Registers a top-level window class of the program (button-face background,
// the program's icon) the first time it is asked for; false if that fails.
bool register_window_class(const wchar_t* name) {
  WNDCLASSEXW existing = {};
  existing.cbSize = sizeof(existing);
  if (GetClassInfoExW(GetModuleHandleW(nullptr), name, &existing)) return true;
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = scaffold_procedure_guarded;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hIcon = program_icon();
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = name;
  return RegisterClassExW(&wc) != 0;
}

HWND create_window(const WindowDefinition& window, const void* data) {
  if (!watch_this_thread()) {
    note_creation_failure("窗口的销毁监视", GetLastError());
    return nullptr;
  }
  if (!register_window_class(window.class_name)) {
    note_creation_failure("窗口类", GetLastError());
    return nullptr;
  }
  // Made at its 96-DPI size; WM_CREATE lays it out for its own DPI.
  const POINT at = centred_position(window.width, window.height);
  Creation creation{&window, data};
  return CreateWindowExW(kWindowExStyle, window.class_name, to_wide(window.title).c_str(), window.style, at.x,
                         at.y, window.width, window.height, nullptr, nullptr, GetModuleHandleW(nullptr),
                         &creation);
}

}  // namespace

FontSet::FontSet(FontSet&& other) noexcept : text(other.text), title(other.title) {
  other.text = nullptr;
  other.title = nullptr;
}

FontSet& FontSet::operator=(FontSet&& other) noexcept {
  if (this != &other) {
    FontSet gone(std::move(*this));
    text = other.text;
    title = other.title;
    other.text = nullptr;
    other.title = nullptr;
  }
  return *this;
}

FontSet::~FontSet() {
  if (text != nullptr) DeleteObject(text);
  if (title != nullptr) DeleteObject(title);
}

HWND control(const Window& w, int id) {
  const WindowDefinition& window = *w.definition;
  for (int i = 0; i < static_cast<int>(window.controls.size()); ++i) {
    if (window.controls[i].id == id) return w.controls[i];
  }
  return nullptr;
}

bool load_window(const WindowDefinition& window, const void* creation_data) {
  if (Window* open = find_window(&window)) {
    if (!open->destroy_pending) {
      bring_to_front(open->hwnd);
      return true;
    }
    open->replaced = true;
    destroy_now(*open);
  }
  g_creation_failure.clear();
  SetLastError(0);
  HWND created = create_window(window, creation_data);
  if (created == nullptr) {
    if (g_creation_failure.empty()) note_creation_failure("窗口", GetLastError());
    return false;
  }
  ShowWindow(created, SW_SHOWNORMAL);
  UpdateWindow(created);
  SetForegroundWindow(created);
  if (Window* made = record_of(created)) {
    made->creating = false;
    // A close asked for meanwhile, now that the window is whole: the loop
    // carries it out as any other.
    if (made->close_asked) PostMessageW(created, WM_CLOSE, 0, 0);
  }
  return true;
}

void destroy_window(const WindowDefinition& window) {
  Window* w = find_window(&window);
  if (w == nullptr) return;
  w->destroy_pending = true;
  PostMessageW(w->hwnd, kDestroyRequest, 0, 0);
}

void note_creation_failure(const Text& what, DWORD error) {
  // The first failure is the cause; what fails after it follows from it.
  if (!g_creation_failure.empty()) return;
  g_creation_failure = what + "创建失败，错误代码 " + int_to_text(static_cast<int32_t>(error));
}

Text window_creation_failure() { return g_creation_failure; }

bool any_window_open() { return find_window(nullptr) != nullptr; }

void set_window_destroyed_handler(void (*handler)()) { g_window_destroyed = handler; }

LRESULT black_on(HDC dc, COLORREF background, HBRUSH brush) {
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, background);
  return reinterpret_cast<LRESULT>(brush);
}

bool handle_navigation_key(const KeyTable& keys, const MSG& msg) {
  if (msg.wParam == VK_TAB) {
    if (static_cast<int>(keys.tab_order.size()) == 0) return true;
    const bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    HWND focus = GetFocus();
    int at = -1;
    for (int i = 0; i < static_cast<int>(keys.tab_order.size()); ++i) {
      if (keys.tab_order[i] == focus) at = i;
    }
    // From the focused control (or from outside the list) to the next enabled one.
    for (int step = 1; step <= static_cast<int>(keys.tab_order.size()); ++step) {
      int i;
      if (at < 0) {
        i = back ? static_cast<int>(keys.tab_order.size()) - step : step - 1;
      } else {
        i = (at + (back ? static_cast<int>(keys.tab_order.size()) - step : step)) %
            static_cast<int>(keys.tab_order.size());
      }
      if (IsWindowEnabled(keys.tab_order[i]) && IsWindowVisible(keys.tab_order[i])) {
        SetFocus(keys.tab_order[i]);
        break;
      }
    }
    return true;
  }
  if (msg.wParam == VK_RETURN) {
    HWND focus = GetFocus();
    for (int i = 0; i < static_cast<int>(keys.enter_buttons.size()); ++i) {
      if (keys.enter_buttons[i] == focus && IsWindowEnabled(focus)) {
        click(focus);
        return true;
      }
    }
    for (int i = 0; i < static_cast<int>(keys.default_buttons.size()); ++i) {
      if (IsWindowEnabled(keys.default_buttons[i])) {
        click(keys.default_buttons[i]);
        break;
      }
    }
    return true;
  }
  return false;
}

bool handle_window_key(const MSG& msg) {
  if (msg.message != WM_KEYDOWN || msg.hwnd == nullptr) return false;
  Window* w = record_of(GetAncestor(msg.hwnd, GA_ROOT));
  if (w == nullptr || w->definition->key == nullptr) return false;
  return w->definition->key(*w, msg);
}
