// What Windows shows of the program file itself: its version information in
// the Chinese (PRC) block, its icon sizes and its manifest (with its DPI
// awareness).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// A program file to read: this form's own, or the other form's (built beside
// this one), whose resources Windows reads as data whatever its architecture.
struct ProgramFile {
  const char* name;
  std::wstring path;
  const char* architecture;  // in the manifest: x86 or amd64
};

// The pointer size of the running test gives this form's architecture, and the other form is taken
// to be the opposite one.
constexpr bool kThisFormIs64Bit = sizeof(void*) == 8;

// Lists this form's file first, and then the other form's only when QUELMO_OTHER_PROGRAM names a
// file that exists, so each test below checks one file or two.
std::vector<ProgramFile> program_files() {
  std::vector<ProgramFile> files;
  files.push_back(
      {"this form's program", e2e::program_path(e2e::Variant::plain), kThisFormIs64Bit ? "amd64" : "x86"});
  wchar_t other[MAX_PATH] = {};
  // GetEnvironmentVariableW returns 0 when the variable is unset, and the needed size (MAX_PATH or
  // more) when the path would not fit; either case, like a path naming no file, leaves only this
  // form's file.
  const DWORD length = GetEnvironmentVariableW(L"QUELMO_OTHER_PROGRAM", other, MAX_PATH);
  if (length > 0 && length < MAX_PATH && GetFileAttributesW(other) != INVALID_FILE_ATTRIBUTES) {
    files.push_back({"the other form's program", other, kThisFormIs64Bit ? "x86" : "amd64"});
  } else {
    std::printf(
        "the other form's program is not built beside this one: only "
        "this form's file is read\n");
  }
  return files;
}

// Loads the file as data and image resource only, so none of its code runs and a file of the other
// architecture opens too; the handle is freed at the end of each loop turn, also when an ASSERT
// leaves early.
struct Module {
  HMODULE handle;
  explicit Module(const std::wstring& path)
      : handle(LoadLibraryExW(path.c_str(), nullptr,
                              LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~Module() {
    if (handle) FreeLibrary(handle);
  }
};

std::wstring version_string(const std::vector<char>& data, const wchar_t* name) {
  // The block 080404B0 is language 0x0804 with code page 0x04B0, so a string kept only under
  // another language or code page reads as missing.
  const std::wstring path = std::wstring(L"\\StringFileInfo\\080404B0\\") + name;
  void* value = nullptr;
  UINT length = 0;
  // A failed query and an empty value both give "<missing>", which no expected string equals, so
  // the failing comparison shows it.
  if (!VerQueryValueW(data.data(), path.c_str(), &value, &length) || length == 0) return L"<missing>";
  return std::wstring(static_cast<const wchar_t*>(value));
}

TEST(ProgramFile, VersionInformationInTheChineseBlock) {
  for (const ProgramFile& file : program_files()) {
    SCOPED_TRACE(file.name);
    DWORD ignored = 0;
    // A file without a version resource gives size 0 here, which stops the turn before the buffer
    // is made.
    const DWORD size = GetFileVersionInfoSizeW(file.path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> data(size);
    ASSERT_TRUE(GetFileVersionInfoW(file.path.c_str(), 0, size, data.data()));

    EXPECT_EQ(version_string(data, L"ProductName"), e2e::wide("Quelmo计算机性能评估工具"));
    EXPECT_EQ(version_string(data, L"ProductVersion"), e2e::wide(QUELMO_VERSION_TEXT));
    EXPECT_EQ(version_string(data, L"FileVersion"), e2e::wide(QUELMO_VERSION_TEXT));
    EXPECT_EQ(version_string(data, L"CompanyName"), L"Quelmo Corporation");

    // The numbers: the project's version in four parts.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root path gives the fixed block; the length check keeps the reads below inside it.
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    const auto parts = [](DWORD high, DWORD low) {
      return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." +
             std::to_string(HIWORD(low)) + "." + std::to_string(LOWORD(low));
    };
    EXPECT_EQ(parts(fixed->dwFileVersionMS, fixed->dwFileVersionLS), QUELMO_VERSION_DOTTED);
    EXPECT_EQ(parts(fixed->dwProductVersionMS, fixed->dwProductVersionLS), QUELMO_VERSION_DOTTED);

    // The Translation value is a list of language and code page pairs; only the first pair's
    // language is checked.
    struct Translation {
      WORD language;
      WORD code_page;
    };
    Translation* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    ASSERT_GE(length, sizeof(Translation));
    EXPECT_EQ(translation->language, 0x0804);
  }
}

TEST(ProgramFile, IconInThreeSizesAndAManifestForItsArchitecture) {
  for (const ProgramFile& file : program_files()) {
    SCOPED_TRACE(file.name);
    Module module(file.path);
    ASSERT_NE(module.handle, nullptr);
    for (int size : {16, 32, 48}) {
      // Each size is loaded from the icon group with id 1, and the bitmap behind the icon is
      // measured.
      HANDLE icon = LoadImageW(module.handle, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0);
      ASSERT_NE(icon, nullptr) << size;
      ICONINFO info{};
      ASSERT_TRUE(GetIconInfo(static_cast<HICON>(icon), &info));
      BITMAP bitmap{};
      // A monochrome icon has no colour bitmap, only the mask, whose width is then read.
      GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
      EXPECT_EQ(bitmap.bmWidth, size);
      // GetIconInfo hands back bitmaps of its own that the caller deletes, beside destroying the
      // icon.
      if (info.hbmColor) DeleteObject(info.hbmColor);
      if (info.hbmMask) DeleteObject(info.hbmMask);
      DestroyIcon(static_cast<HICON>(icon));
    }
    // Type 24 is RT_MANIFEST, and id 1 is the manifest of an executable.
    HRSRC manifest = FindResourceW(module.handle, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(manifest, nullptr);
    // The resource text has no terminating zero, so its length comes from SizeofResource.
    const char* text = static_cast<const char*>(LockResource(LoadResource(module.handle, manifest)));
    const std::string xml(text, SizeofResource(module.handle, manifest));
    // No common controls 6: the controls keep their classic look.
    EXPECT_EQ(xml.find("Microsoft.Windows.Common-Controls"), std::string::npos);
    EXPECT_NE(xml.find("asInvoker"), std::string::npos);
    EXPECT_NE(xml.find("{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"),
              std::string::npos);  // Windows 7
    EXPECT_NE(xml.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"),
              std::string::npos);  // 10 and 11
    // Per-monitor DPI awareness: Windows 10 and later, and Windows 7 to 8.1.
    EXPECT_NE(xml.find("<dpiAwareness "
                       "xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
                       "PerMonitorV2, PerMonitor</dpiAwareness>"),
              std::string::npos);
    EXPECT_NE(xml.find("<dpiAware "
                       "xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">"
                       "true/pm</dpiAware>"),
              std::string::npos);
    // The identity must carry the project's dotted version and this file's architecture, so a
    // manifest of the other form fails here.
    EXPECT_NE(xml.find(std::string("name=\"Quelmo.QuelmoEval\" version=\"" QUELMO_VERSION_DOTTED
                                   "\" processorArchitecture=\"") +
                       file.architecture + "\""),
              std::string::npos)
        << xml;
  }
}

}  // namespace
