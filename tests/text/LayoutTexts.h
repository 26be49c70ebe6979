// Texts in the common layouts of plain-text books, made for the contents tests: the same story
// of chapters (or acts and scenes) with narration, dialogue, short sentences and scene breaks,
// laid out as blank-line, indent-only or one-paragraph-per-line text, in the code page asked
// for. Each text comes with the heading lines it holds.
#pragma once

#include "common/unitAnsi.h"

#include <cstdint>
#include <string>
#include <vector>

// Play has a generator of its own; the other layouts share WriteChapter and differ in the TStyle
// that MakeLayoutText sets up. A new value without a case there comes out as blank-line text with
// straight quotes.
enum class TLayout {
    BlankLines,
    BlankLinesTypographicQuotes,
    OneParagraphPerLine,
    IndentCentredHeadings,
    IndentFlushHeadings,
    SceneBreaks,
    Play,
    RussianIndented,
    RussianBlankLines,
};

struct TLayoutText {
    // The file's bytes.
    std::string Bytes;
    // The heading lines, trimmed, in the text's own code page.
    std::vector<std::string> Headings;
};

namespace layout_detail {

// A small fixed generator, so that every run makes the same texts.
class TPicker {
public:
    // A number from 0 to N - 1. N must not be zero, because it is the divisor.
    size_t Next(size_t N)
    {
        FState = FState * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a generator repeat after short periods, so the result is taken from
        // the upper ones.
        return static_cast<size_t>((FState >> 33) % N);
    }

private:
    // Each picker starts from this state, so two layouts that use the same words and make the same
    // draws tell the same story. Changing it, or adding a draw, changes the texts made after it.
    uint64_t FState = 12345;
};

// Word lists in UTF-8. The lists that are drawn from must not be empty, since their size is passed
// to TPicker::Next. ChapterWords also sets the number of chapters.
struct TWords {
    std::vector<std::string> Words;
    std::vector<std::string> Names;
    std::vector<std::string> Said;
    std::vector<std::string> ShortSentences;
    std::vector<std::string> ChapterWords;
    const char* Chapter;
};

inline const TWords& EnglishWords()
{
    static const TWords words { { "the", "old", "house", "stood", "at", "end", "of", "a", "long",
                                    "road", "and", "nobody", "in", "village", "remembered", "who",
                                    "had", "built", "it", "or", "why", "windows", "faced", "sea",
                                    "rather", "than", "town", "behind", "she", "walked", "there",
                                    "every", "morning", "with", "her", "letters", "waiting", "for",
                                    "answer", "that", "never", "came", "though", "summer", "was" },
        { "Anna", "Thomas", "Miss Grey", "the doctor" }, { "said", "asked", "answered", "cried" },
        { "Nobody answered.", "It was late.", "She waited.", "Then the rain came." },
        { "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine", "Ten", "Eleven",
            "Twelve" },
        "Chapter" };
    return words;
}

inline const TWords& RussianWords()
{
    static const TWords words { { "старый", "дом", "стоял", "в", "конце", "длинной", "дороги", "и",
                                    "никто", "деревне", "не", "помнил", "кто", "его", "построил",
                                    "зачем", "окна", "смотрели", "на", "море", "а", "город", "она",
                                    "ходила", "туда", "каждое", "утро", "с", "письмами", "ждала",
                                    "ответа", "который", "так", "пришёл", "хотя", "лето", "было" },
        { "Анна", "Фома", "доктор" }, { "сказала", "спросил", "ответил" },
        { "Никто не ответил.", "Было поздно.", "Она ждала." },
        { "первая", "вторая", "третья", "четвертая", "пятая", "шестая", "седьмая", "восьмая",
            "девятая", "десятая", "одиннадцатая", "двенадцатая" },
        "Глава" };
    return words;
}

inline std::string Sentence(TPicker& Pick, const TWords& Words)
{
    std::string s;
    // 6 to 15 words.
    const size_t n = 6 + Pick.Next(10);
    for (size_t k = 0; k < n; ++k) {
        if (k > 0)
            s += ' ';
        s += Words.Words[Pick.Next(Words.Words.size())];
    }
    // A capital letter in front: the first byte for Latin, the two of a Cyrillic letter.
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z')
        s[0] = static_cast<char>(s[0] - 32);
    else if (s.size() > 1 && static_cast<unsigned char>(s[0]) == 0xD0) {
        // а to п are D0 B0 to D0 BF in UTF-8 and their capitals lie 0x20 lower under the same
        // first byte: д, D0 B4, becomes Д, D0 94.
        const auto second = static_cast<unsigned char>(s[1]);
        if (second >= 0xB0 && second <= 0xBF)
            s[1] = static_cast<char>(second - 0x20);
    } else if (s.size() > 1 && static_cast<unsigned char>(s[0]) == 0xD1) {
        // р to я are D1 80 to D1 8F, but their capitals are D0 A0 to D0 AF, so both bytes change:
        // с, D1 81, becomes С, D0 A1.
        const auto second = static_cast<unsigned char>(s[1]);
        if (second >= 0x80 && second <= 0x8F) {
            s[0] = static_cast<char>(0xD0);
            s[1] = static_cast<char>(second + 0x20);
        }
    }
    return s + ".";
}

// Lines of at most Width characters (counting UTF-8 letters once).
inline std::vector<std::string> Wrap(const std::string& Text, size_t Width)
{
    // UTF-8 continuation bytes have the form 10xxxxxx; counting the others counts each letter
    // once.
    auto letters = [](const std::string& S) {
        size_t n = 0;
        for (char c : S)
            n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
        return n;
    };
    std::vector<std::string> lines;
    std::string line;
    size_t from = 0;
    while (from < Text.size()) {
        size_t to = Text.find(' ', from);
        if (to == std::string::npos)
            to = Text.size();
        const std::string word = Text.substr(from, to - from);
        // The 1 is the blank that would join the word to the line. A word longer than Width is not
        // cut: it gets a line of its own.
        if (!line.empty() && letters(line) + 1 + letters(word) > Width) {
            lines.push_back(line);
            line.clear();
        }
        if (!line.empty())
            line += ' ';
        line += word;
        // Steps over the blank. After the last word this lies past the end of Text, which ends the
        // loop.
        from = to + 1;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// The defaults describe the plain blank-line layout: wrapped paragraphs, flush left, with straight
// quotes. MakeLayoutText changes only what a layout does differently.
struct TStyle {
    bool OneLine = false;
    bool BlankLines = true;
    // Indent of a paragraph's first line.
    size_t Indent = 0;
    // 0: flush left; else centred in this width.
    size_t CentreIn = 0;
    std::string OpenQuote = "\"";
    std::string CloseQuote = "\"";
    // Dialogue led by a dash instead of quotes.
    std::string Dash;
    bool SceneBreaks = false;
};

// Collects the text line by line in UTF-8, and the headings beside it. The calls must come in
// reading order, because nothing is rearranged later; conversion to the wanted code page is left
// to MakeLayoutText.
class TTextMaker {
public:
    explicit TTextMaker(const TStyle& S)
        : FStyle(S)
    {
    }

    void Paragraph(const std::string& Text)
    {
        if (FStyle.OneLine) {
            Emit(std::string(FStyle.Indent, ' ') + Text);
        } else {
            // The indent is taken off the width, so that the first line still ends within 70
            // characters.
            std::vector<std::string> lines = Wrap(Text, 70 - FStyle.Indent);
            for (size_t k = 0; k < lines.size(); ++k)
                Emit((k == 0 ? std::string(FStyle.Indent, ' ') : std::string()) + lines[k]);
        }
        Break();
    }
    // The name and the speech form one block, with the blank line only after both. With SameLine
    // the name is wrapped as part of the paragraph.
    void Speech(const std::string& Name, const std::string& Text, bool SameLine)
    {
        if (SameLine) {
            Paragraph(Name + " " + Text);
            return;
        }
        Emit(Name);
        for (const auto& line : Wrap(Text, 70))
            Emit(line);
        Break();
    }
    // A line that stands apart but is no chapter heading, such as the title or a scene break. It
    // is not added to Headings, so the contents tests can tell the two apart.
    void Caption(const std::string& Text)
    {
        size_t indent = 0;
        // "A Novel" centred in 70 gets (70 - 7) / 2 = 31 blanks. The size is in bytes, which
        // equals the width for ASCII captions; the Russian layouts do not centre.
        if (FStyle.CentreIn > Text.size())
            indent = (FStyle.CentreIn - Text.size()) / 2;
        if (!FStyle.BlankLines && !FStyle.OneLine && FStyle.CentreIn == 0)
            indent = 0;
        Emit(std::string(indent, ' ') + Text);
        Break();
    }
    void Heading(const std::string& Text)
    {
        // The paragraph before has already ended with a blank line, so in blank-line layouts a
        // heading has two above it and one below.
        if (FStyle.BlankLines)
            Emit("");
        Caption(Text);
        // Recorded without the indent that Caption puts in front.
        Headings.push_back(Text);
    }
    std::string Text() const { return FText; }

    std::vector<std::string> Headings;

private:
    void Emit(const std::string& Line) { FText += Line + "\r\n"; }
    void Break()
    {
        if (FStyle.BlankLines)
            Emit("");
    }

    TStyle FStyle;
    std::string FText;
};

inline void WriteChapter(TTextMaker& Maker, TPicker& Pick, const TWords& Words, const TStyle& Style)
{
    // Of 24 paragraphs about a third are replies. Kinds 2 and 3 count only at certain places: a
    // short sentence at p = 3, 10 or 17, a scene break at p = 2, 7, 12, 17 or 22 and only if the
    // style has them. Elsewhere they fall through to ordinary narration.
    for (int p = 0; p < 24; ++p) {
        const size_t kind = Pick.Next(6);
        if (kind == 0 || kind == 1) {
            // A short reply and who said it.
            const std::string reply = Words.Words[Pick.Next(Words.Words.size())] + " "
                + Words.Words[Pick.Next(Words.Words.size())];
            const std::string who = Words.Said[Pick.Next(Words.Said.size())] + " "
                + Words.Names[Pick.Next(Words.Names.size())] + ".";
            // With a dash a reply reads "— дом море, — сказала Анна."; with quotes the comma
            // stands inside the closing quote.
            if (!Style.Dash.empty())
                Maker.Paragraph(Style.Dash + " " + reply + ", " + Style.Dash + " " + who);
            else
                Maker.Paragraph(Style.OpenQuote + reply + "," + Style.CloseQuote + " " + who);
        } else if (kind == 2 && p % 7 == 3) {
            Maker.Paragraph(Words.ShortSentences[Pick.Next(Words.ShortSentences.size())]);
        } else if (kind == 3 && Style.SceneBreaks && p % 5 == 2) {
            Maker.Caption(Pick.Next(2) == 0 ? "* * *" : "-----");
        } else {
            std::string text;
            // 3 to 8 sentences, enough to wrap over several lines where the layout wraps.
            const size_t n = 3 + Pick.Next(6);
            for (size_t k = 0; k < n; ++k)
                text += (k > 0 ? " " : "") + Sentence(Pick, Words);
            Maker.Paragraph(text);
        }
    }
}

// Valid for 1 to 39: 12 is "X" from the tens and "II" from the units. From 40 on the tens start
// again at nothing.
inline std::string Roman(size_t N)
{
    static const char* const kUnits[] = { "", "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX" };
    static const char* const kTens[] = { "", "X", "XX", "XXX" };
    return std::string(kTens[N / 10 % 4]) + kUnits[N % 10];
}

// Title lines, then three acts of two scenes, which gives nine headings: "ACT I", "SCENE 1.",
// "SCENE 2.", "ACT II" and so on. Scene numbers restart in each act, so the same heading text
// occurs three times.
inline TLayoutText MakePlay()
{
    TPicker pick;
    const TWords& words = EnglishWords();
    TStyle style;
    TTextMaker maker(style);
    maker.Caption("THE TRIAL OF NOBODY");
    maker.Caption("A Comedy in Three Acts");
    const char* const speakers[] = { "LANE", "ALGERNON", "LADY BRACKNELL", "JACK" };
    const char* const acts[] = { "I", "II", "III" };
    for (const char* act : acts) {
        maker.Heading(std::string("ACT ") + act);
        for (int scene = 1; scene <= 2; ++scene) {
            maker.Heading("SCENE " + std::to_string(scene) + ".");
            maker.Paragraph("[" + Sentence(pick, words) + "]");
            for (int speech = 0; speech < 40; ++speech) {
                const std::string name = std::string(speakers[pick.Next(4)]) + ".";
                std::string text = Sentence(pick, words);
                if (pick.Next(2) == 0)
                    text += " " + Sentence(pick, words);
                // Speaker on a line of its own, or before the speech on the same line.
                maker.Speech(name, text, speech % 3 == 0);
            }
        }
    }
    return { maker.Text(), maker.Headings };
}

} // namespace layout_detail

// The text of Layout, in CodePage (UTF-8 when Utf8).
inline TLayoutText MakeLayoutText(TLayout Layout, TCodePage CodePage = TCodePage::cp1252, bool Utf8 = false)
{
    using namespace layout_detail;
    // The play is ASCII throughout, so Utf8 makes no difference here and its headings need no
    // conversion.
    if (Layout == TLayout::Play) {
        TLayoutText play = MakePlay();
        play.Bytes = FromUtf8(play.Bytes, CodePage);
        return play;
    }
    const bool russian = Layout == TLayout::RussianIndented || Layout == TLayout::RussianBlankLines;
    const TWords& words = russian ? RussianWords() : EnglishWords();
    TStyle style;
    switch (Layout) {
    case TLayout::BlankLinesTypographicQuotes:
        // Written as UTF-8, like everything the maker is given; the conversion at the end turns
        // them into single bytes of CodePage.
        style.OpenQuote = "\xE2\x80\x9C";
        style.CloseQuote = "\xE2\x80\x9D";
        break;
    case TLayout::OneParagraphPerLine:
        style.OneLine = true;
        style.BlankLines = false;
        break;
    case TLayout::IndentCentredHeadings:
    case TLayout::RussianIndented:
        style.BlankLines = false;
        style.Indent = 4;
        style.CentreIn = Layout == TLayout::RussianIndented ? 0 : 70;
        break;
    case TLayout::IndentFlushHeadings:
        style.BlankLines = false;
        style.Indent = 4;
        break;
    case TLayout::SceneBreaks:
        style.SceneBreaks = true;
        style.CentreIn = 70;
        break;
    default:
        break;
    }
    if (russian)
        style.Dash = CodePage == TCodePage::koi8r ? "-" : "\xE2\x80\x94";
    TPicker pick;
    TTextMaker maker(style);
    maker.Caption(russian ? "Дом у моря" : "The House by the Sea");
    maker.Caption(russian ? "Роман" : "A Novel");
    const size_t chapters = words.ChapterWords.size();
    for (size_t c = 0; c < chapters; ++c) {
        std::string heading = std::string(words.Chapter) + " " + words.ChapterWords[c];
        // The indented English layouts number their chapters in capitals and Roman figures,
        // "CHAPTER IV" in place of "Chapter Four".
        if (Layout == TLayout::IndentCentredHeadings || Layout == TLayout::IndentFlushHeadings)
            heading = "CHAPTER " + Roman(c + 1);
        maker.Heading(heading);
        WriteChapter(maker, pick, words, style);
    }
    TLayoutText result { maker.Text(), maker.Headings };
    if (!Utf8) {
        result.Bytes = FromUtf8(result.Bytes, CodePage);
        // For a KOI8-R text the headings are given in Windows-1251 although Bytes stays KOI8-R, so
        // they cannot be searched for in Bytes directly.
        for (auto& h : result.Headings)
            h = FromUtf8(h, CodePage == TCodePage::koi8r ? TCodePage::cp1251 : CodePage);
    } else {
        // Bytes stays UTF-8 here, while the headings take the Windows code page of the language
        // whatever CodePage says.
        for (auto& h : result.Headings)
            h = FromUtf8(h, russian ? TCodePage::cp1251 : TCodePage::cp1252);
    }
    return result;
}
