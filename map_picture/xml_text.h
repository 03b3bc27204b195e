// Text for an XML document that must stay valid UTF-8 whatever it is given: the map's bytes as
// their code page 437 glyphs (the PC's own table, so a control code is its symbol and a byte above
// 127 its accented letter or line-drawing piece), and the command line's text as UTF-8 with every
// malformed sequence replaced. Both escape the XML specials, quotes included, so the result may
// stand in an attribute as well as in an element.
#pragma once

#include <string>
#include <string_view>

// Appends the bytes as code page 437 glyphs.
void append_xml_cp437(std::string& out, std::string_view bytes);
// Appends UTF-8 text; a byte that does not begin or continue a well-formed sequence is U+FFFD.
void append_xml_utf8(std::string& out, std::string_view text);
