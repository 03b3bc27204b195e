// The far end of the built-in modem's calls in the modem harness: a stand-in for TcpLink
// (platform/lines/tcp_link.h) that never opens a socket nor resolves a name. A dial connects at
// the modem's next look unless the far end is set to refuse; each call starts with a far end that
// has said nothing; what the harness gives it to say is read by the modem as the network's bytes;
// what the modem sends is kept, or waits in "TCP" while the far end does not read; a hang-up
// closes the call once everything before it was read.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace fuzz {

struct FarEnd {
    bool refuse = false;  // the next dials fail, as a refused or unreachable host does
    std::string says;     // bytes on their way to the modem
    size_t read = 0;      // how many of them the modem has read
    bool hung_up = false; // the far end closes after what it said
    bool reading = true;  // false: the far end takes nothing, and what is sent waits in TCP
    std::string heard;    // what the modem sent on the current call, as the far end took it
    std::string waiting;  // sent but not taken yet
    std::string host;     // the address of the current call
    uint16_t port = 0;
    int calls = 0;          // connections made so far
    bool connected = false; // a link is open now

    // A far end as new, with the room its texts had kept for the next input.
    void reset() {
        std::string says_room = std::move(says), heard_room = std::move(heard),
                    waiting_room = std::move(waiting), host_room = std::move(host);
        *this = FarEnd{};
        says = std::move(says_room);
        heard = std::move(heard_room);
        waiting = std::move(waiting_room);
        host = std::move(host_room);
        says.clear();
        heard.clear();
        waiting.clear();
        host.clear();
    }
};

FarEnd& far_end();

} // namespace fuzz
