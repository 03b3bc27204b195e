// Auto-mapping: reading a sector display as it arrives and writing what it shows into the map.
#pragma once

void auto_map_sector();
