// Both windows at the display scale and in the locale of the Wine set-up this
// test runs in. tests/e2e/CMakeLists.txt registers it once per set-up, each
// in a prefix of its own: LogPixels 120, 144 and 192 (with LANG zh_CN.UTF-8),
// and LANG zh_CN.UTF-8, en_US.UTF-8 and C (at 96 DPI). Wine 8 treats every
// program as per-monitor aware and gives every window the prefix's DPI, so
// what is shown here is the program's own layout at that scale:
// - every rectangle is its 96-DPI one scaled (layout.h), but for what grows
//   so that no text is cut, and the main window grows nowhere;
// - every font height is scaled, every font asks for GB2312_CHARSET;
// - no caption or label text is cut;
// - WM_DPICHANGED lays a window out for the DPI it brings, at the corner of
//   the rectangle it suggests;
// - every control's font has a glyph for every character of its text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "harness.h"
#include "layout.h"
#include "ui/control_ids.h"
#include "window_rows.h"

using namespace ui_ids;

namespace {

// What the two boxes show during a run: their fonts must have these too.
const wchar_t kBoxSample[] =
    L"==========计算机信息==========CPU时钟频率： 3000 MHz CPU数据宽度： 64 位 CPU制造商：   GenuineIntel "
    L"核心(线程)数：硬盘剩余空间：硬盘占用比例：RAM大小：主机名：计算机类型：浏览器路径：未知设备 "
    L"循环加法开始测试.....单线程加法平均耗时：0.552 秒 加法总耗时：排序运算测试结束...您的计算机评分： 1.5";

const char* set_up_locale() {
  const char* lang = std::getenv("QUELMO_WINE_LANG");
  return lang != nullptr && *lang != '\0' ? lang : "zh_CN.UTF-8";
}

// The other DPI a WM_DPICHANGED brings.
UINT other_dpi(UINT dpi) { return dpi == 144 ? 192 : 144; }

const e2e::ControlRow* row_of(const std::vector<e2e::ControlRow>& rows, int id) {
  for (const e2e::ControlRow& row : rows) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

// The font a control must have: `stock` takes the face, the height at 96 DPI
// and the weight of the stock default GUI font.
struct FontSpec {
  bool stock;
  const wchar_t* face;
  LONG height96;
  LONG weight;
};

// One of the two windows: how it is reached, its template and what is
// expected of it. Every check below runs over both.
struct WindowCase {
  const char* name;
  bool opened_by_about_button;  // else the window the program opens at start
  const std::vector<e2e::ControlRow>& (*rows)();
  SIZE outer96;
  // Whether a label may grow so that its text is not cut (under Wine the About
  // window's contact label does); the main window grows nowhere, and at 96
  // DPI keeps its exact outer size.
  bool may_grow;
  int title_id;  // the control with the title font
  FontSpec text_font;
  FontSpec title_font;
  // Where each of the two WM_DPICHANGED (to another DPI and back) puts the
  // window's corner.
  POINT corner_there;
  POINT corner_back;
};

const WindowCase kWindows[] = {
    {"MainWindow",
     false,
     e2e::main_rows,
     e2e::kMainOuter96,
     false,
     标签_主标题,
     {false, L"微软雅黑", -12, FW_NORMAL},
     {false, L"微软雅黑", -16, FW_NORMAL},
     {20, 10},
     {40, 30}},
    {"AboutWindow",
     true,
     e2e::about_rows,
     e2e::kAboutOuter96,
     true,
     关于窗口主标签,
     {true, nullptr, 0, 0},
     {false, L"", -20, FW_NORMAL},
     {30, 20},
     {60, 50}},
};

// The boxes scroll, so no text of theirs can be cut; they show the report
// lines, so their fonts must have those characters.
bool is_box(int id) { return id == 编辑框_计算机信息 || id == 编辑框_性能信息; }

class DisplayTest : public ::testing::TestWithParam<WindowCase> {
 protected:
  void SetUp() override {
    dpi = e2e::screen_dpi();
    program = e2e::start_program({}, e2e::Variant::plain);
    ASSERT_NE(program, nullptr);
    main = e2e::wait_main_window(*program);
    ASSERT_NE(main, nullptr) << "MainWindow did not appear";
    if (GetParam().opened_by_about_button) {
      e2e::click(e2e::find_control(main, 按钮_关于));
      window = e2e::wait_about_window(*program);
      ASSERT_NE(window, nullptr) << "AboutWindow did not appear";
    } else {
      window = main;
    }
  }

  const std::vector<e2e::ControlRow>& rows() const { return GetParam().rows(); }

  // A WM_DPICHANGED sent by the test changes the layout's DPI, but not the
  // DPI Wine draws the window's frame at, which stays the prefix's: the outer
  // size is the client area with that frame.
  void expect_layout(UINT at_dpi, const POINT* corner) {
    const WindowCase& w = GetParam();
    const std::optional<e2e::ExpectedLayout> layout =
        e2e::expected_layout(*program, window, rows(), w.outer96, at_dpi, dpi);
    ASSERT_TRUE(layout.has_value());
    std::printf("at %u DPI %s: client area %ld x %ld, outer %ld x %ld\n", at_dpi, w.name, layout->client.cx,
                layout->client.cy, layout->outer.cx, layout->outer.cy);
    e2e::expect_layout(window, *layout, corner);
    for (const e2e::ExpectedControl& c : layout->controls) {
      if (c.grown != 0) {
        std::printf("at %u DPI control %d grows by %d px (%s)\n", at_dpi, c.id, c.grown,
                    row_of(rows(), c.id)->fit == e2e::Fit::label ? "height" : "width");
      }
      if (!w.may_grow) {
        EXPECT_EQ(c.grown, 0) << "control " << c.id << " grows";
      }
    }
  }

  void expect_fonts(UINT at_dpi) {
    LOGFONTW stock = {};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(stock), &stock);
    const LONG stock_at_96 = MulDiv(stock.lfHeight, 96, static_cast<int>(e2e::screen_dpi()));
    for (const e2e::ControlRow& row : rows()) {
      SCOPED_TRACE("control " + std::to_string(row.id));
      const FontSpec& spec = row.id == GetParam().title_id ? GetParam().title_font : GetParam().text_font;
      const std::optional<e2e::ControlFont> font =
          e2e::control_font(*program, e2e::find_control(window, row.id));
      ASSERT_TRUE(font.has_value());
      ASSERT_TRUE(font->has_font);
      EXPECT_FALSE(font->is_default_gui_font);
      const LOGFONTW& f = font->font;
      EXPECT_EQ(f.lfCharSet, GB2312_CHARSET);
      EXPECT_EQ(std::wstring(f.lfFaceName), spec.stock ? std::wstring(stock.lfFaceName) : spec.face);
      EXPECT_EQ(f.lfHeight, e2e::scaled(spec.stock ? stock_at_96 : spec.height96, at_dpi));
      EXPECT_EQ(f.lfWeight, spec.stock ? stock.lfWeight : spec.weight);
    }
  }

  // No text of the control is cut: a label's text, as it draws it, fits its
  // client area; a button's caption fits inside its 3-D edge; a group box's
  // caption fits its top edge, clear of the frame's corners.
  void expect_text_fits(const e2e::ControlRow& row, UINT at_dpi) {
    HWND control = e2e::find_control(window, row.id);
    SCOPED_TRACE("control " + std::to_string(row.id) + " \"" + e2e::window_text(control) + "\"");
    const std::optional<e2e::ControlText> text = e2e::control_text(*program, control, row.format);
    ASSERT_TRUE(text.has_value());
    RECT client = {};
    GetClientRect(control, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    EXPECT_GT(text->needs.cx, 0);
    EXPECT_GT(text->needs.cy, 0);
    if (row.fit == e2e::Fit::label) {
      EXPECT_LE(text->needs.cx, width);
      EXPECT_LE(text->needs.cy, height);
    } else if (row.fit == e2e::Fit::button) {
      const int edge = e2e::scaled(2, at_dpi);
      EXPECT_LE(text->needs.cx, width - 2 * edge);
      EXPECT_LE(text->needs.cy, height - 2 * edge);
    } else {
      EXPECT_LE(text->needs.cx, width - 2 * e2e::scaled(10, at_dpi));
      EXPECT_LE(text->needs.cy, height);
    }
  }

  void expect_texts_fit(UINT at_dpi) {
    for (const e2e::ControlRow& row : rows()) {
      if (!is_box(row.id)) expect_text_fits(row, at_dpi);
    }
  }

  void expect_every_glyph(HWND control, const std::wstring& sample) {
    SCOPED_TRACE("control " + std::to_string(GetDlgCtrlID(control)) + " \"" + e2e::window_text(control) +
                 "\"");
    const std::optional<e2e::ControlText> text = e2e::control_text(*program, control, 0, sample);
    ASSERT_TRUE(text.has_value());
    std::printf(
        "control %d: %d of %d characters without a glyph in its font (face asked for \"%s\", "
        "character set %d; face picked \"%s\")\n",
        GetDlgCtrlID(control), text->missing, text->characters,
        e2e::narrow(text->font.font.lfFaceName).c_str(), static_cast<int>(text->font.font.lfCharSet),
        e2e::narrow(text->face_used).c_str());
    EXPECT_GT(text->characters, 0);
    EXPECT_EQ(text->missing, 0) << "of " << text->characters << " characters, no glyph in "
                                << e2e::narrow(text->font.font.lfFaceName) << " (character set "
                                << static_cast<int>(text->font.font.lfCharSet)
                                << ") for: " << e2e::narrow(text->missing_text);
  }

  UINT dpi = 96;
  std::unique_ptr<e2e::Program> program;
  HWND main = nullptr;
  HWND window = nullptr;  // the window of this case
};

TEST(SetUp, ThePrefixHasTheScaleTheSetUpAsksFor) {
  std::printf("set-up: LogPixels %u, LANG %s\n", e2e::asked_dpi(), set_up_locale());
  EXPECT_EQ(e2e::screen_dpi(), e2e::asked_dpi());
}

TEST_P(DisplayTest, IsItsTemplateScaled) {
  expect_layout(dpi, nullptr);
  if (dpi == 96 && !GetParam().may_grow) {
    const RECT r = e2e::window_rect(window);
    EXPECT_EQ(r.right - r.left, GetParam().outer96.cx);
    EXPECT_EQ(r.bottom - r.top, GetParam().outer96.cy);
  }
}

TEST_P(DisplayTest, FontsAreScaled) { expect_fonts(dpi); }

TEST_P(DisplayTest, TextsAreNotCut) { expect_texts_fit(dpi); }

TEST_P(DisplayTest, FontsHaveEveryCharacter) {
  for (const e2e::ControlRow& row : rows()) {
    expect_every_glyph(e2e::find_control(window, row.id), is_box(row.id) ? kBoxSample : L"");
  }
}

// Moved to a display of another scale and back: each time laid out for the
// DPI the message brings, at the suggested rectangle's corner, with its
// fonts made anew, and nothing cut.
TEST_P(DisplayTest, FollowsADpiChange) {
  for (const UINT to : {other_dpi(dpi), dpi}) {
    SCOPED_TRACE("WM_DPICHANGED to " + std::to_string(to));
    const POINT corner = to == dpi ? GetParam().corner_back : GetParam().corner_there;
    const RECT suggested = {corner.x, corner.y, corner.x + e2e::scaled(GetParam().outer96.cx, to),
                            corner.y + e2e::scaled(GetParam().outer96.cy, to)};
    ASSERT_TRUE(e2e::send_dpi_changed(*program, window, to, suggested));
    expect_layout(to, &corner);
    expect_fonts(to);
    expect_texts_fit(to);
  }
}

INSTANTIATE_TEST_SUITE_P(BothWindows, DisplayTest, ::testing::ValuesIn(kWindows),
                         [](const ::testing::TestParamInfo<WindowCase>& info) { return info.param.name; });

}  // namespace
