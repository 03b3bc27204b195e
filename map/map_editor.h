// The map editor: typing straight into the map window.
#pragma once

void edit_map();
