// DOM adaptor on Qt's stream reader: the document becomes a tree of plain values, so callers never touch
// Qt types and a parsed reply can be handed between threads.
#include "platform/web/xml_dom.h"

#include "platform/core/cp1252.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <vector>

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

bool cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

// One open element while the tree is built, and whether its last child is a run of text (or CDATA) that
// holds only whitespace so far: such a run is dropped once it ends, so a pretty-printed reply has element
// children only. The stream reader may hand one run over in several pieces; they join into one node.
struct OpenElement {
    XmlNode node;
    bool inTextRun = false;
    bool runBlank = false;
};

void endTextRun(OpenElement& e)
{
    if (e.inTextRun && e.runBlank)
        e.node.children.pop_back();
    e.inTextRun = false;
}

void addLeaf(OpenElement& e, const char* name, std::string value)
{
    endTextRun(e);
    XmlNode leaf;
    leaf.name = name;
    leaf.value = std::move(value);
    e.node.children.push_back(std::move(leaf));
}

// Builds the tree in one linear pass of the stream reader, checking well-formedness, depth and the element
// and attribute caps as it goes (deep nesting never reaches recursive code; a reply over a cap is dropped
// without finishing). The cancel flag is read every few tokens, so an abandoned parse ends at once.
std::optional<XmlNode> buildTree(const QByteArray& bytes, const std::atomic<bool>* cancel)
{
    QXmlStreamReader reader(bytes);
    reader.setNamespaceProcessing(false); // names are kept as written, prefixes included
    std::vector<OpenElement> open;
    std::optional<XmlNode> root;
    int elements = 0, attributes = 0;
    for (unsigned tokens = 0; !reader.atEnd(); ++tokens) {
        if ((tokens & 63) == 0 && cancelled(cancel))
            return std::nullopt;
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QXmlStreamAttributes attrs = reader.attributes();
            const int n = attrs.size();
            attributes += n;
            if (static_cast<int>(open.size()) >= kXmlMaxDepth || ++elements > kXmlMaxElements ||
                n > kXmlMaxAttributesPerElement || attributes > kXmlMaxAttributes)
                return std::nullopt;
            if (!open.empty())
                endTextRun(open.back());
            OpenElement e;
            e.node.element = true;
            e.node.name = toAnsi(reader.qualifiedName().toString());
            e.node.attributes.reserve(static_cast<std::size_t>(n));
            for (const QXmlStreamAttribute& a : attrs)
                e.node.attributes.emplace_back(toAnsi(a.qualifiedName().toString()), toAnsi(a.value().toString()));
            open.push_back(std::move(e));
            break;
        }
        case QXmlStreamReader::EndElement: {
            endTextRun(open.back());
            XmlNode done = std::move(open.back().node);
            open.pop_back();
            if (open.empty())
                root = std::move(done);
            else
                open.back().node.children.push_back(std::move(done));
            break;
        }
        case QXmlStreamReader::Characters: {
            if (open.empty())
                break;
            OpenElement& e = open.back();
            const char* name = reader.isCDATA() ? "#cdata-section" : "#text";
            const QString text = reader.text().toString();
            if (e.inTextRun && e.node.children.back().name == name) {
                e.node.children.back().value += toAnsi(text);
                e.runBlank = e.runBlank && isBlank(text);
            } else {
                addLeaf(e, name, toAnsi(text));
                e.inTextRun = true;
                e.runBlank = isBlank(text);
            }
            break;
        }
        case QXmlStreamReader::Comment:
            if (!open.empty())
                addLeaf(open.back(), "#comment", toAnsi(reader.text().toString()));
            break;
        case QXmlStreamReader::ProcessingInstruction:
            if (!open.empty())
                addLeaf(open.back(), "#processing-instruction", toAnsi(reader.processingInstructionData().toString()));
            break;
        case QXmlStreamReader::DTD:
            return std::nullopt; // replies need no DTD, and refusing it rules out entity expansion attacks
        case QXmlStreamReader::EntityReference:
            return std::nullopt;
        default:
            break;
        }
    }
    if (reader.hasError() || !root)
        return std::nullopt;
    return root;
}

// A linear scan of the raw bytes before any XML reader sees them: Qt's stream reader compares each new
// attribute of an element with all the earlier ones, so one element with hundreds of thousands of
// attributes is quadratic inside it, before any count of ours could stop it. Counts the '=' outside quotes
// in each tag (at least its attributes); "<!" and "<?" tags are skipped.
bool attributesPlausible(const char* data, std::size_t size, const std::atomic<bool>* cancel)
{
    bool inTag = false, counting = false;
    char quote = 0;
    int equals = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if ((i & 0xFFFF) == 0 && cancelled(cancel))
            return false;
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

std::optional<XmlNode> parseXmlDocument(const char* data, std::size_t size, const std::atomic<bool>* cancel)
{
    if (!data || size == 0 || size > static_cast<std::size_t>(INT32_MAX / 2))
        return std::nullopt;
    if (!attributesPlausible(data, size, cancel))
        return std::nullopt;
    return buildTree(QByteArray(data, static_cast<int>(size)), cancel);
}

} // namespace platform
