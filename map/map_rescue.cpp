// Rescue files and the start-up's word on the map file (map/map_rescue.h).
#include "map/map_rescue.h"

#include <cstdio>
#include <string>
#include <vector>

#include "common/settings.h"
#include "console/std_output.h"
#include "map/map_store.h"
#include "platform/pc.h"

namespace {

constexpr const char* rescue_marker = ".rescue-";
constexpr int max_rescue_number = 99;
constexpr size_t home_bytes = 4096;

// What start-up found to say, kept to be said again after the end.
std::vector<std::string> warnings;

struct MapName {
    std::string folder; // as the user wrote it, with its '/', or ""
    std::string base;
};

MapName map_name() {
    const std::string name = settings.map_file_name;
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos) return {"", name};
    return {name.substr(0, slash + 1), name.substr(slash + 1)};
}

std::string stamp_of(const pc::DosDateTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return text;
}

// NAME.rescue-STAMP in folder, -2, -3 ... when taken.
std::string rescue_name(const std::string& folder, const std::string& stamp, int number) {
    std::string name = folder + map_name().base + rescue_marker + stamp;
    if (number > 1) name += "-" + std::to_string(number);
    return name;
}

bool exists(const std::string& name) {
    uint8_t attributes = 0;
    return pc::dos_get_attributes(name.c_str(), attributes);
}

// A new rescue file in folder; "" when the folder takes none (or the disk took no map).
std::string write_rescue_in(const std::string& folder, const std::string& stamp) {
    for (int number = 1; number <= max_rescue_number; ++number) {
        const std::string name = rescue_name(folder, stamp, number);
        const int handle = pc::dos_create_new(name.c_str(), true);
        if (handle < 0) {
            if (exists(name)) continue;
            return "";
        }
        const bool written = write_map_contents(handle);
        if (pc::dos_close(handle) && written) return name;
        pc::dos_delete(name.c_str());
        return "";
    }
    return "";
}

std::string home_folder() {
    char home[home_bytes];
    if (!pc::dos_home_folder(home, sizeof home)) return "";
    std::string folder = home;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

void warn(const std::string& text) {
    warnings.push_back(text);
}

void note_earlier_rescue(const pc::DosFound& found, void*) {
    warn("Warning: an earlier run left a rescue file: " + shown_name(found.path));
}

// A save cut short may hold the newest map: it is kept as a rescue file, under the time it was
// written.
void keep_abandoned_save(const pc::DosFound& found, void*) {
    const std::string stamp = stamp_of(found.written);
    for (int number = 1; number <= max_rescue_number; ++number) {
        const std::string name = rescue_name(map_name().folder, stamp, number);
        if (pc::dos_rename(found.path, name.c_str())) {
            warn("Warning: a save cut short in an earlier run was kept as " +
                 shown_name(name.c_str()));
            return;
        }
        if (!exists(name)) break;
    }
    warn("Warning: a save cut short in an earlier run is left in " + shown_name(found.path));
}

} // namespace

std::string write_rescue_file(bool home_only) {
    const std::string stamp = stamp_of(pc::dos_get_date_time());
    if (!home_only) {
        const std::string beside = write_rescue_in(map_name().folder, stamp);
        if (!beside.empty()) return beside;
    }
    const std::string home = home_folder();
    return home.empty() ? "" : write_rescue_in(home, stamp);
}

void reset_map_rescue_state() {
    warnings.clear();
}

void check_map_file() {
    warnings.clear();
    uint8_t attributes = 0;
    if (pc::dos_get_attributes(settings.map_file_name, attributes) &&
        (attributes & pc::dos_attr_read_only)) {
        warn("Warning: " + shown_name(settings.map_file_name) +
             " cannot be written back; changes will go to a rescue file");
    }
    // The rescue files there are first, so the saves kept below are not named twice.
    const MapName name = map_name();
    const std::string pattern = name.folder + name.base + rescue_marker;
    pc::dos_find_files(pattern.c_str(), note_earlier_rescue, nullptr);
    pc::dos_recover_abandoned_saves(settings.map_file_name, keep_abandoned_save, nullptr);
    say_map_warnings(1);
}

void say_map_warnings(int handle) {
    for (const std::string& text : warnings) {
        const std::string line = text + "\n";
        if (handle == 2)
            stderr_puts(line.c_str());
        else
            stdout_puts(line.c_str());
    }
}
