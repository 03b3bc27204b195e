// The bulletin board a caller meets: a welcome screen in ANSI colour with code page 437 art,
// and a main menu with [Z] Zentarium (the door), [I] Information and [G] Goodbye.
//
// The caller's game is made on the first visit to the door and kept for the rest of the call,
// so leaving the game with Q and entering it again finds the ship where it was. The board's
// own screens are coloured, but every colour change stands before a line end, never at the
// start of a line, and the attributes are reset before the door's text begins.
#pragma once

#include "sim/dialog.h"
#include "sim/game.h"
#include "sim/universe.h"

#include <cstdint>
#include <optional>

namespace sim {

class Board {
  public:
    Board(Dialog& dialog, const Universe& universe, std::uint64_t seed);

    void welcome(); // the welcome screen, then the menu
    // Forgets the caller's game, for a new call.
    void restart() { game_.reset(); }

  private:
    void menu();
    void on_choice(char key);
    void information();

    Dialog& io_;
    const Universe& universe_;
    std::uint64_t seed_;
    std::optional<Game> game_; // kept in place: a call makes no game on the heap
};

} // namespace sim
