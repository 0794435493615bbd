#include "app/command_line.h"

#include <cwctype>

namespace {

enum class Option { none, report, json, help };

std::wstring lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

// The option a word names, or none.
Option option_of(const std::wstring& word) {
  std::wstring name;
  if (word.rfind(L"--", 0) == 0) {
    name = word.substr(2);
  } else if (!word.empty() && (word[0] == L'/' || word[0] == L'-')) {
    name = word.substr(1);
  } else {
    return Option::none;
  }
  name = lower(name);
  if (name == L"report") return Option::report;
  if (name == L"json") return Option::json;
  if (name == L"?" || name == L"h" || name == L"help") return Option::help;
  return Option::none;
}

// `why` may name the word at fault as "%1".
ParsedCommandLine failure(const Text& why, const std::wstring& word = std::wstring()) {
  ParsedCommandLine parsed;
  parsed.error = why + "\r\n运行 quelmo-eval.exe /? 查看用法。";
  parsed.error_word = word;
  return parsed;
}

}  // namespace

ParsedCommandLine parse_command_line(const std::vector<std::wstring>& arguments,
                                     std::wstring (*full_path)(const std::wstring&),
                                     bool (*same_file)(const std::wstring&, const std::wstring&)) {
  CommandLine line;
  bool seen_report = false;
  bool seen_json = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::wstring& word = arguments[i];
    const Option option = option_of(word);
    if (option == Option::none) {
      if (word.empty()) return failure("命令行中有一个空的参数（\"\"）。");
      return failure("无法识别的命令行参数：%1", word);
    }
    if (option == Option::help) {
      line.help = true;
      continue;
    }
    bool& seen = option == Option::report ? seen_report : seen_json;
    if (seen) return failure("选项 %1 给出了两次。", word);
    seen = true;
    if (i + 1 >= arguments.size() || option_of(arguments[i + 1]) != Option::none ||
        arguments[i + 1].empty()) {
      return failure("选项 %1 后面缺少文件路径。", word);
    }
    (option == Option::report ? line.report_path : line.json_path) = arguments[++i];
  }
  if (!line.report_path.empty() && !line.json_path.empty()) {
    const std::wstring report = full_path != nullptr ? full_path(line.report_path) : line.report_path;
    const std::wstring json = full_path != nullptr ? full_path(line.json_path) : line.json_path;
    if (lower(report) == lower(json) ||
        (same_file != nullptr && same_file(line.report_path, line.json_path))) {
      return failure("/report 和 /json 不能写入同一个文件。");
    }
  }
  ParsedCommandLine parsed;
  parsed.ok = true;
  parsed.line = line;
  return parsed;
}

Text usage_text() {
  return "用法：quelmo-eval.exe [/report 报告文件] [/json JSON文件]\r\n"
         "\r\n"
         "  /report 报告文件  评估结束后写入与“复制到剪贴板”相同的报告（UTF-8 文本）\r\n"
         "  /json JSON文件    评估结束后写入同样内容的 JSON 数据（UTF-8）\r\n"
         "  /?                显示本说明\r\n"
         "\r\n"
         "给出 /report 或 /json 时，程序不再询问，立即开始评估，结束后写入文件并退出。\r\n"
         "选项不区分大小写，/、- 与 -- 均可；路径可加引号，可含空格和中文。\r\n"
         "\r\n"
         "退出代码：0 成功；2 命令行有误（含两个路径指向同一个文件）；\r\n"
         "          3 文件无法写入（文件夹不存在或不可写、路径是文件夹、文件只读、文件名无效），\r\n"
         "            评估开始前即已检查；\r\n"
         "          4 评估被中途结束；5 评估结束后文件无法写入；-1 程序出错。\r\n";
}
