// Helpers for the decoder tables: feed bytes, collect the events, and spell events briefly.
#pragma once

#include <ostream>
#include <string_view>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace decoder_test {

inline pc::InputEvent key(uint16_t keystroke) {
    pc::InputEvent e;
    e.kind = pc::InputEvent::Kind::key;
    e.keystroke = keystroke;
    return e;
}

inline pc::InputEvent shift(uint8_t flags) {
    pc::InputEvent e;
    e.kind = pc::InputEvent::Kind::shift;
    e.shift = flags;
    return e;
}

inline pc::InputEvent mouse(int col, int row, uint16_t buttons, uint8_t flags = 0) {
    pc::InputEvent e;
    e.kind = pc::InputEvent::Kind::mouse;
    e.col = col;
    e.row = row;
    e.buttons = buttons;
    e.shift = flags;
    return e;
}

// All bytes at once, then whatever is still held resolved as if the terminal stayed quiet.
inline std::vector<pc::InputEvent> decode(pc::KeyDecoder& decoder, std::string_view bytes) {
    std::vector<pc::InputEvent> out;
    decoder.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0, out);
    decoder.flush(1'000'000'000, out);
    return out;
}

inline std::vector<pc::InputEvent> decode(std::string_view bytes) {
    pc::KeyDecoder decoder;
    return decode(decoder, bytes);
}

} // namespace decoder_test

namespace pc {
inline std::ostream& operator<<(std::ostream& os, const InputEvent& e) {
    switch (e.kind) {
    case InputEvent::Kind::key: return os << "key " << std::hex << e.keystroke << std::dec;
    case InputEvent::Kind::shift: return os << "shift " << int(e.shift);
    case InputEvent::Kind::mouse:
        return os << "mouse col " << e.col << " row " << e.row << " buttons " << e.buttons
                  << " shift " << int(e.shift);
    }
    return os;
}
} // namespace pc
