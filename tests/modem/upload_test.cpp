// The upload against a scripted far end: the name asked in the window, the files that cannot be
// sent, the pacing by the far end's echo, a key that ends that pacing (the line's speed remains),
// and a file that cannot be read to its end.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "modem/upload.h"
#include "modem_fixture.h"
#include "tests/support/program_at_start.h"

namespace {

using namespace modem_test;

const char* const prompt = "ZN2 Command? ";
const char* const prompt_shown = "ZN2 Command?"; // window_lines cuts the trailing blank

// Runs the upload from the game's prompt, with the far end echoing each character of echoed.
struct UploadRun {
    pc::RunResult result;
    bool key_left = false;
    std::string incoming_after;
};

UploadRun run_upload(pc::Headless& h, const std::string& echoed = "") {
    for (char ch : echoed) h.reply_to(std::string(1, ch), std::string(1, ch));
    UploadRun u;
    u.result = run_online(h, [&] {
        open_game_window(prompt);
        upload_text_file();
        u.key_left = key_available() != 0;
        u.incoming_after = incoming_line;
    });
    return u;
}

using Upload = test_support::ProgramAtStart;

TEST_F(Upload, NamesThatOpenNoFileSendNothing) {
    for (const char* typed : {"\r", "nofile.txt\r", "subdir\r"}) {
        SCOPED_TRACE(typed);
        pc::Headless h;
        mkdir((h.dir() + "/subdir").c_str(), 0755);
        h.wait_ms(100).type(typed);
        UploadRun u = run_upload(h);
        EXPECT_FALSE(u.result.exhausted);
        EXPECT_EQ(h.sent(), "");
        std::string asked = "File to send: " + std::string(typed);
        asked.pop_back();                          // the CR
        if (asked.back() == ' ') asked.pop_back(); // as window_lines shows it
        const std::vector<std::string> expected = {prompt_shown, asked, "Could not Find",
                                                   prompt_shown};
        EXPECT_EQ(window_lines(h), expected);
    }
}

TEST_F(Upload, AnEmptyFileSendsNothingAndPutsThePromptBack) {
    pc::Headless h;
    h.write_file("EMPTY.TXT", "");
    h.wait_ms(100).type("EMPTY.TXT\r");
    UploadRun u = run_upload(h);
    EXPECT_FALSE(u.result.exhausted);
    EXPECT_EQ(h.sent(), "");
    const std::vector<std::string> expected = {prompt_shown, "File to send: EMPTY.TXT",
                                               prompt_shown};
    EXPECT_EQ(window_lines(h), expected);
}

// The name is upper-cased, and the platform's name rule finds the file whatever its case.
TEST_F(Upload, ANameInAnyCaseFindsTheFileAndTheEchoPacesTheBytes) {
    struct Case {
        const char* file;
        const char* typed;
    } cases[] = {
        {"CMDS.TXT", "cmds.txt\r"},
        {"cmds.txt", "cmds.txt\r"},
        {"Cmds.Txt", "CMDS.txt\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        pc::Headless h;
        h.write_file(c.file, "mp");
        h.wait_ms(100).type(c.typed);
        UploadRun u = run_upload(h, "mp");
        EXPECT_FALSE(u.result.exhausted);
        EXPECT_EQ(h.sent(), "mp");
        const std::vector<std::string> lines = window_lines(h);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[2], "mpZN2 Command?") << "the echo, then the prompt put back";
        EXPECT_EQ(u.incoming_after, prompt) << "the echo is not taken into the incoming line";
    }
}

// CR LF lines: both bytes go out; a far end that echoes the CR but not the LF halts the upload
// after the LF until a key is pressed. The key is not read: every later wait ends at once.
TEST_F(Upload, AnUnansweredByteHaltsTheUploadUntilAKey) {
    const std::string file = "M\r\nD\r\n";
    {
        pc::Headless h;
        h.write_file("MOVES.TXT", file);
        h.wait_ms(100).type("moves.txt\r");
        UploadRun u = run_upload(h, "MD\r");
        EXPECT_TRUE(u.result.exhausted) << "waits for an echo of the LF";
        EXPECT_EQ(h.sent(), "M\r\n");
    }
    {
        pc::Headless h;
        h.write_file("MOVES.TXT", file);
        h.wait_ms(100).type("moves.txt\r").wait_ms(5000).key(ks::of('k'));
        UploadRun u = run_upload(h, "MD\r");
        EXPECT_FALSE(u.result.exhausted);
        EXPECT_EQ(h.sent(), file) << "every byte once, nothing after the last";
        EXPECT_TRUE(u.key_left) << "the key stays for game mode";
    }
}

// Without the echo's pace the rest goes out at the line's: at the default 1200 bit/s with 8N2
// frames, one byte every 9.17 ms (about 109 a second).
TEST_F(Upload, AKeyDuringTheUploadSendsTheRestAtTheLineSpeed) {
    pc::Headless h;
    const std::string file(300, 'x');
    h.write_file("LONG.TXT", file);
    h.wait_ms(100).type("long.txt\r").key(ks::esc);
    UploadRun u = run_upload(h); // a far end that never answers
    EXPECT_FALSE(u.result.exited) << "the Esc is left for game mode";
    EXPECT_FALSE(u.result.exhausted);
    EXPECT_EQ(h.sent(), file);
    EXPECT_TRUE(u.key_left);
    const std::vector<int64_t> at = h.sent_at_ns();
    ASSERT_EQ(at.size(), file.size());
    // The last byte is still in THR when the upload returns; the run's end hands it over.
    EXPECT_GE(at[at.size() - 2] - at.front(), int64_t(298) * 9'166'667) << "frame after frame";
}

// A file that opens but cannot be read to its end (the kernel refuses to read a process's memory
// at address 0) stops the upload with a line that says so, instead of passing for an end.
TEST_F(Upload, AReadErrorStopsTheUploadAndSaysSo) {
    pc::Headless h;
    h.wait_ms(100).type("/proc/self/mem\r");
    UploadRun u = run_upload(h);
    EXPECT_FALSE(u.result.exhausted);
    EXPECT_EQ(h.sent(), "");
    const std::vector<std::string> expected = {prompt_shown, "File to send: /proc/self/mem",
                                               "Upload stopped: could not read the file",
                                               prompt_shown};
    EXPECT_EQ(window_lines(h), expected);
}

} // namespace
