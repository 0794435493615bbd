// Placing a text on the clipboard.
#include "platform/win/clipboard.h"

#include <cstring>
#include <initializer_list>
#include <string>

#include "platform/win/waits.h"
#include "platform/win/wide.h"

namespace {

// A movable block holding `size` bytes from `data`, or null.
HGLOBAL global_copy(const void* data, size_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (block == nullptr) return nullptr;
  void* target = GlobalLock(block);
  if (target == nullptr) {
    GlobalFree(block);
    return nullptr;
  }
  std::memcpy(target, data, size);
  GlobalUnlock(block);
  return block;
}

// Frees blocks the clipboard has not taken (null ones are skipped).
void free_blocks(std::initializer_list<HGLOBAL> blocks) {
  for (HGLOBAL block : blocks) {
    if (block != nullptr) GlobalFree(block);
  }
}

// Hands `block` to the clipboard; frees it when the clipboard refuses it.
bool set_clipboard_block(UINT format, HGLOBAL block) {
  if (block == nullptr) return false;
  if (SetClipboardData(format, block) == nullptr) {
    GlobalFree(block);
    return false;
  }
  return true;
}

// Another program may hold the clipboard for a moment: a few tries over about
// a second before giving up. The waits between them carry out the messages
// sent to this thread: a worker's line is written at once, never held up
// (its time would count in the stage's).
bool open_clipboard(HWND owner) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (OpenClipboard(owner)) return true;
    wait_serving_sent_messages(100);
  }
  return false;
}

}  // namespace

bool place_on_clipboard(HWND owner, const Text& text) {
  // The code page 936 bytes exactly as held, with the terminating zero; the
  // same text in UTF-16, and the locale that tells how to read CF_TEXT, so
  // that programs on any system language paste the right characters. All
  // are made before the clipboard is touched: without the text block the
  // clipboard keeps what it had.
  HGLOBAL bytes = global_copy(text.c_str(), text.size() + 1);
  if (bytes == nullptr) return false;
  const std::wstring wide = to_wide(text);
  HGLOBAL unicode = global_copy(wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  const LCID locale = MAKELCID(MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED), SORT_DEFAULT);  // 0x0804
  HGLOBAL locale_block = global_copy(&locale, sizeof locale);
  if (!open_clipboard(owner)) {
    free_blocks({bytes, unicode, locale_block});
    return false;
  }
  EmptyClipboard();
  const bool placed = set_clipboard_block(CF_TEXT, bytes);
  if (placed) {
    set_clipboard_block(CF_UNICODETEXT, unicode);
    set_clipboard_block(CF_LOCALE, locale_block);
  } else {
    free_blocks({unicode, locale_block});
  }
  CloseClipboard();
  return placed;
}
