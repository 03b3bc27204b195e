// Code page 437, the PC's character set, and Unicode.
//
// Every one of the 256 codes is a glyph on a PC screen: the control codes show as the PC's symbols
// (1 is a smiling face, 3 a heart), 127 is a house, 128 to 255 are accented letters, line drawing,
// shades and Greek letters. Code 0 shows as a blank and 255 as a no-break space. The reverse
// mapping lets a character typed on a UTF-8 terminal reach the program as the code it stands for.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

// The glyph of a code as a Unicode scalar value (0 gives U+0020).
char32_t cp437_to_unicode(uint8_t code);

// The code whose glyph is the scalar value, or -1 when code page 437 has none. U+0020 gives 32.
int cp437_from_unicode(char32_t scalar);

// Appends the scalar value as UTF-8 (values beyond U+10FFFF or surrogates append U+FFFD).
void append_utf8(std::string& out, char32_t scalar);

} // namespace pc
