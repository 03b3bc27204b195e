// The mouse shortcuts of game mode, chosen by what the game is asking at the moment (the line
// arriving in incoming_line). Called at the start of every pass of the game-mode loop; the
// buttons are handled left, middle, right, and each click waits for its button's release, so a
// held button acts once.
//
//   left           offer prompt: the port's figure; command prompt: move to the number clicked
//   middle         command or computer prompt: scan the sector clicked
//   right          holds question, key prompts: CR; offer prompt: the counter-offer;
//                  command prompt: "P\r"
//   Shift or Alt   left: the map editor; middle: port report of the sector clicked;
//                  right: the full-screen map
#pragma once

void mouse_actions();
