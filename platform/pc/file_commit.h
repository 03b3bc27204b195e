// How a file being saved reaches its place without ever leaving a half-written one.
//
// Replacing: the new contents go to a temporary file beside the target, named as the program's
// own (".NAME.navigor-save-XXXXXX") and locked (flock) from the moment it is visible until it has
// been renamed over the target; it is closed only after the rename, so the lock covers the whole
// way. Where the file system offers O_TMPFILE the file is made unnamed, locked, and only then
// linked under its name, so no other program ever sees it unlocked. A save that is cut short
// (the program killed) leaves the temporary file behind with its lock free: abandoned_saves finds
// those.
//
// In place, for a folder that takes no new file: the space is reserved first (posix_fallocate to
// the larger of the old and the new size; on copy-on-write file systems this is no promise), then
// the contents are written from the start, the file is cut to their length and synced.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace pc {

// The file a save of path must land on: a symbolic link is followed, so the link stays a link.
std::string save_target(const std::string& path);

// A locked temporary file beside target with the given permissions; -1 when the folder takes none.
int make_save_temp(const std::string& target, mode_t mode, std::string& temp_path);
// Syncs fd, renames temp_path over target, syncs the folder, then closes fd. On failure the
// temporary file is removed and target stays as it was.
bool commit_replacing(int fd, const std::string& temp_path, const std::string& target);
// Rewrites the file open as fd (for writing, not truncated) with bytes, then closes fd.
bool commit_in_place(int fd, const std::vector<uint8_t>& bytes);

// The temporary files of target's earlier saves that nobody holds any more (lock free), older than
// min_age_s by now_s: each non-empty one is given to keep with its lock still held; empty ones are
// deleted. Gives the number kept.
int abandoned_saves(const std::string& target, std::time_t now_s, std::time_t min_age_s,
                    const std::function<void(const std::string& path, std::time_t written)>& keep);

} // namespace pc
