// The opening of every request of platform/pc.h: the current machine runs what is due; requests
// of the screen, the keyboard and the mouse also mark the screen as in use.
#pragma once

#include "platform/pc/machine.h"

namespace pc {

inline Machine& begin_request() {
    Machine& m = Machine::current();
    m.request();
    return m;
}

inline Machine& begin_screen_request() {
    Machine& m = begin_request();
    m.use_screen();
    return m;
}

} // namespace pc
