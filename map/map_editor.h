// The map editor: typing straight into the map window.
//
// A cursor starts on the window's centre cell; the cursor keys (or the held left mouse button,
// which steers it towards the pointer) move it, typed characters replace the map's characters in
// map_lines and on screen, and the window scrolls by one when the cursor would leave it. Esc,
// Enter, F2 or the right button leave. Nothing is inserted or deleted and nothing reaches the game.
#pragma once

void edit_map();
