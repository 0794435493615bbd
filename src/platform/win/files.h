// Files written whole or not at all, and the words a program started from a
// script leaves for whoever started it.
#pragma once

#include <windows.h>

#include <string>

#include "text/text.h"

// The full path of `path` (relative to the current folder), or `path` itself
// when Windows cannot make one.
std::wstring full_path(const std::wstring& path);

// Whether a new file can be made in the folder of `path`: one is made there
// and removed again. ERROR_SUCCESS or Windows' error code.
DWORD folder_takes_files(const std::wstring& path);

// Writes `bytes` to `path` whole or not at all: into a new file beside it,
// flushed, then moved over `path` in one step (replacing what is there). On
// failure the new file is removed and `path` keeps what it had. Returns
// ERROR_SUCCESS or Windows' error code.
DWORD write_file_whole(const std::wstring& path, const std::string& bytes);

// Windows' own words for an error code, in the program's code page (no
// trailing line break); "错误代码 N" when it has none.
Text error_text(DWORD error);

// Tells `text` (code page 936, lines ending in "\r\n") to whoever started the
// program: into the standard output (or, for an error, the standard error)
// it inherited when that is a file or a pipe, as UTF-8; else into the
// console of the program that started it; else nowhere. Returns whether it
// went somewhere.
bool tell_starter(const Text& text, bool is_error);
