// The in-memory file store against the host's real one: the same calls, and the same DOS-file
// scenarios, run over both, and what each gave (results, errors, the files left) must be the same.
// A store that differed would have the harnesses that keep their files in memory test something
// else than the program does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/pc.h"
#include "platform/pc/dos_files.h"
#include "platform/pc/host_files.h"
#include "platform/pc/memory_files.h"

namespace {

using pc::Headless;
using pc::HostFiles;

// What the calls gave, one line each: a result and, for a failure, its errno. Descriptors and
// handles show as "fd" (their numbers are the store's own).
struct Transcript {
    std::string text;

    void note(const std::string& what, long result) {
        text += what + " = " + std::to_string(result);
        if (result < 0) text += std::string(" ") + strerrorname_np(errno);
        text += "\n";
    }
    void fd(const std::string& what, int result) {
        if (result < 0) return note(what, result);
        text += what + " = fd\n";
    }
    // A DOS handle: what errno says after a failed request is nobody's business.
    void handle(const std::string& what, int result) {
        text += what + (result < 0 ? " = -1\n" : " = fd\n");
    }
    void flag(const std::string& what, bool result) { note(what, result ? 1 : 0); }
    void line(const std::string& what) { text += what + "\n"; }
};

// The temporary files of a save have a random part; the rest of their names must agree.
std::string plain_name(const std::string& name) {
    const size_t marker = name.find(".navigor-save-");
    return marker == std::string::npos ? name : name.substr(0, marker) + ".navigor-save-?";
}

// The folder's names, sorted, each regular file with its bytes.
std::string folder_of(HostFiles& fs, const std::string& folder) {
    std::vector<std::string> names;
    if (!fs.list(folder, names)) return "(no folder)";
    for (std::string& name : names) name = plain_name(name);
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names) {
        text += name;
        struct stat st {};
        if (name != "." && name != ".." && name.find('?') == std::string::npos &&
            fs.stat(folder + "/" + name, st) == 0) {
            text +=
                S_ISDIR(st.st_mode) ? " (folder)" : " mode " + std::to_string(st.st_mode & 0777);
            const int fd = fs.open(folder + "/" + name, O_RDONLY, 0);
            char bytes[256];
            const ssize_t n = fd >= 0 ? fs.read(fd, bytes, sizeof bytes) : -1;
            if (n >= 0) text += " \"" + std::string(bytes, size_t(n)) + "\"";
            if (fd >= 0) fs.close(fd);
        }
        text += "\n";
    }
    return text;
}

// Makes a file with bytes and permission bits, through the store itself.
void put(HostFiles& fs, const std::string& path, const std::string& bytes, mode_t mode = 0644) {
    const int fd = fs.open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(fs.write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ASSERT_EQ(fs.fchmod(fd, mode), 0);
    fs.close(fd);
}

std::string read_at(HostFiles& fs, int fd) {
    char bytes[64];
    const ssize_t n = fs.read(fd, bytes, sizeof bytes);
    return n < 0 ? "(" + std::string(strerrorname_np(errno)) + ")" : std::string(bytes, size_t(n));
}

// A case's name as the test's: its letters and digits.
template <typename Case>
std::string case_name(const testing::TestParamInfo<Case>& param) {
    std::string name;
    for (const char ch : std::string(param.param.name))
        if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
    return name;
}

// ---- The calls themselves, in the working directory (the folder) and by absolute names.

struct HostCase {
    const char* name;
    std::function<void(HostFiles& fs, const std::string& dir, Transcript& t)> calls;
};

const HostCase host_cases[] = {
    {"a new file, written and read back",
     [](HostFiles& fs, const std::string&, Transcript& t) {
         int fd = fs.open("f", O_WRONLY | O_CREAT | O_EXCL, 0640);
         t.fd("create", fd);
         t.note("write", fs.write(fd, "hello", 5));
         t.note("read a writer", fs.read(fd, nullptr, 0));
         t.note("close", fs.close(fd));
         t.note("close again", fs.close(fd));
         t.fd("create it again", fs.open("f", O_WRONLY | O_CREAT | O_EXCL, 0640));
         fd = fs.open("./f", O_RDONLY, 0);
         t.fd("open", fd);
         t.line(read_at(fs, fd));
         t.line("then \"" + read_at(fs, fd) + "\"");
         t.note("write a reader", fs.write(fd, "x", 1));
         struct stat st {};
         t.note("fstat", fs.fstat(fd, st));
         t.note("size", long(st.st_size));
         t.note("regular", S_ISREG(st.st_mode));
         t.note("ftruncate a reader", fs.ftruncate(fd, 0));
         fs.close(fd);
     }},
    {"appending, writing at an offset, cutting and emptying",
     [](HostFiles& fs, const std::string&, Transcript& t) {
         // A file gone before: the memory store makes the next one in its room, whose old bytes
         // must not show through the holes below.
         put(fs, "gone", std::string(40, '#'));
         fs.unlink("gone");
         put(fs, "f", "0123456789");
         int fd = fs.open("f", O_WRONLY | O_APPEND, 0);
         t.note("append", fs.write(fd, "ab", 2));
         fs.close(fd);
         fd = fs.open("f", O_WRONLY, 0);
         t.note("write at the start", fs.write(fd, "X", 1));
         t.note("write at 20", fs.pwrite(fd, "Z", 1, 20));
         t.note("reserve 30", fs.reserve(fd, 30));
         struct stat st {};
         fs.fstat(fd, st);
         t.note("size", long(st.st_size));
         const int reader = fs.open("f", O_RDONLY, 0);
         t.line("with its holes: \"" + read_at(fs, reader) + "\"");
         fs.close(reader);
         t.note("cut to 4", fs.ftruncate(fd, 4));
         t.note("grow to 7", fs.ftruncate(fd, 7));
         t.note("reserve 2", fs.reserve(fd, 2));
         t.note("fsync", fs.fsync(fd));
         fs.close(fd);
         fd = fs.open("f", O_RDONLY, 0);
         t.line(read_at(fs, fd));
         fs.close(fd);
         fd = fs.open("f", O_WRONLY | O_TRUNC, 0);
         fs.close(fd);
         t.note("stat", fs.stat("f", st));
         t.note("emptied", long(st.st_size));
     }},
    {"names that lead nowhere",
     [](HostFiles& fs, const std::string& dir, Transcript& t) {
         put(fs, "f", "x");
         struct stat st {};
         t.fd("open a missing file", fs.open("missing", O_RDONLY, 0));
         t.fd("create in a missing folder", fs.open("missing/x", O_WRONLY | O_CREAT, 0644));
         t.fd("create beneath a file", fs.open("f/x", O_WRONLY | O_CREAT, 0644));
         t.fd("create a name ending in /", fs.open("new/", O_WRONLY | O_CREAT, 0644));
         t.fd("open a file as a folder", fs.open("f", O_RDONLY | O_DIRECTORY, 0));
         t.note("stat an empty name", fs.stat("", st));
         t.note("stat a file as a folder", fs.stat("f/", st));
         t.note("stat past a file", fs.stat("f/..", st));
         t.note("stat a missing one", fs.stat(dir + "/missing", st));
         t.note("lstat past a missing one", fs.lstat("missing/../f", st));
         t.note("unlink a missing one", fs.unlink("missing"));
         t.note("unlink a folder", fs.unlink("."));
         t.note("access a missing one", fs.access_write("missing"));
         t.note("access a file", fs.access_write("f"));
         std::string real;
         t.flag("realpath of a missing one", fs.real_path("missing", real));
     }},
    {"folders are opened for reading only",
     [](HostFiles& fs, const std::string& dir, Transcript& t) {
         t.fd("write the folder", fs.open(".", O_WRONLY, 0));
         t.fd("create the folder", fs.open(dir, O_RDONLY | O_CREAT, 0644));
         const int fd = fs.open(dir, O_RDONLY | O_DIRECTORY, 0);
         t.fd("open the folder", fd);
         struct stat st {};
         fs.fstat(fd, st);
         t.note("a folder", S_ISDIR(st.st_mode));
         t.note("read it", fs.read(fd, &st, 1));
         t.note("fsync it", fs.fsync(fd));
         fs.close(fd);
         t.note("stat the folder by ..", fs.stat("../" + dir.substr(dir.rfind('/') + 1), st));
         t.note("a folder", S_ISDIR(st.st_mode));
     }},
    {"links and renames",
     [](HostFiles& fs, const std::string&, Transcript& t) {
         put(fs, "f", "first");
         put(fs, "other", "second");
         struct stat st {};
         t.note("link", fs.link("f", "g"));
         t.note("link onto a name", fs.link("f", "other"));
         t.note("link a missing one", fs.link("missing", "x"));
         t.note("link a folder", fs.link(".", "x"));
         t.note("rename onto a name without replacing", fs.rename_no_replace("f", "other"));
         t.note("rename without replacing", fs.rename_no_replace("f", "h"));
         t.note("the old name", fs.stat("f", st));
         t.note("rename a link onto its other name", fs.rename("h", "g"));
         t.note("rename onto a file", fs.rename("g", "other"));
         t.note("rename a missing one", fs.rename("missing", "x"));
         t.note("rename into a missing folder", fs.rename("other", "missing/x"));
         t.note("rename onto the folder", fs.rename("other", "."));
         t.note("rename the folder", fs.rename(".", "x"));
         t.note("rename a missing one onto the folder", fs.rename_no_replace("missing", ".."));
         t.note("rename a missing one onto a name", fs.rename_no_replace("missing", "other"));
         t.note("rename to itself", fs.rename("other", "./other"));
     }},
    {"a folder moved away and back",
     [](HostFiles& fs, const std::string& dir, Transcript& t) {
         // Names are looked up by their folders: none that was found before the move may be
         // taken for one that still exists. Absolute names only, as the working directory of
         // the process moves with its folder on the host.
         put(fs, dir + "/f", "x");
         struct stat st {};
         t.note("stat before", fs.stat(dir + "/f", st));
         t.note("move the folder", fs.rename(dir, dir + "-moved"));
         t.note("stat by the old name", fs.stat(dir + "/f", st));
         t.fd("make a file in the old name", fs.open(dir + "/g", O_WRONLY | O_CREAT, 0644));
         t.note("stat the old folder", fs.stat(dir, st));
         t.note("stat by the new name", fs.stat(dir + "-moved/f", st));
         t.note("move it back", fs.rename(dir + "-moved", dir));
         t.note("stat after", fs.stat(dir + "/f", st));
     }},
    {"an unnamed file, locked, then named",
     [](HostFiles& fs, const std::string& dir, Transcript& t) {
         const int fd = fs.open(dir, O_TMPFILE | O_WRONLY, 0600);
         t.fd("unnamed", fd);
         t.note("lock", fs.lock(fd));
         t.note("lock again", fs.lock(fd));
         t.note("write", fs.write(fd, "saved", 5));
         t.note("name it", fs.link_open_file(fd, dir + "/t"));
         t.note("name it again", fs.link_open_file(fd, dir + "/t"));
         t.note("name it elsewhere", fs.link_open_file(fd, "u"));
         const int other = fs.open("t", O_RDONLY, 0);
         t.fd("open by its name", other);
         t.note("lock it there", fs.lock(other));
         t.line(read_at(fs, other));
         t.note("fchmod", fs.fchmod(fd, 0640));
         fs.close(fd);
         t.note("lock once the first is closed", fs.lock(other));
         fs.close(other);
         t.fd("unnamed in a file", fs.open("t", O_TMPFILE | O_WRONLY, 0600));
         t.fd("unnamed for reading", fs.open(dir, O_TMPFILE | O_RDONLY, 0600));
     }},
    {"unique names",
     [](HostFiles& fs, const std::string&, Transcript& t) {
         std::string name = ".f.XXXXXX";
         const int fd = fs.make_unique_file(name);
         t.fd("unique", fd);
         t.flag("named", name != ".f.XXXXXX" && name.rfind(".f.", 0) == 0);
         struct stat st {};
         fs.fstat(fd, st);
         t.note("mode", long(st.st_mode & 0777));
         fs.close(fd);
         t.note("unlink it", fs.unlink(name));
         std::string bad = "f.XXXX";
         t.fd("a template without its XXXXXX", fs.make_unique_file(bad));
         std::string nowhere = "missing/f.XXXXXX";
         t.fd("in a missing folder", fs.make_unique_file(nowhere));
     }},
    {"listings",
     [](HostFiles& fs, const std::string& dir, Transcript& t) {
         put(fs, "b", "");
         put(fs, "A", "");
         put(fs, dir + "/c.map", "");
         std::vector<std::string> names;
         t.flag("list", fs.list(".", names));
         std::sort(names.begin(), names.end());
         for (const std::string& name : names) t.line(name);
         names.clear();
         t.flag("list a file", fs.list("b", names));
         t.flag("list a missing folder", fs.list("missing", names));
         t.note("nothing added", long(names.size()));
     }},
    {"a file removed while open lives on until closed",
     [](HostFiles& fs, const std::string&, Transcript& t) {
         put(fs, "f", "still here");
         const int fd = fs.open("f", O_RDONLY, 0);
         t.note("unlink", fs.unlink("f"));
         struct stat st {};
         t.note("stat", fs.stat("f", st));
         t.line(read_at(fs, fd));
         t.note("fstat", fs.fstat(fd, st));
         t.note("size", long(st.st_size));
         fs.close(fd);
     }},
    {"permission bits",
     [](HostFiles& fs, const std::string&, Transcript& t) {
         put(fs, "ro", "kept", 0444);
         put(fs, "rw", "free", 0600);
         struct stat st {};
         fs.stat("ro", st);
         t.note("mode", long(st.st_mode & 0777));
         t.note("owner is the user", st.st_uid == geteuid());
         t.note("access ro", fs.access_write("ro"));
         t.note("access rw", fs.access_write("rw"));
         const int fd = fs.open("ro", O_WRONLY, 0);
         t.fd("open ro for writing", fd);
         if (fd >= 0) fs.close(fd);
         t.note("new files", long(fs.new_file_mode()));
     }},
    {"files made after others went are new: empty, unlocked, with their own bits",
     [](HostFiles& fs, const std::string&, Transcript& t) {
         put(fs, "old", "the old file's bytes", 0400);
         put(fs, "over", "replaced", 0600);
         int fd = fs.open("over", O_RDONLY, 0);
         t.note("lock", fs.lock(fd));
         fs.close(fd);
         t.note("rename over", fs.rename("old", "over"));
         t.note("unlink", fs.unlink("over"));
         for (const char* name : {"a", "b"}) {
             fd = fs.open(name, O_RDWR | O_CREAT | O_EXCL, 0640);
             t.fd("create", fd);
             struct stat st {};
             fs.fstat(fd, st);
             t.note("size", long(st.st_size));
             t.note("mode", long(st.st_mode & 0777));
             t.note("lock", fs.lock(fd));
             t.line("\"" + read_at(fs, fd) + "\"");
             t.note("write", fs.write(fd, name, 1));
             fs.close(fd);
         }
     }},
};

void PrintTo(const HostCase& c, std::ostream* out) {
    *out << c.name;
}

class HostCalls : public testing::TestWithParam<HostCase> {};

TEST_P(HostCalls, GiveWhatTheHostGives) {
    const HostCase& c = GetParam();
    Transcript real;
    Transcript memory;
    std::string real_folder;
    std::string memory_folder;
    {
        Headless h; // its folder is the working directory
        c.calls(pc::host_files(), h.dir(), real);
        real_folder = folder_of(pc::host_files(), h.dir());
    }
    {
        Headless h;
        pc::MemoryFiles fs({h.dir(), h.home_dir()}, h.dir());
        c.calls(fs, h.dir(), memory);
        memory_folder = folder_of(fs, h.dir());
    }
    EXPECT_EQ(memory.text, real.text);
    EXPECT_EQ(memory_folder, real_folder);
}

INSTANTIATE_TEST_SUITE_P(MemoryFiles, HostCalls, testing::ValuesIn(host_cases),
                         case_name<HostCase>);

// ---- The DOS files over both stores: the program's own requests.

void found_into(const pc::DosFound& f, void* context) {
    static_cast<Transcript*>(context)->line(plain_name(f.path) + " " + std::to_string(f.size));
}

std::string read_through(int handle) {
    std::string got;
    while (!pc::dos_at_end(handle)) got.push_back(char(pc::dos_read_byte(handle)));
    return got;
}

struct DosCase {
    const char* name;
    std::function<void(Headless& h, Transcript& t)> scenario;
};

const DosCase dos_cases[] = {
    {"a map read and saved again",
     [](Headless& h, Transcript& t) {
         h.write_file("Zn.Map", "one\r\ntwo\r\n\x1atail\r\n");
         h.run([&] {
             const int f = pc::dos_open("ZN.MAP", "r");
             t.handle("open", f);
             t.line(read_through(f));
             t.flag("a file", pc::dos_handle_is_file(f));
             pc::dos_set_text_mode(f, false);
             t.line(read_through(f));
             t.flag("close", pc::dos_close(f));
             uint8_t attributes = 0xFF;
             t.flag("attributes", pc::dos_get_attributes("zn.map", attributes));
             t.note("of a file", attributes);
             t.flag("of the folder", pc::dos_get_attributes(".", attributes));
             t.note("are", attributes);
             const int save = pc::dos_create_replacing("ZN.MAP", true);
             t.handle("replacing", save);
             t.flag("write", pc::dos_write_bytes(save, "new\nmap\n", 8));
             t.note("found meanwhile", pc::dos_find_files(".zn", found_into, &t));
             t.flag("close", pc::dos_close(save));
             t.note("found after", pc::dos_find_files("z", found_into, &t));
         });
     }},
    {"saves that cannot be made",
     [](Headless& h, Transcript& t) {
         h.write_file("zn.map", "old");
         h.run([&] {
             t.handle("in a missing folder", pc::dos_create_replacing("nodir/zn.map", true));
             t.handle("over the folder", pc::dos_create_replacing(".", true));
             t.handle("in place of a missing file", pc::dos_create_in_place("missing", true));
             t.handle("in place of the folder", pc::dos_create_in_place(".", true));
             const int first = pc::dos_create_replacing("zn.map", false);
             const int second = pc::dos_create_replacing("zn.map", false);
             t.handle("two at once", second);
             pc::dos_write_bytes(first, "first", 5);
             pc::dos_write_bytes(second, "second", 6);
             t.flag("the first closes", pc::dos_close(first));
             t.flag("the second closes", pc::dos_close(second));
         });
     }},
    {"new files, renames and deletes, blind to case",
     [](Headless& h, Transcript& t) {
         h.write_file("taken", "first");
         h.run([&] {
             t.handle("a taken name", pc::dos_create_new("TAKEN", false));
             const int f = pc::dos_create_new("fresh", true);
             t.handle("a new one", f);
             pc::dos_write_bytes(f, "a\nb", 3);
             t.flag("close", pc::dos_close(f));
             t.flag("rename onto a taken name", pc::dos_rename("FRESH", "taken"));
             t.flag("rename", pc::dos_rename("FRESH", "moved"));
             t.flag("rename a missing one", pc::dos_rename("fresh", "again"));
             t.flag("delete", pc::dos_delete("Taken"));
             t.flag("delete again", pc::dos_delete("taken"));
             t.flag("delete the folder", pc::dos_delete("."));
         });
     }},
    {"two names that differ in case only",
     [](Headless& h, Transcript& t) {
         h.write_file("x.map", "lower");
         h.write_file("X.MAP", "upper");
         h.run([&] {
             t.handle("either", pc::dos_open("x.Map", "r"));
             const int f = pc::dos_open("X.MAP", "r");
             t.line(read_through(f));
             pc::dos_close(f);
             t.note("found", pc::dos_find_files("X", found_into, &t));
         });
     }},
    {"read-only files",
     [](Headless& h, Transcript& t) {
         h.run([&] {
             put(pc::host_files(), "ro.map", "kept\r\n", 0444);
             for (const char* mode : {"w", "a", "wb"}) t.handle(mode, pc::dos_open("ro.map", mode));
             t.handle("replacing", pc::dos_create_replacing("ro.map", true));
             t.handle("in place", pc::dos_create_in_place("RO.MAP", true));
             const int f = pc::dos_open("ro.map", "rb");
             t.line(read_through(f));
             pc::dos_close(f);
             uint8_t attributes = 0;
             pc::dos_get_attributes("ro.map", attributes);
             t.note("attributes", attributes);
         });
     }},
    {"writing in place, emptying, appending",
     [](Headless& h, Transcript& t) {
         h.write_file("zn.map", "a long old map\r\n");
         h.write_file("log", "one\r\n");
         h.run([&] {
             const int f = pc::dos_create_in_place("zn.map", true);
             t.handle("in place", f);
             pc::dos_write_bytes(f, "new\n", 4);
             t.flag("close", pc::dos_close(f));
             const int log = pc::dos_open("LOG", "a");
             pc::dos_write_byte(log, 't');
             pc::dos_write_byte(log, '\n');
             t.flag("appended", pc::dos_close(log));
             const int empty = pc::dos_open("zn.map", "wb");
             t.flag("emptied", pc::dos_close(empty));
             t.handle("a reader of nothing", pc::dos_open("missing", "r"));
             t.handle("a bad mode", pc::dos_open("log", "r+"));
         });
     }},
    {"the home folder, by its absolute name",
     [](Headless& h, Transcript& t) {
         h.run([&] {
             char home[512];
             pc::dos_home_folder(home, sizeof home);
             const std::string rescue = std::string(home) + "/Zn.Map.Rescue-1";
             const int f = pc::dos_create_new(rescue.c_str(), true);
             t.handle("rescue", f);
             pc::dos_write_bytes(f, "map\n", 4);
             pc::dos_close(f);
             t.note("found", pc::dos_find_files((std::string(home) + "/zn.map.r").c_str(),
                                                [](const pc::DosFound& found, void* context) {
                                                    static_cast<Transcript*>(context)->note(
                                                        "size", found.size);
                                                },
                                                &t));
             t.flag("rename into the working folder", pc::dos_rename(rescue.c_str(), "kept.map"));
             t.note("abandoned saves", pc::dos_recover_abandoned_saves("zn.map", found_into, &t));
         });
         t.line(folder_of(pc::host_files(), h.home_dir()));
     }},
    {"a save left open when the machine ends",
     [](Headless& h, Transcript& t) {
         h.write_file("zn.map", "old");
         {
             pc::DosFiles files;
             const int f = files.create_replacing("zn.map", false);
             t.handle("replacing", f);
             t.flag("write", files.write_byte(f, 'n'));
         }
     }},
};

void PrintTo(const DosCase& c, std::ostream* out) {
    *out << c.name;
}

class DosScenarios : public testing::TestWithParam<DosCase> {};

std::string run_scenario(const DosCase& c, bool in_memory) {
    Headless h;
    if (in_memory) h.keep_files_in_memory();
    Transcript t;
    c.scenario(h, t);
    return t.text + "---\n" + folder_of(pc::host_files(), h.dir());
}

TEST_P(DosScenarios, EndAsOnTheHost) {
    const std::string real = run_scenario(GetParam(), false);
    EXPECT_EQ(run_scenario(GetParam(), true), real);
    EXPECT_EQ(dynamic_cast<pc::MemoryFiles*>(&pc::host_files()), nullptr)
        << "the host's files are back once the harness has gone";
}

INSTANTIATE_TEST_SUITE_P(MemoryFiles, DosScenarios, testing::ValuesIn(dos_cases),
                         case_name<DosCase>);

} // namespace
