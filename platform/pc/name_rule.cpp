#include "platform/pc/name_rule.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <memory>

namespace pc {

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The one entry of dir matching name without regard to case, or name itself.
std::string match_in(const std::string& dir, const std::string& name) {
    std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.empty() ? "." : dir.c_str()), closedir);
    if (!d) return name;
    std::string found;
    int matches = 0;
    while (const dirent* e = readdir(d.get())) {
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            ++matches;
        }
    }
    return matches == 1 ? found : name;
}

} // namespace

std::string resolve_dos_name(const std::string& path) {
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

} // namespace pc
