// The DOS name rule on a case-sensitive file system. The program's names come upper-cased from
// its command line, Linux names are not; so a path is resolved component by component: the entry
// of exactly that name if there is one, else the one entry of that directory whose name matches
// without regard to (ASCII) case, else the name as given (so a file that does not exist yet is
// created under that name: upper-cased, for a name from the command line). Two entries that differ
// only in case are ambiguous: neither is chosen and the name stays as given. Absolute and relative
// paths both work; "." and ".." are kept as they are.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

namespace pc {

std::string resolve_dos_name(const std::string& path);

// What the rule saw of the resolved name itself on its way: looked is true when its last lookup
// (an lstat) was of exactly the name it gives back, exists and st what that lookup found. A
// caller that would ask the host the same again takes it from here.
struct LookedUp {
    bool looked = false;
    bool exists = false;
    struct stat st {};
};
std::string resolve_dos_name(const std::string& path, LookedUp& last);

// For harnesses that run the program on any input: from now on every name resolves within the
// working directory (a relative name that does not climb out of it) or one of folders (given as
// absolute paths); any other name resolves into a folder that does not exist, so the program
// finds no file there and can make none, as on a host where that place is out of reach. Names
// are judged as written ("." and ".." taken as they read), which suffices while the program can
// make no link and no folder. No folders: every name as it is (the default).
void keep_dos_names_within(std::vector<std::string> folders);

} // namespace pc
