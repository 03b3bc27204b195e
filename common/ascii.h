// The line-end characters by one name across the program: the remote side ends its lines with CR
// (or CR LF), the player's Enter is CR, and the windows move down a row on LF.
#pragma once

#include <cstdint>

inline constexpr uint8_t line_feed = 10;
inline constexpr uint8_t carriage_return = 13;
