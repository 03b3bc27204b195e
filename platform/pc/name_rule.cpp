#include "platform/pc/name_rule.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/pc/host_files.h"

namespace pc {

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return host_files().lstat(path, st) == 0;
}

// The one entry of dir matching name without regard to case, or name itself.
std::string match_in(const std::string& dir, const std::string& name) {
    std::vector<std::string> entries;
    if (!host_files().list(dir.empty() ? "." : dir, entries)) return name;
    std::string found;
    int matches = 0;
    for (const std::string& entry : entries) {
        if (strcasecmp(entry.c_str(), name.c_str()) == 0) {
            found = entry;
            ++matches;
        }
    }
    return matches == 1 ? found : name;
}

// The name rule itself: component by component, exact match first, else the one case match.
std::string resolved(const std::string& path) {
    std::string out = !path.empty() && path[0] == '/' ? "/" : "";
    bool missing = false; // once a component does not exist, the rest cannot be looked up
    size_t pos = 0;
    while (pos <= path.size()) {
        const size_t slash = path.find('/', pos);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        const std::string name = path.substr(pos, end - pos);
        pos = end + 1;
        if (name.empty()) continue;
        std::string comp = name;
        if (!missing && name != "." && name != "..") {
            const std::string base = out.empty() ? "." : out;
            // An entry of exactly that name exists, and is looked up once; else another may match.
            if (!exists(out + name)) {
                comp = match_in(base, name);
                missing = comp == name || !exists(out + comp);
            }
        }
        out += comp;
        if (slash != std::string::npos) out += '/';
    }
    return out;
}

// The folders of keep_dos_names_within, each with a trailing '/'. Never destroyed: a harness that
// lives until the process exits sets them back on its way out.
std::vector<std::string>& allowed_folders = *new std::vector<std::string>;

// path with "." and empty components dropped and each ".." taking the one before it; false when a
// relative path climbs above where it starts.
bool normalised(const std::string& path, std::string& out) {
    std::vector<std::string> parts;
    const bool absolute = !path.empty() && path[0] == '/';
    for (size_t pos = 0; pos <= path.size();) {
        const size_t slash = std::min(path.find('/', pos), path.size());
        const std::string part = path.substr(pos, slash - pos);
        pos = slash + 1;
        if (part.empty() || part == ".") continue;
        if (part != "..") {
            parts.push_back(part);
        } else if (!parts.empty()) {
            parts.pop_back();
        } else if (!absolute) {
            return false;
        }
    }
    out = absolute ? "/" : "";
    for (const std::string& part : parts) out += part + "/";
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
    std::string out = resolved(path);
    if (allowed_folders.empty() || allowed(out)) return out;
    // Beneath a folder nobody can make: nothing there is found, nothing can be made.
    const size_t slash = out.rfind('/');
    return allowed_folders.front() + ".out-of-reach/" +
           (slash == std::string::npos ? out : out.substr(slash + 1));
}

} // namespace pc
