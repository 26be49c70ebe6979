/*
 * Turns an EPUB container into the text, contents, metadata and cover of a TBookBuilder.
 * ReadEpubBook goes by stages, each needing the one before: the container file names the package,
 * the package names the documents, and the documents, once walked, give the paragraph numbers that
 * contents links lead to. The first two files are read with ReadMembers; the rest come through
 * TMemberStream, which unpacks on another thread while the calling thread parses, the two sharing
 * a map under one mutex. ResolveMemberPath turns package and contents links into member names, so
 * that manifest, archive and starts table use the same keys.
 */
#include "text/unitEpubImport.h"

#include "common/unitArchive.h"
#include "common/unitStreams.h"
#include "text/unitHtmlBook.h"

#include <algorithm>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace {

// Deepest nesting that the recursive walks of the navigation document and the NCX follow. What
// lies deeper is skipped, which bounds the stack they use.
constexpr int kMaxDepth = 512;

const char* const kMsgNotEpub = "The file is no EPUB book";
const char* const kMsgTooLarge = "Archive member is too large";

struct TManifestItem {
    // Full member name from ResolveMemberPath; never empty inside TPackage::Items, as ReadPackage
    // drops entries without one.
    std::string Path;
    std::string MediaType;
    std::string Properties;
};

struct TPackage {
    // Keyed by manifest id, so a walk over it follows the order of the ids, not that of the
    // manifest. When an id comes twice, the first entry stays.
    std::map<std::string, TManifestItem> Items;
    // Manifest ids in reading order, just as written: one may be empty, unknown or repeated, and
    // that is sorted out when ReadEpubBook looks them up.
    std::vector<std::string> Spine;
    // The spine's toc attribute, a manifest id; it settles which NCX is used when the manifest
    // lists several.
    std::string NcxId;
    // Manifest id from the meta element named "cover"; used only when no item has the cover-image
    // property.
    std::string CoverId;
};

int HexValue(char C)
{
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

// Replaces each % that two hex digits follow: "a%20b" gives "a b", as 2 * 16 + 0 = 32. Any other %
// stays, so "100%" comes out unchanged. The result may hold any byte, even a slash or a zero,
// which is why ResolveMemberPath checks the path after decoding.
std::string PercentDecoded(const std::string& S)
{
    std::string out;
    for (size_t i = 0; i < S.size(); ++i) {
        if (S[i] == '%' && i + 2 < S.size()) {
            const int hi = HexValue(S[i + 1]), lo = HexValue(S[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += S[i];
    }
    return out;
}

// Reads members on the calling thread, for the container and package files that must be known
// before the rest can be chosen. Every failure but TooLarge gets the same message; the archive's
// own detail is dropped.
TArchiveError ReadMembers(const std::string& FileName, const std::vector<std::string>& Names,
    int64_t Limit, std::map<std::string, std::string>& Data, std::string& ErrorText)
{
    std::string detail;
    const TArchiveError error
        = ReadArchiveMembers(FileName, TArchiveFormat::Zip, Names, Limit, Data, detail);
    if (error == TArchiveError::TooLarge)
        ErrorText = kMsgTooLarge;
    else if (error != TArchiveError::Ok)
        ErrorText = kMsgNotEpub;
    return error;
}

// The wanted members of an EPUB unpacked on a thread of their own, taken one by one as they come.
class TMemberStream {
public:
    TMemberStream(
        const std::string& FileName, const std::vector<std::string>& Wanted, int64_t Limit)
    {
        // FileName, Wanted and Limit are captured by value, so the thread does not depend on the
        // caller's objects. It does use this, hence the deleted copying and the wait in the
        // destructor.
        const auto read = [this, FileName, Wanted, Limit] {
            // Stands until ReadArchiveMembers returns, so that an exception is recorded as a
            // failure and not as Ok.
            TArchiveError error = TArchiveError::CannotRead;
            try {
                error = ReadArchiveMembers(
                    FileName, TArchiveFormat::Zip, Wanted, Limit,
                    [this](const std::string& Name, std::string&& Bytes) {
                        std::lock_guard<std::mutex> lock(FMutex);
                        // Members may come in another order than Take asks for them, so they wait
                        // here under their names.
                        FArrived.emplace(Name, std::move(Bytes));
                        FChanged.notify_all();
                        return !FStopped;
                    },
                    FDetail);
            } catch (...) {
                // The waiting reader must not wait for ever; Finish hands the exception on.
                End(error);
                throw;
            }
            End(error);
        };
        try {
            // The async policy forces a real thread: with the default one the work could be put
            // off until get(), and Take would wait for ever. In the fallback, End has run before
            // the constructor returns, so Take does not block and FReading stays invalid.
            FReading = std::async(std::launch::async, read);
        } catch (const std::system_error&) {
            // Without a thread the members are all unpacked first.
            read();
        }
    }
    // The flag is set before the wait, so that leaving ReadEpubBook early need not sit through the
    // whole archive. The lock is released first, as the thread needs it to deliver a member and to
    // end; waiting with it held would deadlock.
    ~TMemberStream()
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FStopped = true;
        }
        if (FReading.valid())
            FReading.wait();
    }
    TMemberStream(const TMemberStream&) = delete;
    TMemberStream& operator=(const TMemberStream&) = delete;

    // Waits for the member Name; false when the archive ended (or failed) without it.
    bool Take(const std::string& Name, std::string& Bytes)
    {
        std::unique_lock<std::mutex> lock(FMutex);
        // The end must wake this wait too, or a member that the package lists and the archive
        // lacks would be waited for without end. The map is searched even after the end, since the
        // member may have come before it.
        FChanged.wait(lock, [&] { return FEnded || FArrived.count(Name) != 0; });
        const auto it = FArrived.find(Name);
        if (it == FArrived.end())
            return false;
        // Moved out and erased, so the bytes are held only once. A name can therefore be taken
        // once, which fits the reading order, where each path stands once.
        Bytes = std::move(it->second);
        FArrived.erase(it);
        return true;
    }
    // Waits for the end of the unpacking; the members not taken go into Rest. False, with the
    // error's text, when the archive could not be read or holds too much.
    bool Finish(std::map<std::string, std::string>& Rest, std::string& ErrorText)
    {
        // get() also throws again what the thread threw. It must come before the lock, as the
        // thread needs FMutex in End.
        if (FReading.valid())
            FReading.get();
        std::lock_guard<std::mutex> lock(FMutex);
        if (FError == TArchiveError::TooLarge)
            ErrorText = kMsgTooLarge;
        else if (FError != TArchiveError::Ok)
            ErrorText = kMsgNotEpub;
        Rest = std::move(FArrived);
        return FError == TArchiveError::Ok;
    }

private:
    void End(TArchiveError Error)
    {
        // Error and flag change under one lock, so whoever sees FEnded also sees the final FError.
        std::lock_guard<std::mutex> lock(FMutex);
        FError = Error;
        FEnded = true;
        FChanged.notify_all();
    }

    // Guards FArrived, FError, FEnded and FStopped.
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::map<std::string, std::string> FArrived;
    std::string FDetail;
    TArchiveError FError = TArchiveError::Ok;
    bool FEnded = false;
    bool FStopped = false;
    // Declared last and so destroyed first, while the mutex, condition and map that the thread
    // uses still exist.
    std::future<void> FReading;
};

// Fills Package and the builder's metadata in one pass. The metadata goes straight into Builder,
// so it stays there even if a later stage fails and ReadEpubBook returns false.
void ReadPackage(
    const xmlNode* Root, const std::string& OpfPath, TBookBuilder& Builder, TPackage& Package)
{
    for (const xmlNode* part = Root->children; part != nullptr; part = part->next) {
        if (IsElement(part, "metadata")) {
            for (const xmlNode* m = part->children; m != nullptr; m = m->next) {
                const std::string name = LocalName(m);
                // The first title, language and description that have text win; an empty one
                // leaves room for the next.
                if (name == "title" && Builder.Title.empty())
                    Builder.Title = TextOf(m);
                else if (name == "creator") {
                    // A creator without a role counts as an author; one with another role, such as
                    // a translator, does not.
                    const std::string role = AttributeOf(m, "role");
                    if (role.empty() || role == "aut")
                        Builder.Authors.push_back(TextOf(m));
                } else if (name == "language" && Builder.Language.empty())
                    Builder.Language = TextOf(m);
                else if (name == "description" && Builder.Annotation.empty())
                    Builder.Annotation = TextOf(m);
                else if (name == "meta" && AttributeOf(m, "name") == "cover")
                    Package.CoverId = AttributeOf(m, "content");
            }
        } else if (IsElement(part, "manifest")) {
            for (const xmlNode* item = part->children; item != nullptr; item = item->next) {
                if (!IsElement(item, "item"))
                    continue;
                TManifestItem entry;
                // Links in the package are relative to its own folder: in "OEBPS/content.opf",
                // "ch1.xhtml" becomes "OEBPS/ch1.xhtml".
                entry.Path = ResolveMemberPath(OpfPath, AttributeOf(item, "href"));
                entry.MediaType = AttributeOf(item, "media-type");
                entry.Properties = AttributeOf(item, "properties");
                const std::string id = AttributeOf(item, "id");
                if (!id.empty() && !entry.Path.empty())
                    Package.Items.emplace(id, std::move(entry));
            }
        } else if (IsElement(part, "spine")) {
            Package.NcxId = AttributeOf(part, "toc");
            for (const xmlNode* ref = part->children; ref != nullptr; ref = ref->next)
                if (IsElement(ref, "itemref"))
                    Package.Spine.push_back(AttributeOf(ref, "idref"));
        }
    }
}

bool IsDocumentType(const std::string& MediaType)
{
    // A missing type passes, so that a spine entry is not lost for want of the attribute.
    return MediaType == "application/xhtml+xml" || MediaType == "text/html" || MediaType.empty();
}

// Turns contents links into entries with paragraph numbers. Both references are to locals of
// ReadEpubBook, and Starts must be complete before the walk, as a link whose target is not in it
// is dropped.
struct TContentsWalk {
    const std::map<std::string, int>& Starts;
    std::vector<TFoundEntry>& Entries;

    // Paragraphs count from 1, so 0 means not found. An unknown fragment falls back to the start
    // of its document: if only "ch2.xhtml" is known, at 40, then "ch2.xhtml#s3" gives 40 too.
    int ParagraphOf(const std::string& Path, const std::string& Fragment) const
    {
        if (!Fragment.empty()) {
            const auto it = Starts.find(Path + "#" + Fragment);
            if (it != Starts.end())
                return it->second;
        }
        const auto it = Starts.find(Path);
        return it != Starts.end() ? it->second : 0;
    }
    // Leaves out an entry without a name or a known target. A span without a link ends here too,
    // as its empty href resolves to an empty path.
    void Add(const std::string& Name, const std::string& From, const std::string& Href, int Level)
    {
        std::string fragment;
        const std::string path = ResolveMemberPath(From, Href, &fragment);
        const int paragraph = path.empty() ? 0 : ParagraphOf(path, fragment);
        if (paragraph > 0 && !Name.empty())
            Entries.push_back({ Name, paragraph, Level });
    }

    // The nav document: its "toc" nav's lists, nested ones after their parent entry. Lists is
    // the number of lists around Node.
    void NavList(const xmlNode* Node, const std::string& From, int Depth, int Lists)
    {
        if (Depth > kMaxDepth)
            return;
        for (const xmlNode* n = Node; n != nullptr; n = n->next) {
            if (n->type != XML_ELEMENT_NODE)
                continue;
            if (IsElement(n, "a") || IsElement(n, "span")) {
                // Lists gives the level, while Depth only guards the recursion. A link in the
                // outermost list has Lists 1 and level 0, one in a list nested there has Lists 2
                // and level 1; max keeps a link outside any list at 0.
                Add(TextOf(n), From, AttributeOf(n, "href"), std::max(0, Lists - 1));
                continue;
            }
            const bool list = IsElement(n, "ol") || IsElement(n, "ul");
            NavList(n->children, From, Depth + 1, Lists + (list ? 1 : 0));
        }
    }
    // Depth is the contents level as well, since each call goes exactly one navPoint further in. A
    // point is added before its children, which keeps the entries in document order.
    void NcxPoints(const xmlNode* Node, const std::string& From, int Depth)
    {
        if (Depth > kMaxDepth)
            return;
        for (const xmlNode* n = Node; n != nullptr; n = n->next) {
            // The children of a navPoint include its label and content, which are passed over
            // here.
            if (!IsElement(n, "navPoint"))
                continue;
            const xmlNode* label = ChildElement(n, "navLabel");
            Add(TextOf(ChildElement(label, "text")), From,
                AttributeOf(ChildElement(n, "content"), "src"), Depth);
            NcxPoints(n->children, From, Depth + 1);
        }
    }
};

// Searches depth first and stops at the first nav of type "toc". On the way AnyNav gets the first
// nav of whatever type, for the caller to fall back on; it must be null at the start.
const xmlNode* FindTocNav(const xmlNode* Node, int Depth, const xmlNode*& AnyNav)
{
    if (Depth > kMaxDepth)
        return nullptr;
    for (const xmlNode* n = Node; n != nullptr; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (IsElement(n, "nav")) {
            if (AnyNav == nullptr)
                AnyNav = n;
            if (AttributeOf(n, "type") == "toc")
                return n;
        }
        if (const xmlNode* found = FindTocNav(n->children, Depth + 1, AnyNav))
            return found;
    }
    return nullptr;
}

TXmlDoc ParseDocument(const std::string& Bytes)
{
    bool wellFormed = false;
    TXmlDoc doc = ParseXml(Bytes, &wellFormed);
    // Tag soup, or entities an XHTML DTD would have defined: the HTML parser knows them.
    if (!wellFormed || !doc)
        doc = ParseHtml(Bytes);
    return doc;
}

} // namespace

// The steps depend on their order. From "OEBPS/text/ch1.xhtml", the link "../img/a.png#x" gives
// "OEBPS/img/a.png" and the fragment "x".
std::string ResolveMemberPath(
    const std::string& From, const std::string& Href, std::string* Fragment)
{
    std::string href = Href;
    // Looked for before decoding, so that an encoded %23 stays part of the name.
    const size_t hash = href.find('#');
    if (Fragment != nullptr)
        *Fragment
            = hash == std::string::npos ? std::string() : PercentDecoded(href.substr(hash + 1));
    if (hash != std::string::npos)
        href.erase(hash);
    // Also tested before decoding: a plain colon marks a scheme, as in "mailto:", while %3A
    // belongs to a name.
    if (href.find(':') != std::string::npos || href.find('?') != std::string::npos)
        return std::string();
    if (href.empty()) {
        // A bare fragment leads into From itself.
        return hash != std::string::npos ? From : std::string();
    }
    href = PercentDecoded(href);
    // Tested after decoding, so "%2Fa" is refused like "/a". Decoding leaves at least one
    // character of a non-empty string, so href[0] exists.
    if (href[0] == '/' || href.find('\\') != std::string::npos
        || href.find('\0') != std::string::npos)
        return std::string();
    const size_t slash = From.rfind('/');
    const std::string joined
        = (slash == std::string::npos ? std::string() : From.substr(0, slash + 1)) + href;
    std::vector<std::string> parts;
    size_t start = 0;
    // After a trailing slash start equals the size; the part is then empty and is skipped, as
    // between two slashes.
    while (start <= joined.size()) {
        size_t end = joined.find('/', start);
        if (end == std::string::npos)
            end = joined.size();
        const std::string part = joined.substr(start, end - start);
        if (part == "..") {
            // Nothing is left to climb out of: "../../x" from "a/b" removes "a" at the first ".."
            // and is refused at the second.
            if (parts.empty())
                return std::string();
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string path;
    for (const std::string& p : parts)
        path += (path.empty() ? "" : "/") + p;
    return path;
}

bool ReadEpubBook(const std::string& FileName, TBookBuilder& Builder, std::string& ErrorText)
{
    struct stat st { };
    if (::stat(FileName.c_str(), &st) != 0) {
        ErrorText = kMsgNotEpub;
        return false;
    }
    // For a file of 1 MiB the limit is 64 + 40 = 104 MiB.
    const int64_t limit
        = kEpubBaseUnpackLimit + kEpubUnpackRatio * static_cast<int64_t>(st.st_size);
    std::map<std::string, std::string> members;
    static const std::string kContainer = "META-INF/container.xml";
    if (ReadMembers(FileName, { kContainer }, limit, members, ErrorText) != TArchiveError::Ok)
        return false;
    std::string opfPath;
    {
        TXmlDoc container = ParseXml(members[kContainer]);
        const xmlNode* root = container ? xmlDocGetRootElement(container.get()) : nullptr;
        const xmlNode* rootfiles = ChildElement(root, "rootfiles");
        // Takes the first rootfile whose path resolves. With an empty From the path counts from
        // the container's root.
        for (const xmlNode* n = rootfiles != nullptr ? rootfiles->children : nullptr;
             n != nullptr && opfPath.empty(); n = n->next)
            if (IsElement(n, "rootfile"))
                opfPath = ResolveMemberPath(std::string(), AttributeOf(n, "full-path"));
    }
    members.clear();
    if (opfPath.empty()) {
        ErrorText = kMsgNotEpub;
        return false;
    }
    if (ReadMembers(FileName, { opfPath }, limit, members, ErrorText) != TArchiveError::Ok)
        return false;
    TPackage package;
    {
        TXmlDoc opf = ParseXml(members[opfPath]);
        const xmlNode* root = opf ? xmlDocGetRootElement(opf.get()) : nullptr;
        if (root == nullptr || !IsElement(root, "package")) {
            ErrorText = kMsgNotEpub;
            return false;
        }
        ReadPackage(root, opfPath, Builder, package);
    }
    members.clear();

    // The reading order: each document once, at its first place (a spine that repeats itself
    // does not loop); without a spine, the manifest's documents.
    std::vector<std::string> order;
    std::set<std::string> seen;
    // Remembers paths, not ids, so two ids for the same file still give one document.
    auto take = [&](const std::string& Id) {
        const auto it = package.Items.find(Id);
        if (it != package.Items.end() && IsDocumentType(it->second.MediaType)
            && seen.insert(it->second.Path).second)
            order.push_back(it->second.Path);
    };
    for (const std::string& id : package.Spine)
        take(id);
    // Also reached when the spine names nothing usable. The documents then follow the order of
    // their ids, and the type must be stated, which the spine does not ask for.
    if (order.empty())
        for (const auto& item : package.Items)
            if (item.second.MediaType == "application/xhtml+xml"
                && item.second.Properties.find("nav") == std::string::npos)
                take(item.first);

    std::string navPath, ncxPath, coverPath;
    for (const auto& item : package.Items) {
        const TManifestItem& m = item.second;
        if (m.Properties.find("nav") != std::string::npos && navPath.empty())
            navPath = m.Path;
        if (m.Properties.find("cover-image") != std::string::npos)
            coverPath = m.Path;
        // The first NCX found serves, unless another one is named by the spine.
        if (m.MediaType == "application/x-dtbncx+xml"
            && (ncxPath.empty() || item.first == package.NcxId))
            ncxPath = m.Path;
    }
    if (coverPath.empty() && !package.CoverId.empty()) {
        const auto it = package.Items.find(package.CoverId);
        if (it != package.Items.end())
            coverPath = it->second.Path;
    }
    // Told before the long reading starts, as soon as the package is known to name no cover.
    if (coverPath.empty() && Builder.CoverMissing)
        Builder.CoverMissing();
    std::vector<std::string> wanted = order;
    for (const std::string* p : { &navPath, &ncxPath, &coverPath })
        if (!p->empty())
            wanted.push_back(*p);

    // The documents are unpacked on another thread while those already there are parsed and
    // walked: unpacking is a good part of the reading. A stopped import stops the unpacking.
    TMemberStream stream(FileName, wanted, limit);
    // First paragraph of each target, keyed "path" or "path#id" as ParagraphOf looks it up.
    std::map<std::string, int> starts;
    std::vector<TFoundEntry> headings;
    Builder.StartReading(static_cast<int>(order.size()));
    int done = 0;
    for (const std::string& path : order) {
        // done goes up for skipped documents too, which keeps it in step with the total given to
        // StartReading.
        if (!Builder.PartRead(done++)) {
            ErrorText.clear();
            return false;
        }
        std::string bytes;
        // A document the archive lacks is passed over; a failed archive shows up in Finish.
        if (!stream.Take(path, bytes))
            continue;
        TXmlDoc doc = ParseDocument(bytes);
        // Gives the memory back at once, where clear() could keep it; the parsed tree is all that
        // is needed now.
        std::string().swap(bytes);
        xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
        if (root == nullptr)
            continue;
        Builder.StartPage();
        // The number the next paragraph will get: 11 after ten paragraphs. It must be taken before
        // AddHtmlBody adds some.
        starts.emplace(path, Builder.ParagraphCount() + 1);
        std::map<std::string, int> ids;
        AddHtmlBody(Builder, root, headings, &ids);
        for (const auto& id : ids)
            starts.emplace(path + "#" + id.first, id.second);
        // A full builder ends the reading, not the import: contents and cover are still made.
        if (Builder.Full())
            break;
    }
    if (!Builder.PartRead(done)) {
        ErrorText.clear();
        return false;
    }
    // Must follow the last Take, as it empties the stream; members then holds what was not taken.
    if (!stream.Finish(members, ErrorText))
        return false;
    if (Builder.ParagraphCount() == 0) {
        ErrorText = "The book holds no text";
        return false;
    }

    std::vector<TFoundEntry> entries;
    TContentsWalk contents { starts, entries };
    if (!navPath.empty() && members.count(navPath) != 0) {
        TXmlDoc nav = ParseDocument(members[navPath]);
        const xmlNode* root = nav ? xmlDocGetRootElement(nav.get()) : nullptr;
        const xmlNode* any = nullptr;
        const xmlNode* toc = FindTocNav(root, 0, any);
        if (toc == nullptr)
            toc = any;
        if (toc != nullptr)
            contents.NavList(toc->children, navPath, 0, 0);
    }
    // Also tried when the navigation document gave no entry that leads to a paragraph.
    if (entries.empty() && !ncxPath.empty() && members.count(ncxPath) != 0) {
        TXmlDoc ncx = ParseXml(members[ncxPath]);
        const xmlNode* root = ncx ? xmlDocGetRootElement(ncx.get()) : nullptr;
        if (const xmlNode* navMap = ChildElement(root, "navMap"))
            contents.NcxPoints(navMap->children, ncxPath, 0);
    }
    // The headings met in the text serve only when neither source gave an entry.
    for (const TFoundEntry& e : entries.empty() ? headings : entries)
        Builder.AddContentsEntryAt(e.Name, e.Paragraph, e.Level);
    if (!coverPath.empty() && members.count(coverPath) != 0)
        Builder.CoverBytes = std::move(members[coverPath]);
    return true;
}
