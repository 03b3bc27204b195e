/*
 * Draws a caller's welcome and menu and turns each key into the next step. Control runs through
 * callbacks: menu() hands the dialog a function that passes the key to on_choice(), and the game
 * and the information page are each given a way back to menu(). The fixed screens are composed in
 * a temporary Dialog and sent as finished text.
 */
#include "sim/board.h"

#include <array>
#include <string>
#include <string_view>

namespace sim {

namespace {

// Code page 437 box drawing and shading.
constexpr char dtl = '\xC9', dtr = '\xBB', dbl = '\xC8', dbr = '\xBC', dh = '\xCD', dv = '\xBA';
constexpr char shade_light = '\xB0', shade_medium = '\xB1', shade_dark = '\xB2', block = '\xDB';

constexpr const char* reset = "\x1b[0m";
constexpr const char* frame_colour = "\x1b[1;34m";
constexpr const char* title_colour = "\x1b[1;33m";
constexpr const char* text_colour = "\x1b[0;37m";
constexpr const char* key_colour = "\x1b[1;36m";

constexpr int box_width = 48; // inner width of the boxes

std::string repeat(char ch, int count) {
    return std::string(static_cast<std::size_t>(count), ch);
}

// A line of a double-lined box: the frame in its colour, the text padded to the box. The boxes
// are said part by part, never joined with std::string's +, whose inlined copies GCC's whole-
// program build takes for overflows.
void box_line(Dialog& draft, const char* colour, std::string_view text) {
    std::string padded(2, ' ');
    padded += text;
    // The resize pads or cuts to 48 bytes, one per column in code page 437, so the right edge
    // lines up. "Main menu" gets 2 spaces before it and 37 after; a text over 46 characters would
    // lose its end.
    padded.resize(box_width, ' ');
    draft.line(frame_colour, "  ", dv, colour, padded, frame_colour, dv, reset);
}

void box_edge(Dialog& draft, char left, char right) {
    draft.line(frame_colour, "  ", left, repeat(dh, box_width), right, reset);
}

struct MenuItem {
    const char* text;
};
constexpr std::array<MenuItem, 3> menu_items{{
    {"[Z] Zentarium - the door game"},
    {"[I] Information about this board"},
    {"[G] Goodbye"},
}};

// The welcome screen and the menu are the same for every caller and every visit: made once.
const std::string& welcome_screen() {
    static const std::string screen = [] {
        Dialog draft;
        draft.line(reset, "\x1b[2J\x1b[H");
        box_edge(draft, dtl, dtr);
        box_line(draft, title_colour, "T H E   S T A R P O R T   B B S");
        box_line(draft, text_colour, "");
        box_line(draft, text_colour, "A node on the long-haul trade net");
        box_line(draft, text_colour, "Sysop: the harbour master");
        box_edge(draft, dbl, dbr);
        // The shades add up to 12 + 12 + 12 + 14 = 50 columns, the box's 48 plus its two edges;
        // change them together with box_width.
        draft.line("\x1b[0;35m", "  ", repeat(shade_light, 12), repeat(shade_medium, 12),
                   repeat(shade_dark, 12), repeat(block, 14), reset);
        draft.line();
        return draft.take_output();
    }();
    return screen;
}

const std::string& menu_screen() {
    static const std::string screen = [] {
        Dialog draft;
        draft.line();
        box_edge(draft, dtl, dtr);
        box_line(draft, title_colour, "Main menu");
        for (const MenuItem& item : menu_items) box_line(draft, key_colour, item.text);
        box_edge(draft, dbl, dbr);
        draft.line();
        return draft.take_output();
    }();
    return screen;
}

} // namespace

Board::Board(Dialog& dialog, const Universe& universe, std::uint64_t seed)
    : io_(dialog), universe_(universe), seed_(seed) {}

void Board::welcome() {
    io_.text(welcome_screen());
    menu();
}

void Board::menu() {
    io_.text(menu_screen());
    // The callback holds this board's address, so the board must stay in place for as long as the
    // dialog may call it.
    io_.ask_key("Your choice? ", [this](char key) { on_choice(key); });
}

void Board::on_choice(char key) {
    switch (key) {
    case 'Z':
        // The game is made at the first Z and kept, so later visits enter the same object instead
        // of starting from the seed again.
        if (!game_) game_.emplace(io_, universe_, seed_, [this] { menu(); });
        game_->enter();
        return;
    case 'I': information(); return;
    case 'G':
        io_.line();
        io_.line(title_colour, "Goodbye, and safe travels!", reset);
        io_.hang_up();
        // Unlike the other choices, this one leaves no question pending and no way back to the
        // menu.
        return;
    default:
        io_.text("Please choose one of the letters in brackets.\r\n");
        menu();
        return;
    }
}

void Board::information() {
    io_.line();
    io_.line("This board runs a single door, Zentarium: buy cheap, sell dear, and map the");
    io_.line("warps between the stars as you go. Several callers may play at once; each");
    io_.line("has a ship of their own.");
    io_.line();
    io_.press_any_key([this] { menu(); });
}

} // namespace sim
