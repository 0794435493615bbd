// A folder of a test's own for the files an unattended run writes, and the
// small file operations such tests need.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace e2e {

// A fresh folder in the temporary folder, with a space and Chinese in its
// name, emptied and removed at the end.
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
  ~TargetFolder() {
    for (const std::wstring& name : names()) {
      const std::wstring file = path_ + L"\\" + name;
      SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(file.c_str());
    }
    RemoveDirectoryW(path_.c_str());
  }
  TargetFolder(const TargetFolder&) = delete;
  TargetFolder& operator=(const TargetFolder&) = delete;
  std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }
  // The names of the files in it (hidden ones too), in no particular order.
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

inline std::wstring quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

// Writes `bytes` as the whole file; false on failure.
inline bool write_bytes(const std::wstring& path, const std::string& bytes) {
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

}  // namespace e2e
