// The clipboard, as the program fills it.
#pragma once

#include <windows.h>

#include "text/text.h"

// Puts `text` on the clipboard as CF_TEXT (the 936 bytes as held), with
// CF_UNICODETEXT and CF_LOCALE (Chinese, PRC) beside it, `owner` (the main
// window) owning the clipboard. Another program may hold the clipboard for a
// moment: a few tries over about a second, during which the lines other
// threads send to the windows are still written. Returns whether the text
// reached the clipboard.
bool place_on_clipboard(HWND owner, const Text& text);
