/*
 * Takes XmlDocument and its XmlNode handles through reading, XPath, refusal of bad input, building
 * and editing. Results are mostly compared as text, either by writing a tree out or by parsing
 * what was written, so that reading and writing check each other.
 */
#include "platform/xml/xml.h"

#include <gmock/gmock.h>
#include <thread>

namespace qx5::test {
namespace {

using testing::HasSubstr;
using testing::ThrowsMessage;

TEST(Xml, ReadsEncodingsAndNamespaces) {
    XmlDocument doc =
        XmlDocument::Parse("<?xml version='1.0' encoding='windows-1252'?>\n"
                           "<r xmlns='urn:a' xmlns:b='urn:b'>\n <x b:id='1'>\x80 &amp;</x> <b:x> </b:x>\n</r>");
    const XmlNode root = doc.Root();
    EXPECT_EQ(doc.DeclaredEncoding(), "windows-1252");
    // The line breaks and blanks between the elements do not count as children, while the single
    // blank inside b:x is kept as its text.
    EXPECT_EQ(root.Children().size(), 2u);
    EXPECT_EQ(root.Child("x").Text(), "€ &");
    EXPECT_EQ(root.Child("x").Attribute("b:id"), "1");
    EXPECT_EQ(root.Child("b:x").Text(), " ");
    // A child that is not there gives an empty handle, on which further calls give empty results
    // instead of failing.
    EXPECT_EQ(root.Child("none").Child("deeper").Text(), "");
    // XPath 1.0 has no default namespace: the unprefixed elements are reached only through a
    // prefix registered for "urn:a". The prefix b needs none, as the document declares it.
    doc.SetXPathNamespace("a", "urn:a");
    EXPECT_EQ(doc.SelectNode("/a:r/a:x[@b:id=1]"), root.FirstChild());
    // An XPath 1.0 literal cannot escape its own quote, so a text with both kinds has to be put
    // together from pieces.
    EXPECT_EQ(root.Evaluate(XPathLiteral("it's \"so\"")), "it's \"so\"");
    EXPECT_EQ(root.LastChild().ToXml(), "<b:x xmlns:b=\"urn:b\"> </b:x>");
    EXPECT_THROW(root.SelectNodes("x["), EXmlError);
    // UTF-16 with a byte order mark: 2 bytes for the mark and 16 for eight characters. The length
    // is given because the literal contains zero bytes.
    EXPECT_EQ(XmlDocument::Parse(BytesView("\xFF\xFE<\0a\0>\0\xE4\0<\0/\0a\0>\0", 18)).Root().Text(), "ä");
}

TEST(Xml, EachExpressionSeesOnlyItsOwnDocumentsPrefixes) {
    // A thread evaluates all its expressions in one context: nothing of one may reach the next, in any thread.
    const auto evaluateAll = [] {
        XmlDocument first = XmlDocument::Parse("<p:r xmlns:p='urn:one'><p:v>1</p:v></p:r>");
        XmlDocument second = XmlDocument::Parse("<p:r xmlns:p='urn:two' xmlns:q='urn:one'><q:v>2</q:v></p:r>");
        second.SetXPathNamespace("p", "urn:one");
        for (int i = 0; i < 200; ++i) {
            EXPECT_EQ(first.Root().Evaluate("string(/p:r/p:v)"), "1");
            // A broken expression in between shows that an error leaves nothing behind for the
            // next one.
            EXPECT_THROW(first.SelectNodes("/p:r["), EXmlError);
            EXPECT_EQ(second.Root().Evaluate("string(/*/p:v)"), "2") << "the document's own prefix wins";
            EXPECT_THROW(first.SelectNodes("//q:v"), EXmlError) << "no prefix of the other document";
            EXPECT_EQ(first.Root().Evaluate("count(//*)"), "2");
        }
    };
    std::vector<std::jthread> threads;
    for (int thread = 0; thread < 4; ++thread)
        threads.emplace_back(evaluateAll);
}

TEST(Xml, RefusesDamagedAndHostileInput) {
    std::string deep;
    for (int i = 0; i < 100'000; ++i)
        deep += "<a>";
    // About 104 KB of input that would grow to 100 million characters, 1000 references to 100,000
    // each.
    const std::string large = "<!DOCTYPE a [<!ENTITY e '" + std::string(100'000, 'x') + "'>]>";
    std::string references;
    for (int i = 0; i < 1000; ++i)
        references += "&e;";
    // In the second case with "&e;" inside f, "&#38;" becomes an ampersand as soon as f is
    // declared, so f again holds a reference.
    const std::pair<std::string, const char*> cases[] = {
        {"", "line 1"},
        {"<a>\n<b></a>", "line 2"},
        {"<!DOCTYPE a [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><a>&e;</a>", "entity"},
        {"<!DOCTYPE a [<!ENTITY % e 'x'>]><a/>", "entity"},
        {"<!DOCTYPE a [<!ENTITY e 'x'><!ENTITY f '&e;&e;'>]><a>&f;</a>", "plain text"},
        {"<!DOCTYPE a [<!ENTITY e 'x'><!ENTITY f '&#38;e;'>]><a>&f;</a>", "plain text"},
        {"<!DOCTYPE a [<!ENTITY e '<b/>'>]><a>&e;</a>", "plain text"},
        {large + "<a>" + references + "</a>", "too much text"},
        {large + "<a b='" + references + "'/>", "too much text"},
        {deep, "nested"},
    };
    for (const auto& [text, complaint] : cases)
        EXPECT_THAT([&text = text] { XmlDocument::Parse(text); }, ThrowsMessage<EXmlError>(HasSubstr(complaint)));
    // An external DTD may be named, and the document parses without it.
    EXPECT_TRUE(XmlDocument::Parse("<!DOCTYPE a SYSTEM 'http://localhost:1/a.dtd'><a/>").Root());
}

TEST(Xml, EntitiesOfAnInternalDtdStandForTheirText) {
    const XmlDocument doc = XmlDocument::Parse("<!DOCTYPE a [<!ENTITY co 'M&#252;ller &amp; Co'><!ENTITY no ''>]>"
                                               "<a by='&co;'><b>&co;&no;, &co;</b></a>");
    EXPECT_EQ(doc.Root().Attribute("by"), "Müller & Co");
    EXPECT_EQ(doc.Root().Child("b").ToXml(), "<b>Müller &amp; Co, Müller &amp; Co</b>");
}

TEST(Xml, WhatIsBuiltReadsBack) {
    XmlDocument doc;
    const XmlNode root = doc.CreateRoot("r", "urn:a");
    root.SetAttribute("xmlns:b", "urn:b");
    // The line break must be written as a character reference, or a parser would turn it into a
    // blank; the "&amp;" is meant as five plain characters.
    root.SetAttribute("b:v", "ä<\"\n&amp;");
    // A bare "\r\n" would be read back as "\n". XML 1.0 cannot hold 0x01 at all and 0xFF is not
    // UTF-8, so each comes back as U+FFFD.
    root.AppendTextElement("text", "1 & 2\r\n\x01\xFF");
    // An element in no namespace below one with a default namespace must cancel that default, or
    // it would read back as "urn:a".
    root.AppendElement("b:other").AppendElementNs("bare", "");
    EXPECT_THROW(root.AppendElement("a><b"), EXmlError);
    EXPECT_THROW(doc.CreateRoot("second"), EXmlError);
    // What cannot go where it was asked for is not left over, nor linked anywhere.
    EXPECT_THROW(root.Child("text").FirstChild().AppendElement("inside-a-text"), EXmlError);
    EXPECT_THROW(root.Child("text").FirstChild().AppendText("inside-a-text"), EXmlError);
    EXPECT_THROW(doc.Node().AppendElement("second"), EXmlError);
    EXPECT_EQ(doc.Node().ToXml().find("second"), std::string::npos);

    // ISO-8859-1 has no U+FFFD, so that character survives only as a numeric reference.
    for (const char* encoding : {"UTF-8", "ISO-8859-1"}) {
        const XmlDocument again = XmlDocument::Parse(doc.ToXml({.indent = true, .encoding = encoding}));
        EXPECT_EQ(again.Root().Attribute("b:v"), "ä<\"\n&amp;");
        EXPECT_EQ(again.Root().Child("text").Text(), "1 & 2\r\n\uFFFD\uFFFD");
        EXPECT_EQ(again.Root().Child("text").NamespaceUri(), "urn:a");
        EXPECT_EQ(again.Root().Child("other").NamespaceUri(), "urn:b");
        EXPECT_EQ(again.Root().Child("other").Child("bare").NamespaceUri(), "");
    }
}

TEST(Xml, HandlesOutliveEdits) {
    XmlDocument doc = XmlDocument::Parse("<r><a>1</a><b k='v'><c/></b></r>");
    const XmlNode a = doc.Root().Child("a");
    const XmlNode b = doc.Root().Child("b");
    const XmlNode c = b.FirstChild();
    // Takes c out of the tree while a handle to it is held; c must stay usable, as it is inserted
    // again below.
    b.SetText("2");
    b.RemoveAttribute("k");
    a.Remove();
    EXPECT_EQ(a.Text(), "1");
    doc.Root().Insert(c, b);
    c.AppendCopy(XmlDocument::Parse("<far/>").Root());
    // The root inside its own descendant would close a ring, so this is refused and the tree stays
    // as it was.
    EXPECT_THROW(c.Insert(doc.Root()), EXmlError);
    EXPECT_EQ(doc.Clone().ToXml({.declaration = false}), "<r><c><far/></c><b>2</b></r>");
}

} // namespace
} // namespace qx5::test
