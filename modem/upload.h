// F5: a file sent to the remote side byte by byte, paced by its echo.
//
// The player names the file in the terminal window (upper-cased, as every name is, and found
// whatever its case on the host). Its bytes then go out as if typed, one in flight at a time: after
// each the upload waits for whatever the far end sends back (its echo) and shows it in the window,
// so a slow board sets the pace and nothing it sends is lost. A key pressed meanwhile ends the
// waiting and the rest goes out unpaced; the key is left for game mode. A file that cannot be
// found, or read to its end, is said in the window, and the remote side's unfinished line (the
// prompt that stood before F5) is shown again at the end.
#pragma once

// Asks for the name, sends the file, and returns once it is sent or refused.
void upload_text_file();
