// The program's message boxes: task-modal, without owner, the keyboard given
// back to the window that had it.
#pragma once

#include "text/text.h"

// A task-modal message box without owner, with the MB_* `style` (buttons and
// icon). Returns the pressed button's ID* (IDOK, IDYES, ...), or 0 when the
// box could not be shown.
int message_box(const Text& text, const Text& caption, unsigned style);
