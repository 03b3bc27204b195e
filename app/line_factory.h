// What a COM port is wired to, from the LINE: value: "MODEM" (any case) is the built-in Hayes
// modem, a value containing '/' is a serial device, anything else is an error. The program's main
// gives this to the machine; tests that want real lines give it to the headless harness.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/pc/line.h"

namespace app {

// The line for where, on the machine's clock; nullptr with error set to a message naming the
// value and the reason.
std::unique_ptr<pc::Line> make_line(const std::string& where, std::function<int64_t()> clock,
                                    std::string& error);

} // namespace app
