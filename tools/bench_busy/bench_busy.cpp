// bench_busy: how the figures of a run read while other work shares the
// computer. Not a test: it prints figures.
//
//   bench_busy.exe PROGRAM.exe [RUNS]
//
// Runs PROGRAM /json FILE (the shipped program: the stages at their own
// sizes) beside each load in turn, RUNS times each (1 by default), and prints
// each stage's time with its others_percent and lost_percent, and the whole
// run's. The loads run in this process: busy loops (threads that spin), the
// same loops only while the logarithm stage runs (started when its launch
// line shows, stopped when its total line does), a disk copy (a 64 MiB file
// written, copied and removed, over and over) and a loop that touches
// 256 MiB of memory.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "common/program_control.h"
#include "ui/control_ids.h"

namespace {

// A load: threads of this process doing one kind of work until stopped.
class Load {
 public:
  Load(int threads, const std::function<void(const std::atomic<bool>&)>& work) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this, work] { work(stop_); });
  }
  ~Load() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }
  Load(const Load&) = delete;
  Load& operator=(const Load&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

void spin(const std::atomic<bool>& stop) {
  volatile unsigned long long n = 0;
  while (!stop.load(std::memory_order_relaxed)) n = n + 1;
}

void touch_memory(const std::atomic<bool>& stop) {
  const size_t size = size_t{256} << 20;
  std::unique_ptr<unsigned char[]> memory(new unsigned char[size]);
  unsigned char value = 0;
  while (!stop.load(std::memory_order_relaxed)) {
    ++value;
    for (size_t at = 0; at < size && !stop.load(std::memory_order_relaxed); at += 64) memory[at] = value;
  }
}

std::wstring temp_folder() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetTempPathW(MAX_PATH, path);
  return std::wstring(path, n);
}

void copy_files(const std::atomic<bool>& stop) {
  const std::wstring from = temp_folder() + L"bench_busy_copy_from.bin";
  const std::wstring to = temp_folder() + L"bench_busy_copy_to.bin";
  std::vector<char> chunk(1 << 20, 'q');
  while (!stop.load(std::memory_order_relaxed)) {
    HANDLE file =
        CreateFileW(from.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    for (int i = 0; i < 64 && !stop.load(std::memory_order_relaxed); ++i) {
      DWORD written = 0;
      WriteFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr);
    }
    FlushFileBuffers(file);
    CloseHandle(file);
    CopyFileW(from.c_str(), to.c_str(), FALSE);
    DeleteFileW(to.c_str());
  }
  DeleteFileW(from.c_str());
}

enum class When { whole_run, logarithm_only };

struct LoadRow {
  const char* name;
  int threads;
  void (*work)(const std::atomic<bool>&);
  When when;
};

const LoadRow kLoads[] = {
    {"none", 0, spin, When::whole_run},
    {"1 busy loop", 1, spin, When::whole_run},
    {"2 busy loops", 2, spin, When::whole_run},
    {"4 busy loops", 4, spin, When::whole_run},
    {"4 loops, logarithm stage only", 4, spin, When::logarithm_only},
    {"a disk copy", 1, copy_files, When::whole_run},
    {"a memory-touching loop", 1, touch_memory, When::whole_run},
};

std::string read_whole(const std::wstring& path) {
  std::string bytes;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

// One unattended run beside `load`; the JSON it wrote (null when none).
nlohmann::json run_beside(const wchar_t* program, const LoadRow& load) {
  const std::wstring json = temp_folder() + L"bench_busy.json";
  DeleteFileW(json.c_str());
  const std::wstring command = L"\"" + std::wstring(program) + L"\" /json \"" + json + L"\"";
  std::unique_ptr<Load> running;
  if (load.threads > 0 && load.when == When::whole_run)
    running = std::make_unique<Load>(load.threads, load.work);
  PROCESS_INFORMATION process{};
  std::vector<wchar_t> line(command.begin(), command.end());
  line.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (!support::create_process(program, line.data(), FALSE, 0, nullptr, nullptr, startup, process)) {
    std::fprintf(stderr, "bench_busy: cannot start the program\n");
    return nullptr;
  }
  CloseHandle(process.hThread);
  if (load.when == When::logarithm_only) {
    // Started with the logarithm stage's launch line, stopped with its total line.
    HWND main = tool::wait_window(process.dwProcessId, ui_ids::kMainWindowClass, 60000);
    HWND box = main != nullptr ? tool::control(main, ui_ids::编辑框_性能信息) : nullptr;
    const std::wstring launch = support::wide("对数运算开始测试");
    const std::wstring total = support::wide("对数运算总耗时");
    while (box != nullptr && WaitForSingleObject(process.hProcess, 1) == WAIT_TIMEOUT) {
      const std::wstring text = tool::text_of(box);
      if (running == nullptr && text.find(launch) != std::wstring::npos) {
        running = std::make_unique<Load>(load.threads, load.work);
      }
      if (running != nullptr && text.find(total) != std::wstring::npos) {
        running.reset();
        break;
      }
    }
  }
  WaitForSingleObject(process.hProcess, 600000);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  running.reset();
  if (code != 0) {
    std::fprintf(stderr, "bench_busy: the program ended with %lu\n", static_cast<unsigned long>(code));
    return nullptr;
  }
  return nlohmann::json::parse(read_whole(json), nullptr, false);
}

int figure(const nlohmann::json& value) { return value.is_number_integer() ? value.get<int>() : -1; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_busy PROGRAM.exe [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? _wtoi(argv[2]) : 1;
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  std::printf("logical processors: %lu\n", static_cast<unsigned long>(info.dwNumberOfProcessors));
  std::printf("each stage: time s, others_percent, lost_percent\n");
  std::printf("%-30s | %-15s | %-15s | %-15s | %-15s | %s\n", "load", "addition", "multiplication",
              "logarithm", "sort", "run: others, lost");
  for (const LoadRow& load : kLoads) {
    for (int r = 0; r < runs; ++r) {
      const nlohmann::json j = run_beside(argv[1], load);
      if (j.is_null() || j.is_discarded()) continue;
      std::printf("%-30s", load.name);
      for (const char* stage : {"addition", "multiplication", "logarithm", "sort"}) {
        const nlohmann::json& s = j["stages"][stage];
        std::printf(" | %6.2f %3d %3d ", s["total_s"].get<double>(), figure(s["others_percent"]),
                    figure(s["lost_percent"]));
      }
      std::printf(" | %3d %3d\n", figure(j["others_percent"]), figure(j["lost_percent"]));
      std::fflush(stdout);
    }
  }
  return 0;
}
