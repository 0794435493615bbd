// AboutWindow: the title, version and maker of the program, the maker's
// contact details and the button that opens the maker's web page.
#pragma once

#include "platform/replaceable.h"
#include "text/text.h"

struct WindowDefinition;

// The maker's contact details, shown by the About window and used by its blog
// button. The addresses are under example.com and the messenger number is too
// short to belong to anyone.
namespace about_contact {
inline constexpr char kEmail[] = "contact@example.com";
inline constexpr char kMessenger[] = "1234";
inline constexpr char kBlogAddress[] = "http://www.example.com/blog/";
}  // namespace about_contact

// The texts the About window is composed from: show_about makes them anew
// each time and hands them to the window as it is created; the window keeps
// them only as its captions.
struct AboutInfo {
  Text title;
  Text version;
  Text company;
  Text years;
};

// Where the blog button's address is opened: the shell (system_shell_opener)
// unless a test has put another table in place with shell_opener.replace(&table)
// (one that notes the address instead, say; nullptr: the shell again).
struct ShellOpener {
  void (*open)(const Text& address);
};
extern const ShellOpener system_shell_opener;
extern Replaceable<ShellOpener> shell_opener;

const WindowDefinition& about_window();

void show_about();   // 按钮_关于 clicked
void open_blog();    // 打开博客 clicked
void close_about();  // 确定 clicked, the close box, Esc
