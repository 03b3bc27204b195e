// F5: a file sent to the remote side byte by byte, paced by its echo.
#pragma once

void upload_text_file();
