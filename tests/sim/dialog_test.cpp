// Questions answered key by key: command keys, numbers, pauses.
#include "sim/dialog.h"

#include <gtest/gtest.h>

#include <functional>

using namespace sim;

TEST(Dialog, NumberQuestionsTakeDigitsUpToBlankOrCr) {
    struct Case {
        std::string keys;
        std::optional<long> number;
        std::string echo; // after the prompt
        std::string rest; // keys left for the next question
    };
    // The last case splits its literal because \x1b2 would read as one hex escape. In the fifth,
    // digits past the sixth are neither counted nor echoed.
    const std::vector<Case> cases = {
        {" 472\r", 472, "472\r\n", ""},
        {"  12 X", 12, "12\r\n", "X"},
        {"\r", std::nullopt, "\r\n", ""},
        {"1\b2\r", 2, "1\b \b2\r\n", ""},
        {"1234567890\r", 123456, "123456\r\n", ""},
        {"4x\x1b"
         "2\r",
         42, "42\r\n", ""},
    };
    for (const Case& c : cases) {
        Dialog dialog;
        // Starts at -1 so that a callback that never ran is not mistaken for the empty answer a
        // bare CR gives.
        std::optional<long> got = -1;
        std::string rest;
        dialog.ask_number("? ", [&](std::optional<long> n) {
            got = n;
            dialog.ask_key("", [&](char key) { rest += key; });
        });
        for (const char ch : c.keys) dialog.feed(static_cast<unsigned char>(ch));
        EXPECT_EQ(got, c.number) << c.keys;
        std::string output = dialog.take_output();
        // For "  12 X" the output is "? 12", CR LF, X, CR LF; cutting 1 + 2 characters leaves the
        // number question's part.
        if (!rest.empty()) output.resize(output.size() - rest.size() - 2); // the next key's echo
        EXPECT_EQ(output, "? " + c.echo) << c.keys;
        EXPECT_EQ(rest, c.rest) << c.keys;
    }
}

TEST(Dialog, NumberQuestionsMaySkipLeadingCrs) {
    Dialog dialog;
    std::optional<long> got = -1;
    dialog.ask_number(
        "? ", [&](std::optional<long> n) { got = n; }, true);
    // The CRs and the blank before the 4 leave no echo, while the CR after 42 still ends the
    // number.
    for (const char ch : std::string("\r \r42\r")) dialog.feed(static_cast<unsigned char>(ch));
    EXPECT_EQ(got, 42);
    EXPECT_EQ(dialog.take_output(), "? 42\r\n");
}

TEST(Dialog, KeyQuestionsPassOverBlanksAndEchoTheKey) {
    Dialog dialog;
    std::string keys;
    // A std::function, so that the lambda can call itself by name and put the next question from
    // inside the answer.
    std::function<void()> ask = [&] {
        dialog.ask_key("> ", [&](char key) {
            keys += key;
            ask();
        });
    };
    ask();
    for (const char ch : std::string(" \r\n\x01x \x1b"
                                     "d\xc9"))
        dialog.feed(static_cast<unsigned char>(ch));
    EXPECT_EQ(keys, "XD");
    EXPECT_EQ(dialog.take_output(), "> X\r\n> D\r\n> ");

    // With CR as the default, CR is an answer.
    char answer = 0;
    // The last "> " is still unanswered here, so this question has to take its place for the CR to
    // reach the new callback.
    dialog.ask_key(
        "[T] ? ", [&](char key) { answer = key; }, true);
    dialog.feed('\r');
    EXPECT_EQ(answer, '\r');
}

TEST(Dialog, PausesWaitForAnyKeyOrForEnter) {
    Dialog dialog;
    int continued = 0;
    dialog.press_enter([&] { ++continued; });
    dialog.feed('x');
    dialog.feed(' ');
    EXPECT_EQ(continued, 0);
    dialog.feed('\r');
    EXPECT_EQ(continued, 1);
    dialog.press_any_key([&] { ++continued; });
    dialog.feed('q');
    EXPECT_EQ(continued, 2);
    // The keys that were passed over and the keys that ended the pauses leave no echo.
    EXPECT_EQ(dialog.take_output(), "[ENTER] to continue\r\n[Press any key]\r\n");
}
