/*
 * Holds the XML parser and writer to three promises: what is read survives writing, nodes can be
 * walked and changed in place, and malformed input throws XmlError. Text goes through parse into a
 * document whose nodes are reached from root(), and write turns the tree back into text. The
 * expected strings are compared whole, so a change in quoting, escaping or attribute order fails
 * here.
 */
#include "platform/image/Xml.h"

#include <gtest/gtest.h>
#include <string>

using Platform::Image::XmlDocument;
using Platform::Image::XmlError;

namespace {

std::string repeat(const std::string& text, size_t count) {
    std::string out;
    out.reserve(text.size() * count);
    for (size_t i = 0; i < count; ++i)
        out += text;
    return out;
}

// The first closing tag meets the innermost element, so nested(2) gives <g><g></g></g>, two levels
// below whatever encloses it.
std::string nested(size_t depth) {
    return repeat("<g>", depth) + repeat("</g>", depth);
}

} // namespace

TEST(XmlDocumentTest, WritingKeepsWhatWasRead) {
    // The byte order mark, DOCTYPE, comment and processing instruction are dropped, while the
    // CDATA section stays. Attribute values are decoded and escaped anew: &#65;&#x42; becomes AB,
    // but the line feed must go out as &#10;, since a parser reads a raw one in an attribute as a
    // space.
    const std::string text =
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
        "\"svg11.dtd\">\n<svg a='x \"y\" &amp; &lt;z&gt;' b=\"&#65;&#x42;&#10;c\">"
        "<!-- gone --><text>1 &lt; 2 &amp;&#x263A;</text><![CDATA[<raw> & ]]><g/><?pi gone?></svg>";
    const XmlDocument document = XmlDocument::parse(text);
    const std::string written = document.write();
    EXPECT_EQ(written, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg a=\"x &quot;y&quot; &amp; &lt;z>\" "
                       "b=\"AB&#10;c\"><text>1 &lt; 2 &amp;&#x263A;</text><![CDATA[<raw> & ]]><g/></svg>");
    // Written text is a fixed point: parsing and writing it again changes nothing.
    const XmlDocument again = XmlDocument::parse(written);
    EXPECT_EQ(again.write(), written);
    ASSERT_TRUE(again.attribute(again.root(), "a"));
    EXPECT_EQ(*again.attribute(again.root(), "a"), "x \"y\" & <z>");
    EXPECT_EQ(*again.attribute(again.root(), "b"), "AB\nc");
    EXPECT_FALSE(again.attribute(again.root(), "c"));
}

TEST(XmlDocumentTest, ChildrenComeInDocumentOrder) {
    XmlDocument document = XmlDocument::parse("<svg><a><b/></a>text<c/></svg>");
    std::vector<std::string> names;
    // The walk stays on one level, so b, a child of a, is not listed.
    for (auto node = document.firstChild(document.root()); node != XmlDocument::none;
         node = document.nextSibling(node))
        names.push_back(document.isElement(node) ? document.name(node) : "#text");
    EXPECT_EQ(names, (std::vector<std::string>{"a", "#text", "c"}));
    const auto a = document.firstChild(document.root());
    // Setting the same name twice replaces the value; a second fill would make the output
    // unparsable.
    document.setAttribute(a, "fill", "red");
    document.setAttribute(a, "fill", "#00f");
    document.setAttribute(document.root(), "width", "20");
    EXPECT_EQ(document.write(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg width=\"20\"><a "
                                "fill=\"#00f\"><b/></a>text<c/></svg>");
}

TEST(XmlDocumentTest, MalformedOrHostileTextIsRefused) {
    struct Case {
        const char* name;
        std::string text;
    };
    // The entity b would expand to only 24 characters, so refusal cannot hinge on a huge
    // expansion.
    std::string laughs =
        "<!DOCTYPE svg [<!ENTITY a \"lol\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><svg>&b;</svg>";
    const Case cases[] = {
        {"empty", ""},
        {"text only", "plain text"},
        {"unclosed", "<svg><g></svg>"},
        {"end tag of another", "<svg></g>"},
        {"two roots", "<svg/><svg/>"},
        {"text after the root", "<svg/>tail"},
        {"attribute twice", "<svg a=\"1\" a=\"2\"/>"},
        {"unquoted value", "<svg a=1/>"},
        {"no space between attributes", "<svg a=\"1\"b=\"2\"/>"},
        {"'<' in a value", "<svg a=\"<\"/>"},
        {"unterminated value", "<svg a=\"1/>"},
        {"unterminated comment", "<svg><!-- </svg>"},
        {"entity declarations", laughs},
        {"undefined entity in text", "<svg>&nbsp;</svg>"},
        {"undefined entity in a value", "<svg a=\"&b;\"/>"},
        {"reference to character 0", "<svg>&#0;</svg>"},
        {"reference to a surrogate", "<svg>&#xD800;</svg>"},
        {"reference beyond Unicode", "<svg>&#x110000;</svg>"},
        {"one element too deep", "<svg>" + nested(XmlDocument::maxDepth) + "</svg>"},
        {"a million deep", "<svg>" + nested(1000000) + "</svg>"},
    };
    for (const auto& c : cases)
        EXPECT_THROW(XmlDocument::parse(c.text), XmlError) << c.name;
    // The root counts as a level: maxDepth - 1 elements inside it reach the limit exactly and
    // pass, while maxDepth inside it, in the table above, is one too many.
    EXPECT_NO_THROW(XmlDocument::parse("<svg>" + nested(XmlDocument::maxDepth - 1) + "</svg>"));
}
