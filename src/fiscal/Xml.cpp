#include "fiscal/Xml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
#include <mutex>

#include "platform/Text.h"

namespace fiscal {
namespace {

void InitParser() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// A document type declaration stops the parser at once: it is the only way to declare
// entities, whose expansion could make a small document huge, or to name outside files.
void OnDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    *static_cast<bool*>(parser->_private) = true;
    xmlStopParser(parser);
}

std::string ParserMessage(xmlParserCtxtPtr parser) {
    const xmlError* error = xmlCtxtGetLastError(parser);
    if (!error || !error->message) return "XML inválido";
    return "XML inválido: " + std::string(platform::Trim(error->message)) + " (linha " + std::to_string(error->line) +
           ")";
}

bool IsElement(const xmlNode* node) { return node->type == XML_ELEMENT_NODE; }

bool HasName(const xmlNode* node, std::string_view name) {
    return IsElement(node) && reinterpret_cast<const char*>(node->name) == name;
}

// Walks the tree without recursion: a document that slipped past the parser's own
// limit must not exhaust the stack here.
void CheckDepth(const xmlNode* root) {
    int depth = 1;
    const xmlNode* node = root;
    while (node) {
        if (IsElement(node) && depth > kMaxXmlDepth)
            throw XmlError("XML com profundidade maior que a permitida (" + std::to_string(kMaxXmlDepth) + ")");
        if (node->children) {
            node = node->children;
            ++depth;
            continue;
        }
        while (node && !node->next && node != root) {
            node = node->parent;
            --depth;
        }
        if (!node || node == root) break;
        node = node->next;
    }
}

std::string ElementLabel(const XmlElement& element, std::string_view path) {
    return path.empty() ? element.Name() : std::string(path);
}

std::string_view Digits(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return {};
    const auto part = text.substr(at, count);
    for (const char c : part)
        if (c < '0' || c > '9') return {};
    return part;
}

int Number(std::string_view digits) {
    int value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

// "YYYY-MM-DD", optionally "Thh:mm[:ss[.fff]]" and a zone ("Z", "+hh:mm", "-hh:mm").
bool ParseDateTime(std::string_view text, platform::TDateTime& result) {
    const auto year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
    if (year.empty() || month.empty() || day.empty() || text[4] != '-' || text[7] != '-') return false;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    std::size_t at = 10;
    if (at < text.size() && text[at] == 'T') {
        const auto h = Digits(text, 11, 2), n = Digits(text, 14, 2);
        if (h.empty() || n.empty() || text[13] != ':') return false;
        hour = Number(h);
        minute = Number(n);
        at = 16;
        if (at < text.size() && text[at] == ':') {
            const auto s = Digits(text, 17, 2);
            if (s.empty()) return false;
            second = Number(s);
            at = 19;
            if (at < text.size() && text[at] == '.') {
                std::size_t end = at + 1;
                while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
                const auto fraction = text.substr(at + 1, std::min<std::size_t>(end - at - 1, 3));
                if (fraction.empty()) return false;
                millisecond = Number(fraction);
                for (std::size_t i = fraction.size(); i < 3; ++i) millisecond *= 10;
                at = end;
            }
        }
    }
    const auto zone = text.substr(at);
    const bool zoneOk = zone.empty() || zone == "Z" ||
                        (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && !Digits(zone, 1, 2).empty() &&
                         zone[3] == ':' && !Digits(zone, 4, 2).empty());
    const int m = Number(month), d = Number(day);
    if (!zoneOk || m < 1 || m > 12 || d < 1 || d > 31 || hour > 23 || minute > 59 || second > 59) return false;
    result = platform::EncodeDateTime(Number(year), m, d, hour, minute, second, millisecond);
    return platform::DecodeDate(result).day == d;  // 31 April and the like
}

} // namespace

std::string XmlElement::Name() const { return node_ ? reinterpret_cast<const char*>(node_->name) : std::string(); }

std::string XmlElement::NamespaceUri() const {
    return node_ && node_->ns && node_->ns->href ? reinterpret_cast<const char*>(node_->ns->href) : std::string();
}

XmlElement XmlElement::Child(std::string_view path) const {
    const xmlNode* node = node_;
    while (node && !path.empty()) {
        const auto slash = path.find('/');
        const auto step = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        const xmlNode* child = node->children;
        while (child && !HasName(child, step)) child = child->next;
        node = child;
    }
    return XmlElement(node);
}

std::vector<XmlElement> XmlElement::Children(std::string_view name) const {
    std::vector<XmlElement> result;
    if (!node_) return result;
    for (const xmlNode* child = node_->children; child; child = child->next)
        if (IsElement(child) && (name.empty() || HasName(child, name))) result.push_back(XmlElement(child));
    return result;
}

XmlElement XmlElement::Find(std::string_view name) const {
    const xmlNode* node = node_;
    while (node) {
        if (HasName(node, name)) return XmlElement(node);
        if (node->children) {
            node = node->children;
            continue;
        }
        while (node && node != node_ && !node->next) node = node->parent;
        if (!node || node == node_) break;
        node = node->next;
    }
    return {};
}

std::string XmlElement::Attribute(std::string_view name) const {
    if (!node_) return {};
    for (const xmlAttr* attribute = node_->properties; attribute; attribute = attribute->next) {
        if (reinterpret_cast<const char*>(attribute->name) != name) continue;
        xmlChar* value = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(attribute));
        std::string result = value ? reinterpret_cast<const char*>(value) : "";
        xmlFree(value);
        return result;
    }
    return {};
}

std::string XmlElement::Text(std::string_view path) const {
    const XmlElement element = Child(path);
    if (!element) return {};
    xmlChar* content = xmlNodeGetContent(element.node_);
    std::string result = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return result;
}

double XmlElement::Decimal(std::string_view path) const {
    const std::string text = Text(path);
    const auto value = platform::Trim(text);
    if (value.empty()) return 0;
    double result = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), result,
                                              std::chars_format::fixed);
    if (error != std::errc() || end != value.data() + value.size())
        throw XmlError("Valor numérico inválido em " + ElementLabel(*this, path) + ": " + text);
    return result;
}

long long XmlElement::Integer(std::string_view path) const {
    const std::string text = Text(path);
    const auto value = platform::Trim(text);
    if (value.empty()) return 0;
    long long result = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), result);
    if (error != std::errc() || end != value.data() + value.size())
        throw XmlError("Valor inteiro inválido em " + ElementLabel(*this, path) + ": " + text);
    return result;
}

platform::TDateTime XmlElement::DateTime(std::string_view path) const {
    const std::string text = Text(path);
    const auto value = platform::Trim(text);
    platform::TDateTime result;
    if (value.empty()) return result;
    if (!ParseDateTime(value, result))
        throw XmlError("Data inválida em " + ElementLabel(*this, path) + ": " + text);
    return result;
}

XmlDocument XmlDocument::Parse(std::string_view bytes) {
    if (bytes.size() > kMaxXmlBytes)
        throw XmlError("XML maior que o permitido (" + std::to_string(kMaxXmlBytes) + " bytes)");
    if (bytes.empty()) throw XmlError("XML vazio");
    InitParser();
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> parser(xmlNewParserCtxt(), &xmlFreeParserCtxt);
    if (!parser) throw XmlError("Memória insuficiente para ler o XML");
    bool documentType = false;
    parser->_private = &documentType;
    parser->sax->internalSubset = OnDocumentType;

    constexpr int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    std::shared_ptr<xmlDoc> doc(
        xmlCtxtReadMemory(parser.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, options),
        [](xmlDoc* d) { xmlFreeDoc(d); });
    if (documentType) throw XmlError("XML com declaração de tipo de documento (DOCTYPE) não é aceito");
    if (!doc || !parser->wellFormed) throw XmlError(ParserMessage(parser.get()));
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root) throw XmlError("XML sem elemento raiz");
    CheckDepth(root);

    XmlDocument result;
    result.doc_ = std::move(doc);
    return result;
}

XmlElement XmlDocument::Root() const { return doc_ ? XmlElement(xmlDocGetRootElement(doc_.get())) : XmlElement(); }

} // namespace fiscal
