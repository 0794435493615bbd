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
constexpr size_t kLongestName = 255;  // characters in one part of a path

// The name of a temporary file for target `name`: ".NAME.quelmo-eval-XXXX.tmp"
// (the target's name cut where the whole would be too long for a name).
std::wstring temporary_name(const std::wstring& name, unsigned number) {
  static const wchar_t digits[] = L"0123456789abcdef";
  std::wstring tail = kTemporaryMark;
  for (int shift = 12; shift >= 0; shift -= 4) tail += digits[(number >> shift) & 0xFu];
  tail += L".tmp";
  const size_t room = kLongestName - 1 - tail.size();
  return L"." + name.substr(0, room) + tail;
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
  const std::wstring pattern = joined(folder, L"." + name + kTemporaryMark + L"????.tmp");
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

// A handle this process inherited that leads to a file or a pipe.
HANDLE inherited_stream(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
  const DWORD type = GetFileType(handle);
  return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE ? handle : nullptr;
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
  const std::wstring folder = folder_of(full);
  const std::wstring name = name_of(full);
  TargetCheck check;
  const DWORD folder_attributes = GetFileAttributesW(folder.c_str());
  if (folder_attributes == INVALID_FILE_ATTRIBUTES)
    return {TargetFault::folder, last_error_or(ERROR_PATH_NOT_FOUND)};
  if (!(folder_attributes & FILE_ATTRIBUTE_DIRECTORY)) return {TargetFault::folder, ERROR_DIRECTORY};
  const DWORD attributes = GetFileAttributesW(full.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {TargetFault::is_folder, ERROR_DIRECTORY};
    if (attributes & FILE_ATTRIBUTE_READONLY) return {TargetFault::read_only, ERROR_FILE_READ_ONLY};
  } else {
    // No file there (or a name nothing can be found by): whether the file
    // system takes the name, with a file that is gone once closed.
    HANDLE file = CreateFileW(full.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {TargetFault::name, last_error_or(ERROR_INVALID_NAME)};
    CloseHandle(file);
  }
  // The folder takes a new file beside the target (the temporary one of the end).
  std::wstring probe;
  HANDLE file = new_temporary(folder, name, FILE_FLAG_DELETE_ON_CLOSE, probe);
  if (file == INVALID_HANDLE_VALUE) return {TargetFault::folder, last_error_or(ERROR_CANNOT_MAKE)};
  CloseHandle(file);
  return check;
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
  const std::wstring target = full_path(path);
  const std::wstring folder = folder_of(target);
  const std::wstring name = name_of(target);
  // MoveFileExW replaces a read-only file on some systems (Wine) and not on
  // others (Windows): it is never replaced.
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    return ERROR_FILE_READ_ONLY;
  remove_leftovers(folder, name);
  std::wstring temporary;
  HANDLE file = new_temporary(folder, name, 0, temporary);
  if (file == INVALID_HANDLE_VALUE) return last_error_or(ERROR_CANNOT_MAKE);
  DWORD error = ERROR_SUCCESS;
  if (!write_all(file, bytes) || !FlushFileBuffers(file)) error = last_error_or(ERROR_WRITE_FAULT);
  // The file it becomes is not hidden (zero times: left as they are).
  FILE_BASIC_INFO plain{};
  plain.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (error == ERROR_SUCCESS && !SetFileInformationByHandle(file, FileBasicInfo, &plain, sizeof plain)) {
    error = last_error_or(ERROR_WRITE_FAULT);
  }
  // Moved while still open, so that no other run takes it for a leftover.
  if (error == ERROR_SUCCESS &&
      !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = last_error_or(ERROR_WRITE_FAULT);
  }
  if (error != ERROR_SUCCESS) {
    FILE_DISPOSITION_INFO remove{};
    remove.DeleteFile = TRUE;
    SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove);
  }
  CloseHandle(file);
  if (error != ERROR_SUCCESS) DeleteFileW(temporary.c_str());
  return error;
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
  HANDLE stream = inherited_stream(is_error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (stream == nullptr) stream = inherited_stream(is_error ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (stream != nullptr) {
    const std::string bytes = utf8_of(text);
    DWORD written = 0;
    return WriteFile(stream, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != FALSE;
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
