// Files written whole or not at all, and the words a program started from a
// script leaves for whoever started it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "text/text.h"

// The full path of `path` (relative to the current folder), or `path` itself
// when Windows cannot make one.
std::wstring full_path(const std::wstring& path);

// What keeps a file from being written at `path`, found before anything is
// written: the folder is missing, or is there but takes no new file (no
// right to write, a write-protected medium), the path is a folder, the file
// there is read-only, the file system refuses the name, the name is a
// device's (CON, NUL, COM1), or a link there leads nowhere. Nothing is made
// at `path` itself: the check makes a hidden file of the program's own beside
// it (as the temporary file of write_file_whole is named), gone once its
// handle closes, also when the process is killed.
enum class TargetFault { none, folder, folder_closed, is_folder, read_only, name, device, dangling_link };
struct TargetCheck {
  TargetFault fault = TargetFault::none;
  DWORD error = ERROR_SUCCESS;  // Windows' error code for `folder`, `folder_closed` and `name`
};
TargetCheck check_target(const std::wstring& path);

// Whether two paths lead to one file, as the file system sees it: one file
// (volume and file index) where both exist, else one folder (its final path
// or identity, whatever drive letter, short name or \\?\ form reached it) and
// one name as the folder stores it (letter case aside, a short name resolved).
bool same_file(const std::wstring& a, const std::wstring& b);

// Writes `bytes` to `path` whole or not at all: into a new, hidden file beside
// it (".NAME.quelmo-eval-XXXX.tmp", NAME cut where the whole would be longer
// than 255 characters), flushed, then moved over `path` in one step
// (replacing what is there). A read-only file at `path` is not replaced
// (ERROR_FILE_READ_ONLY). On failure the new file is removed and `path` keeps
// what it had. Files of that form for the same target (cut alike) left by an
// earlier run that was killed (written before this process started, held
// open by no one) are removed first. Returns ERROR_SUCCESS or Windows' error code.
DWORD write_file_whole(const std::wstring& path, const std::string& bytes);

// Several files written as write_file_whole writes one, all or none: each is
// written whole beside its target first, and none is moved into place while
// any target is read-only. Each earlier file that a later one could still
// fail after is kept meanwhile (a second name for it, by a temporary file's
// name, else a copy); when a file cannot be moved into place, those already
// moved are put back: the earlier file from what was kept, a target that had
// none removed. Windows has no step that replaces two files at once: a power
// cut between two moves, or a put-back that fails too (`restored` false),
// can leave the new file at one target and the earlier one at another.
struct FileToWrite {
  std::wstring path;
  std::string bytes;
};
struct FilesWritten {
  DWORD error = ERROR_SUCCESS;  // the first failure, or ERROR_SUCCESS
  size_t failed = 0;            // the file it came with
  bool restored = true;         // every file moved before it was put back
};
FilesWritten write_files_whole(const std::vector<FileToWrite>& files);

// Windows' own words for an error code (no trailing line break); "错误代码 N"
// when it has none.
std::wstring error_text(DWORD error);

// Tells `text` (lines ending in "\r\n") to whoever started the program: into
// the standard error (for an error; else the standard output) or, where the
// program has none, the other one, when it has either: a console (as
// characters), a file, a pipe or a device such as the null device (as
// UTF-8). A write that fails there (a pipe whose reader has gone) ends the
// attempt quietly: the words were still told where the starter chose. With
// neither, into the console of the program that started it; else nowhere.
// Every character is kept. Returns whether the starter had a place for the
// words: a standard handle (also where the write there failed), or a console
// that took them; false when there was none.
bool tell_starter(const std::wstring& text, bool is_error);
