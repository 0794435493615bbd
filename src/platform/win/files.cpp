#include "platform/win/files.h"

#include <vector>

#include "platform/win/wide.h"

namespace {

// The folder part of a full path ("C:\a\b.txt" -> "C:\a"); a root keeps its
// backslash ("C:\").
std::wstring folder_of(const std::wstring& full) {
  const size_t slash = full.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return L".";
  if (slash == 2 && full.size() > 1 && full[1] == L':') return full.substr(0, 3);
  return full.substr(0, slash);
}

// The last part of a full path ("C:\a\b.txt" -> "b.txt").
std::wstring name_of(const std::wstring& full) {
  const size_t slash = full.find_last_of(L"\\/");
  return slash == std::wstring::npos ? full : full.substr(slash + 1);
}

std::wstring joined(const std::wstring& folder, const std::wstring& name) {
  return !folder.empty() && folder.back() == L'\\' ? folder + name : folder + L"\\" + name;
}

constexpr wchar_t kTemporaryMark[] = L".quelmo-eval-";
constexpr size_t kNumberDigits = 4;  // hexadecimal
constexpr wchar_t kTemporaryEnd[] = L".tmp";
constexpr size_t kLongestName = 255;  // characters in one part of a path

// The part of a temporary file's name that comes from target `name`: a dot
// and the name, cut where the whole temporary name would be too long for a
// name (never between the two halves of a surrogate pair). The temporary
// files of one target, made or looked for, all begin with it.
std::wstring temporary_stem(const std::wstring& name) {
  const size_t tail = (sizeof kTemporaryMark / sizeof(wchar_t) - 1) + kNumberDigits +
                      (sizeof kTemporaryEnd / sizeof(wchar_t) - 1);
  size_t room = kLongestName - 1 - tail;
  if (name.size() > room && IS_HIGH_SURROGATE(name[room - 1])) --room;
  return L"." + name.substr(0, room);
}

// The name of a temporary file for target `name`: ".NAME.quelmo-eval-XXXX.tmp"
// (NAME cut as temporary_stem cuts it).
std::wstring temporary_name(const std::wstring& name, unsigned number) {
  static const wchar_t digits[] = L"0123456789abcdef";
  std::wstring tail = kTemporaryMark;
  for (int shift = 4 * static_cast<int>(kNumberDigits - 1); shift >= 0; shift -= 4)
    tail += digits[(number >> shift) & 0xFu];
  tail += kTemporaryEnd;
  return temporary_stem(name) + tail;
}

// A new, hidden file in `folder` for target `name`, open for writing and
// for removal, shared with nobody but a renamer (`flags` adds CreateFileW
// flags, such as FILE_FLAG_DELETE_ON_CLOSE). INVALID_HANDLE_VALUE on failure,
// with the error in GetLastError.
HANDLE new_temporary(const std::wstring& folder, const std::wstring& name, DWORD flags, std::wstring& made) {
  const unsigned seed = (GetTickCount() * 2654435761u) ^ (GetCurrentProcessId() * 40503u);
  for (unsigned n = 0; n < 1000u; ++n) {
    const std::wstring candidate = joined(folder, temporary_name(name, (seed + n) & 0xFFFFu));
    HANDLE file = CreateFileW(candidate.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | flags, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      made = candidate;
      return file;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

DWORD last_error_or(DWORD fallback) {
  const DWORD error = GetLastError();
  return error != ERROR_SUCCESS ? error : fallback;
}

// Removes the temporary files of target `name` in `folder` that a run killed
// while writing left behind: those last written before this process
// started and held open by no process (a run writing now holds its own).
void remove_leftovers(const std::wstring& folder, const std::wstring& name) {
  FILETIME created{}, ended{}, kernel{}, user{};
  if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return;
  const std::wstring pattern = joined(
      folder, temporary_stem(name) + kTemporaryMark + std::wstring(kNumberDigits, L'?') + kTemporaryEnd);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (CompareFileTime(&found.ftLastWriteTime, &created) >= 0) continue;
    // Shared with nobody: this open fails while any other handle is open.
    HANDLE file = CreateFileW(joined(folder, found.cFileName).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

bool write_all(HANDLE file, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(bytes.size() - done > 1u << 20 ? 1u << 20 : bytes.size() - done);
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
}

// How a standard handle took a text.
enum class Taken { no_handle, written, lost };

// Writes `text` into the standard handle `which`: into a console as its
// characters, into anything else (a file, a pipe, the null device) as UTF-8.
// no_handle when the process has no such handle, or one that leads nowhere
// (a handle value that is none of this process's); lost when the write
// failed there (a pipe whose reader has gone: ERROR_NO_DATA on Windows,
// ERROR_PIPE_NOT_CONNECTED under Wine for a Unix pipe; a full disk), which
// ends the attempt quietly.
Taken write_standard(DWORD which, const std::wstring& text) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return Taken::no_handle;
  SetLastError(ERROR_SUCCESS);
  if (GetFileType(handle) == FILE_TYPE_UNKNOWN && GetLastError() != ERROR_SUCCESS) return Taken::no_handle;
  DWORD mode = 0;
  bool done = false;
  if (GetConsoleMode(handle, &mode)) {
    DWORD written = 0;
    done = WriteConsoleW(handle, text.c_str(), static_cast<DWORD>(text.size()), &written, nullptr) != FALSE;
  } else {
    done = write_all(handle, utf8_of(text));
  }
  if (done) return Taken::written;
  // A handle value that is no handle here (one of the parent's, not passed
  // on) is no place to write.
  return GetLastError() == ERROR_INVALID_HANDLE ? Taken::no_handle : Taken::lost;
}

// An open file or folder, for asking the file system about it.
class Opened {
 public:
  explicit Opened(const std::wstring& path)
      : handle_(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
  ~Opened() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Opened(const Opened&) = delete;
  Opened& operator=(const Opened&) = delete;
  HANDLE get() const { return handle_; }
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// A file's identity: its volume and its index there.
struct Identity {
  bool known = false;
  DWORD volume = 0;
  DWORD high = 0;
  DWORD low = 0;
  bool operator==(const Identity& other) const {
    return known && other.known && volume == other.volume && high == other.high && low == other.low;
  }
};

Identity identity_of(const Opened& opened) {
  Identity id;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!opened.ok() || !GetFileInformationByHandle(opened.get(), &info)) return id;
  id.known = true;
  id.volume = info.dwVolumeSerialNumber;
  id.high = info.nFileIndexHigh;
  id.low = info.nFileIndexLow;
  return id;
}

// The path Windows gives for an open folder: its volume by GUID (the same
// whatever drive letter reached it), else by device name; "" when it gives none.
std::wstring final_path_of(const Opened& opened) {
  if (!opened.ok()) return std::wstring();
  for (DWORD form : {VOLUME_NAME_GUID, VOLUME_NAME_NT}) {
    const DWORD needed = GetFinalPathNameByHandleW(opened.get(), nullptr, 0, form);
    if (needed == 0) continue;
    std::vector<wchar_t> path(needed + 1, L'\0');
    const DWORD got = GetFinalPathNameByHandleW(opened.get(), path.data(), needed + 1, form);
    if (got > 0 && got <= needed) return std::wstring(path.data(), got);
  }
  return std::wstring();
}

// The name of the file at `full` as its folder stores it (its long name, in
// its own letter case) when it exists; else the name as given.
std::wstring stored_name(const std::wstring& full) {
  const std::wstring name = name_of(full);
  if (name.find_first_of(L"*?") != std::wstring::npos) return name;  // a pattern would match others
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(full.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return name;
  FindClose(search);
  return found.cFileName;
}

bool equal_but_for_case(const std::wstring& a, const std::wstring& b) {
  return !a.empty() && CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                            static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Whether a full path leads to a device rather than into a folder: the
// device namespace with one name after it ("\\.\NUL", "\\.\COM1",
// "\\.\C:"), as Windows makes a full path of a device's name.
bool is_device(const std::wstring& full) {
  if (full.size() <= 4 || full.compare(0, 4, L"\\\\.\\") != 0) return false;
  return full.find_first_of(L"\\/", 4) == std::wstring::npos;
}

// Whether Windows' error `error` for a path means that the file system does
// not take the name (rather than that nothing is there).
bool refused_name(DWORD error) {
  return error == ERROR_INVALID_NAME || error == ERROR_BAD_PATHNAME || error == ERROR_FILENAME_EXCED_RANGE;
}

// Whether a link (a symbolic link, a junction) at `full` leads to nothing:
// what it names cannot be found.
bool leads_nowhere(const std::wstring& full) {
  const Opened through(full);
  if (through.ok()) return false;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

std::wstring full_path(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::vector<wchar_t> full(needed + 1, L'\0');
  const DWORD got = GetFullPathNameW(path.c_str(), needed + 1, full.data(), nullptr);
  if (got == 0 || got > needed) return path;
  return std::wstring(full.data(), got);
}

TargetCheck check_target(const std::wstring& path) {
  const std::wstring full = full_path(path);
  // A device's name anywhere (CON, NUL, COM1, and on some systems NUL.txt)
  // leads to the device itself ("\\.\CON"), not to a file in a folder.
  if (is_device(full)) return {TargetFault::device, ERROR_INVALID_NAME};
  const std::wstring folder = folder_of(full);
  const std::wstring name = name_of(full);
  const DWORD folder_attributes = GetFileAttributesW(folder.c_str());
  if (folder_attributes == INVALID_FILE_ATTRIBUTES)
    return {TargetFault::folder, last_error_or(ERROR_PATH_NOT_FOUND)};
  if (!(folder_attributes & FILE_ATTRIBUTE_DIRECTORY)) return {TargetFault::folder, ERROR_DIRECTORY};
  // A colon would name a stream of another file; a name longer than a name
  // can be.
  if (name.find(L':') != std::wstring::npos) return {TargetFault::name, ERROR_INVALID_NAME};
  if (name.size() > kLongestName) return {TargetFault::name, ERROR_FILENAME_EXCED_RANGE};
  // Nothing is made at the target's own name before the finished file is
  // moved there (a collector that takes each new *.json would read an empty
  // one): what is there, and whether the file system takes the name, is
  // asked without making it.
  SetLastError(ERROR_SUCCESS);
  const DWORD attributes = GetFileAttributesW(full.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && leads_nowhere(full))
      return {TargetFault::dangling_link, ERROR_PATH_NOT_FOUND};
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {TargetFault::is_folder, ERROR_DIRECTORY};
    if (attributes & FILE_ATTRIBUTE_READONLY) return {TargetFault::read_only, ERROR_FILE_READ_ONLY};
  } else if (refused_name(GetLastError())) {
    return {TargetFault::name, GetLastError()};
  }
  // The folder takes a new file beside the target: the temporary file of the
  // end, by its own hidden name (which holds the target's name, so that the
  // characters the file system refuses in one it refuses in the other), gone
  // once closed, also when the process is killed.
  std::wstring probe;
  HANDLE file = new_temporary(folder, name, FILE_FLAG_DELETE_ON_CLOSE, probe);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = last_error_or(ERROR_CANNOT_MAKE);
    return {refused_name(error) ? TargetFault::name : TargetFault::folder_closed, error};
  }
  CloseHandle(file);
  return {};
}

bool same_file(const std::wstring& a, const std::wstring& b) {
  const std::wstring full_a = full_path(a);
  const std::wstring full_b = full_path(b);
  {
    const Opened file_a(full_a);
    const Opened file_b(full_b);
    if (identity_of(file_a) == identity_of(file_b)) return true;
  }
  if (!equal_but_for_case(stored_name(full_a), stored_name(full_b))) return false;
  const Opened folder_a(folder_of(full_a));
  const Opened folder_b(folder_of(full_b));
  return identity_of(folder_a) == identity_of(folder_b) ||
         equal_but_for_case(final_path_of(folder_a), final_path_of(folder_b));
}

DWORD write_file_whole(const std::wstring& path, const std::string& bytes) {
  return write_files_whole({FileToWrite{path, bytes}}).error;
}

namespace {

// One file on its way: its target, its temporary file (open until it is
// moved into place or removed) and what was kept of the earlier file.
struct Pending {
  std::wstring target, folder, name;
  std::wstring temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  bool placed = false;
  bool had_earlier = false;
  std::wstring kept;  // the earlier file by a second name ("" when none was kept)
};

// Writes the temporary file of `p`, flushed and no longer hidden.
DWORD write_temporary(Pending& p, const std::string& bytes) {
  remove_leftovers(p.folder, p.name);
  p.file = new_temporary(p.folder, p.name, 0, p.temporary);
  if (p.file == INVALID_HANDLE_VALUE) return last_error_or(ERROR_CANNOT_MAKE);
  if (!write_all(p.file, bytes) || !FlushFileBuffers(p.file)) return last_error_or(ERROR_WRITE_FAULT);
  // The file it becomes is not hidden (zero times: left as they are).
  FILE_BASIC_INFO plain{};
  plain.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(p.file, FileBasicInfo, &plain, sizeof plain))
    return last_error_or(ERROR_WRITE_FAULT);
  return ERROR_SUCCESS;
}

// Removes the temporary file of `p` that was not moved into place.
void discard(Pending& p) {
  if (p.file == INVALID_HANDLE_VALUE) return;
  FILE_DISPOSITION_INFO remove{};
  remove.DeleteFile = TRUE;
  SetFileInformationByHandle(p.file, FileDispositionInfo, &remove, sizeof remove);
  CloseHandle(p.file);
  p.file = INVALID_HANDLE_VALUE;
  DeleteFileW(p.temporary.c_str());
}

// Keeps the earlier file at `p.target` by a second name beside it, of a
// temporary file's form (a run killed meanwhile leaves it to be removed as a
// leftover): a hard link, where the file system has them, else a copy.
DWORD keep_earlier(Pending& p) {
  const unsigned seed = (GetTickCount() * 2246822519u) ^ (GetCurrentProcessId() * 3266489917u);
  DWORD error = ERROR_FILE_EXISTS;
  for (unsigned n = 0; n < 1000u; ++n) {
    const std::wstring candidate = joined(p.folder, temporary_name(p.name, (seed + n) & 0xFFFFu));
    if (CreateHardLinkW(candidate.c_str(), p.target.c_str(), nullptr) ||
        CopyFileW(p.target.c_str(), candidate.c_str(), TRUE)) {
      p.kept = candidate;
      return ERROR_SUCCESS;
    }
    error = last_error_or(ERROR_CANNOT_MAKE);
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return error;
  }
  return error;
}

// Puts the target of a file already moved into place back as it was.
bool put_back(Pending& p) {
  if (p.had_earlier) {
    return !p.kept.empty() &&
           MoveFileExW(p.kept.c_str(), p.target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  }
  return DeleteFileW(p.target.c_str()) != FALSE;
}

}  // namespace

FilesWritten write_files_whole(const std::vector<FileToWrite>& files) {
  std::vector<Pending> pending(files.size());
  FilesWritten outcome;
  const auto fail = [&](size_t at, DWORD error) {
    outcome.error = error;
    outcome.failed = at;
  };
  for (size_t i = 0; i < files.size(); ++i) {
    pending[i].target = full_path(files[i].path);
    pending[i].folder = folder_of(pending[i].target);
    pending[i].name = name_of(pending[i].target);
  }
  // Every file whole beside its target before any is moved.
  for (size_t i = 0; i < files.size() && outcome.error == ERROR_SUCCESS; ++i) {
    const DWORD error = write_temporary(pending[i], files[i].bytes);
    if (error != ERROR_SUCCESS) fail(i, error);
  }
  // MoveFileExW replaces a read-only file on some systems (Wine) and not on
  // others (Windows): it is never replaced, and nothing is moved while any
  // target is read-only (made so while the files were written, say).
  for (size_t i = 0; i < files.size() && outcome.error == ERROR_SUCCESS; ++i) {
    const DWORD attributes = GetFileAttributesW(pending[i].target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
      fail(i, ERROR_FILE_READ_ONLY);
  }
  for (size_t i = 0; i < files.size() && outcome.error == ERROR_SUCCESS; ++i) {
    Pending& p = pending[i];
    p.had_earlier = GetFileAttributesW(p.target.c_str()) != INVALID_FILE_ATTRIBUTES;
    // Only a file that a later one may still fail after needs its earlier
    // file kept.
    if (p.had_earlier && i + 1 < files.size()) {
      const DWORD error = keep_earlier(p);
      if (error != ERROR_SUCCESS) {
        fail(i, error);
        break;
      }
    }
    // Moved while still open, so that no other run takes it for a leftover.
    if (!MoveFileExW(p.temporary.c_str(), p.target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      fail(i, last_error_or(ERROR_WRITE_FAULT));
      break;
    }
    p.placed = true;
    // Its name is the target's now; closed, so that a put-back may replace it.
    CloseHandle(p.file);
    p.file = INVALID_HANDLE_VALUE;
  }
  if (outcome.error != ERROR_SUCCESS) {
    // The files already in place go back, the last first.
    for (size_t i = outcome.failed; i-- > 0;) {
      if (pending[i].placed && !put_back(pending[i])) outcome.restored = false;
    }
  }
  for (Pending& p : pending) {
    discard(p);
    if (!p.kept.empty()) DeleteFileW(p.kept.c_str());
  }
  return outcome;
}

std::wstring error_text(DWORD error) {
  wchar_t* words = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      error, 0, reinterpret_cast<wchar_t*>(&words), 0, nullptr);
  std::wstring text = n > 0 && words != nullptr ? std::wstring(words, n) : std::wstring();
  if (words != nullptr) LocalFree(words);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
    text.pop_back();
  const std::wstring code = to_wide("错误代码 ") + std::to_wstring(error);
  return text.empty() ? code : text + to_wide("（") + code + to_wide("）");
}

bool tell_starter(const std::wstring& text, bool is_error) {
  // Whoever gave the program a standard output or error (a console, a file,
  // a pipe, the null device) chose where its words go: they go there, or
  // nowhere when the reader has gone, and never into a box.
  const DWORD first = is_error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
  const DWORD second = is_error ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
  for (DWORD which : {first, second}) {
    if (write_standard(which, text) != Taken::no_handle) return true;
  }
  // The console of the program that started this one (a command prompt);
  // ERROR_ACCESS_DENIED: this process has one already.
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED) return false;
  HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // The prompt has already been shown again: start on a line of its own.
  const std::wstring shown = L"\r\n" + text;
  const bool told =
      WriteConsoleW(console, shown.c_str(), static_cast<DWORD>(shown.size()), &written, nullptr);
  CloseHandle(console);
  return told;
}
