#include "app/line_factory.h"

#include <strings.h>

#include "platform/lines/hayes_modem.h"
#include "platform/lines/tty_line.h"
#include "platform/pc/machine.h"
#include "platform/pc/name_rule.h"

namespace pc {

std::unique_ptr<Line> make_line(const std::string& where, std::string& error) {
    if (strcasecmp(where.c_str(), "MODEM") == 0) {
        Machine* machine = &Machine::current();
        return std::make_unique<HayesModem>([machine] { return machine->now_ns(); });
    }
    if (where.find('/') != std::string::npos) {
        // The command line arrives upper-cased: /DEV/TTYUSB0 finds /dev/ttyUSB0.
        return TtyLine::open(resolve_dos_name(where), error);
    }
    error = where + ": not a line (give MODEM or the path of a serial device, such as /dev/ttyS0)";
    return nullptr;
}

} // namespace pc
