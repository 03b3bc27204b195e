// What a COM port is wired to, from the LINE: value: "MODEM" (any case) is the built-in Hayes
// modem, a value containing '/' is a serial device, anything else is an error.
#pragma once

#include <memory>
#include <string>

#include "platform/pc/line.h"

namespace pc {

// The line for where; nullptr with error set to a message naming the value and the reason.
std::unique_ptr<Line> make_line(const std::string& where, std::string& error);

} // namespace pc
