#include "platform/pc/name_rule.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <string_view>

#include "platform/pc/host_files.h"

namespace pc {

namespace {

// Whether folder + name exists, its status in st; probe is the room the name is put together in.
bool exists(const std::string& folder, std::string_view name, std::string& probe, struct stat& st) {
    probe.assign(folder).append(name);
    return host_files().lstat(probe, st) == 0;
}

// The one entry of dir matching name without regard to case, or name itself.
std::string match_in(const std::string& dir, std::string_view name) {
    std::vector<std::string> entries;
    if (!host_files().list(dir.empty() ? "." : dir, entries)) return std::string(name);
    const std::string wanted(name);
    std::string found;
    int matches = 0;
    for (const std::string& entry : entries) {
        if (strcasecmp(entry.c_str(), wanted.c_str()) == 0) {
            found = entry;
            ++matches;
        }
    }
    return matches == 1 ? found : wanted;
}

// The name rule itself: component by component, exact match first, else the one case match.
std::string resolved(const std::string& path, LookedUp& last) {
    std::string out = !path.empty() && path[0] == '/' ? "/" : "";
    std::string probe;
    last = LookedUp{};
    bool missing = false; // once a component does not exist, the rest cannot be looked up
    const std::string_view whole = path;
    for (size_t pos = 0; pos <= whole.size();) {
        const size_t slash = whole.find('/', pos);
        const size_t end = slash == std::string_view::npos ? whole.size() : slash;
        const std::string_view name = whole.substr(pos, end - pos);
        pos = end + 1;
        if (name.empty()) continue;
        // An entry of exactly that name exists, and is looked up once; else another may match.
        // What the lookups of the last part found is the resolved name's own status.
        struct stat st {};
        last.looked = false;
        if (missing || name == "." || name == "..") {
            out += name;
        } else if (exists(out, name, probe, st)) {
            out += name;
            last = LookedUp{true, true, st};
        } else {
            const std::string comp = match_in(out.empty() ? "." : out, name);
            missing = comp == name || !exists(out, comp, probe, st);
            out += comp;
            last = LookedUp{true, !missing, st};
        }
        if (slash != std::string_view::npos) {
            out += '/';
            last.looked = false; // the name goes on, or asks for a folder with its '/'
        }
    }
    return out;
}

// The folders of keep_dos_names_within, each with a trailing '/'. Never destroyed: a harness that
// lives until the process exits sets them back on its way out.
std::vector<std::string>& allowed_folders = *new std::vector<std::string>;

// path with "." and empty components dropped and each ".." taking the one before it; false when a
// relative path climbs above where it starts. Each part kept ends in '/'.
bool normalised(const std::string& path, std::string& out) {
    const bool absolute = !path.empty() && path[0] == '/';
    out = absolute ? "/" : "";
    const size_t root = out.size();
    const std::string_view whole = path;
    for (size_t pos = 0; pos <= whole.size();) {
        const size_t slash = std::min(whole.find('/', pos), whole.size());
        const std::string_view part = whole.substr(pos, slash - pos);
        pos = slash + 1;
        if (part.empty() || part == ".") continue;
        if (part != "..") {
            out.append(part).push_back('/');
        } else if (out.size() > root) {
            const size_t before = out.rfind('/', out.size() - 2); // npos: the first part goes
            out.resize(before == std::string::npos ? root : std::max(before + 1, root));
        } else if (!absolute) {
            return false;
        }
    }
    return true;
}

bool allowed(const std::string& path) {
    std::string plain;
    if (!normalised(path, plain)) return false;
    if (plain.empty() || plain[0] != '/') return true; // within the working directory
    for (const std::string& folder : allowed_folders) {
        if (plain.compare(0, folder.size(), folder) == 0) return true;
    }
    return false;
}

} // namespace

void keep_dos_names_within(std::vector<std::string> folders) {
    allowed_folders.clear();
    for (std::string& folder : folders) {
        if (folder.empty() || folder.back() != '/') folder += '/';
        allowed_folders.push_back(std::move(folder));
    }
}

std::string resolve_dos_name(const std::string& path) {
    LookedUp last;
    return resolve_dos_name(path, last);
}

std::string resolve_dos_name(const std::string& path, LookedUp& last) {
    std::string out = resolved(path, last);
    if (allowed_folders.empty() || allowed(out)) return out;
    last = LookedUp{};
    // Beneath a folder nobody can make: nothing there is found, nothing can be made.
    const size_t slash = out.rfind('/');
    return allowed_folders.front() + ".out-of-reach/" +
           (slash == std::string::npos ? out : out.substr(slash + 1));
}

} // namespace pc
