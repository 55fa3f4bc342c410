#pragma once
// The safe XML reader of the fiscal documents (NF-e, NFC-e, their events, the tax
// authority's answers). Documents come from outside, so the parser reaches no network,
// refuses any document type declaration (and with it every entity beyond the five of
// XML itself), and refuses documents larger than kMaxXmlBytes or nested deeper than
// kMaxXmlDepth. Numbers and dates are read in the layout's own form, whatever the
// machine's locale.
//
//   const auto doc = fiscal::XmlDocument::Parse(bytes);      // raises fiscal::XmlError
//   const auto ide = doc.Find("infNFe").Child("ide");        // missing: an empty element
//   double total = doc.Find("ICMSTot").Decimal("vNF");       // "1234.50" -> 1234.5
//   for (const auto& det : doc.Find("infNFe").Children("det")) ...
//
// Elements are found by local name: namespace prefixes play no part.
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"

struct _xmlNode;
struct _xmlDoc;

namespace fiscal {

inline constexpr std::size_t kMaxXmlBytes = 10 * 1024 * 1024;
inline constexpr int kMaxXmlDepth = 64;

// A document that is not read: not well-formed, too large or too deep, with a document
// type declaration, or a value that is not of its element's form. The message (in the
// log's language) names the cause, the line or the element.
class XmlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An element of a parsed document, or the missing element (false in a test), which
// answers every question with an empty text, 0 or an empty list. Valid while its
// document lives.
class XmlElement {
public:
    XmlElement() = default;
    explicit operator bool() const { return node_ != nullptr; }

    std::string Name() const;          // local name ("infNFe")
    std::string NamespaceUri() const;  // "http://www.portalfiscal.inf.br/nfe"

    // The element reached by a path of local names separated by "/" ("emit/enderEmit"),
    // each step taking the first child of that name; this element for an empty path.
    XmlElement Child(std::string_view path) const;
    // Direct child elements of that name, in document order (all of them for an empty name).
    std::vector<XmlElement> Children(std::string_view name = {}) const;
    // The first element of that name in this element's subtree, itself included,
    // in document order.
    XmlElement Find(std::string_view name) const;
    // An attribute's value; empty when absent.
    std::string Attribute(std::string_view name) const;

    // The text of the element at the path (this one for an empty path), as written, blanks
    // kept; empty for a missing element.
    std::string Text(std::string_view path = {}) const;
    // Locale-free readings of that text: "1234.5678", "-3", "2024-03-15",
    // "2024-03-15T10:20:30-03:00". A missing or empty element reads 0 (day 0 for dates);
    // other text raises XmlError. Dates give the wall-clock time as written; the offset
    // from UTC is not applied.
    double Decimal(std::string_view path = {}) const;
    long long Integer(std::string_view path = {}) const;
    platform::TDateTime DateTime(std::string_view path = {}) const;

private:
    friend class XmlDocument;
    explicit XmlElement(const _xmlNode* node) : node_(node) {}
    const _xmlNode* node_ = nullptr;
};

class XmlDocument {
public:
    // An empty document: its root is the missing element.
    XmlDocument() = default;

    // Parses a whole document (any encoding its declaration names; UTF-8 by default).
    // Raises XmlError.
    static XmlDocument Parse(std::string_view bytes);

    bool Empty() const { return !doc_; }
    XmlElement Root() const;
    XmlElement Find(std::string_view name) const { return Root().Find(name); }

private:
    std::shared_ptr<_xmlDoc> doc_;
};

} // namespace fiscal
