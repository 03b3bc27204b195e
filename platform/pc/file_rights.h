// What the user running the program may do with a file, as the DOS read-only attribute shows it.
//
// The superuser's access rights pass over the permission bits, so a map the player made read-only
// (chmod 444) would be writable to root. The bits are judged as well: the owner's, the group's or
// the others' write bit, whichever class the user is in (the superuser: any of the three).
#pragma once

#include <sys/stat.h>

#include <string>

namespace pc {

// The permission bits of st give the user running the program write permission.
bool write_permitted(const struct stat& st);
// path exists and the user may write it: by its bits and by the host's own access check.
bool may_write(const std::string& path, const struct stat& st);

} // namespace pc
