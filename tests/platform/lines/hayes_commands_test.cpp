// The built-in modem in command mode: command lines and their answers in each result mode.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/platform/lines/modem_rig.h"

using namespace serial_test;

namespace {

// Types command lines into the modem and compares, byte for byte, all it gives back. The table
// tests run their rows on one ModemRig, so each row starts from the echo, result mode and
// registers left by the rows above it, and their order matters. The dial test hands its lines
// straight to pc::run_command_line with a recorder for the actions. No call is connected and the
// clock stands still.
struct Exchange {
    const char* typed;
    const char* answer; // everything the modem gives back, echo included
};

// take() empties the modem after each row, so a row expecting "" proves that nothing was given.
void run_table(ModemRig& rig, const Exchange* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        rig.type(rows[i].typed);
        EXPECT_EQ(rig.take(), rows[i].answer) << "typed: " << rows[i].typed;
    }
}

// A/ acts without a CR and repeats ATD, as the xyz line between them was no command. ATE0 comes
// late because the rows after it lose their typed text; ATXY\b1 there runs as ATX1.
TEST(HayesCommands, VerboseResultsWithEcho) {
    ModemRig rig;
    const Exchange rows[] = {
        {"AT\r", "AT\r\r\nOK\r\n"},
        {"at\r", "at\r\r\nOK\r\n"},
        {"ATQ\r", "ATQ\r\r\nOK\r\n"},
        {"ATE1V1X0Q0\r", "ATE1V1X0Q0\r\r\nOK\r\n"},
        {"AT E1 V1\r", "AT E1 V1\r\r\nOK\r\n"},
        {"ATJ\r", "ATJ\r\r\nERROR\r\n"},
        {"AT@\r", "AT@\r\r\nERROR\r\n"}, // just before A
        {"AT[\r", "AT[\r\r\nERROR\r\n"}, // just after Z
        {"ATz\r", "ATz\r\r\nOK\r\n"},
        {"ATE2\r", "ATE2\r\r\nERROR\r\n"},
        {"ATX5\r", "ATX5\r\r\nERROR\r\n"},
        {"ATS2?\r", "ATS2?\r\r\n043\r\n\r\nOK\r\n"},
        {"ATS12?\r", "ATS12?\r\r\n050\r\n\r\nOK\r\n"},
        {"ATS0?\r", "ATS0?\r\r\n000\r\n\r\nOK\r\n"},
        {"ATS0=2S0?\r", "ATS0=2S0?\r\r\n002\r\n\r\nOK\r\n"},
        {"ATS12=256\r", "ATS12=256\r\r\nERROR\r\n"},
        {"ATS99?\r", "ATS99?\r\r\nERROR\r\n"},
        {"ATI\r", "ATI\r\r\nNavigor built-in modem\r\n\r\nOK\r\n"},
        {"ATH\r", "ATH\r\r\nOK\r\n"},
        {"ATH0\r", "ATH0\r\r\nOK\r\n"},
        {"ATA\r", "ATA\r\r\nNO CARRIER\r\n"},
        {"ATO\r", "ATO\r\r\nNO CARRIER\r\n"},
        {"AT&F&C1&D2\r", "AT&F&C1&D2\r\r\nOK\r\n"},
        {"ATD\r", "ATD\r\r\nERROR\r\n"},
        {"xyz\n", "xyz\n"},                       // not a command: echoed, ignored
        {"A/", "A/\r\nERROR\r\n"},                // repeats the last line, ATD
        {"ATABX\r", "ATABX\r\r\nNO CARRIER\r\n"}, // A ends the line
        {"ATE0\r", "ATE0\r\r\nOK\r\n"},
        {"AT\r", "\r\nOK\r\n"},
        {"ATXY\b1\r", "\r\nOK\r\n"}, // backspace edits the line
    };
    run_table(rig, rows, std::size(rows));
}

// A setting already holds for its own line's result: ATE0V0 is echoed while typed but answers 0,
// and ATQ1 answers nothing. &F restores registers too: S2 goes from 33 to 43, S12 from 10 to 50.
TEST(HayesCommands, NumericQuietAndReset) {
    ModemRig rig;
    const Exchange rows[] = {
        {"ATE0V0\r", "ATE0V0\r0\r"},
        {"AT\r", "0\r"},
        {"ATJ\r", "4\r"},
        {"ATA\r", "3\r"},
        {"ATS7?\r", "050\r\n0\r"},
        {"ATQ1\r", ""},
        {"ATJ\r", ""},
        {"ATS2?\r", "043\r\n"},  // information still comes, the result does not
        {"ATZ\r", "\r\nOK\r\n"}, // defaults again (echo on for what follows)
        {"AT\r", "AT\r\r\nOK\r\n"},
        {"ATS2=33S12=10\r", "ATS2=33S12=10\r\r\nOK\r\n"},
        {"AT&F\r", "AT&F\r\r\nOK\r\n"},
        {"ATS2?S12?\r", "ATS2?S12?\r\r\n043\r\n\r\n050\r\n\r\nOK\r\n"},
    };
    run_table(rig, rows, std::size(rows));
}

TEST(HayesCommands, TooLongALineIsAnError) {
    ModemRig rig;
    // Echo off, or the 202 characters typed below would come back ahead of the result.
    rig.type("ATE0\r");
    rig.take();
    rig.type("AT" + std::string(200, 'E') + "\r");
    EXPECT_EQ(rig.take(), "\r\nERROR\r\n");
    rig.type("AT\r");
    EXPECT_EQ(rig.take(), "\r\nOK\r\n");
}

// The address D hands the modem: the rest of the line, its blanks and semicolons left out.
TEST(HayesCommands, DialTakesTheRestOfTheLineWithoutBlanks) {
    // Assigning to dialled copies the characters, as a string_view need not outlive the call.
    struct Dialler : pc::ModemActions {
        pc::ModemSettings modem_settings;
        std::string dialled;
        pc::ModemSettings& settings() override { return modem_settings; }
        void reset() override {}
        void hang_up() override {}
        void dial(std::string_view address) override { dialled = address; }
        void go_online() override {}
        void answer() override {}
        void information(std::string_view) override {}
    };
    struct Case {
        const char* line;
        const char* dialled; // nullptr: ERROR, nothing dialled
    };
    // Lines come without their AT. The T or P after D is dropped too, so "DT ; " leaves no
    // address.
    const Case cases[] = {
        {"DT127.0.0.1:2323", "127.0.0.1:2323"},
        {"E0 dp bbs.example", "bbs.example"},
        {"D 10.0.0.1 : 23;", "10.0.0.1:23"},
        {"D[::1]:23", "[::1]:23"},
        {"DT ; ", nullptr},
        {"D", nullptr},
    };
    for (const auto& c : cases) {
        // New for each line, so an earlier address cannot pass for this one's.
        Dialler modem;
        const auto result = pc::run_command_line(c.line, modem);
        if (c.dialled) {
            EXPECT_FALSE(result.has_value()) << c.line;
            EXPECT_EQ(modem.dialled, c.dialled) << c.line;
        } else {
            EXPECT_EQ(result, pc::ModemResult::error) << c.line;
            EXPECT_EQ(modem.dialled, "") << c.line;
        }
    }
}

TEST(HayesCommands, ModemStatusShowsNoCarrierInCommandMode) {
    ModemRig rig;
    // The exact match also demands that the carrier bit, 0x80, is clear.
    EXPECT_EQ(rig.modem.modem_status_inputs(), 0x30);
}

} // namespace
