// A name or word the user gave, fit to print on the user's terminal: control characters are shown
// as ^[ ^G ... (DEL as ^?), so a name cannot retitle or reprogram the terminal it is printed on.
// Bytes of 128 and above stay as they are, so a UTF-8 name reads as typed. Files are still
// opened under the name itself.
#pragma once

#include <string>

inline std::string shown_name(const char* name) {
    constexpr unsigned char del = 0x7F;
    std::string shown;
    for (const char* p = name; *p; ++p) {
        const auto ch = static_cast<unsigned char>(*p);
        if (ch < 0x20 || ch == del) {
            shown += '^';
            shown += char(ch == del ? '?' : ch + '@');
        } else {
            shown += char(ch);
        }
    }
    return shown;
}
