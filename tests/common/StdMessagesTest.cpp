// The standard messages: without boxes the text goes to stderr and nothing waits for an answer;
// installed boxes get every message as passed.
#include "common/unitStdMessages.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Stands in for the message boxes and notes each call instead of showing it. The first character
// of a kept entry tells which method was called, so one vector proves kind, text and order:
// Error("e") becomes "Ee".
class TKeptMessages : public IStdMessages {
public:
    bool Confirmation(const std::string& Text) override
    {
        Kept.push_back("?" + Text);
        return Answer;
    }
    void Error(const std::string& Text) override { Kept.push_back("E" + Text); }
    void Warning(const std::string& Text) override { Kept.push_back("W" + Text); }
    void Information(const std::string& Text) override { Kept.push_back("I" + Text); }

    bool Answer = false;
    std::vector<std::string> Kept;
};

} // namespace

TEST(StdMessages, WithoutBoxesTextsGoToStderrAndNoConfirmationIsGiven)
{
    // The setter returns what was installed before, so nullptr here also proves that no other
    // boxes were left in place.
    ASSERT_EQ(SetStdMessages(nullptr), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ShowConfirmation("Delete this book?"));
    ShowError("Cannot read \"<b>a.txt</b>\"");
    ShowWarning("Paragraphs that could not be read: 2");
    ShowInformation("Restart");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
        "Delete this book?\n"
        "error: Cannot read \"<b>a.txt</b>\"\n"
        "warning: Paragraphs that could not be read: 2\n"
        "Restart\n");
}

TEST(StdMessages, InstalledBoxesGetEveryMessageAndAnswerTheConfirmation)
{
    TKeptMessages boxes;
    ASSERT_EQ(SetStdMessages(&boxes), nullptr);
    EXPECT_FALSE(ShowConfirmation("No?"));
    boxes.Answer = true;
    EXPECT_TRUE(ShowConfirmation("Yes?"));
    ShowError("e");
    ShowWarning("w");
    // Non-ASCII bytes have to arrive unchanged; the expected entry below repeats them after the
    // "I".
    ShowInformation("\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0");
    // The boxes are taken out while they still exist, since the setter was given a plain pointer
    // to a local. "after" must then be missing from Kept.
    EXPECT_EQ(SetStdMessages(nullptr), &boxes);
    ShowError("after");
    const std::vector<std::string> expected { "?No?", "?Yes?", "Ee", "Ww",
        "I\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0" };
    EXPECT_EQ(boxes.Kept, expected);
}
