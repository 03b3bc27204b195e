// The DOS name rule on a case-sensitive file system. The program's names come upper-cased from
// its command line, Linux names are not; so a path is resolved component by component: the entry
// of exactly that name if there is one, else the one entry of that directory whose name matches
// without regard to (ASCII) case, else the name as given (so a file that does not exist yet is
// created under that name: upper-cased, for a name from the command line). Two entries that differ
// only in case are ambiguous: neither is chosen and the name stays as given. Absolute and relative
// paths both work; "." and ".." are kept as they are.
#pragma once

#include <string>

namespace pc {

std::string resolve_dos_name(const std::string& path);

} // namespace pc
