// The templates of the program's two windows at 96 DPI, as the tests expect
// them (Parts 1.2 and 1.3), with how each control's text must fit.
#pragma once

#include <vector>

#include "layout.h"
#include "ui/control_ids.h"

namespace e2e {

// Outer sizes at 96 DPI.
inline constexpr SIZE kMainOuter96 = {756, 466};
inline constexpr SIZE kAboutOuter96 = {378, 224};

// How the controls draw their text: the labels of the About window wrap at
// word boundaries (SS_LEFT), its title is one centred line (SS_CENTERIMAGE);
// the main window draws its title on one line; buttons draw one line.
inline constexpr UINT kWrapped = DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX;
inline constexpr UINT kOneLine = DT_SINGLELINE | DT_NOPREFIX;
inline constexpr UINT kCaption = DT_SINGLELINE;

inline const std::vector<ControlRow>& main_rows() {
  using namespace ui_ids;
  static const std::vector<ControlRow> rows = {
      {按钮_关于, 0, 254, 392, 100, 30, Fit::button, kCaption},
      {按钮_退出, 0, 638, 391, 100, 30, Fit::button, kCaption},
      {分组框_运算性能信息, 0, 380, 51, 360, 330, Fit::none, kCaption},
      {编辑框_性能信息, 分组框_运算性能信息, 16, 21, 330, 295, Fit::none, 0},
      {按钮_复制到剪贴板, 0, 515, 391, 100, 30, Fit::button, kCaption},
      {编辑框_计算机信息, 分组框_计算机信息, 16, 21, 330, 295, Fit::none, 0},
      {按钮_开始评估, 0, 387, 391, 100, 30, Fit::button, kCaption},
      {标签_主标题, 0, -4, 3, 756, 40, Fit::label, kOneLine},
      {分组框_计算机信息, 0, 10, 50, 360, 330, Fit::none, kCaption},
  };
  return rows;
}

inline const std::vector<ControlRow>& about_rows() {
  using namespace ui_ids;
  static const std::vector<ControlRow> rows = {
      {Email, 0, 16, 109, 348, 36, Fit::label, kWrapped},
      {打开博客, 0, 149, 160, 88, 26, Fit::button, kCaption},
      {关于_内容, 0, 16, 47, 344, 57, Fit::label, kWrapped},
      {确定, 0, 266, 160, 88, 26, Fit::button, kCaption},
      {关于窗口主标签, 0, 0, 4, 376, 40, Fit::label, kOneLine},
  };
  return rows;
}

}  // namespace e2e
