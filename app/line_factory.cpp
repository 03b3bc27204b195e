/*
 * Turns the text of a LINE: value into a line object the caller owns, judging by the text's form
 * alone.
 */
#include "app/line_factory.h"

#include <strings.h>

#include "platform/lines/hayes_modem.h"
#include "platform/lines/tty_line.h"
#include "platform/pc/name_rule.h"

namespace app {

std::unique_ptr<pc::Line> make_line(const std::string& where, std::function<int64_t()> clock,
                                    std::string& error) {
    // The whole value must match, so "modem" passes but "MODEM1" ends in the error; success here
    // leaves error untouched.
    if (strcasecmp(where.c_str(), "MODEM") == 0) return std::make_unique<pc::HayesModem>(clock);
    // A bare "ttyS0" has no slash and is refused below.
    if (where.find('/') != std::string::npos) {
        // The command line arrives upper-cased: /DEV/TTYUSB0 finds /dev/ttyUSB0.
        return pc::TtyLine::open(pc::resolve_dos_name(where), error, std::move(clock));
    }
    error = where + ": not a line (give MODEM or the path of a serial device, such as /dev/ttyS0)";
    return nullptr;
}

} // namespace app
