/*
 * Imports the text files of two corpus folders and checks the books that get saved. ImportBody
 * runs the import, takes the encoding recorded for the book, then opens the book again from its
 * own file, so the checks see stored bytes and not what the importer held in memory. English texts
 * must come out as Windows-1252 without a byte order mark. Russian texts, four files to a text,
 * must come out as Windows-1251 and agree with one another.
 */
#include "text/unitImportFromArc.h"

#include "ImportTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace {

class CorpusImportTest : public ::testing::Test {
protected:
    TImportSandbox Sandbox;
    TRecordingImportUi Ui;
    TImportUiScope UiScope { Ui };

    // The saved body of the imported file, "" when it was not imported.
    std::string ImportBody(const std::string& Path, std::string& Encoding)
    {
        TBookObject* book = ImportFile(Sandbox.Library, Path, kImportByExtension);
        if (book == nullptr)
            return std::string();
        Encoding = book->CurrentState()->GetValue("Encoding");
        TBookObject saved;
        saved.FileName = book->FileName;
        EXPECT_EQ(saved.Open(), 0);
        return saved.Body.Text();
    }
};

std::vector<std::string> CorpusTexts(const std::string& Folder)
{
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(CorpusPath(Folder)))
        if (entry.path().extension() == ".txt")
            paths.push_back(entry.path().string());
    // The directory iterator promises no order; sorting keeps the runs alike, so bodies[0] below
    // is the same file each time.
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST_F(CorpusImportTest, EveryGutenbergTextImportsAsWindows1252)
{
    for (const std::string& path : CorpusTexts("gutenberg")) {
        SCOPED_TRACE(path);
        std::string encoding;
        const std::string body = ImportBody(path, encoding);
        ASSERT_FALSE(body.empty());
        EXPECT_EQ(encoding, "Windows-1252");
        EXPECT_EQ(body.find("\xEF\xBB\xBF"), std::string::npos);
    }
    EXPECT_FALSE(Ui.Told());
}

TEST_F(CorpusImportTest, RussianTextsInEveryCodePageImportAsReadableWindows1251)
{
    std::map<std::string, std::vector<std::string>> bodiesOfText;
    for (const std::string& path : CorpusTexts("russian")) {
        SCOPED_TRACE(path);
        std::string encoding;
        const std::string body = ImportBody(path, encoding);
        ASSERT_FALSE(body.empty());
        EXPECT_EQ(encoding, "Windows-1251");
        const std::string name = std::filesystem::path(path).filename().string();
        // The name up to its first dot is the key, so the files of one text gather in one list.
        bodiesOfText[name.substr(0, name.find('.'))].push_back(body);
    }
    // Read in a wrong code page, the commonest word of Russian would all but vanish.
    auto countAnd = [](const std::string& Body) {
        int n = 0;
        // E8 is the Russian "и" in Windows-1251. The search moves on by one byte, so two matches
        // may share a blank.
        for (size_t at = Body.find(" \xE8 "); at != std::string::npos; at = Body.find(" \xE8 ", at + 1))
            ++n;
        return n;
    };
    for (const auto& [text, bodies] : bodiesOfText) {
        SCOPED_TRACE(text);
        ASSERT_EQ(bodies.size(), 4u);
        const int reference = countAnd(bodies[0]);
        EXPECT_GT(reference, 20);
        // At least 90 percent, in integers: a reference of 40 asks for 36 in each body.
        for (const std::string& body : bodies)
            EXPECT_GE(countAnd(body) * 10, reference * 9);
    }
    // This text uses only characters all four code pages have, so its four books are equal.
    const auto& hero = bodiesOfText["geroy-nashego-vremeni"];
    ASSERT_EQ(hero.size(), 4u);
    for (const std::string& body : hero)
        EXPECT_TRUE(body == hero[0]);
    EXPECT_FALSE(Ui.Told());
}

} // namespace
