/*
 * Chooses a Line from its name, but every path here returns null and puts the reason in error.
 */
#include "platform/line_factory.h"

#include <strings.h>

namespace pc {

std::unique_ptr<Line> make_line(const std::string& where, std::string& error) {
    if (strcasecmp(where.c_str(), "MODEM") == 0) {
        error = "the built-in modem is not available in this build yet";
        return nullptr;
    }
    // A slash anywhere marks a device path; "modem" in any case matched earlier.
    if (where.find('/') != std::string::npos) {
        error = where + ": serial devices are not available in this build yet";
        return nullptr;
    }
    error = "LINE: " + where + " is neither MODEM nor the path of a serial device";
    return nullptr;
}

} // namespace pc
