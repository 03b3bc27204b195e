// The command keys of game mode: a fixed set of keys runs the program's own features; every
// other key is typed to the remote side.
#pragma once

#include <cstdint>

void command_key(uint16_t key);
