/*
 * Keeps a tree of files and folders in memory and answers POSIX-style calls on it, with -1 or
 * false and errno on failure in nearly every case. One flat table maps each canonical absolute
 * name to a node, and a folder's contents are found by comparing names, not through child lists. A
 * call given a path first has place() turn it into a canonical name, then looks that name up.
 * Names and open descriptors share ownership of a node, so an unlinked file lives on until its
 * last descriptor closes. place() trusts remembered folders, so code that removes or moves a
 * folder must call forget_known_folders().
 */
#include "platform/pc/memory_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>

namespace pc {

namespace {

constexpr int first_fd = 3; // as the host's numbers go after the standard streams
constexpr mode_t parent_folder_mode = 0755;
constexpr mode_t own_folder_mode = 0700;  // as mkdtemp makes them
constexpr mode_t unique_file_mode = 0600; // as mkostemp makes them

std::string parent_of(const std::string& canonical) {
    // "/a/b" gives "/a"; "/a" has its only slash at 0 and gives "/", as does "/" itself, so a walk
    // upwards ends at "/" and stays there.
    const size_t slash = canonical.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : canonical.substr(0, slash);
}

std::string child_of(const std::string& folder, const std::string& name) {
    // "/" already ends in the separator; joining it like other folders would give "//name", which
    // matches no key in the table.
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// How long folder's name is with the '/' that its names inside go on from.
size_t inside_size(std::string_view folder) {
    return folder == "/" ? 1 : folder.size() + 1;
}

// name lies somewhere beneath folder (both canonical), without a name made for the folder's
// inside: the store's walks ask this of every name it holds.
bool is_beneath(std::string_view name, std::string_view folder) {
    const size_t inside = inside_size(folder);
    // The slash test keeps siblings apart: for folder "/a", inside is 3, and "/abc" passes the
    // prefix compare but has 'b' at index 2. The folder itself is too short to count as beneath
    // itself.
    return name.size() > inside && name.compare(0, folder.size(), folder) == 0 &&
           name[inside - 1] == '/';
}

// name is folder or lies beneath it (folder canonical and neither "/" nor "", which stands for
// no folder).
bool is_within(std::string_view name, std::string_view folder) {
    return folder.size() > 1 && (name == folder || is_beneath(name, folder));
}

bool reads(int flags) {
    // The access mode is a two-bit value, not a set of flags, so it is masked and compared. O_RDWR
    // satisfies both this and writes().
    return (flags & O_ACCMODE) != O_WRONLY;
}

bool writes(int flags) {
    return (flags & O_ACCMODE) != O_RDONLY;
}

// An absolute name with "." and empty components dropped and each ".." taking the one before.
std::string lexically_plain(const std::string& path) {
    std::string plain = "/";
    for (size_t pos = 0; pos <= path.size();) {
        // Purely textual, no lookups: "/a/./b//../c" goes through "/a", "/a/b" and "/a" to "/a/c".
        // A missing slash makes the part run to the end of the path, and the next pos then ends
        // the loop.
        const size_t slash = std::min(path.find('/', pos), path.size());
        const std::string part = path.substr(pos, slash - pos);
        pos = slash + 1;
        if (part == "..")
            plain = parent_of(plain);
        else if (!part.empty() && part != ".")
            plain = child_of(plain, part);
    }
    return plain;
}

} // namespace

MemoryStore::MemoryStore(const std::vector<std::string>& folders, const std::string& working_dir)
    : working_dir_(lexically_plain(working_dir)), user_(geteuid()), group_(getegid()) {
    // The mask can only be read by setting it, so it is set to 0 and put back at once. It belongs
    // to the whole process: a file another thread creates between the two calls would get an empty
    // mask. Later changes to the process mask are not seen here.
    umask_ = umask(0);
    umask(umask_);
    names_["/"] = new_node(true, parent_folder_mode);
    for (const std::string& folder : folders) {
        const std::string own = lexically_plain(folder);
        // Climbs from the folder to the root, making what is missing: "/t/a" makes "/t/a" with
        // 0700 and "/t" with 0755. A name that is already there keeps its node and mode. The
        // working directory is not made here; unless it is among these folders or their parents,
        // relative names fail with ENOENT.
        for (std::string at = own; at != "/"; at = parent_of(at)) {
            if (!names_.count(at))
                names_[at] = new_node(true, at == own ? own_folder_mode : parent_folder_mode);
        }
    }
}

MemoryStore::~MemoryStore() = default;

// Takes a retired node when there is one, since clear() normally keeps the string's room and saves
// an allocation. Everything left from the former file must be reset here: contents, lock, kind,
// mode, id and time. The fresh id keeps a reused node from looking like the old file in st_ino.
std::shared_ptr<MemoryStore::Node> MemoryStore::new_node(bool folder, mode_t mode) {
    std::shared_ptr<Node> node;
    if (spare_nodes_.empty()) {
        node = std::make_shared<Node>();
    } else {
        node = std::move(spare_nodes_.back());
        spare_nodes_.pop_back();
        node->bytes.clear();
        node->locked_by = -1;
    }
    node->folder = folder;
    node->mode = mode & 07777;
    node->id = next_id_++;
    node->written_s = int64_t(std::time(nullptr));
    return node;
}

// Adds a name that must not be in the table yet: neither way of inserting replaces an entry that
// exists. A spare entry brings its own allocation, and its key can be changed because it is
// outside the table.
void MemoryStore::add_name(const std::string& name, std::shared_ptr<Node> node) {
    if (spare_names_.empty()) {
        names_.emplace(name, std::move(node));
        return;
    }
    Names::node_type entry = std::move(spare_names_.back());
    spare_names_.pop_back();
    entry.key() = name;
    entry.mapped() = std::move(node);
    names_.insert(std::move(entry));
}

// Removes one name and returns the iterator after it, so a walk can go on while dropping. The next
// position is taken first because extracting the entry ends the use of it in this table. Open
// descriptors keep their own reference to the node.
MemoryStore::Names::iterator MemoryStore::drop_name(Names::iterator it) {
    const auto next = std::next(it);
    if (it->second->folder) forget_known_folders();
    Names::node_type entry = names_.extract(it);
    retire(entry.mapped());
    if (spare_names_.size() < max_spare_nodes) spare_names_.push_back(std::move(entry));
    return next;
}

// Gives up one reference and leaves node null. A use count of 1 means that no other name or
// descriptor holds the file, so only then may the node be reused. Nodes with a large buffer are
// freed instead, which bounds the memory the spares hold on to.
void MemoryStore::retire(std::shared_ptr<Node>& node) {
    if (node.use_count() == 1 && node->bytes.capacity() <= max_spare_bytes &&
        spare_nodes_.size() < max_spare_nodes)
        spare_nodes_.push_back(std::move(node));
    node.reset();
}

// Returns the -1 of a failed call, so that a caller can set errno and leave in one statement;
// fail_listing() does the same for calls that return bool.
int MemoryStore::fail(int error) const {
    errno = error;
    return -1;
}

bool MemoryStore::fail_listing(int error) const {
    errno = error;
    return false;
}

// The host's walk: every component before the last must be a folder that exists; "." stays, ".."
// goes up (from "/" too, to "/"). Built in into's own room, without a string made on the way.
const MemoryStore::Place& MemoryStore::place(const std::string& path, Place& into) const {
    // The Place is reused between calls, so every field is set afresh. The last component is not
    // looked up: whether it must exist, and as what, is for the caller to decide.
    into.error = 0;
    into.must_be_folder = false;
    into.dots_last = false;
    std::string& at = into.path;
    at = "/";
    if (path.empty()) {
        into.error = ENOENT;
        return into;
    }
    // Whether the walk still stands at the working directory, which, once found a folder, stays
    // one until a folder is moved or removed: most names are relative.
    bool at_working_dir = path[0] != '/';
    if (at_working_dir) at = working_dir_;
    // A trailing slash is dropped from the canonical name, so the demand for a folder is kept
    // here. "/" alone needs no such mark.
    into.must_be_folder = path.size() > 1 && path.back() == '/';
    // Cuts the last component: "/a/b" becomes "/a". For "/a" the slash is at 0 and the size is
    // held at 1, leaving "/".
    const auto up = [&at] { at.resize(std::max<size_t>(at.rfind('/'), 1)); };
    const std::string_view whole = path;
    // An absolute name that begins with a known folder's canonical name has its walk done as far
    // as that: its parts there are the folder's own, no "." or ".." among them.
    size_t start = 0;
    if (!at_working_dir) {
        for (const std::string& known : known_folders_) {
            // The longest match wins, so the fewest parts are left to walk. Cleared entries are
            // empty and match nothing.
            if (known.size() > start && is_within(whole, known)) start = known.size();
        }
        if (start > 0) at.assign(whole.substr(0, start));
    }
    for (size_t pos = start; pos < whole.size();) {
        const size_t slash = std::min(whole.find('/', pos), whole.size());
        const std::string_view part = whole.substr(pos, slash - pos);
        pos = slash + 1;
        if (part.empty()) continue;
        // What the name has led to so far must be a folder that exists.
        const bool known = at_working_dir ? working_dir_known_ : within_known_folder(at);
        // The check happens only when another part follows, "." and ".." included: "file/." and
        // "file/.." fail with ENOTDIR, while a plain "file" goes unchecked. The root needs no
        // lookup.
        if (at.size() > 1 && !known) {
            const Node* folder = find(at);
            if (!folder) {
                into.error = ENOENT;
                return into;
            }
            if (!folder->folder) {
                into.error = ENOTDIR;
                return into;
            }
            // The remembered folders form a ring, so a new one takes the place of the oldest.
            known_folders_[next_known_] = at;
            next_known_ = (next_known_ + 1) % known_folders_.size();
        }
        // Reached only after the working directory has passed the check above, or is "/". A "."
        // leaves the walk standing there, hence the flag is cleared only after it.
        if (at_working_dir) working_dir_known_ = true;
        into.dots_last = part == "." || part == "..";
        if (part == ".") continue;
        at_working_dir = false;
        if (part == "..") {
            up();
            continue;
        }
        if (at.size() > 1) at += '/';
        at += part;
    }
    return into;
}

// The folders last found on walks, and each of their parents, are folders that exist until a
// folder is moved or removed: a walk does not look them up again.
bool MemoryStore::within_known_folder(std::string_view canonical) const {
    for (const std::string& known : known_folders_) {
        // The test runs from the known name down: with "/a/b" known, both "/a/b" and "/a" count,
        // as a folder cannot exist here without its parents.
        if (is_within(known, canonical)) return true;
    }
    return false;
}

void MemoryStore::forget_known_folders() {
    for (std::string& known : known_folders_) known.clear();
    working_dir_known_ = false;
}

MemoryStore::Node* MemoryStore::find(const std::string& canonical) const {
    const auto it = names_.find(canonical);
    return it == names_.end() ? nullptr : it->second.get();
}

bool MemoryStore::has_names_in(const std::string& folder) const {
    for (const auto& [name, node] : names_) {
        if (is_beneath(name, folder)) return true;
    }
    return false;
}

// Descriptor 3 is slot 0. Null means the number is below 3, past the slots or closed, which
// callers report as EBADF.
MemoryStore::Open* MemoryStore::get(int fd) {
    const int i = fd - first_fd;
    if (i < 0 || size_t(i) >= open_.size() || !open_[size_t(i)].in_use) return nullptr;
    return &open_[size_t(i)];
}

// The superuser reads and writes whatever the bits say; everybody else is every file's owner.
bool MemoryStore::may(const Node& node, int flags) const {
    if (user_ == 0) return true;
    if (reads(flags) && !(node.mode & S_IRUSR)) return false;
    if (writes(flags) && !(node.mode & S_IWUSR)) return false;
    return true;
}

void MemoryStore::fill_stat(const Node& node, struct stat& st) const {
    // Fields not set below read as zero.
    st = {};
    st.st_mode = (node.folder ? S_IFDIR : S_IFREG) | node.mode;
    st.st_ino = ino_t(node.id);
    st.st_nlink = 1;
    st.st_uid = user_;
    st.st_gid = group_;
    st.st_size = off_t(node.bytes.size());
    st.st_blksize = 4096;
    st.st_mtime = std::time_t(node.written_s);
}

int MemoryStore::open(const std::string& path, int flags, mode_t mode) {
    const Place& p = place(path);
    if (p.error) return fail(p.error);
    auto it = names_.find(p.path);
    std::shared_ptr<Node> node;
    // On Linux O_TMPFILE contains the O_DIRECTORY bit, so the whole value must match; a plain test
    // for non-zero would also take O_DIRECTORY for it. Here path names the folder and the new node
    // gets no name: it lives through its descriptor until link_open_file() names it.
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        if (it == names_.end()) return fail(ENOENT);
        if (!it->second->folder) return fail(ENOTDIR);
        if (!writes(flags)) return fail(EINVAL);
        node = new_node(false, mode & ~umask_);
    } else if (it != names_.end()) {
        node = it->second;
        if ((flags & O_CREAT) && (flags & O_EXCL)) return fail(EEXIST);
        if (node->folder && (writes(flags) || (flags & O_CREAT))) return fail(EISDIR);
        if (!node->folder && ((flags & O_DIRECTORY) || p.must_be_folder)) return fail(ENOTDIR);
        // All refusals come before truncation, so a failed open leaves the contents alone.
        if (!may(*node, flags)) return fail(EACCES);
        if (!node->folder && (flags & O_TRUNC) && writes(flags)) {
            node->bytes.clear();
            node->written_s = int64_t(std::time(nullptr));
        }
    } else {
        if (!(flags & O_CREAT)) return fail(ENOENT);
        if (p.must_be_folder) return fail(EISDIR);
        // may() is not asked for a file just made: one created with mode 0400 can still be written
        // through this descriptor, and the bits count from the next open.
        node = new_node(false, mode & ~umask_);
        add_name(p.path, node);
    }
    // The lowest free number is handed out, as POSIX has it: with 3 and 5 open, the next is 4.
    size_t i = 0;
    while (i < open_.size() && open_[i].in_use) ++i;
    if (i == open_.size()) open_.emplace_back();
    open_[i] = Open{std::move(node), flags, 0, true};
    return first_fd + int(i);
}

int MemoryStore::close(int fd) {
    Open* o = get(fd);
    if (!o) return fail(EBADF);
    // Only the descriptor that holds the lock releases it; closing another one on the same file
    // leaves it in place.
    if (o->node->locked_by == fd) o->node->locked_by = -1;
    // If the file was unlinked meanwhile, this may be the last reference, and the node then goes
    // to the spares or is freed.
    retire(o->node);
    *o = Open{};
    return 0;
}

ssize_t MemoryStore::read(int fd, void* bytes, size_t count) {
    Open* o = get(fd);
    if (!o || !reads(o->flags)) return fail(EBADF);
    if (o->node->folder) return fail(EISDIR);
    const std::string& data = o->node->bytes;
    // At or past the end there is nothing to read. The check also keeps the subtraction below from
    // wrapping round when the offset lies beyond a file that was shortened.
    if (size_t(o->offset) >= data.size()) return 0;
    const size_t n = std::min(count, data.size() - size_t(o->offset));
    std::memcpy(bytes, data.data() + o->offset, n);
    o->offset += off_t(n);
    return ssize_t(n);
}

ssize_t MemoryStore::pwrite(int fd, const void* bytes, size_t count, off_t at) {
    Open* o = get(fd);
    if (!o || !writes(o->flags)) return fail(EBADF);
    if (at < 0) return fail(EINVAL);
    std::string& data = o->node->bytes;
    const auto* from = static_cast<const char*>(bytes);
    if (data.size() < size_t(at)) data.resize(size_t(at)); // a hole reads as zero bytes
    // Splits the write into what replaces existing bytes and what extends the file. With 10 bytes,
    // 5 written at 8 replace 2 and append 3, giving 13; at 12 the file first grows to 12, nothing
    // is replaced and the size becomes 17.
    const size_t over = std::min(count, data.size() - size_t(at));
    if (over > 0) std::memcpy(data.data() + at, from, over);
    data.append(from + over, count - over);
    o->node->written_s = int64_t(std::time(nullptr));
    return ssize_t(count);
}

ssize_t MemoryStore::write(int fd, const void* bytes, size_t count) {
    Open* o = get(fd);
    if (!o || !writes(o->flags)) return fail(EBADF);
    // Appending looks up the end at every write, so several descriptors on one file add after each
    // other instead of overwriting.
    if (o->flags & O_APPEND) o->offset = off_t(o->node->bytes.size());
    const ssize_t n = pwrite(fd, bytes, count, o->offset);
    if (n > 0) o->offset += off_t(n);
    return n;
}

int MemoryStore::fstat(int fd, struct stat& st) {
    const Open* o = get(fd);
    if (!o) return fail(EBADF);
    fill_stat(*o->node, st);
    return 0;
}

int MemoryStore::stat(const std::string& path, struct stat& st) {
    const Place& p = place(path);
    if (p.error) return fail(p.error);
    const Node* node = find(p.path);
    if (!node) return fail(ENOENT);
    if (!node->folder && p.must_be_folder) return fail(ENOTDIR);
    fill_stat(*node, st);
    return 0;
}

// There are no symbolic links to look at instead of their targets.
int MemoryStore::lstat(const std::string& path, struct stat& st) {
    return stat(path, st);
}

int MemoryStore::make_blocking(int fd) {
    // No call here ever waits for data, so there is no mode to change; only the descriptor is
    // checked.
    return get(fd) ? 0 : fail(EBADF);
}

int MemoryStore::ftruncate(int fd, off_t size) {
    Open* o = get(fd);
    if (!o) return fail(EBADF);
    if (!writes(o->flags) || o->node->folder || size < 0) return fail(EINVAL);
    // Growing fills with zero bytes, shrinking drops the tail. Offsets of open descriptors stay
    // where they are.
    o->node->bytes.resize(size_t(size));
    o->node->written_s = int64_t(std::time(nullptr));
    return 0;
}

int MemoryStore::fsync(int fd) {
    return get(fd) ? 0 : fail(EBADF);
}

int MemoryStore::fchmod(int fd, mode_t mode) {
    Open* o = get(fd);
    if (!o) return fail(EBADF);
    // Permission is checked when a file is opened, so descriptors already open keep their access.
    o->node->mode = mode & 07777;
    return 0;
}

// The space is there at once: the file grows to size when it is shorter.
int MemoryStore::reserve(int fd, off_t size) {
    Open* o = get(fd);
    // Unlike the other calls, this one returns the error number itself and leaves errno alone, as
    // posix_fallocate does.
    if (!o || !writes(o->flags)) return EBADF;
    if (o->node->folder) return ENODEV;
    if (size <= 0) return EINVAL;
    if (o->node->bytes.size() < size_t(size)) o->node->bytes.resize(size_t(size));
    return 0;
}

int MemoryStore::lock(int fd) {
    Open* o = get(fd);
    if (!o) return fail(EBADF);
    // The lock belongs to a descriptor, not to the program: a second open of the same file is
    // refused at once, while locking again through the holder succeeds.
    if (o->node->locked_by != -1 && o->node->locked_by != fd) return fail(EWOULDBLOCK);
    o->node->locked_by = fd;
    return 0;
}

int MemoryStore::unlink(const std::string& path) {
    const Place& p = place(path);
    if (p.error) return fail(p.error);
    const auto it = names_.find(p.path);
    if (it == names_.end()) return fail(ENOENT);
    if (it->second->folder) return fail(EISDIR);
    if (p.must_be_folder) return fail(ENOTDIR);
    drop_name(it);
    return 0;
}

// Renames a folder together with all names beneath it: moving "/a" to "/b" turns "/a/x" into
// "/b/x". The entries are collected first and put back after the walk, so the walk never meets its
// own insertions. The nodes stay the same, so open files are not disturbed.
void MemoryStore::move_names(const std::string& from, const std::string& to) {
    forget_known_folders();
    std::vector<std::pair<std::string, std::shared_ptr<Node>>> moved;
    for (auto it = names_.begin(); it != names_.end();) {
        if (it->first != from && !is_beneath(it->first, from)) {
            ++it;
            continue;
        }
        moved.emplace_back(to + it->first.substr(from.size()), it->second);
        it = names_.erase(it);
    }
    for (auto& [name, node] : moved) names_[name] = std::move(node);
}

int MemoryStore::rename(const std::string& from, const std::string& to) {
    // Both names are needed at the same time, so each walk fills a Place of its own.
    const Place& pf = place(from, first_);
    if (pf.error) return fail(pf.error);
    const Place& pt = place(to, second_);
    if (pt.error) return fail(pt.error);
    if (pf.dots_last || pt.dots_last || pf.path == "/" || pt.path == "/") return fail(EBUSY);
    const auto source_it = names_.find(pf.path);
    if (source_it == names_.end()) return fail(ENOENT);
    const auto target_it = names_.find(pt.path);
    const Node* source = source_it->second.get();
    const Node* target = target_it == names_.end() ? nullptr : target_it->second.get();
    if (source->folder) {
        // A folder cannot move into its own inside; its names would then hang below a parent that
        // no longer exists.
        if (is_beneath(pt.path, pf.path)) return fail(EINVAL);
        if (target && !target->folder) return fail(ENOTDIR);
        // A folder may replace only an empty one. The source itself is let through, so renaming a
        // full folder to its own name reaches the success below.
        if (target && target != source && has_names_in(pt.path)) return fail(ENOTEMPTY);
    } else {
        if (pf.must_be_folder || pt.must_be_folder) return fail(ENOTDIR);
        if (target && target->folder) return fail(EISDIR);
    }
    if (target == source) return 0; // the same file under both names, or the same name
    // Taking one entry out leaves the other's iterator good.
    if (target_it != names_.end()) drop_name(target_it);
    // The target's name is free by now. Inserting the entry under a name still taken would fail
    // and lose the moved file.
    if (source->folder) {
        move_names(pf.path, pt.path);
    } else {
        // A file has no names beneath it: its entry changes its name, nothing is made anew.
        auto entry = names_.extract(source_it);
        entry.key() = pt.path;
        names_.insert(std::move(entry));
    }
    return 0;
}

int MemoryStore::rename_no_replace(const std::string& from, const std::string& to) {
    const Place& pf = place(from, first_);
    if (pf.error) return fail(pf.error);
    const Place& pt = place(to, second_);
    if (pt.error) return fail(pt.error);
    if (pf.dots_last) return fail(EBUSY);
    if (pt.dots_last) return fail(EEXIST);
    if (!find(pf.path)) return fail(ENOENT);
    if (find(pt.path)) return fail(EEXIST);
    // rename() walks both names again into first_ and second_, so pf and pt are overwritten during
    // this call.
    return rename(from, to);
}

int MemoryStore::link(const std::string& from, const std::string& to) {
    const Place& pf = place(from, first_);
    if (pf.error) return fail(pf.error);
    const Place& pt = place(to, second_);
    if (pt.error) return fail(pt.error);
    const auto source = names_.find(pf.path);
    if (source == names_.end()) return fail(ENOENT);
    if (find(pt.path)) return fail(EEXIST);
    if (source->second->folder) return fail(EPERM);
    if (pf.must_be_folder || pt.must_be_folder) return fail(ENOTDIR);
    // Both names now share one node: contents, mode and lock are the same through either, and
    // dropping one name leaves the other working.
    add_name(pt.path, source->second);
    return 0;
}

int MemoryStore::link_open_file(int fd, const std::string& path) {
    Open* o = get(fd);
    if (!o) return fail(EBADF);
    const Place& p = place(path);
    if (p.error) return fail(p.error);
    if (find(p.path)) return fail(EEXIST);
    if (o->node->folder) return fail(EPERM);
    if (p.must_be_folder) return fail(ENOTDIR);
    // Gives the open file a name, its first if it was opened with O_TMPFILE; the descriptor stays
    // usable.
    add_name(p.path, o->node);
    return 0;
}

int MemoryStore::make_unique_file(std::string& name_template) {
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr size_t suffix = 6;
    if (name_template.size() < suffix ||
        name_template.compare(name_template.size() - suffix, suffix, "XXXXXX") != 0)
        return fail(EINVAL);
    for (int tries = 0; tries < 100; ++tries) {
        uint64_t n = next_unique_++;
        for (size_t i = name_template.size() - suffix; i < name_template.size(); ++i) {
            // Writes the counter in base 62, lowest digit first: 0 gives "AAAAAA", 1 "BAAAAA" and
            // 62 "ABAAAA". The array size is 63 with its closing zero byte, hence the - 1. The
            // caller's string is changed in place and holds the name on success.
            name_template[i] = letters[n % (sizeof letters - 1)];
            n /= sizeof letters - 1;
        }
        const int fd = open(name_template, O_RDWR | O_CREAT | O_EXCL, unique_file_mode);
        // Only a name already taken is worth another try; other errors would come back for each
        // name.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return fail(EEXIST);
}

bool MemoryStore::list(const std::string& folder, std::vector<std::string>& names) {
    const Place& p = place(folder);
    if (p.error) return fail_listing(p.error);
    const Node* node = find(p.path);
    if (!node) return fail_listing(ENOENT);
    if (!node->folder) return fail_listing(ENOTDIR);
    names.emplace_back(".");
    names.emplace_back("..");
    const size_t inside = inside_size(p.path);
    for (const auto& [name, entry] : names_) {
        // Only direct children count. For "/a", inside is 3: "/a/b" has no slash from there on and
        // is listed as "b", while "/a/b/c" is passed over. The names are added to what the
        // caller's vector already holds.
        if (is_beneath(name, p.path) && name.find('/', inside) == std::string::npos)
            names.push_back(name.substr(inside));
    }
    return true;
}

bool MemoryStore::real_path(const std::string& path, std::string& out) {
    const Place& p = place(path);
    if (p.error) return fail_listing(p.error);
    if (!find(p.path)) return fail_listing(ENOENT);
    // With no symbolic links to follow, the canonical name from the walk is already the real path.
    out = p.path;
    return true;
}

int MemoryStore::access_write(const std::string& path) {
    const Place& p = place(path);
    if (p.error) return fail(p.error);
    const Node* node = find(p.path);
    if (!node) return fail(ENOENT);
    return may(*node, O_WRONLY) ? 0 : fail(EACCES);
}

mode_t MemoryStore::new_file_mode() {
    // With a mask of 022 this gives 0644.
    return 0666 & ~umask_;
}

// Drops everything beneath folder but keeps the folder itself. Files still open stay readable and
// writable through their descriptors. A folder that cannot be reached is passed over without an
// error.
void MemoryStore::empty(const std::string& folder) {
    const Place& p = place(folder);
    if (p.error) return;
    for (auto it = names_.begin(); it != names_.end();) {
        if (is_beneath(it->first, p.path))
            it = drop_name(it);
        else
            ++it;
    }
}

} // namespace pc
