// A folder of a test's own in the temporary folder, for the files a program
// writes there (Windows), removed with what it holds at the end.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace support {

// Removes a folder with everything in it (read-only and hidden files too).
inline void remove_tree(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &data);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring inside = path + L"\\" + name;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        remove_tree(inside);
      } else {
        SetFileAttributesW(inside.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(inside.c_str());
      }
    } while (FindNextFileW(search, &data));
    FindClose(search);
  }
  RemoveDirectoryW(path.c_str());
}

// A fresh folder in the temporary folder, with a space and Chinese in its
// name, removed with what it holds at the end.
class TargetFolder {
 public:
  TargetFolder() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    static int counter = 0;
    path_ = std::wstring(temp) + L"quelmo targets \x673A\x623F-" + std::to_wstring(GetCurrentProcessId()) +
            L"-" + std::to_wstring(++counter);
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~TargetFolder() { remove_tree(path_); }
  TargetFolder(const TargetFolder&) = delete;
  TargetFolder& operator=(const TargetFolder&) = delete;
  const std::wstring& path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }
  // The names in it (files, hidden ones too, and folders), in no particular order.
  std::vector<std::wstring> names() const {
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW((path_ + L"\\*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return found;
    do {
      const std::wstring name = data.cFileName;
      if (name != L"." && name != L"..") found.push_back(name);
    } while (FindNextFileW(search, &data));
    FindClose(search);
    return found;
  }

 private:
  std::wstring path_;
};

}  // namespace support
