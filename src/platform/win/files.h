// Files written whole or not at all, and the words a program started from a
// script leaves for whoever started it.
#pragma once

#include <windows.h>

#include <string>

#include "text/text.h"

// The full path of `path` (relative to the current folder), or `path` itself
// when Windows cannot make one.
std::wstring full_path(const std::wstring& path);

// What keeps a file from being written at `path`, found before anything is
// written: the folder is missing or takes no new file, the path is a folder,
// the file there is read-only, or the file system refuses the name. The check
// leaves nothing behind (what it makes is gone once its handle closes, also
// when the process is killed).
enum class TargetFault { none, folder, is_folder, read_only, name };
struct TargetCheck {
  TargetFault fault = TargetFault::none;
  DWORD error = ERROR_SUCCESS;  // Windows' error code for `folder` and `name`
};
TargetCheck check_target(const std::wstring& path);

// Whether two paths lead to one file, as the file system sees it: one file
// (volume and file index) where both exist, else one folder (its final path
// or identity, whatever drive letter, short name or \\?\ form reached it) and
// one name as the folder stores it (letter case aside, a short name resolved).
bool same_file(const std::wstring& a, const std::wstring& b);

// Writes `bytes` to `path` whole or not at all: into a new, hidden file beside
// it (".NAME.quelmo-eval-XXXX.tmp"), flushed, then moved over `path` in one
// step (replacing what is there). A read-only file at `path` is not replaced
// (ERROR_FILE_READ_ONLY). On failure the new file is removed and `path` keeps
// what it had. Files of that form for the same target left by an earlier run
// that was killed (written before this process started, held open by no
// one) are removed first. Returns ERROR_SUCCESS or Windows' error code.
DWORD write_file_whole(const std::wstring& path, const std::string& bytes);

// Windows' own words for an error code (no trailing line break); "错误代码 N"
// when it has none.
std::wstring error_text(DWORD error);

// Tells `text` (lines ending in "\r\n") to whoever started the program: into
// the standard output (or, for an error, the standard error) it inherited
// when that is a file or a pipe, as UTF-8; else into the console of the
// program that started it; else nowhere. Every character is kept. Returns
// whether it went somewhere.
bool tell_starter(const std::wstring& text, bool is_error);
