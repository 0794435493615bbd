// Waiting on the main thread without holding the program up: the messages
// that other threads and programs send to this thread's windows are carried
// out meanwhile (the evaluation's workers write their lines that way), but no
// input and no posted message, so nothing the user does runs in between.
#pragma once

#include <windows.h>

// Waits until `handle` is signalled (nullptr: no handle) or `milliseconds`
// have passed (INFINITE: no limit). Returns whether the handle was signalled.
bool wait_serving_sent_messages(DWORD milliseconds, HANDLE handle = nullptr);
