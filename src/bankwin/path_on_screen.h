// bankwin/path_on_screen.h: a file's path as the screen shows it.
#pragma once

#include <string>

// Paths on disk are UTF-8 (or any bytes), the screen is code page 437: each UTF-8 character
// becomes its CP437 glyph, or "?" where CP437 has none; a byte that is not part of valid
// UTF-8 stays as it is, so a name typed in CP437 still reads as typed. Used for window
// titles and for the file names in the file commands' messages.
std::string PathOnScreen(const std::string& path);
