// unitHtmlBook: HTML and XHTML documents as books, and the XML parsing the FB2 and EPUB imports
// share. Documents are parsed by libxml2 with the network, DTD loading and entity substitution
// off and its size and depth limits kept; an entity reference is never expanded into the text.
#pragma once

#include "text/unitBookBuilder.h"

#include <libxml/tree.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct TXmlDocFree {
    void operator()(xmlDoc* Doc) const { xmlFreeDoc(Doc); }
};
using TXmlDoc = std::unique_ptr<xmlDoc, TXmlDocFree>;

// An XML document, or nullptr when nothing could be made of the bytes. A document that is not
// well formed is recovered as far as it goes; bytes that break their declared (or the default
// UTF-8) encoding are read again as Windows-1251, the encoding of most such books. WellFormed
// tells whether the first reading went through without fault.
TXmlDoc ParseXml(std::string_view Bytes, bool* WellFormed = nullptr);
// An HTML document, parsed as browsers do (tag soup included), in its declared or detected
// encoding.
TXmlDoc ParseHtml(std::string_view Bytes);

// The element's name without its namespace prefix, lower-cased for HTML ("" for other nodes).
std::string LocalName(const xmlNode* Node);
bool IsElement(const xmlNode* Node, const char* Name);
// An attribute by local name, whatever its namespace; "" when missing.
std::string AttributeOf(const xmlNode* Node, const char* Name);
// The first child element of that local name, or nullptr.
xmlNode* ChildElement(const xmlNode* Node, const char* Name);
// The text of the element and its descendants (entity references left out), spaces collapsed.
std::string TextOf(const xmlNode* Node);

// A contents entry found in a document: its name and the paragraph it leads to.
struct TFoundEntry {
    std::string Name;
    int Paragraph;
    // 0 for a top entry, 1 for one nested in it, and so on.
    int Level = 0;
};

// Walks an HTML or XHTML body into the builder: headings become titles (each opening a page
// after text) and are listed in Headings; blockquotes and epigraph blocks become epigraphs,
// verse-like blocks poems, the rest normal paragraphs. Script, style and the like are dropped,
// links and emphasis kept as their text. Ids records the paragraph each element id leads to.
void AddHtmlBody(TBookBuilder& Builder, xmlNode* Root, std::vector<TFoundEntry>& Headings,
    std::map<std::string, int>* Ids);

// A whole HTML or XHTML file: title and author from its head, headings as the contents. False
// with ErrorText when it cannot be read at all, with ErrorText empty when the person stopped the
// import (the page is the one part of Builder's reading step).
bool ReadHtmlBook(std::string_view Bytes, TBookBuilder& Builder, std::string& ErrorText);
