// A caller that starts a new call keeps nothing of the call before: whatever state that call
// left in the telnet layer, the dialog or the game, the new call goes as a fresh caller's does.
#include "sim/caller.h"
#include "sim/universe.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using namespace std::string_literals;

namespace {

constexpr std::uint64_t seed = 1;

// Everything the caller sends from its opening on, as `keys` are typed one at a time, and
// whether it hung up.
std::string transcript(sim::Caller& caller, std::string_view keys) {
    std::string sent = caller.take_output();
    for (const char key : keys) {
        caller.receive(static_cast<unsigned char>(key));
        sent += caller.take_output();
    }
    return sent + (caller.hung_up() ? "<hung up>" : "<on line>");
}

} // namespace

TEST(Caller, ARestartedCallerGoesAsAFreshOne) {
    const sim::Universe universe = sim::generate_universe(seed, 200);
    const std::string next_door = std::to_string(universe.warps(1)[0]);
    struct Before {
        const char* name;
        std::string keys;
    };
    const Before befores[] = {
        {"nothing typed", ""},
        {"an IAC still to be read", "\xff"},
        {"a subnegotiation still open", "\xff\xfa\x18\x01term"},
        {"options turned off, refused and asked for",
         "\xff\xfe\x01\xff\xfb\x18\xff\xfd\x00\xff\xfc\x00"s},
        {"a pause of the door", "Z"},
        {"a number half typed", "Z \rM1"},
        {"moved, traded and in the computer", "Z \rP\r\r\rM" + next_door + "\rCXC"},
        {"said goodbye", "G"},
    };
    // Each key of the probe shows a state left behind: a command half read takes the I of the
    // board's information, a telnet request is answered by the option's state, the door's first
    // screen, the ship's sector, the port's stock and the computer's visits show in the game, and
    // goodbye ends the call.
    const std::string probe = "I \xff\xfd\x01\xff\xfb\x18\xff\xfd\x00Z \rDIP\r\r\rCXCXCXIQYG?"s;
    for (const Before& before : befores) {
        for (const bool telnet_before : {false, true}) {
            for (const bool telnet_after : {false, true}) {
                sim::Caller fresh(universe, seed, telnet_after);
                sim::Caller reused(universe, seed, telnet_before);
                // What the call before left unsent goes with it.
                for (const char key : before.keys) reused.receive(static_cast<unsigned char>(key));
                reused.restart(telnet_after);
                EXPECT_EQ(transcript(reused, probe), transcript(fresh, probe))
                    << before.name << ", telnet " << telnet_before << " then " << telnet_after;
            }
        }
    }
}

// The board's text is made fit for the line when the output is read, the answers to the
// caller's negotiations as they are made: however often the output is read, between which keys,
// the line gets the same bytes, each answer once and whole.
TEST(Caller, TheLineGetsTheSameBytesHoweverOftenTheOutputIsRead) {
    const sim::Universe universe = sim::generate_universe(seed, 200);
    // Answers between the board's text: WONT 24 after the information, DONT 24, and WONT ECHO
    // once the caller took echo and turns it off.
    const std::string keys = "I\xff\xfd\x18 \xff\xfb\x18Z\xff\xfd\x01\xff\xfe\x01\xff\xff\r?"s;
    for (const bool telnet : {false, true}) {
        sim::Caller once(universe, seed, telnet);
        for (const char key : keys) once.receive(static_cast<unsigned char>(key));
        const std::string whole = once.take_output();

        sim::Caller every_key(universe, seed, telnet);
        std::string read = std::string(every_key.output());
        every_key.clear_output();
        for (const char key : keys) {
            every_key.receive(static_cast<unsigned char>(key));
            read += every_key.take_output();
        }
        EXPECT_EQ(read, whole) << "telnet " << telnet;
        if (!telnet) continue;
        const std::string_view line = whole;
        for (const std::string_view answer : {"\xff\xfc\x18", "\xff\xfe\x18", "\xff\xfc\x01"}) {
            const std::size_t at = line.find(answer);
            EXPECT_NE(at, std::string_view::npos) << answer.substr(1);
            EXPECT_EQ(line.find(answer, at + 1), std::string_view::npos) << answer.substr(1);
        }
        EXPECT_EQ(line.find("\xff\xff"), std::string_view::npos) << "the board's text has no IAC";
    }
}
