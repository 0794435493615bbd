// The one crossing of text into Windows: code page 936 <-> UTF-16, with code
// page 936 named explicitly so the program reads right on any system language.
#pragma once

#include <string>

#include "text/text.h"

std::wstring to_wide(const Text& text);
Text from_wide(const std::wstring& text);
Text from_wide(const wchar_t* text, int length);
// The text as UTF-8 (for files and pipes read on any system).
std::string to_utf8(const Text& text);
// UTF-16 as UTF-8, every character kept (a path or a word as the user gave it).
std::string utf8_of(const std::wstring& text);
// Bytes of another code page (CP_ACP for the system's ANSI code page) as a
// Text, through UTF-16; a character 936 lacks becomes "?".
Text from_code_page(const std::string& bytes, unsigned code_page);
