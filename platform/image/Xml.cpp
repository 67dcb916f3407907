/*
 * Reads XML text into a tree of elements and text, lets attributes be changed, and writes the tree
 * back. The parser makes one forward pass, adding nodes to a flat vector where they link to each
 * other by index, while a stack of open elements gives each new node its parent. Attribute values
 * are held decoded and escaped again on writing; text and CDATA sections are held and written just
 * as they stood. Comments, processing instructions and the document type are dropped. Input the
 * parser refuses ends in XmlError.
 */
#include "platform/image/Xml.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace Platform::Image {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Looser than XML's own rule for names: whatever is not white space or one of these marks passes,
// so prefixed names and the bytes of UTF-8 letters need no special care.
bool isNameChar(char c) {
    return !isSpace(c) && c != '/' && c != '>' && c != '<' && c != '=' && c != '"' && c != '\'' && c != '&' &&
           c != '?' && c != '!';
}

// The caller has checked that the code is a Unicode character. U+20AC takes the three-byte branch:
// 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C, which is E2 82 AC.
void appendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

struct Predefined {
    std::string_view name;
    char value;
};
constexpr Predefined predefinedEntities[] = {
    {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''},
};

// The character of a reference body (between '&' and ';'); any other entity is refused.
void appendReference(std::string& out, std::string_view body) {
    for (const auto& entity : predefinedEntities) {
        if (body == entity.name) {
            out += entity.value;
            return;
        }
    }
    if (body.size() < 2 || body[0] != '#')
        throw XmlError("reference to an entity that is not predefined");
    const bool hex = body[1] == 'x';
    const std::string_view digits = body.substr(hex ? 2 : 1);
    // Eight digits at most keep the sum below from overflowing: FFFFFFFF just fits 32 bits.
    if (digits.empty() || digits.size() > 8)
        throw XmlError("bad character reference");
    uint32_t code = 0;
    for (char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            throw XmlError("bad character reference");
        code = code * (hex ? 16 : 10) + uint32_t(digit);
    }
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        throw XmlError("character reference outside Unicode");
    appendUtf8(out, code);
}

// A tab or line break written plainly would be read back as a space, so it goes out as a character
// reference and survives another parse. The double quote is escaped because write() encloses
// values in it; the apostrophe and '>' may stand as they are.
void appendEscaped(std::string& out, std::string_view value) {
    for (char c : value) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\t':
            out += "&#9;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            out += c;
        }
    }
}

} // namespace

// Holds the place reached in the text and the stack of open elements. pos_ never passes the end of
// text_, which startsWith relies on, since substr throws beyond it. An instance serves one run(),
// which moves the document out.
class XmlDocument::Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    XmlDocument run() {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF")
            pos_ = 3;
        skipMisc(true);
        if (!startsWith("<") || atEnd())
            throw XmlError("no document element");
        parseStartTag();
        // The stack is empty already when the document element closed itself with '/>'. Nesting
        // lives in open_ and not in recursion, so deep documents use no more call stack.
        while (!open_.empty())
            parseContent();
        skipMisc(false);
        if (!atEnd())
            throw XmlError("text after the document element");
        return std::move(document_);
    }

private:
    bool atEnd() const { return pos_ >= text_.size(); }
    bool startsWith(std::string_view prefix) const { return text_.substr(pos_, prefix.size()) == prefix; }

    void expect(std::string_view token) {
        if (!startsWith(token))
            throw XmlError("malformed markup");
        pos_ += token.size();
    }

    void skipSpace() {
        while (!atEnd() && isSpace(text_[pos_]))
            ++pos_;
    }

    // Moves past `terminator`; the text before it is returned.
    std::string_view skipPast(std::string_view terminator) {
        const size_t end = text_.find(terminator, pos_);
        if (end == std::string_view::npos)
            throw XmlError("unterminated markup");
        const std::string_view skipped = text_.substr(pos_, end - pos_);
        pos_ = end + terminator.size();
        return skipped;
    }

    std::string_view parseName() {
        const size_t start = pos_;
        while (!atEnd() && isNameChar(text_[pos_]))
            ++pos_;
        if (pos_ == start)
            throw XmlError("missing name");
        return text_.substr(start, pos_ - start);
    }

    // Whitespace, comments, processing instructions and (before the element) the document type.
    void skipMisc(bool prolog) {
        for (;;) {
            skipSpace();
            if (startsWith("<!--"))
                skipPast("-->");
            else if (startsWith("<?"))
                skipPast("?>");
            else if (prolog && startsWith("<!DOCTYPE"))
                skipDocumentType();
            else
                return;
        }
    }

    // A document type may name an external one; an internal subset could declare entities and is refused.
    void skipDocumentType() {
        // An internal subset opens with '[' ahead of its first declaration, so the text up to the
        // first '>' already shows the bracket.
        const std::string_view body = skipPast(">");
        if (body.find('[') != std::string_view::npos)
            throw XmlError("document type with declarations");
    }

    // Links the new node as the last child of the innermost open element; the document element,
    // added while nothing is open, gets no parent.
    Node addNode(bool element, std::string text) {
        const Node node = Node(document_.nodes_.size());
        document_.nodes_.push_back(NodeData{element, std::move(text), {}, none, none, none});
        if (open_.empty())
            return node;
        // Taken only after push_back, which may move the nodes and leave an earlier reference
        // dangling.
        NodeData& parent = document_.nodes_[open_.back()];
        if (parent.lastChild == none)
            parent.firstChild = node;
        else
            document_.nodes_[parent.lastChild].nextSibling = node;
        parent.lastChild = node;
        return node;
    }

    void parseStartTag() {
        expect("<");
        const Node element = addNode(true, std::string(parseName()));
        for (;;) {
            const bool spaced = !atEnd() && isSpace(text_[pos_]);
            skipSpace();
            if (startsWith("/>")) {
                pos_ += 2;
                return;
            }
            if (startsWith(">")) {
                ++pos_;
                // Counts the elements already open, so maxDepth of them may be open at once and
                // one more is refused; an element closed by '/>' is not counted.
                if (open_.size() >= maxDepth)
                    throw XmlError("elements nest too deep");
                open_.push_back(element);
                return;
            }
            if (!spaced)
                throw XmlError("malformed start tag");
            parseAttribute(element);
        }
    }

    void parseAttribute(Node element) {
        std::string name(parseName());
        skipSpace();
        expect("=");
        skipSpace();
        if (atEnd() || (text_[pos_] != '"' && text_[pos_] != '\''))
            throw XmlError("unquoted attribute value");
        const char quote = text_[pos_++];
        std::string value;
        for (;;) {
            if (atEnd())
                throw XmlError("unterminated attribute value");
            const char c = text_[pos_++];
            if (c == quote)
                break;
            if (c == '<')
                throw XmlError("'<' in an attribute value");
            // When the ';' is missing, skipPast may run beyond the closing quote, but the body
            // then contains that quote and appendReference refuses it. A decoded character is
            // appended as it is, so a referenced line break stays one where a plain one becomes a
            // space.
            if (c == '&')
                appendReference(value, skipPast(";"));
            else
                value += isSpace(c) ? ' ' : c;
        }
        auto& attributes = document_.nodes_[element].attributes;
        if (std::any_of(attributes.begin(), attributes.end(), [&](const auto& a) { return a.name == name; }))
            throw XmlError("attribute given twice");
        attributes.push_back({std::move(name), std::move(value)});
    }

    void parseContent() {
        if (atEnd())
            throw XmlError("unclosed element");
        // The longer openings are tested before the shorter ones they begin with: a comment or
        // CDATA section would otherwise be taken for a declaration, and an end tag for a start
        // tag.
        if (startsWith("</")) {
            pos_ += 2;
            const std::string_view name = parseName();
            skipSpace();
            expect(">");
            if (name != document_.nodes_[open_.back()].text)
                throw XmlError("mismatched end tag");
            open_.pop_back();
        } else if (startsWith("<!--")) {
            skipPast("-->");
        } else if (startsWith("<![CDATA[")) {
            // Taken before the opening mark is passed, so the node keeps the whole section, marks
            // included, and write() can put it out unescaped.
            const size_t start = pos_;
            skipPast("]]>");
            addNode(false, std::string(text_.substr(start, pos_ - start)));
        } else if (startsWith("<?")) {
            skipPast("?>");
        } else if (startsWith("<!")) {
            throw XmlError("declaration inside an element");
        } else if (startsWith("<")) {
            parseStartTag();
        } else {
            parseText();
        }
    }

    // Kept as written; its references are only checked.
    void parseText() {
        const size_t start = pos_;
        while (!atEnd() && text_[pos_] != '<') {
            if (text_[pos_++] != '&')
                continue;
            std::string scratch;
            appendReference(scratch, skipPast(";"));
        }
        addNode(false, std::string(text_.substr(start, pos_ - start)));
    }

    std::string_view text_;
    size_t pos_ = 0;
    std::vector<Node> open_; // the elements whose end tags are still to come, outermost first
    XmlDocument document_;
};

XmlDocument XmlDocument::parse(std::string_view text) {
    return Parser(text).run();
}

// The pointer leads into the element's own list, so a later setAttribute on that element may
// change the text or move the list. Null when the name is absent.
const std::string* XmlDocument::attribute(Node element, std::string_view name) const {
    for (const auto& attribute : nodes_[element].attributes) {
        if (attribute.name == name)
            return &attribute.value;
    }
    return nullptr;
}

// Keeps names unique, as the parser does: an existing attribute changes in place, a new one goes
// last. The value is given unescaped, since write() escapes it.
void XmlDocument::setAttribute(Node element, std::string_view name, std::string_view value) {
    assert(nodes_[element].element);
    auto& attributes = nodes_[element].attributes;
    for (auto& attribute : attributes) {
        if (attribute.name == name) {
            attribute.value = value;
            return;
        }
    }
    attributes.push_back({std::string(name), std::string(value)});
}

std::string XmlDocument::write() const {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // Each entry is a node still to open, or (closing set) an element whose end tag is due.
    std::vector<std::pair<Node, bool>> pending{{root(), false}};
    // The stack stands in for recursion. For an element a holding b and c, a writes its start tag
    // and leaves its end tag below b; b leaves c and is written, c is written, and then the end
    // tag of a comes up.
    while (!pending.empty()) {
        const auto [node, closing] = pending.back();
        pending.pop_back();
        const NodeData& data = nodes_[node];
        if (closing) {
            out += "</" + data.text + ">";
            continue;
        }
        // Pushed before the node's own end tag and children, so that it comes off the stack after
        // them.
        if (data.nextSibling != none && node != root())
            pending.push_back({data.nextSibling, false});
        if (!data.element) {
            out += data.text;
            continue;
        }
        out += "<" + data.text;
        for (const auto& attribute : data.attributes) {
            out += " " + attribute.name + "=\"";
            appendEscaped(out, attribute.value);
            out += "\"";
        }
        if (data.firstChild == none) {
            out += "/>";
            continue;
        }
        out += ">";
        pending.push_back({node, true});
        pending.push_back({data.firstChild, false});
    }
    return out;
}

} // namespace Platform::Image
