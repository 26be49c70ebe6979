/*
 * Replaces the delimited expressions of template lines by their values. ExpandLineAt pairs up the
 * delimiters and hands the text between two of them to a TEvaluator, which works by recursive
 * descent over one shared position, taking keywords from a table and operands from literals or
 * data entries. Bad syntax raises nothing: the evaluator stops where it cannot read on and returns
 * what it has so far. MAKEFILE( leaves this path, since it takes the remainder of the line through
 * TLineCursor and expands it with a nested ExpandLineAt. The installed save dialog is the one
 * piece of mutable state that outlives a call.
 */
#include "render/unitSubstitutions.h"

#include "common/unitAnsi.h"

#include <charconv>
#include <exception>
#include <string_view>

namespace {

// A plain pointer that is read when a MAKEFILE( runs, so the dialog must stay alive until another
// one or nullptr is installed.
ISaveDialog* GSaveDialog = nullptr;

// Operand doubles as "no keyword here": ReadToken returns it without consuming anything, and the
// caller then reads a literal or a name.
enum class TToken {
    Operand,
    Element,
    Uppercase,
    Lowercase,
    Length,
    TrimLeft,
    TrimWord,
    MakeFile,
    UrlProto,
    UrlDomain,
    UrlPath,
    UrlFileName,
    UrlParams,
    Replace,
    Copy,
    Delete,
    If,
    ElsIf,
    Else,
    Plus,
    LessEqual,
    GreaterEqual,
    NotEqualText,
    NotEqual,
    EqualCase,
    Equal,
    Less,
    Greater,
    Or,
    And,
    In,
    Open,
    Close,
    OpenBlock,
    CloseBlock,
    Not,
};

// Text has to be in upper case, because ReadToken raises just the input before comparing, and its
// first character has to occur in MayStartKeyword, or the entry is never tried.
struct TKeyword {
    std::string_view Text;
    TToken Token;
};

// Matched by prefix, without regard to case, in this order: a name such as "Index" reads as IN.
const TKeyword kKeywords[] = {
    { "ELEMENT(", TToken::Element },
    { "UPPERCASE ", TToken::Uppercase },
    { "LOWERCASE ", TToken::Lowercase },
    { "LENGTH(", TToken::Length },
    { "TRIMLEFT(", TToken::TrimLeft },
    { "TRIMWORD(", TToken::TrimWord },
    { "MAKEFILE(", TToken::MakeFile },
    { "URLPROTO(", TToken::UrlProto },
    { "URLDOMAIN(", TToken::UrlDomain },
    { "URLPATH(", TToken::UrlPath },
    { "URLFILENAME(", TToken::UrlFileName },
    { "URLPARAMS(", TToken::UrlParams },
    { "REPLACE(", TToken::Replace },
    { "COPY(", TToken::Copy },
    { "DELETE(", TToken::Delete },
    { "IF(", TToken::If },
    { "ELSIF(", TToken::ElsIf },
    { "ELSE", TToken::Else },
    { "+", TToken::Plus },
    { "<=", TToken::LessEqual },
    { ">=", TToken::GreaterEqual },
    { "<>", TToken::NotEqualText },
    { "!=", TToken::NotEqual },
    { "==", TToken::EqualCase },
    { "=", TToken::Equal },
    { "<", TToken::Less },
    { ">", TToken::Greater },
    { "OR", TToken::Or },
    { "AND", TToken::And },
    { "IN", TToken::In },
    { "(", TToken::Open },
    { ")", TToken::Close },
    { "{", TToken::OpenBlock },
    { "}", TToken::CloseBlock },
    { "!", TToken::Not },
};

// Logical results travel as ordinary strings, so a comparison can be printed, compared again or
// used as a condition.
const char* const kTrue = "TRUE";
const char* const kFalse = "FALSE";
constexpr std::string_view kDescriptions = "Program_Descriptions/";
constexpr std::string_view kDescriptionsEnglish = "Program_Descriptions/English/";

// The cast matters where char is signed: without it, bytes from 0x80 up would be negative and
// count as blanks.
bool IsBlank(char C) { return static_cast<unsigned char>(C) <= ' '; }

char AsciiUpper(char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; }

// "-", "." and "/" belong to names, so a-b is one name and not an operation on two. "+" is left
// out because it is an operator.
bool IsNameChar(char C)
{
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '_'
        || C == '-' || C == '.' || C == '/';
}

// The comparison is exact: "false" and "0" count as true, while an empty string, which is also
// what a missing entry yields, counts as false.
bool IsTrue(const std::string& S) { return !S.empty() && S != kFalse; }

const char* TruthText(bool B) { return B ? kTrue : kFalse; }

int HexDigit(char C)
{
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    return -1;
}

// Not empty, only "+", "-", "." and digits, and a decimal number with "." as the separator.
bool ReadNumber(const std::string& S, double& Value)
{
    if (S.empty())
        return false;
    for (char c : S)
        if (!(c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')))
            return false;
    size_t start = 0;
    // from_chars accepts no leading "+", so it is stepped over here. A second sign is refused,
    // otherwise "+-5" would pass as -5.
    if (S[0] == '+') {
        if (S.size() == 1 || S[1] == '-' || S[1] == '+')
            return false;
        start = 1;
    }
    const char* first = S.data() + start;
    const char* last = S.data() + S.size();
    const auto result = std::from_chars(first, last, Value, std::chars_format::fixed);
    // The whole text must have been used: "1-2" passes the character check above, but parsing
    // stops at the second sign, so it stays text.
    return result.ec == std::errc() && result.ptr == last;
}

// Case decides only between texts that are otherwise equal; the lower-case letter comes first.
int CompareWithCase(const std::string& A, const std::string& B)
{
    const int text = AnsiCompareText(A, B);
    if (text != 0)
        return text;
    for (size_t i = 0; i < A.size(); ++i)
        if (A[i] != B[i])
            return AnsiLowerChar(A[i]) == A[i] ? -1 : 1;
    return 0;
}

// Compares by value when both sides are numbers, so "10" is greater than "9" and "1.0" is neither
// less nor greater than "1". If one side is not a number, both are compared as text.
bool CompareOrdered(TToken Op, const std::string& A, const std::string& B)
{
    double a = 0;
    double b = 0;
    int order = 0;
    if (ReadNumber(A, a) && ReadNumber(B, b))
        order = a < b ? -1 : (a > b ? 1 : 0);
    else
        order = CompareWithCase(A, B);
    switch (Op) {
    case TToken::Less:
        return order < 0;
    case TToken::Greater:
        return order > 0;
    case TToken::LessEqual:
        return order <= 0;
    default:
        return order >= 0;
    }
}

// Both operands arrive already evaluated, so OR and AND do not short-circuit. Equality is textual
// even for numbers: "1.0" = "1" is false, although "1.0" <= "1" is true.
bool Compare(TToken Op, const std::string& A, const std::string& B)
{
    switch (Op) {
    case TToken::Equal:
        return AnsiSameText(A, B);
    case TToken::NotEqualText:
        return !AnsiSameText(A, B);
    case TToken::EqualCase:
        return A == B;
    case TToken::NotEqual:
        return A != B;
    case TToken::Or:
        return IsTrue(A) || IsTrue(B);
    case TToken::And:
        return IsTrue(A) && IsTrue(B);
    case TToken::In:
        // An empty left side would be found in any text, so it is ruled out first.
        return !A.empty() && AnsiLowerCase(B).find(AnsiLowerCase(A)) != std::string::npos;
    default:
        return CompareOrdered(Op, A, B);
    }
}

// N counts from 0 and a run of delimiters separates once: with "," as delimiter, element 1 of
// "a,,b" is "b". A leading delimiter makes element 0 empty, an N past the end gives an empty
// string, and a negative N acts as 0.
std::string ElementOf(const std::string& S, int N, const std::string& Delimiters)
{
    const auto isDelimiter = [&](char c) { return Delimiters.find(c) != std::string::npos; };
    size_t i = 0;
    for (int k = 0; k < N && i < S.size(); ++k) {
        while (i < S.size() && !isDelimiter(S[i]))
            ++i;
        while (i < S.size() && isDelimiter(S[i]))
            ++i;
    }
    const size_t start = i;
    while (i < S.size() && !isDelimiter(S[i]))
        ++i;
    return S.substr(start, i - start);
}

std::string TrimLeftOf(const std::string& S, const std::string& Chars)
{
    size_t i = 0;
    if (Chars.empty())
        while (i < S.size() && IsBlank(S[i]))
            ++i;
    else
        while (i < S.size() && Chars.find(S[i]) != std::string::npos)
            ++i;
    return S.substr(i);
}

// Cuts off the last word together with the delimiters before it: "one two three" with a blank as
// delimiter becomes "one two". If the text ends in a delimiter, just that trailing run goes. A
// text without delimiters becomes empty.
std::string TrimWordOf(const std::string& S, const std::string& Chars)
{
    if (Chars.empty())
        return "";
    size_t end = S.size();
    while (end > 0 && Chars.find(S[end - 1]) == std::string::npos)
        --end;
    while (end > 0 && Chars.find(S[end - 1]) != std::string::npos)
        --end;
    return S.substr(0, end);
}

std::string ReplaceText(const std::string& S, const std::string& Old, const std::string& New)
{
    // An empty search text is found at every position and would never move the search on.
    if (Old.empty())
        return S;
    // The code pages are single-byte, so positions in the lower-cased copies are positions in S.
    const std::string lowerS = AnsiLowerCase(S);
    const std::string lowerOld = AnsiLowerCase(Old);
    std::string out;
    size_t from = 0;
    for (size_t at = lowerS.find(lowerOld); at != std::string::npos;
         at = lowerS.find(lowerOld, from)) {
        out.append(S, from, at - from);
        out += New;
        // The search goes on behind the replaced text in S, so New is not searched itself and
        // replacing "a" by "aa" comes to an end.
        from = at + Old.size();
    }
    out.append(S, from, std::string::npos);
    return out;
}

// Start counts from 1, and smaller values act as 1. "abcdef" with Start 3 and Count 2 gives "cd":
// the offset is 2, and two characters are taken. A Count that reaches past the end is cut off by
// substr.
std::string CopyOf(const std::string& S, int Start, int Count)
{
    const size_t start = Start < 1 ? 0 : static_cast<size_t>(Start) - 1;
    if (Count <= 0 || start >= S.size())
        return "";
    return S.substr(start, static_cast<size_t>(Count));
}

// Counts from 1 like CopyOf, but a Start below 1 leaves the text unchanged instead of acting as 1.
// "abcdef" with Start 3 and Count 2 gives "abef".
std::string DeleteOf(const std::string& S, int Start, int Count)
{
    if (Start < 1 || static_cast<size_t>(Start) > S.size() || Count <= 0)
        return S;
    std::string out = S;
    out.erase(static_cast<size_t>(Start) - 1, static_cast<size_t>(Count));
    return out;
}

// With host:80/a/b.htm?x=1 after the scheme, the parts are "host", "/a/", "b.htm" and "?x=1". The
// cuts rely on find returning npos for a missing separator, with which substr keeps the whole
// text. Without "://" the result is empty for every part.
std::string UrlFunction(TToken Function, const std::string& Url)
{
    const size_t scheme = Url.find("://");
    if (scheme == std::string::npos)
        return "";
    if (Function == TToken::UrlProto)
        return Url.substr(0, scheme + 3);
    const std::string rest = Url.substr(scheme + 3);
    switch (Function) {
    case TToken::UrlDomain: {
        std::string host = rest.substr(0, rest.find('/'));
        host = host.substr(0, host.find(':'));
        // An address can carry a query directly after the host with no slash between, so the
        // question mark needs a cut of its own.
        return host.substr(0, host.find('?'));
    }
    case TToken::UrlPath: {
        const size_t slash = rest.find('/');
        if (slash == std::string::npos)
            return "/";
        std::string path = rest.substr(slash);
        path = path.substr(0, path.find('?'));
        return path.substr(0, path.rfind('/') + 1);
    }
    case TToken::UrlFileName: {
        const std::string beforeQuery = rest.substr(0, rest.find('?'));
        const size_t slash = beforeQuery.rfind('/');
        return slash == std::string::npos ? "" : beforeQuery.substr(slash + 1);
    }
    default: {
        const size_t query = rest.find('?');
        return query == std::string::npos ? "" : rest.substr(query);
    }
    }
}

// The line an expression stands in, for MAKEFILE(, which takes over the rest of it.
struct TLineCursor {
    // Not owned; it points at the string that ExpandLineAt is working through.
    const std::string* Line = nullptr;
    // Just after the expression's closing delimiter.
    size_t Pos = 0;
};

// Declared ahead because MakeFile and ExpandLineAt call each other. Depth is the nesting already
// reached, so that expansions inside a MAKEFILE( count towards the same limit.
void ExpandLineAt(const TOptionsList& Data, char Delimiter, std::string& Line,
    const std::string& Prefix, int Depth);

// Serves one expression. It holds references and a view into the line, so the data list, the
// prefix and the line must stay unchanged while it runs. Nested Evaluate calls share FPos: an
// inner call stops in front of the closing character, and the caller that opened the construct
// consumes it with Expect.
class TEvaluator {
public:
    TEvaluator(const TOptionsList& Data, const std::string& Prefix, char Delimiter,
        std::string_view Text, TLineCursor* Cursor, int Depth)
        : FData(Data)
        , FPrefix(Prefix)
        , FDelimiter(Delimiter)
        , FText(Text)
        , FCursor(Cursor)
        , FDepth(Depth)
    {
    }

    // Left is the value standing before the text still to be read; it becomes the left operand if
    // an operator comes next.
    std::string Evaluate(std::string Left);

private:
    const TOptionsList& FData;
    const std::string& FPrefix;
    char FDelimiter;
    std::string_view FText;
    size_t FPos = 0;
    TLineCursor* FCursor;
    // Starts at the depth passed in and is raised by one for the duration of each Evaluate call.
    int FDepth;
    // Inside a block whose value is dropped.
    int FSkipping = 0;

    void SkipBlanks()
    {
        while (FPos < FText.size() && IsBlank(FText[FPos]))
            ++FPos;
    }
    bool AtEnd() const { return FPos >= FText.size(); }
    // After blanks; consumes C when it is there.
    bool Expect(char C)
    {
        SkipBlanks();
        if (AtEnd() || FText[FPos] != C)
            return false;
        ++FPos;
        return true;
    }
    // Nothing of the remaining text is evaluated any more.
    void DropRest() { FPos = FText.size(); }

    TToken ReadToken();
    bool ReadOperand(std::string& Value);
    std::string ReadLiteral();
    int ReadInteger();
    std::string Lookup(std::string_view Name) const;
    std::string Find(std::string_view Name) const;
    std::string MakeFile(const std::string& Name, const std::string& Ext);
    // The six functions with parameters that apply to the rest.
    bool ReadParameters(TToken Function, std::string& A, std::string& B, int& N, int& M);
    static std::string ApplyFunction(TToken Function, const std::string& Subject,
        const std::string& A, const std::string& B, int N, int M);
};

// Whether any keyword begins with C, in upper case.
bool MayStartKeyword(char C)
{
    static const std::string_view kFirsts = "EULTMRCDI+<>!=OA(){}";
    return kFirsts.find(C) != std::string_view::npos;
}

// On a match the position moves past the keyword, including the parenthesis or blank that belongs
// to its text. That is why a data entry named Length or Copy can still be read: without the "(" no
// keyword matches.
TToken TEvaluator::ReadToken()
{
    SkipBlanks();
    const std::string_view rest = FText.substr(FPos);
    if (rest.empty() || !MayStartKeyword(AsciiUpper(rest[0])))
        return TToken::Operand;
    for (const auto& keyword : kKeywords) {
        const size_t n = keyword.Text.size();
        if (rest.size() < n)
            continue;
        bool same = true;
        for (size_t i = 0; i < n && same; ++i)
            same = AsciiUpper(rest[i]) == keyword.Text[i];
        if (same) {
            FPos += n;
            return keyword.Token;
        }
    }
    return TToken::Operand;
}

// Expects the position on the opening quote. A backslash does not protect a quote, since the body
// ends at the next quote of the same kind; write \22 for a double quote. \41 gives 4 * 16 + 1 =
// 65, the letter A. An unclosed literal runs to the end of the expression.
std::string TEvaluator::ReadLiteral()
{
    const char quote = FText[FPos++];
    size_t end = FText.find(quote, FPos);
    const std::string_view body
        = FText.substr(FPos, end == std::string_view::npos ? std::string_view::npos : end - FPos);
    FPos = end == std::string_view::npos ? FText.size() : end + 1;
    std::string out;
    out.reserve(body.size());
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\') {
            out += body[i];
            continue;
        }
        if (i + 1 >= body.size())
            break;
        if (body[i + 1] == 'n') {
            out += "\r\n";
            ++i;
        } else if (body[i + 1] == 'r') {
            out += '\r';
            ++i;
        } else if (i + 2 < body.size() && HexDigit(body[i + 1]) >= 0
            && HexDigit(body[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(body[i + 1]) * 16 + HexDigit(body[i + 2]));
            i += 2;
        } else {
            // A malformed escape costs the backslash and the two characters after it: \zzq becomes
            // "?q".
            out += '?';
            i += 2;
        }
    }
    return out;
}

// Returns whether anything was consumed, not whether the name exists: an empty literal gives true,
// and so does an unknown name, with an empty value. Evaluate relies on this to stop at a character
// it cannot read.
bool TEvaluator::ReadOperand(std::string& Value)
{
    SkipBlanks();
    if (!AtEnd() && (FText[FPos] == '"' || FText[FPos] == '\'')) {
        Value = ReadLiteral();
        return true;
    }
    const size_t start = FPos;
    while (FPos < FText.size() && IsNameChar(FText[FPos]))
        ++FPos;
    Value = Lookup(FText.substr(start, FPos - start));
    return FPos > start;
}

// Anything that is not one whole int gives 0, be it missing, malformed such as "1-2", or too
// large. The characters are consumed all the same, so the caller goes on at the comma or
// parenthesis.
int TEvaluator::ReadInteger()
{
    SkipBlanks();
    const size_t start = FPos;
    while (FPos < FText.size()
        && (FText[FPos] == '+' || FText[FPos] == '-' || (FText[FPos] >= '0' && FText[FPos] <= '9')))
        ++FPos;
    const char* first = FText.data() + start;
    const char* last = FText.data() + FPos;
    if (first < last && *first == '+') {
        ++first;
        if (first < last && *first == '-')
            return 0;
    }
    int value = 0;
    const auto result = std::from_chars(first, last, value);
    if (first == last || result.ec != std::errc() || result.ptr != last)
        return 0;
    return value;
}

// Expression names cannot hold blanks, so a blank in a stored name matches an underscore:
// Font_Size finds "Font Size". Case counts, and the first matching line wins. A missing entry
// cannot be told from an empty one.
std::string TEvaluator::Find(std::string_view Name) const
{
    for (const std::string& line : FData.Lines()) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos || eq != Name.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < eq && same; ++i)
            same = (line[i] == ' ' ? '_' : line[i]) == Name[i];
        if (same)
            return DecodeValue(std::string_view(line).substr(eq + 1));
    }
    return "";
}

std::string TEvaluator::Lookup(std::string_view Name) const
{
    // Name may be made to view this string below, so it has to live until the function returns.
    std::string fallback;
    // If the data holds no entry of the group that is asked for, the English group takes its
    // place: Program_Descriptions/Abc/Title becomes Program_Descriptions/English/Title, keeping
    // what follows the last slash.
    if (Name.substr(0, kDescriptions.size()) == kDescriptions) {
        const std::string_view key = Name.substr(0, Name.rfind('/') + 1);
        bool found = false;
        for (int i = 1; i < FData.Count() && !found; ++i)
            found = std::string_view(FData.Strings(i)).substr(0, key.size()) == key
                && FData.Strings(i).find('=') != std::string::npos;
        if (!found) {
            fallback = std::string(kDescriptionsEnglish) + std::string(Name.substr(key.size()));
            Name = fallback;
        }
    }
    // The prefixed entry goes first, and an empty one does not hide the plain entry.
    if (!FPrefix.empty()) {
        std::string value = Find(FPrefix + std::string(Name));
        if (!value.empty())
            return value;
    }
    return Find(Name);
}

// Writes the expanded remainder of the line to a file the user picks and returns its path, or an
// empty string if nothing was written. The remainder is taken out of the line before anything can
// fail, so it does not show up in the output after a cancelled dialog either.
std::string TEvaluator::MakeFile(const std::string& Name, const std::string& Ext)
{
    if (!FCursor || !FCursor->Line)
        return "";
    std::string rest = FCursor->Line->substr(FCursor->Pos);
    FCursor->Pos = FCursor->Line->size();
    // A block that is not taken is evaluated only to find its end: it must neither ask nor write.
    if (FSkipping > 0)
        return "";
    try {
        // Expanded before the dialog is asked, so a MAKEFILE( further along the line has its turn
        // first.
        ExpandLineAt(FData, FDelimiter, rest, FPrefix, FDepth + 1);
        ISaveDialog* dialog = GSaveDialog;
        if (!dialog)
            return "";
        TSaveDialogRequest request;
        request.FileName = Name;
        request.DefaultExt = Ext;
        // Description and pattern are the same text: "txt" gives "*.txt|*.txt".
        request.Filter = "*." + Ext + "|*." + Ext;
        const std::string chosen = dialog->Execute(request);
        if (chosen.empty())
            return "";
        TStringList lines;
        lines.Lines() = SplitLines(rest);
        lines.SaveToFile(chosen);
        return chosen;
    } catch (const std::exception&) {
        return "";
    }
}

// Reads up to and including the closing parenthesis. False means a comma or parenthesis is
// missing, and the caller then gives up the function and keeps the value to its left.
bool TEvaluator::ReadParameters(TToken Function, std::string& A, std::string& B, int& N, int& M)
{
    switch (Function) {
    case TToken::Element:
        N = ReadInteger();
        // The default delimiters, replaced when the call names its own after a comma.
        A = " \t,;";
        if (Expect(','))
            ReadOperand(A);
        return Expect(')');
    case TToken::TrimLeft:
    case TToken::TrimWord:
        ReadOperand(A);
        return Expect(')');
    case TToken::Replace:
        ReadOperand(A);
        if (!Expect(','))
            return false;
        ReadOperand(B);
        return Expect(')');
    default:
        N = ReadInteger();
        if (!Expect(','))
            return false;
        M = ReadInteger();
        return Expect(')');
    }
}

std::string TEvaluator::ApplyFunction(TToken Function, const std::string& Subject,
    const std::string& A, const std::string& B, int N, int M)
{
    switch (Function) {
    case TToken::Element:
        return ElementOf(Subject, N, A);
    case TToken::TrimLeft:
        return TrimLeftOf(Subject, A);
    case TToken::TrimWord:
        return TrimWordOf(Subject, A);
    case TToken::Replace:
        return ReplaceText(Subject, A, B);
    case TToken::Copy:
        return CopyOf(Subject, N, M);
    default:
        return DeleteOf(Subject, N, M);
    }
}

// Evaluation is right-recursive in the language: an operand's value becomes the left value of
// the rest, which is appended. That tail is run as a loop here -- Head collects what the
// levels of the recursion would have put in front -- so only real nesting (groups, operators'
// right operands, conditions, blocks, subjects) deepens the stack.
std::string TEvaluator::Evaluate(std::string Left)
{
    // Dropping the rest as well keeps the levels above from reading on in the middle of a
    // construct they did not finish.
    if (FDepth >= kMaxTemplateNesting) {
        DropRest();
        return Left;
    }
    ++FDepth;
    // The switch below returns from many places, and the guard lowers the depth again on each of
    // them.
    struct TDepthGuard {
        int& Depth;
        ~TDepthGuard() { --Depth; }
    } guard { FDepth };

    std::string head;
    // Moves head out, so it may run just once, as the last step of a call.
    const auto finish = [&](std::string Tail) {
        head += Tail;
        return std::move(head);
    };
    for (;;) {
        SkipBlanks();
        // The closing character stays unread for the caller. At the outermost level nobody takes
        // it, so a stray ")" ends the expression.
        if (AtEnd() || FText[FPos] == ')' || FText[FPos] == '}')
            return finish(std::move(Left));
        const TToken token = ReadToken();
        switch (token) {
        case TToken::Operand:
        case TToken::OpenBlock: {
            SkipBlanks();
            if (AtEnd())
                return finish(std::move(Left));
            std::string value;
            if (!ReadOperand(value))
                return finish(std::move(Left));
            // An operator takes just the operand directly before it, so the older value moves to
            // head. "x" "a" = "a" therefore gives "xTRUE": "x" is already in head when "a" is
            // compared.
            head += Left;
            Left = std::move(value);
            break;
        }
        case TToken::Plus:
            head += Left;
            Left.clear();
            break;
        case TToken::Length:
        case TToken::UrlProto:
        case TToken::UrlDomain:
        case TToken::UrlPath:
        case TToken::UrlFileName:
        case TToken::UrlParams: {
            // The argument is a single literal or name. For LENGTH("a" + "b") the parenthesis is
            // missing after "a", and the evaluation ends.
            std::string argument;
            ReadOperand(argument);
            if (!Expect(')'))
                return finish(std::move(Left));
            head += Left;
            Left = token == TToken::Length ? std::to_string(argument.size())
                                           : UrlFunction(token, argument);
            break;
        }
        case TToken::Uppercase:
        case TToken::Lowercase: {
            // Applies to everything up to the end of the enclosing group: UPPERCASE "a" + "b"
            // gives "AB".
            const std::string subject = Evaluate("");
            return finish(Left
                + (token == TToken::Uppercase ? AnsiUpperCase(subject) : AnsiLowerCase(subject)));
        }
        case TToken::Element:
        case TToken::TrimLeft:
        case TToken::TrimWord:
        case TToken::Replace:
        case TToken::Copy:
        case TToken::Delete: {
            std::string a;
            std::string b;
            int n = 0;
            int m = 0;
            if (!ReadParameters(token, a, b, n, m))
                return finish(std::move(Left));
            // The text worked on follows the parameters: COPY(1,2) "abc" gives "ab".
            const std::string subject = Evaluate("");
            // The rest of the expression gives way to the subject, so an enclosing construct
            // finds no closing character and ends. The subject itself is data and is never read
            // as expression text, even when it begins with ")" or "}".
            DropRest();
            return finish(Left + ApplyFunction(token, subject, a, b, n, m));
        }
        case TToken::MakeFile: {
            std::string name;
            std::string ext;
            ReadOperand(name);
            if (!Expect(','))
                return finish(std::move(Left));
            ReadOperand(ext);
            if (!Expect(')'))
                return finish(std::move(Left));
            DropRest();
            return finish(Left + MakeFile(name, ext));
        }
        case TToken::LessEqual:
        case TToken::GreaterEqual:
        case TToken::NotEqualText:
        case TToken::NotEqual:
        case TToken::EqualCase:
        case TToken::Equal:
        case TToken::Less:
        case TToken::Greater:
        case TToken::Or:
        case TToken::And:
        case TToken::In: {
            // The right side is the entire remainder, so operators have no precedence and group
            // from the right. "a" = "b" OR "c" first makes TRUE of the OR, then compares "a" with
            // "TRUE" and gives FALSE.
            const std::string right = Evaluate("");
            return finish(TruthText(Compare(token, Left, right)));
        }
        case TToken::Not: {
            // Negates one operand or one group, not the remainder. An unknown name is empty and so
            // negates to TRUE.
            std::string value;
            if (Expect('(')) {
                value = Evaluate("");
                if (!Expect(')'))
                    return finish(std::move(Left));
            } else {
                ReadOperand(value);
            }
            head += Left;
            Left = TruthText(!IsTrue(value));
            break;
        }
        case TToken::Open: {
            // A group joins Left instead of pushing it to head, so "a" ("b") = "ab" compares "ab"
            // and gives TRUE.
            Left += Evaluate("");
            if (!Expect(')'))
                return finish(std::move(Left));
            break;
        }
        case TToken::If:
        case TToken::ElsIf: {
            const std::string condition = Evaluate("");
            if (!Expect(')') || !Expect('{'))
                return finish(std::move(Left));
            // A taken block ends this level, and what follows it, ELSIF and ELSE included, is not
            // evaluated.
            if (IsTrue(condition)) {
                const std::string block = Evaluate("");
                Expect('}');
                return finish(Left + block);
            }
            // A counter and not a flag, because blocks nest and leaving an inner one must not end
            // the skipping of the outer one.
            ++FSkipping;
            Evaluate("");
            --FSkipping;
            if (!Expect('}'))
                return finish(std::move(Left));
            // The loop goes on behind the block, where an ELSIF or ELSE is read as the next token.
            // ELSE needs no check of its own, since a taken block has returned before reaching it.
            head += Left;
            Left.clear();
            break;
        }
        case TToken::Else: {
            if (!Expect('{'))
                return finish(std::move(Left));
            const std::string block = Evaluate("");
            Expect('}');
            return finish(Left + block);
        }
        case TToken::Close:
        case TToken::CloseBlock:
            return finish(std::move(Left));
        }
    }
}

// The value goes into the line in the ANSI code page when it is UTF-8; other bytes stay as
// they are.
std::string ToLineText(std::string Value)
{
    bool ascii = true;
    for (char c : Value)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii || !IsValidUtf8(Value))
        return Value;
    return FromUtf8(Value, AnsiCodePage(), '?');
}

// Delimiters pair up from left to right, without regard to quotes, so a delimiter inside a literal
// must be written as a hex escape. One without a partner is copied as it stands, with the text
// after it. Values go straight to the output and are not searched for expressions again.
void ExpandLineAt(const TOptionsList& Data, char Delimiter, std::string& Line,
    const std::string& Prefix, int Depth)
{
    if (Line.find(Delimiter) == std::string::npos)
        return;
    std::string out;
    out.reserve(Line.size());
    TLineCursor cursor { &Line, 0 };
    while (cursor.Pos < Line.size()) {
        const size_t open = Line.find(Delimiter, cursor.Pos);
        if (open == std::string::npos) {
            out.append(Line, cursor.Pos, std::string::npos);
            break;
        }
        out.append(Line, cursor.Pos, open - cursor.Pos);
        const size_t close = Line.find(Delimiter, open + 1);
        if (close == std::string::npos) {
            out.append(Line, open, std::string::npos);
            break;
        }
        const std::string_view expression(Line.data() + open + 1, close - open - 1);
        // Set before the evaluation, because MAKEFILE( reads the remainder from here and moves the
        // position to the end, which also ends this loop.
        cursor.Pos = close + 1;
        TEvaluator evaluator(Data, Prefix, Delimiter, expression, &cursor, Depth);
        out += ToLineText(evaluator.Evaluate(""));
    }
    // The line is replaced last, since the expression views and the cursor refer to its old text.
    Line = std::move(out);
}

} // namespace

void SetSaveDialog(ISaveDialog* Dialog) { GSaveDialog = Dialog; }

ISaveDialog* SaveDialog() { return GSaveDialog; }

void ExpandLine(
    const TOptionsList& Data, char Delimiter, std::string& Line, const std::string& Prefix)
{
    ExpandLineAt(Data, Delimiter, Line, Prefix, 0);
}

void ExpandLines(
    const TOptionsList& Data, char Delimiter, TStringList& Lines, const std::string& Prefix)
{
    // Lines are expanded one by one, so an expression or a block cannot span two of them. A line
    // break produced by an expression stays inside its list entry.
    for (std::string& line : Lines.Lines())
        ExpandLineAt(Data, Delimiter, line, Prefix, 0);
}

void ExpandTemplate(TStringList& Lines, const std::string& FileName, const TOptionsList& Data,
    const std::string& Prefix, char Delimiter)
{
    Lines.LoadFromFile(FileName);
    ExpandLines(Data, Delimiter, Lines, Prefix);
}

void ExpandTemplateFile(const std::string& Source, const std::string& Target,
    const TOptionsList& Data, const std::string& Prefix, char Delimiter)
{
    TStringList lines;
    // Target is not touched until Source has been read and expanded, so an unreadable Source
    // leaves an existing Target alone.
    ExpandTemplate(lines, Source, Data, Prefix, Delimiter);
    lines.SaveToFile(Target);
}
