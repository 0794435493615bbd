// The start and exit buttons (Windows only).
#pragma once

void run_evaluation();  // 按钮_开始评估
// A run without the confirmation: the boxes emptied, the computer
// information collected, the first stage launched.
void start_evaluation();
void quit_program();  // 按钮_退出: destroys the main window
