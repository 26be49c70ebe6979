/*
 * Reads an FB2 book, one XML document, into a TBookBuilder. ReadFb2Book first takes the metadata
 * and the cover's id from the description, then goes through the root's children in file order:
 * TFb2Walker turns each body into pages, titles and paragraphs, and the binary with the cover's id
 * is decoded from base64. The walker keeps its state from one body to the next, above all whether
 * the current page already holds text, which decides where a title opens a new page. A stop by the
 * person ends the walk and comes back as false with an empty error text.
 */
#include "text/unitFb2Import.h"

#include "text/unitHtmlBook.h"

namespace {

// Limit for the recursion of Section and Block, which hand one count on to each other; content
// nested deeper is left out.
constexpr int kMaxDepth = 512;

// Maps the start of a genre code to a category. "sci_history" has to stand before "sci", or such a
// book would land in "Science and nature".
struct TGenreRule {
    const char* Prefix;
    const char* Category;
};

// The first rule whose prefix starts the genre code wins: specific codes stand before the
// general ones of their group.
const TGenreRule kGenreRules[] = {
    { "sf", "Science Fiction" },
    { "fantasy", "Science Fiction" },
    { "det", "Crime" },
    { "thriller", "Crime" },
    { "prose_classic", "Classics" },
    // Russian and Soviet classics, the commonest codes of Russian libraries' books.
    { "prose_rus_classic", "Classics" },
    { "prose_su_classics", "Classics" },
    { "literature_classics", "Classics" },
    { "antique", "Classics" },
    { "poetry", "Poetry" },
    { "dramaturgy", "Poetry" },
    { "sci_history", "History" },
    { "history", "History" },
    { "nonf_military", "History" },
    { "sci_politics", "Politics, philosophy and society" },
    { "sci_philosophy", "Politics, philosophy and society" },
    { "sci_social", "Politics, philosophy and society" },
    { "sci_religion", "Politics, philosophy and society" },
    { "religion", "Politics, philosophy and society" },
    { "nonf_publicism", "Politics, philosophy and society" },
    { "sci_business", "Politics, philosophy and society" },
    { "sci_economy", "Politics, philosophy and society" },
    { "sci_juris", "Politics, philosophy and society" },
    { "adv_geo", "Travel books" },
    { "travel", "Travel books" },
    { "geo_guides", "Travel books" },
    { "ref_guide", "Travel books" },
    { "nonf_biography", "Biography" },
    { "biography", "Biography" },
    { "child", "Children and teens" },
    { "children", "Children and teens" },
    { "ref", "Reference and languages" },
    { "sci_linguistic", "Reference and languages" },
    { "foreign_language", "Reference and languages" },
    { "sci_medicine", "Health, mind and body" },
    { "sci_psychology", "Health, mind and body" },
    { "psy", "Health, mind and body" },
    { "home_health", "Health, mind and body" },
    { "home_sport", "Sport and leisure" },
    { "home_entertain", "Sport and leisure" },
    { "home_hobby", "Sport and leisure" },
    { "sport", "Sport and leisure" },
    { "home_garden", "House and garden" },
    { "home_cooking", "House and garden" },
    { "home_diy", "House and garden" },
    { "home_pets", "House and garden" },
    { "home", "House and garden" },
    { "comp", "Computing and the net" },
    { "computers", "Computing and the net" },
    { "sci", "Science and nature" },
    { "science", "Science and nature" },
    { "art", "Arts and entertainment" },
    { "design", "Arts and entertainment" },
    { "music", "Arts and entertainment" },
    { "cine", "Arts and entertainment" },
    { "theatre", "Arts and entertainment" },
    { "humor", "General fiction" },
    { "prose", "General fiction" },
    { "love", "General fiction" },
    { "adv", "General fiction" },
    { "adventure", "General fiction" },
    { "nonfiction", "Politics, philosophy and society" },
    { "nonf", "Politics, philosophy and society" },
};

// One walker must serve all bodies of a book, as FPartsDone runs on from one to the next.
class TFb2Walker {
public:
    explicit TFb2Walker(TBookBuilder& Builder)
        : FBuilder(Builder)
    {
    }

    // The person stopped the import during the walk.
    bool Stopped = false;

    void Body(const xmlNode* Body)
    {
        FBuilder.StartPage();
        FTextOnPage = false;
        // Notes are one page under their body's title: a contents line per note would bury the
        // chapters.
        FNotes = IsNotes(Body);
        // A stop is tested only here, between the children of a body, so the child at which it is
        // noticed is still walked to its end.
        for (const xmlNode* n = Body->children; n != nullptr && !FBuilder.Full() && !Stopped; n = n->next) {
            // Counts the same nodes that ReadFb2Book counted for StartReading, so a full walk ends
            // exactly at that total.
            if (n->type == XML_ELEMENT_NODE)
                Stopped = !FBuilder.PartRead(++FPartsDone);
            const std::string name = LocalName(n);
            if (name == "title")
                Title(n, true);
            else if (name == "epigraph")
                Block(n, pkEpigraph, 1);
            else if (name == "section") {
                // Outside the notes each top section opens its own page. The flag is cleared with
                // it, or the section's title would open another.
                if (!FNotes) {
                    FBuilder.StartPage();
                    FTextOnPage = false;
                }
                Section(n, 1);
            } else if (name == "image")
                continue;
            else
                Block(n, pkNormal, 1);
        }
    }

private:
    // Only this exact name counts; a body with another name or none is walked as main text.
    static bool IsNotes(const xmlNode* Body) { return AttributeOf(Body, "name") == "notes"; }

    // Level: 0 for the body's and its sections' titles, one more for each section further in.
    void Title(const xmlNode* Node, bool AsEntry, int Level = 0)
    {
        // A title of several paragraphs is one caption, each paragraph a title line.
        std::string caption;
        // Two paragraphs "Part One" and "The Sea" give the caption "Part One. The Sea"; empty ones
        // add no separator.
        for (const xmlNode* p = Node->children; p != nullptr; p = p->next) {
            if (LocalName(p) != "p")
                continue;
            const std::string text = TextOf(p);
            if (text.empty())
                continue;
            if (!caption.empty())
                caption += ". ";
            caption += text;
        }
        // A title without text makes no page, no entry and no line.
        if (caption.empty())
            return;
        // Opens a page only when text stands on the current one, so a section's title and the
        // title of a subsection right below it share a page.
        if (FTextOnPage)
            FBuilder.StartPage();
        if (AsEntry)
            FBuilder.AddContentsEntry(caption, Level);
        for (const xmlNode* p = Node->children; p != nullptr; p = p->next)
            if (LocalName(p) == "p")
                FBuilder.AddParagraph(TextOf(p), pkTitle);
        // True either way: the page is new, or it held nothing but titles.
        FTextOnPage = false;
    }

    // Depth is 1 for a section directly in a body, whose title gets level 0; a section inside it
    // has Depth 2 and level 1.
    void Section(const xmlNode* Node, int Depth)
    {
        if (Depth > kMaxDepth)
            return;
        for (const xmlNode* n = Node->children; n != nullptr && !FBuilder.Full(); n = n->next) {
            const std::string name = LocalName(n);
            // In the notes a title goes through Block, which adds its lines but neither opens a
            // page nor makes a contents entry.
            if (name == "title" && FNotes)
                Block(n, pkTitle, Depth + 1);
            else if (name == "title")
                Title(n, true, Depth - 1);
            else if (name == "section")
                Section(n, Depth + 1);
            else
                Block(n, pkNormal, Depth + 1);
        }
    }

    // Paragraph-level content of a section, an epigraph, a citation or an annotation.
    void Block(const xmlNode* Node, TParagraphKind Kind, int Depth)
    {
        // Drops the white space and comments between elements, so callers can pass every child
        // without testing it.
        if (Depth > kMaxDepth || Node->type != XML_ELEMENT_NODE)
            return;
        const std::string name = LocalName(Node);
        if (name == "title") {
            for (const xmlNode* n = Node->children; n != nullptr; n = n->next)
                if (LocalName(n) == "p")
                    Add(TextOf(n), pkTitle);
        } else if (name == "p" || name == "text-author" || name == "v") {
            // Kind comes from the element around: a p in a section arrives as pkNormal, the same p
            // in a cite as pkEpigraph.
            Add(TextOf(Node), Kind);
        } else if (name == "subtitle") {
            Add(TextOf(Node), pkTitle);
        } else if (name == "epigraph" || name == "cite") {
            // From here on pkEpigraph replaces the Kind passed in, also for nested blocks; titles
            // stay pkTitle and stanzas pkPoem.
            for (const xmlNode* n = Node->children; n != nullptr; n = n->next)
                Block(n, pkEpigraph, Depth + 1);
        } else if (name == "poem") {
            // The parts of a poem are chosen here and not by a plain recursion, because its author
            // and date are to look like an epigraph whatever Kind the poem came with.
            for (const xmlNode* n = Node->children; n != nullptr; n = n->next) {
                const std::string part = LocalName(n);
                if (part == "title" || part == "subtitle")
                    Add(TextOf(n), pkTitle);
                else if (part == "stanza")
                    Stanza(n);
                else if (part == "text-author" || part == "epigraph")
                    Block(n, pkEpigraph, Depth + 1);
                else if (part == "date")
                    Add(TextOf(n), pkEpigraph);
            }
        } else if (name == "stanza") {
            Stanza(Node);
        } else if (name == "table") {
            // Each row becomes one paragraph with the text of its cells; the cells are not kept
            // apart here.
            for (const xmlNode* row = Node->children; row != nullptr; row = row->next)
                if (row->type == XML_ELEMENT_NODE)
                    Add(TextOf(row), Kind);
        } else if (name == "annotation" || name == "section") {
            for (const xmlNode* n = Node->children; n != nullptr; n = n->next)
                Block(n, Kind, Depth + 1);
        }
        // empty-line and image give no text.
    }

    // Joins the verse lines with '\n' into one paragraph, so a stanza of four lines counts as one
    // paragraph, not four. Since the verse is added at the end, a title inside the stanza comes
    // before it.
    void Stanza(const xmlNode* Node)
    {
        std::string verse;
        for (const xmlNode* v = Node->children; v != nullptr; v = v->next) {
            const std::string part = LocalName(v);
            if (part == "title" || part == "subtitle") {
                Add(TextOf(v), pkTitle);
            } else if (part == "v") {
                if (!verse.empty())
                    verse += '\n';
                verse += TextOf(v);
            }
        }
        Add(verse, pkPoem);
    }

    // The way in for all text but the titles that Title adds. Empty text is dropped, and titles
    // leave FTextOnPage alone, so that a page with nothing but titles still counts as having no
    // text.
    void Add(const std::string& Text, TParagraphKind Kind)
    {
        if (Text.empty())
            return;
        FBuilder.AddParagraph(Text, Kind);
        if (Kind != pkTitle)
            FTextOnPage = true;
    }

    TBookBuilder& FBuilder;
    // True once the current page holds something other than titles. Whoever calls StartPage must
    // clear it.
    bool FTextOnPage = false;
    // Set anew by each Body call, before its sections are walked.
    bool FNotes = false;
    // Parts begun so far over all bodies; never reset.
    int FPartsDone = 0;
};

// Joins the name parts in the fixed order first, middle, last, however the file orders them, and
// skips those that are empty. The nickname serves only when all three are; the result may still be
// empty, and ReadTitleInfo then adds no author.
std::string AuthorName(const xmlNode* Author)
{
    std::string name;
    for (const char* part : { "first-name", "middle-name", "last-name" }) {
        const std::string text = TextOf(ChildElement(Author, part));
        if (text.empty())
            continue;
        if (!name.empty())
            name += ' ';
        name += text;
    }
    if (name.empty())
        name = TextOf(ChildElement(Author, "nickname"));
    return name;
}

void ReadTitleInfo(const xmlNode* Info, TBookBuilder& Builder, std::string& CoverId)
{
    for (const xmlNode* n = Info->children; n != nullptr; n = n->next) {
        const std::string name = LocalName(n);
        if (name == "book-title") {
            Builder.Title = TextOf(n);
        } else if (name == "author") {
            const std::string author = AuthorName(n);
            if (!author.empty())
                Builder.Authors.push_back(author);
        } else if (name == "lang") {
            Builder.Language = TextOf(n);
        } else if (name == "genre") {
            // A genre without a rule gives an empty category, so the next genre gets its turn; the
            // first that has one wins.
            if (Builder.Category.empty())
                Builder.Category = CategoryOfFb2Genre(TextOf(n));
        } else if (name == "annotation") {
            Builder.Annotation = TextOf(n);
        } else if (name == "coverpage") {
            const xmlNode* image = ChildElement(n, "image");
            std::string href = AttributeOf(image, "href");
            // Only a link into the book itself counts: "#cover.jpg" gives the id "cover.jpg",
            // which ReadFb2Book looks for among the binaries.
            if (!href.empty() && href[0] == '#')
                CoverId = href.substr(1);
        }
    }
}

// The six bits a base64 character stands for, -1 for a character outside the alphabet. '=' gives
// -1 too, so DecodeBase64 has to deal with it first.
int Base64Value(char C)
{
    if (C >= 'A' && C <= 'Z')
        return C - 'A';
    if (C >= 'a' && C <= 'z')
        return C - 'a' + 26;
    if (C >= '0' && C <= '9')
        return C - '0' + 52;
    if (C == '+')
        return 62;
    if (C == '/')
        return 63;
    return -1;
}

} // namespace

std::string CategoryOfFb2Genre(const std::string& Genre)
{
    std::string code;
    // Drops white space and lowers A to Z, since the prefixes are in lower case: " SF_Action"
    // becomes "sf_action" and matches "sf".
    for (const char c : Genre)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            code += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    // A code shorter than a prefix does not match it, as compare then sees strings of different
    // length. An empty code matches no rule.
    for (const TGenreRule& rule : kGenreRules)
        if (code.compare(0, std::char_traits<char>::length(rule.Prefix), rule.Prefix) == 0)
            return rule.Category;
    return std::string();
}

// Gathers six bits per character and writes three bytes for every four: "TWFu" has the values 19,
// 22, 5 and 46 and gives "Man". On false Out may already hold some bytes, so use it only after
// true.
bool DecodeBase64(std::string_view Text, std::string& Out)
{
    Out.clear();
    Out.reserve(Text.size() / 4 * 3);
    uint32_t bits = 0;
    int count = 0;
    size_t padding = 0;
    for (const char c : Text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int v = Base64Value(c);
        // After the first '=' only white space and more '=' may follow.
        if (v < 0 || padding > 0)
            return false;
        // At most 24 bits gather before the reset below, so the 32-bit value does not overflow.
        bits = (bits << 6) | static_cast<uint32_t>(v);
        if (++count == 4) {
            Out += static_cast<char>((bits >> 16) & 0xFF);
            Out += static_cast<char>((bits >> 8) & 0xFF);
            Out += static_cast<char>(bits & 0xFF);
            bits = 0;
            count = 0;
        }
    }
    // A single left-over character carries only 6 bits, too few for a byte. Missing padding is
    // accepted, more than two '=' are not.
    if (count == 1 || padding > 2)
        return false;
    // Two characters hold 12 bits, of which the top 8 are the byte: "TQ==" gives 19 * 64 + 16 =
    // 1232, and 1232 >> 4 = 77, "M".
    if (count == 2)
        Out += static_cast<char>((bits >> 4) & 0xFF);
    else if (count == 3) {
        // Three characters hold 18 bits: two bytes and two spare bits at the low end.
        Out += static_cast<char>((bits >> 10) & 0xFF);
        Out += static_cast<char>((bits >> 2) & 0xFF);
    }
    return true;
}

bool ReadFb2Book(std::string_view Bytes, TBookBuilder& Builder, std::string& ErrorText)
{
    TXmlDoc doc = ParseXml(Bytes);
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (root == nullptr || !IsElement(root, "FictionBook")) {
        ErrorText = "The file is no FB2 book";
        return false;
    }
    // Must be known before the root's children are walked, as a binary is compared with it when it
    // is met.
    std::string coverId;
    if (const xmlNode* description = ChildElement(root, "description"))
        if (const xmlNode* info = ChildElement(description, "title-info"))
            ReadTitleInfo(info, Builder, coverId);
    // The parts of the reading step: the elements of the bodies, sections mostly.
    int parts = 0;
    for (const xmlNode* n = root->children; n != nullptr; n = n->next)
        if (IsElement(n, "body"))
            for (const xmlNode* c = n->children; c != nullptr; c = c->next)
                parts += c->type == XML_ELEMENT_NODE ? 1 : 0;
    Builder.StartReading(parts);
    TFb2Walker walker(Builder);
    // A full builder does not end this loop, so a cover that stands after the bodies is still
    // found.
    for (const xmlNode* n = root->children; n != nullptr && !walker.Stopped; n = n->next) {
        if (IsElement(n, "body")) {
            walker.Body(n);
        } else if (IsElement(n, "binary") && !coverId.empty() && Builder.CoverBytes.empty()
            && AttributeOf(n, "id") == coverId) {
            // Decoded into a string of its own, so CoverBytes stays empty when decoding fails and
            // a later binary with the same id can still serve.
            std::string picture;
            if (DecodeBase64(TextOf(n), picture))
                Builder.CoverBytes = std::move(picture);
        }
    }
    // Tested before the paragraph count, so that a stop before the first paragraph is not reported
    // as a book without text. Cancelled() covers a stop that the walk itself did not notice.
    if (walker.Stopped || Builder.Cancelled()) {
        ErrorText.clear();
        return false;
    }
    if (Builder.ParagraphCount() == 0) {
        ErrorText = "The book holds no text";
        return false;
    }
    return true;
}
