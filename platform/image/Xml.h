#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Image {

class XmlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An XML document held as a flat list of nodes, so that no walk over it (parsing, writing,
// destruction) recurses however deep it nests. Entities other than the five predefined ones and
// character references are refused, never expanded; comments and processing instructions are dropped.
// Used by one thread at a time.
class XmlDocument {
public:
    using Node = uint32_t;
    static constexpr Node none = UINT32_MAX;
    // Deeper elements are refused: the renderer's own parser stops at this depth.
    static constexpr uint32_t maxDepth = 256;

    // Parses UTF-8 text (a leading byte-order mark is skipped); XmlError when it is not well-formed XML.
    static XmlDocument parse(std::string_view text);

    // The document element.
    Node root() const { return 0; }
    bool isElement(Node node) const { return nodes_[node].element; }
    // An element's qualified name as written.
    const std::string& name(Node node) const { return nodes_[node].text; }
    Node firstChild(Node node) const { return nodes_[node].firstChild; }
    Node nextSibling(Node node) const { return nodes_[node].nextSibling; }

    // An attribute's value with references resolved, or null when the element does not specify it.
    const std::string* attribute(Node element, std::string_view name) const;
    void setAttribute(Node element, std::string_view name, std::string_view value);

    // The document as UTF-8 text.
    std::string write() const;

private:
    struct Attribute {
        std::string name;
        std::string value;
    };
    struct NodeData {
        bool element = false;
        std::string text; // element name, or the raw text of character data
        std::vector<Attribute> attributes;
        Node firstChild = none;
        Node lastChild = none;
        Node nextSibling = none;
    };
    class Parser;

    std::vector<NodeData> nodes_;
};

} // namespace Platform::Image
