// Font files: which fonts the text stack may use in this process.
//
// By default the text stack sees the fonts that the machine's font configuration lists, so a measured
// size depends on what is installed. Programs that must give the same sizes everywhere (tests, headless
// runs that compare frames) restrict it to fonts they ship: every family name then resolves to one of
// those files.

#pragma once

#include <string>
#include <vector>

namespace kelvo::letterset {

// Makes the given font files the only fonts of the process's font configuration (fontconfig's current
// configuration, shared by everything in the process that uses it). Call it before text is first
// measured or drawn on any thread: font maps made earlier on other threads keep the fonts they loaded.
// False, changing nothing, when a file cannot be read as a font or the list is empty.
bool KTUseOnlyFontFiles(const std::vector<std::string>& files);

} // namespace kelvo::letterset
