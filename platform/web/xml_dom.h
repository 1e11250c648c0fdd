// XML DOM adaptor (in place of the DOMDocument object): a parsed tree of plain values, text in CP1252.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

struct XmlNode {
    bool element = false;
    // The element's name, or "#text", "#cdata-section", "#comment", "#processing-instruction".
    std::string name;
    // A text, CDATA, comment or processing-instruction node's own content (empty for an element).
    // Every text here is CP1252; characters outside CP1252 become '?'.
    std::string value;
    std::vector<std::pair<std::string, std::string>> attributes;
    // Child nodes in document order; text made only of whitespace is dropped.
    std::vector<XmlNode> children;

    // The attribute's value, or nullptr when the element has none of that name (names are exact).
    const std::string* attribute(std::string_view attrName) const;
    // All text inside the node: for an element its descendants' text and CDATA joined in document
    // order (comments left out); for any other node its value.
    std::string text() const;
};

// Nesting deeper than this is refused as not well-formed: replies are two or three levels deep.
inline constexpr int kXmlMaxDepth = 64;
// More elements in a document, or attributes on one element or in all, are refused: the largest replies
// (server lists) hold a few hundred elements with a handful of attributes each. The caps keep the tree's
// memory and the building time in proportion to a reply's size.
inline constexpr int kXmlMaxElements = 65536;
inline constexpr int kXmlMaxAttributesPerElement = 64;
inline constexpr int kXmlMaxAttributes = 65536;

// Parses a document (encoding from its declaration or BOM, UTF-8 otherwise). The root element, or
// nothing when the text is not well-formed XML, has no root, nests deeper than kXmlMaxDepth or breaks
// one of the caps above. With cancel set, the parse gives up (nothing) soon after the flag turns true.
std::optional<XmlNode> parseXmlDocument(const char* data, std::size_t size,
                                        const std::atomic<bool>* cancel = nullptr);

} // namespace platform
