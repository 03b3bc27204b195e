// What a front end gives the machine unless it says otherwise: the host's calendar and home folder.
#include "platform/pc/front_end.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

namespace pc {

int64_t FrontEnd::wall_clock_s() {
    return int64_t(std::time(nullptr));
}

std::string FrontEnd::home_folder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "";
}

} // namespace pc
