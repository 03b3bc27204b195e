/*
 * Picks one class of permission bits for the user, as the kernel does, and joins that verdict with
 * the host's access check.
 */
#include "platform/pc/file_rights.h"

#include <unistd.h>

#include <vector>

#include "platform/pc/host_files.h"

namespace pc {

namespace {

bool in_groups(gid_t gid) {
    // getgroups may leave out the effective group, so it is compared by itself first.
    if (gid == getegid()) return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(size_t(count), 0);
    const int got = getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) {
        if (groups[size_t(i)] == gid) return true;
    }
    return false;
}

} // namespace

bool write_permitted(const struct stat& st) {
    const uid_t user = host_files().effective_user();
    if (user == 0) return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    // The first matching class decides alone: with mode 0466 the owner is refused although
    // everyone else may write.
    if (st.st_uid == user) return (st.st_mode & S_IWUSR) != 0;
    if (in_groups(st.st_gid)) return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
}

bool may_write(const std::string& path, const struct stat& st) {
    return write_permitted(st) && host_files().access_write(path) == 0;
}

} // namespace pc
