// unitParagraphLines: what one line or one paragraph of a fixed-width text looks like to the
// paragraph formatters -- chapter headings and heading words, a speaker's name, a sentence, a line
// in capitals, an aside, the end of a part, a separator, the captions of a contents list and of
// notes. Lines are bytes in the text's code page; the letters known are ASCII and Windows-1251.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A heading line is at most this long besides its outer blanks.
constexpr size_t kHeadingMaxLength = 60;
// A line at least this long counts as text, the thing a heading stands before.
constexpr size_t kTextLineLength = 40;

// A chapter heading line: at most 60 characters besides the outer blanks, a bare number or Roman
// numeral, or a heading word (English, or Russian in Windows-1251) with an optional ordinal.
bool IsChapterHeading(std::string_view S);

// A letter (Latin or Cyrillic in Windows-1251) or a digit somewhere in S.
bool HasLetterOrDigit(std::string_view S);

// S without its outer blanks and control characters.
std::string_view TrimmedLine(std::string_view S);

// S opens with a heading word ("Chapter", "ACT", "scene", or a Russian one), in any letter case.
bool StartsWithHeadingWord(std::string_view S);

// The name in front of a speech: capitals (and blanks, apostrophes, hyphens, inner stops) up
// to a stop that ends the line or stands before a blank ("LANE." or "LADY BRACKNELL. Yes.").
// Empty when the line does not start so, or when the name is a heading word or a numeral.
std::string_view SpeakerNameOf(std::string_view S);

// Spaced-out letters, as plays set a speaker's name ("S h u i s k y").
bool IsLetterSpaced(std::string_view S);

// Lower-case words after the first, ending in a stop, "!", "?" or an ellipsis (a closing quote
// may follow): a sentence such as "Nobody answered.", not a caption.
bool IsSentence(const std::vector<std::string>& Par);

// More than four letters, nearly all of them capitals (Latin or Cyrillic).
bool IsUpperCaseLine(std::string_view S);

// Opens with a bracket, an underscore (italics) or a quote: an aside, not a caption.
bool IsAsideMark(std::string_view S);

// A heading word and its number open the line, whatever follows.
bool IsHeadingStart(std::string_view S);

// "THE END", "End of Act First.": a caption that closes a part leads nowhere worth a contents
// entry.
bool IsEndMark(const std::vector<std::string>& Par);

// A separator's marks centred, or a rule when they are long; a line of blanks, or one with a
// letter or digit, stays as it is. Centred marks ("   * * *" far to the right) may count as a
// blank line, so such lines are taken too.
void MarkSeparatorLine(std::string& Line);

// The paragraph's only text is a heading word ("SCENE", "PROLOGUE.").
bool IsBareHeadingWord(const std::vector<std::string>& Par);

// "Contents" or "Table of Contents" (or the Russian words) on its own, a stop or colon after it
// allowed.
bool IsContentsCaption(std::string_view S);
// "Notes", "Footnotes", "Endnotes" (or the Russian words) on its own, likewise.
bool IsNotesCaption(std::string_view S);
