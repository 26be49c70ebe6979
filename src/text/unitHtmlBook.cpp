/*
 * Turns HTML into the paragraphs, titles and contents entries of a TBookBuilder, and holds the
 * parsing and tree-reading helpers declared for other importers. ReadHtmlBook parses the bytes,
 * takes title and authors from the head and hands the tree to AddHtmlBody, which runs one
 * THtmlWalker over the body. The walker gathers text in a buffer and puts it out as a paragraph at
 * block borders, so the Flush after Walk belongs to the job. Recursion stops at kMaxDepth, and the
 * walk ends early once the builder is full.
 */
#include "text/unitHtmlBook.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <climits>
#include <cstring>
#include <string_view>

namespace {

// Deeper trees than libxml2 itself builds (it stops at 256 levels) are not walked further.
constexpr int kMaxDepth = 512;

// Without XML_PARSE_NOENT entity references stay nodes of their own, which the text walks below
// skip; without XML_PARSE_HUGE the parser keeps its limits. XML_PARSE_COMPACT may store short
// texts inside their nodes, so the tree is to be read and not edited.
const int kXmlOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING
    | XML_PARSE_RECOVER | XML_PARSE_NOCDATA | XML_PARSE_COMPACT;
const int kHtmlOptions = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING
    | HTML_PARSE_RECOVER | HTML_PARSE_COMPACT;

struct TParserCtxtFree {
    void operator()(xmlParserCtxt* C) const { xmlFreeParserCtxt(C); }
};

// libxml2 takes lengths as int: a larger buffer is cut at INT_MAX bytes instead of wrapping to a
// negative length.
int SizeOf(std::string_view Bytes)
{
    return Bytes.size() > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(Bytes.size());
}

bool IsEncodingError(int Code)
{
    return Code == XML_ERR_INVALID_CHAR || Code == XML_ERR_INVALID_ENCODING
        || Code == XML_ERR_UNSUPPORTED_ENCODING || Code == XML_ERR_UNKNOWN_ENCODING;
}

// Reads once, in the given encoding or, when Encoding is null, in the one libxml2 finds. ErrorCode
// and WellFormed stay untouched when no context can be made, so callers set them first.
TXmlDoc ReadXml(std::string_view Bytes, const char* Encoding, int& ErrorCode, bool& WellFormed)
{
    std::unique_ptr<xmlParserCtxt, TParserCtxtFree> ctxt(xmlNewParserCtxt());
    if (!ctxt)
        return nullptr;
    TXmlDoc doc(
        xmlCtxtReadMemory(ctxt.get(), Bytes.data(), SizeOf(Bytes), nullptr, Encoding, kXmlOptions));
    ErrorCode = ctxt->errNo;
    WellFormed = ctxt->wellFormed != 0;
    return doc;
}

// Or-ing 0x20 folds ASCII case: 'N' (0x4E) and 'n' (0x6E) both give 0x6E. The last test holds only
// when both strings end together, so "h1" against "h" compares '1' with 0 and fails.
bool LowerEquals(const char* A, const char* B)
{
    for (; *A != 0 && *B != 0; ++A, ++B)
        if ((*A | 0x20) != (*B | 0x20))
            return false;
    return *A == *B;
}

// Gathers Node and the siblings after it, so callers pass the children of the element they want.
// With Breaks, a br and the end of a p or div each give a line break.
void AppendText(const xmlNode* Node, std::string& Out, int Depth, bool Breaks)
{
    if (Depth > kMaxDepth)
        return;
    for (const xmlNode* n = Node; n != nullptr; n = n->next) {
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            if (n->content != nullptr)
                Out += reinterpret_cast<const char*>(n->content);
        } else if (n->type == XML_ELEMENT_NODE) {
            const std::string name = LocalName(n);
            if (name == "script" || name == "style")
                continue;
            if (Breaks && name == "br") {
                Out += '\n';
                continue;
            }
            AppendText(n->children, Out, Depth + 1, Breaks);
            if (Breaks && (name == "p" || name == "div"))
                Out += '\n';
        }
        // Tested after a node is added, so the text can pass the limit by about one node; the
        // outer levels then meet the same test and stop too.
        if (Out.size() > kMaxBookTextBytes)
            return;
    }
}

// The HTML walk: inline text gathers into one paragraph, block elements end it.
class THtmlWalker {
public:
    THtmlWalker(
        TBookBuilder& Builder, std::vector<TFoundEntry>& Headings, std::map<std::string, int>* Ids)
        : FBuilder(Builder)
        , FHeadings(Headings)
        , FIds(Ids)
    {
    }

    void Walk(const xmlNode* Node, int Depth, TParagraphKind Kind)
    {
        if (Depth > kMaxDepth)
            return;
        for (const xmlNode* n = Node; n != nullptr && !FBuilder.Full(); n = n->next) {
            if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
                if (n->content != nullptr)
                    FText += reinterpret_cast<const char*>(n->content);
                continue;
            }
            if (n->type != XML_ELEMENT_NODE)
                continue;
            const std::string name = LocalName(n);
            if (IsDropped(name))
                continue;
            const bool heading
                = name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
            const bool block = IsBlock(name);
            // An element that ends the paragraph before it leads to the one it starts.
            if (heading || block)
                Flush(Kind);
            // Recorded after the flush, so the paragraphs before a block are already counted: with
            // 4 of them its id leads to paragraph 5. For an inline element that is the paragraph
            // still being gathered. Of duplicate ids emplace keeps the first.
            if (FIds != nullptr) {
                const std::string id = AttributeOf(n, "id");
                if (!id.empty())
                    FIds->emplace(id, FBuilder.ParagraphCount() + 1);
            }
            if (name == "br") {
                FText += '\n';
                continue;
            }
            if (heading) {
                std::string title;
                AppendText(n->children, title, Depth, false);
                title = CollapseSpaces(title);
                if (title.empty())
                    continue;
                // A page opens only if text came after the last title, so an h2 directly below an
                // h1 shares its page. The entry is made after StartPage and before AddParagraph,
                // so that the count plus one is the title itself.
                if (FTextOnPage)
                    FBuilder.StartPage();
                FHeadings.push_back({ title, FBuilder.ParagraphCount() + 1 });
                FBuilder.AddParagraph(title, pkTitle);
                FTextOnPage = false;
                continue;
            }
            if (!block) {
                Walk(n->children, Depth + 1, Kind);
                continue;
            }
            // A block inherits the kind around it unless its tag or class says otherwise: a p
            // inside a blockquote is an epigraph too. Classes match by substring, and epigraph
            // wins over poem.
            TParagraphKind inner = Kind;
            const std::string cls = AttributeOf(n, "class");
            if (name == "blockquote" || cls.find("epigraph") != std::string::npos)
                inner = pkEpigraph;
            else if (cls.find("poem") != std::string::npos || cls.find("verse") != std::string::npos
                || cls.find("stanza") != std::string::npos)
                inner = pkPoem;
            if (name == "pre") {
                std::string text;
                AppendText(n->children, text, Depth, true);
                AddLines(text, pkPoem);
                continue;
            }
            Walk(n->children, Depth + 1, inner);
            // The block's trailing text goes out with the block's own kind, before any text that
            // follows it is gathered.
            Flush(inner);
        }
    }

    void Flush(TParagraphKind Kind)
    {
        if (FText.find_first_not_of(" \t\r\n") == std::string::npos) {
            FText.clear();
            return;
        }
        AddLines(FText, Kind);
        FText.clear();
    }

private:
    // Lines broken by <br>: three or more short ones are verse, else one paragraph.
    void AddLines(const std::string& Text, TParagraphKind Kind)
    {
        // Lines and their non-blank bytes, counted without copying them.
        size_t lines = 0, letters = 0;
        bool inLine = false;
        for (const char c : Text) {
            if (c == '\n') {
                inLine = false;
            } else if (c != ' ' && c != '\t' && c != '\r') {
                ++letters;
                if (!inLine)
                    ++lines;
                inLine = true;
            }
        }
        if (lines == 0)
            return;
        // Poems stay poems and epigraphs never become verse. For the rest the average decides, in
        // whole numbers: three lines with 179 non-blank bytes give 59 and are verse, with 180 they
        // give 60 and are not. libxml2 hands out UTF-8, where a Cyrillic letter counts as two
        // bytes.
        if (Kind == pkPoem || (lines >= 3 && letters / lines < 60 && Kind != pkEpigraph))
            FBuilder.AddParagraph(Text, pkPoem);
        else
            FBuilder.AddParagraph(Text, Kind);
        FTextOnPage = true;
    }

    // Every element's name is looked up in these two lists: views compare their sizes first.
    static bool IsDropped(std::string_view Name)
    {
        static constexpr std::string_view kDropped[] = { "script", "style", "head", "noscript",
            "template", "object", "embed", "iframe", "svg", "math", "audio", "video", "canvas",
            "select", "button", "input", "textarea", "map", "title" };
        for (const std::string_view d : kDropped)
            if (Name == d)
                return true;
        return false;
    }
    static bool IsBlock(std::string_view Name)
    {
        static constexpr std::string_view kBlocks[]
            = { "p", "div", "blockquote", "li", "ul", "ol", "dl", "dd", "dt", "pre", "section",
                  "article", "aside", "header", "footer", "nav", "main", "table", "tr", "td", "th",
                  "caption", "figure", "figcaption", "hr", "address", "center", "body", "html",
                  "form", "fieldset", "details", "summary", "tbody", "thead", "tfoot", "hgroup" };
        for (const std::string_view b : kBlocks)
            if (Name == b)
                return true;
        return false;
    }

    TBookBuilder& FBuilder;
    std::vector<TFoundEntry>& FHeadings;
    std::map<std::string, int>* FIds;
    std::string FText;
    // True once text was added after the last title; the next heading then opens a page.
    bool FTextOnPage = false;
};

// Searches in document order, children before later siblings, and covers the siblings after Node
// as well.
const xmlNode* FindElement(const xmlNode* Node, const char* Name, int Depth)
{
    if (Depth > kMaxDepth)
        return nullptr;
    for (const xmlNode* n = Node; n != nullptr; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (IsElement(n, Name))
            return n;
        if (const xmlNode* found = FindElement(n->children, Name, Depth + 1))
            return found;
    }
    return nullptr;
}

} // namespace

TXmlDoc ParseXml(std::string_view Bytes, bool* WellFormed)
{
    int code = 0;
    bool wellFormed = false;
    TXmlDoc doc = ReadXml(Bytes, nullptr, code, wellFormed);
    if (WellFormed != nullptr)
        *WellFormed = wellFormed;
    if (!wellFormed && IsEncodingError(code)) {
        int againCode = 0;
        bool againWellFormed = false;
        TXmlDoc again = ReadXml(Bytes, "windows-1251", againCode, againWellFormed);
        // The second reading wins if it is well formed or the first gave no document at all. When
        // both are faulty, the recovered first one is kept.
        if (again && (againWellFormed || !doc))
            return again;
    }
    return doc;
}

TXmlDoc ParseHtml(std::string_view Bytes)
{
    return TXmlDoc(htmlReadMemory(Bytes.data(), SizeOf(Bytes), nullptr, nullptr, kHtmlOptions));
}

std::string LocalName(const xmlNode* Node)
{
    if (Node == nullptr || Node->type != XML_ELEMENT_NODE || Node->name == nullptr)
        return std::string();
    std::string name = reinterpret_cast<const char*>(Node->name);
    // The HTML parser keeps a prefix in the name ("epub:switch").
    const size_t colon = name.rfind(':');
    if (colon != std::string::npos)
        name.erase(0, colon + 1);
    // Case is folded for XML elements as well as HTML ones, so tags written in capitals match the
    // lower-case names compared here.
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name;
}

bool IsElement(const xmlNode* Node, const char* Name)
{
    return Node != nullptr && Node->type == XML_ELEMENT_NODE
        && LowerEquals(LocalName(Node).c_str(), Name);
}

std::string AttributeOf(const xmlNode* Node, const char* Name)
{
    // The type is tested before properties is read, because libxml2 uses differently laid out
    // structures for some other node types behind the same pointer.
    if (Node == nullptr || Node->type != XML_ELEMENT_NODE)
        return std::string();
    for (const xmlAttr* a = Node->properties; a != nullptr; a = a->next) {
        if (a->name == nullptr)
            continue;
        const char* name = reinterpret_cast<const char*>(a->name);
        // Both "xlink:href" and "href" answer to "href", whether the parser split the prefix off
        // or left it in the name. The first match in document order is returned.
        const char* colon = std::strrchr(name, ':');
        if (!LowerEquals(colon != nullptr ? colon + 1 : name, Name))
            continue;
        std::string value;
        for (const xmlNode* t = a->children; t != nullptr; t = t->next)
            if (t->type == XML_TEXT_NODE && t->content != nullptr)
                value += reinterpret_cast<const char*>(t->content);
        return value;
    }
    return std::string();
}

xmlNode* ChildElement(const xmlNode* Node, const char* Name)
{
    if (Node == nullptr)
        return nullptr;
    for (xmlNode* n = Node->children; n != nullptr; n = n->next)
        if (IsElement(n, Name))
            return n;
    return nullptr;
}

std::string TextOf(const xmlNode* Node)
{
    if (Node == nullptr)
        return std::string();
    std::string text;
    // Starting at the children keeps the text of Node's own siblings out.
    AppendText(Node->children, text, 0, false);
    return CollapseSpaces(text);
}

void AddHtmlBody(TBookBuilder& Builder, xmlNode* Root, std::vector<TFoundEntry>& Headings,
    std::map<std::string, int>* Ids)
{
    if (Root == nullptr)
        return;
    const xmlNode* body = FindElement(Root, "body", 0);
    THtmlWalker walker(Builder, Headings, Ids);
    walker.Walk(body != nullptr ? body->children : Root, 0, pkNormal);
    // Text after the last block is still in the walker's buffer.
    walker.Flush(pkNormal);
}

bool ReadHtmlBook(std::string_view Bytes, TBookBuilder& Builder, std::string& ErrorText)
{
    TXmlDoc doc = ParseHtml(Bytes);
    xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (root == nullptr) {
        ErrorText = "Cannot read the document";
        return false;
    }
    if (const xmlNode* head = FindElement(root, "head", 0)) {
        // Of several titles the last one stays, while each author meta adds a name.
        for (const xmlNode* n = head->children; n != nullptr; n = n->next) {
            if (IsElement(n, "title"))
                Builder.Title = TextOf(n);
            else if (IsElement(n, "meta") && LowerEquals(AttributeOf(n, "name").c_str(), "author"))
                Builder.Authors.push_back(AttributeOf(n, "content"));
        }
    }
    std::vector<TFoundEntry> headings;
    Builder.StartReading(1);
    AddHtmlBody(Builder, root, headings, nullptr);
    if (!Builder.PartRead(1)) {
        ErrorText.clear();
        return false;
    }
    for (const TFoundEntry& e : headings)
        Builder.AddContentsEntryAt(e.Name, e.Paragraph);
    return true;
}
