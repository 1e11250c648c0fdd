// DOM adaptor on QtXml: the Qt tree is copied into plain values so callers never touch Qt types and a
// parsed reply can be handed between threads.
#include "platform/web/xml_dom.h"

#include "platform/core/cp1252.h"

#include <QByteArray>
#include <QDomDocument>
#include <QDomNode>
#include <QXmlStreamReader>

namespace platform {
namespace {

// Reply text in the game's code page; a character it lacks (and the C1 control codes) becomes '?'.
char toCp1252(uint32_t cp)
{
    if (cp >= 0x80 && cp < 0xA0)
        return '?';
    int b = unicodeToCp1252(static_cast<char32_t>(cp));
    return b < 0 ? '?' : static_cast<char>(b);
}

std::string toAnsi(const QString& s)
{
    std::string out;
    out.reserve(static_cast<size_t>(s.size()));
    for (uint cp : s.toUcs4())
        out.push_back(toCp1252(cp));
    return out;
}

bool isBlank(const QString& s)
{
    for (QChar c : s)
        if (!c.isSpace())
            return false;
    return true;
}

XmlNode convert(const QDomNode& node)
{
    XmlNode out;
    if (node.isElement()) {
        out.element = true;
        out.name = toAnsi(node.nodeName());
        QDomNamedNodeMap attrs = node.attributes();
        const int count = attrs.count();
        out.attributes.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            QDomNode a = attrs.item(i);
            out.attributes.emplace_back(toAnsi(a.nodeName()), toAnsi(a.nodeValue()));
        }
        for (QDomNode c = node.firstChild(); !c.isNull(); c = c.nextSibling()) {
            if ((c.isText() || c.isCDATASection()) && isBlank(c.nodeValue()))
                continue;
            out.children.push_back(convert(c));
        }
        return out;
    }
    if (node.isCDATASection())
        out.name = "#cdata-section";
    else if (node.isText())
        out.name = "#text";
    else if (node.isComment())
        out.name = "#comment";
    else
        out.name = "#processing-instruction";
    out.value = toAnsi(node.nodeValue());
    return out;
}

// Checks well-formedness, depth and the element and attribute caps in one linear pass before the DOM is
// built, so deep nesting never reaches recursive code and a reply of many small elements or of one element
// with many attributes never reaches the DOM (whose attribute access is linear per item).
bool withinDepth(const QByteArray& bytes)
{
    QXmlStreamReader reader(bytes);
    int depth = 0, elements = 0, attributes = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (++depth > kXmlMaxDepth || ++elements > kXmlMaxElements)
                return false;
            const int n = reader.attributes().size();
            attributes += n;
            if (n > kXmlMaxAttributesPerElement || attributes > kXmlMaxAttributes)
                return false;
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::DTD:
            return false; // replies need no DTD, and refusing it rules out entity expansion attacks
        case QXmlStreamReader::EntityReference:
            return false;
        default:
            break;
        }
    }
    return !reader.hasError();
}

// A linear scan of the raw bytes before any XML reader sees them: Qt's stream reader compares each new
// attribute of an element with all the earlier ones, so one element with hundreds of thousands of
// attributes is quadratic inside it, before any count of ours could stop it. Counts the '=' outside quotes
// in each tag (at least its attributes); "<!" and "<?" tags are skipped.
bool attributesPlausible(const char* data, std::size_t size)
{
    bool inTag = false, counting = false;
    char quote = 0;
    int equals = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (!inTag) {
            if (c == '<') {
                inTag = true;
                counting = i + 1 < size && data[i + 1] != '!' && data[i + 1] != '?';
                equals = 0;
                quote = 0;
            }
            continue;
        }
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = counting ? c : 0;
        } else if (c == '>') {
            inTag = false;
        } else if (c == '=' && counting && ++equals > kXmlMaxAttributesPerElement) {
            return false;
        }
    }
    return true;
}

} // namespace

const std::string* XmlNode::attribute(std::string_view attrName) const
{
    for (const auto& a : attributes)
        if (a.first == attrName)
            return &a.second;
    return nullptr;
}

namespace {
void appendText(const XmlNode& node, std::string& out)
{
    for (const XmlNode& c : node.children) {
        if (c.element)
            appendText(c, out);
        else if (c.name == "#text" || c.name == "#cdata-section")
            out += c.value;
    }
}
} // namespace

std::string XmlNode::text() const
{
    if (!element)
        return value;
    std::string out;
    appendText(*this, out);
    return out;
}

std::optional<XmlNode> parseXmlDocument(const char* data, std::size_t size)
{
    if (!data || size == 0 || size > static_cast<std::size_t>(INT32_MAX / 2))
        return std::nullopt;
    if (!attributesPlausible(data, size))
        return std::nullopt;
    QByteArray bytes(data, static_cast<int>(size));
    if (!withinDepth(bytes))
        return std::nullopt;
    QDomDocument doc;
    if (!doc.setContent(bytes, false))
        return std::nullopt;
    QDomElement root = doc.documentElement();
    if (root.isNull())
        return std::nullopt;
    return convert(root);
}

} // namespace platform
