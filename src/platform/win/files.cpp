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

// A new, empty file in `folder` with a name of its own; "" on failure
// (the error is left in GetLastError).
std::wstring new_file_in(const std::wstring& folder) {
  if (folder.size() + 14 >= MAX_PATH) {
    // GetTempFileNameW takes no longer folders; make the name ourselves.
    const unsigned seed = GetTickCount() ^ GetCurrentProcessId();
    for (unsigned n = 0; n < 1000u; ++n) {
      const std::wstring candidate = folder + L"\\qev" + std::to_wstring((seed + n) % 100000u) + L".tmp";
      HANDLE file = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return candidate;
      }
      if (GetLastError() != ERROR_FILE_EXISTS) return std::wstring();
    }
    return std::wstring();
  }
  std::vector<wchar_t> made(MAX_PATH + 1, L'\0');
  if (GetTempFileNameW(folder.c_str(), L"qev", 0, made.data()) == 0) return std::wstring();
  return made.data();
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

}  // namespace

std::wstring full_path(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::vector<wchar_t> full(needed + 1, L'\0');
  const DWORD got = GetFullPathNameW(path.c_str(), needed + 1, full.data(), nullptr);
  if (got == 0 || got > needed) return path;
  return std::wstring(full.data(), got);
}

DWORD folder_takes_files(const std::wstring& path) {
  const std::wstring folder = folder_of(full_path(path));
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError();
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_DIRECTORY;
  const std::wstring probe = new_file_in(folder);
  if (probe.empty()) {
    const DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? error : ERROR_CANNOT_MAKE;
  }
  DeleteFileW(probe.c_str());
  return ERROR_SUCCESS;
}

DWORD write_file_whole(const std::wstring& path, const std::string& bytes) {
  const std::wstring target = full_path(path);
  const std::wstring temporary = new_file_in(folder_of(target));
  if (temporary.empty()) {
    const DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? error : ERROR_CANNOT_MAKE;
  }
  DWORD error = ERROR_SUCCESS;
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
  } else {
    if (!write_all(file, bytes) || !FlushFileBuffers(file)) error = GetLastError();
    CloseHandle(file);
  }
  if (error == ERROR_SUCCESS &&
      !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = GetLastError();
  }
  if (error != ERROR_SUCCESS) DeleteFileW(temporary.c_str());
  return error;
}

Text error_text(DWORD error) {
  wchar_t* words = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      error, 0, reinterpret_cast<wchar_t*>(&words), 0, nullptr);
  std::wstring text = n > 0 && words != nullptr ? std::wstring(words, n) : std::wstring();
  if (words != nullptr) LocalFree(words);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
    text.pop_back();
  const Text code = "错误代码 " + std::to_string(error);
  return text.empty() ? code : from_wide(text) + "（" + code + "）";
}

bool tell_starter(const Text& text, bool is_error) {
  const std::wstring wide = to_wide(text);
  HANDLE stream = inherited_stream(is_error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (stream == nullptr) stream = inherited_stream(is_error ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (stream != nullptr) {
    const std::string bytes = to_utf8(text);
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
  const std::wstring shown = L"\r\n" + wide;
  const bool told =
      WriteConsoleW(console, shown.c_str(), static_cast<DWORD>(shown.size()), &written, nullptr);
  CloseHandle(console);
  return told;
}
