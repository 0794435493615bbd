// The program's message boxes: task-modal, without owner, the keyboard given
// back to the window that had it.
#pragma once

#include <string>

#include "text/text.h"

// A task-modal message box without owner, with the MB_* `style` (buttons and
// icon). Returns the pressed button's ID* (IDOK, IDYES, ...), or 0 when the
// box could not be shown.
int message_box(const Text& text, const Text& caption, unsigned style);
// The same with a text of any characters (a path or a word as the user gave it).
int message_box(const std::wstring& text, const Text& caption, unsigned style);

// Whether this process runs where a person can see its windows: on a visible
// window station (WSF_VISIBLE; not so for a service, or a scheduled task that
// runs whether or not a user is logged on).
bool desktop_visible();
