/*
 * Turns XML from memory, a stream or a file into a libxml2 tree, and writes such a tree back.
 * Parse and LoadFile end in Load, which lets the library pull its input or, when the caller
 * diverts text, pushes it through ParsePushed. Either way the parser context's _private pointer
 * leads its callbacks to one Parsing record, where faults wait until the library has returned and
 * can be thrown. The finished tree passes to a State, which owns it together with its detached
 * nodes. Save goes the opposite way through Writing, which holds back a sink's exception in the
 * same manner.
 */
#include "platform/xml/xml.h"

#include "platform/file_stream.h"
#include "platform/format.h"
#include "platform/scope_exit.h"
#include "platform/xml/xml_internal.h"
#include "platform/xml/xml_parse_error.h"

#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

namespace qx5 {

using namespace xml_internal;

namespace {

// Compared with the number of elements already open, so 256 nested elements are admitted and the
// 257th is refused. This also bounds the recursion of DropBlanks.
constexpr int kMaxDepth = 256;
constexpr std::size_t kPushPiece = 1200;         ///< inside a CDATA section
constexpr std::size_t kPushPieceOutside = 16384; ///< elsewhere
/// The most bytes that the references to a document's own entities may stand for, all together.
constexpr std::size_t kMaxEntityText = 10'000'000;

void IgnoreMessage(void*, const char*, ...) {}

/// The library keeps its error handler per thread, and would print to the terminal.
void PrepareLibrary() {
    // Initialisation runs once for the process, but the handler is set on each call, because the
    // calling thread may not have been here before.
    static std::once_flag once;
    std::call_once(once, xmlInitParser);
    xmlSetGenericErrorFunc(nullptr, IgnoreMessage);
}

/// One run of the parser. No exception may pass through the library, so faults wait here.
struct Parsing {
    Source& source;
    // Set by Read alone. ParsePushed reads outside the library's callbacks, so there an exception
    // from the source simply passes up.
    std::exception_ptr readError;
    std::optional<EXmlParseError> fault;
    // Running total of the entity lengths that getEntity has handed out in this parse.
    std::size_t entityText = 0;
    /// For a diverting parse: where the open element's text goes, and the depth at which that element stands.
    const std::function<Sink*(const XmlNode&)>* divert = nullptr;
    // Null while text goes into the tree. Once set, it also takes the text of the elements nested
    // in the diverted one.
    Sink* diverted = nullptr;
    int divertedDepth = 0;
    std::exception_ptr divertError;

    // Works only after the context's _private has been set to the Parsing record, so that must
    // happen before the first byte is parsed.
    static Parsing& Of(void* context) { return *static_cast<Parsing*>(static_cast<xmlParserCtxt*>(context)->_private); }

    static int Read(void* self, char* buffer, int size) {
        auto& parsing = *static_cast<Parsing*>(self);
        try {
            return static_cast<int>(parsing.source.Read({buffer, static_cast<std::size_t>(size)}));
        } catch (...) {
            // The library sees just -1, its sign for a failed read. The exception itself is kept
            // for Load to throw again.
            parsing.readError = std::current_exception();
            return -1;
        }
    }

    void Note(int line, std::string_view reason, int column = 0) {
        // The first fault wins, as later ones are often its consequences. The reason is cut at its
        // first line end: "no name\n" becomes "no name", and a reason without a line end is kept
        // whole.
        if (!fault)
            fault.emplace(line, column, std::string(reason.substr(0, reason.find('\n'))));
    }

    static void Refuse(void* context, std::string_view reason) {
        // Noted before the parser is stopped, so that this reason comes ahead of whatever stopping
        // may report.
        Of(context).Note(xmlSAX2GetLineNumber(context), reason);
        xmlStopParser(static_cast<xmlParserCtxt*>(context));
    }
};

/// Whether an entity's value has neither markup nor references to other declared entities, and so cannot multiply.
bool IsPlainText(std::string_view value) {
    // Looks at each "<" and "&" in turn. A "<" matches none of the listed beginnings and so ends
    // the search with false, as does a reference to a declared entity such as "&x;". An ampersand
    // that begins a character reference or one of the five predefined references is passed over,
    // and the search goes on behind it.
    for (std::size_t at = 0; (at = value.find_first_of("<&", at)) != value.npos; ++at) {
        const auto startsHere = [&](std::string_view reference) { return value.substr(at).starts_with(reference); };
        if (std::ranges::none_of(std::array{"&#", "&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}, startsHere))
            return false;
    }
    return true;
}

/// Admits the entities of an internal DTD that stand for plain text, and puts that text in place of their references.
void GuardEntities(xmlSAXHandler& handler) {
    handler.entityDecl = [](void* context, const xmlChar* name, int type, const xmlChar*, const xmlChar*,
                            xmlChar* value) {
        // External entities and parameter entities fail the type test, so merely declaring one
        // ends the parse, even if nothing refers to it.
        if (type == XML_INTERNAL_GENERAL_ENTITY && IsPlainText(View(value)))
            xmlSAX2EntityDecl(context, name, type, nullptr, nullptr, value);
        else
            Parsing::Refuse(context, "an entity may only stand for plain text of the document itself");
    };
    handler.getEntity = [](void* context, const xmlChar* name) -> xmlEntity* {
        xmlEntity* entity = xmlSAX2GetEntity(context, name);
        // Each lookup adds the entity's whole length. An entity of 1,000 bytes can be looked up
        // 10,000 times, which reaches the limit exactly; the next lookup exceeds it and stops the
        // parser. An unknown name gives null and adds nothing.
        if (entity && (Parsing::Of(context).entityText += static_cast<std::size_t>(entity->length)) > kMaxEntityText) {
            Parsing::Refuse(context, "the entity references stand for too much text");
            return nullptr;
        }
        return entity;
    };
    // The parse options do not ask for substitution, so the library would put a reference node
    // into the tree. Text is added here instead, which lets readers of the tree meet ordinary text
    // nodes.
    handler.reference = [](void* context, const xmlChar* name) {
        auto* parser = static_cast<xmlParserCtxt*>(context);
        const xmlEntity* entity = xmlGetDocEntity(parser->myDoc, name);
        if (!entity)
            return xmlSAX2Reference(context, name);
        // The content of an admitted entity may still hold character references or predefined
        // ones. They are decoded here, otherwise they would show up undecoded in the tree's text.
        // The result is a new string that this handler must free.
        xmlChar* text = xmlStringDecodeEntities(parser, entity->content, XML_SUBSTITUTE_REF, 0, 0, 0);
        if (text && *text)
            xmlSAX2Characters(context, text, xmlStrlen(text));
        xmlFree(text);
    };
}

void Guard(xmlSAXHandler& handler) {
    // Warnings and recoverable errors are dropped; a fatal one becomes the parse's fault. The
    // library gives the column in int2.
    handler.serror = [](void* context, xmlError* error) {
        if (error->level == XML_ERR_FATAL)
            Parsing::Of(context).Note(error->line, error->message ? error->message : "", error->int2);
    };
    GuardEntities(handler);
    handler.startElementNs = [](void* context, auto... arguments) {
        // nodeNr counts the open elements before this one is added, hence the test with >=.
        if (static_cast<xmlParserCtxt*>(context)->nodeNr >= kMaxDepth)
            Parsing::Refuse(context, "elements are nested too deeply");
        else
            xmlSAX2StartElementNs(context, arguments...);
    };
}

/// Sends the text of the elements that the caller asks for to its sinks instead of the tree.
void Divert(xmlSAXHandler& handler) {
    handler.startElementNs = [](void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                                int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaulted,
                                const xmlChar** attributes) {
        auto* parser = static_cast<xmlParserCtxt*>(context);
        if (parser->nodeNr >= kMaxDepth)
            return Parsing::Refuse(context, "elements are nested too deeply");
        // The element enters the tree before the caller is asked about it, so that its name,
        // attributes and ancestors can be examined for the decision.
        xmlSAX2StartElementNs(context, localName, prefix, uri, namespaceCount, namespaces, attributeCount, defaulted,
                              attributes);
        Parsing& parsing = Parsing::Of(context);
        // While a sink is active the caller is not asked again: elements inside a diverted one
        // still enter the tree, but their text follows the outer one's.
        if (parsing.diverted || !parser->node)
            return;
        try {
            parsing.diverted = (*parsing.divert)(XmlNode(parser->node));
            // nodeNr already includes the new element here: 1 for the root, 2 for its child.
            parsing.divertedDepth = parser->nodeNr;
        } catch (...) {
            parsing.divertError = std::current_exception();
            xmlStopParser(parser);
        }
    };
    handler.endElementNs = [](void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri) {
        Parsing& parsing = Parsing::Of(context);
        // The closing element is still counted, as the library takes it off in the call below.
        // With a diverted element at depth 2, a child that closes at depth 3 leaves the sink in
        // place, and the close at depth 2 ends the diversion.
        if (parsing.diverted && static_cast<xmlParserCtxt*>(context)->nodeNr == parsing.divertedDepth)
            parsing.diverted = nullptr;
        xmlSAX2EndElementNs(context, localName, prefix, uri);
    };
    // Shared by the text and CDATA handlers, which differ in the library function that fills the
    // tree. Being static, it can be used by them without a capture, which a lambda must not have
    // to become a C function pointer.
    static constexpr auto text = [](void* context, const xmlChar* data, int length, auto intoTree) {
        Parsing& parsing = Parsing::Of(context);
        if (!parsing.diverted)
            return intoTree(context, data, length);
        try {
            parsing.diverted->Write(BytesView(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length)));
        } catch (...) {
            parsing.divertError = std::current_exception();
            // Keeps text that may still arrive from being written to the sink that has just
            // failed.
            parsing.diverted = nullptr;
            xmlStopParser(static_cast<xmlParserCtxt*>(context));
        }
    };
    handler.characters = [](void* context, const xmlChar* data, int length) {
        text(context, data, length, xmlSAX2Characters);
    };
    // White space takes the same route whichever of the two handlers the library picks for it.
    handler.ignorableWhitespace = handler.characters;
    handler.cdataBlock = [](void* context, const xmlChar* data, int length) {
        text(context, data, length, xmlSAX2CDataBlock);
    };
}

/// Parses block by block as the source gives them, so that diverted text passes through in pieces.
xmlDoc* ParsePushed(Source& source, Parsing& parsing, int flags) {
    // The library detects the encoding from the first four bytes, so they are handed over when the
    // context is created.
    std::array<char, 4> head{};
    const std::size_t headSize = source.Read(head);
    const std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> context(
        xmlCreatePushParserCtxt(nullptr, nullptr, head.data(), static_cast<int>(headSize), nullptr), xmlFreeParserCtxt);
    if (!context)
        throw EXmlError("XML parser could not be created");
    context->_private = &parsing;
    Guard(*context->sax);
    // Must follow Guard: it replaces the startElementNs set there and makes the depth check
    // itself.
    Divert(*context->sax);
    xmlCtxtUseOptions(context.get(), flags);
    // What the parser built so far, when reading fails.
    const ScopeExit dropPartial([&] { xmlFreeDoc(std::exchange(context->myDoc, nullptr)); });
    // Bytes used since the start of the input. The library drops used bytes from its buffer, so
    // the place in the buffer must be added to those already dropped: 4,096 dropped and 100 into
    // the buffer make 4,196.
    const auto position = [parser = context.get()] {
        return parser->input
                   ? parser->input->consumed + static_cast<unsigned long>(parser->input->cur - parser->input->base)
                   : 0;
    };
    // disableSAX is set by the library after a fatal error and by xmlStopParser.
    const auto stopped = [&] { return parsing.fault || parsing.divertError || context->disableSAX; };
    // The library passes on a CDATA section a few hundred bytes per call and otherwise keeps it in its buffer: small
    // pieces, each followed by calls without data until it takes no more, keep that buffer small.
    std::vector<char> block(kStreamBlockSize);
    // A first read that does not fill the four bytes means that the input is over, so the loop is
    // skipped.
    bool end = headSize < head.size();
    while (!end && !stopped()) {
        const std::size_t got = source.Read(block);
        end = got == 0;
        for (std::size_t at = 0, size = 0; at < got && !stopped(); at += size) {
            // The size is chosen anew for each piece. If 20,000 bytes were read and the first
            // piece of 16,384 ends inside a CDATA section that goes on, the remaining 3,616 follow
            // as three pieces of 1,200 and one of 16.
            size = std::min(context->instate == XML_PARSER_CDATA_SECTION ? kPushPiece : kPushPieceOutside, got - at);
            if (xmlParseChunk(context.get(), block.data() + at, static_cast<int>(size), 0) != 0)
                break;
            for (auto before = position(); !stopped(); before = position()) {
                xmlParseChunk(context.get(), nullptr, 0, 0);
                if (position() == before)
                    break;
            }
        }
    }
    // The last call tells the library that the input is over, which makes it report a document
    // that breaks off.
    if (!stopped())
        xmlParseChunk(context.get(), nullptr, 0, 1);
    // Taken out of the context, so that dropPartial finds null and does not free the tree a second
    // time.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(std::exchange(context->myDoc, nullptr), xmlFreeDoc);
    // The caller's own exception goes first, ahead of any fault that came from stopping the parser
    // because of it.
    if (parsing.divertError)
        std::rethrow_exception(parsing.divertError);
    // Takes effect only if no more precise fault was noted. The tree is still returned; Load sees
    // the fault, throws it and frees the tree.
    if (!context->wellFormed)
        parsing.Note(xmlSAX2GetLineNumber(context.get()), "not well-formed");
    return doc.release();
}

/// Drops the white space between elements. That of an element without child elements is its value.
void DropBlanks(xmlNode* element) {
    if (!xmlFirstElementChild(element))
        return;
    // One child text that is not blank makes the content mixed, and then its blanks stay as well:
    // the space between two highlighted words of a sentence is part of the text.
    bool mixed = false;
    for (xmlNode* child = element->children; child; child = child->next)
        mixed = mixed || (child->type == XML_TEXT_NODE && !xmlIsBlankNode(child));
    for (xmlNode* next = element->children; next;) {
        // The next sibling is fetched first, since the child may be freed below.
        xmlNode* child = std::exchange(next, next->next);
        if (child->type == XML_ELEMENT_NODE) {
            DropBlanks(child);
        } else if (!mixed && child->type == XML_TEXT_NODE) {
            // Freed at once rather than kept as detached, because the document has not been
            // returned to the caller yet.
            xmlUnlinkNode(child);
            xmlFreeNode(child);
        }
    }
}

class ViewSource final : public Source {
public:
    // Holds a view and no copy, so the bytes must outlive the source.
    explicit ViewSource(BytesView data) : rest_(data) {}

    std::size_t ReadSome(std::span<char> buffer) override {
        // Gives 0 once nothing is left, which the readers take for the end of the input.
        const std::size_t count = rest_.copy(buffer.data(), buffer.size());
        rest_.remove_prefix(count);
        return count;
    }

private:
    BytesView rest_;
};

/// Passes the library's output on, with CR LF for its line ends when asked.
struct Writing {
    Sink& sink;
    bool crLf;
    std::exception_ptr error;

    static int Write(void* self, const char* data, int size) {
        auto& writing = *static_cast<Writing*>(self);
        try {
            Bytes block;
            for (const char c : BytesView(data, static_cast<std::size_t>(size))) {
                if (c == '\n' && writing.crLf)
                    block += '\r';
                block += c;
            }
            writing.sink.Write(block);
            // Reports the library's own count without the added carriage returns: "a\nb" goes out
            // as four bytes but returns 3, so that the library sees its block as fully taken.
            return size;
        } catch (...) {
            writing.error = std::current_exception();
            return -1;
        }
    }
};

std::string Declaration(const XmlWriteOptions& options) {
    // Three cases: without a value the attribute is left out, otherwise it says yes or no.
    const char* standalone = !options.standalone   ? ""
                             : *options.standalone ? " standalone=\"yes\""
                                                   : " standalone=\"no\"";
    return Format("<?xml version=\"1.0\" encoding=\"%s\"%s?>\r\n", options.encoding, standalone);
}

} // namespace

struct XmlDocument::State {
    explicit State(xmlDoc* adopted) : doc(adopted) {
        if (!doc)
            throw EXmlError("XML document could not be created");
        // Nodes reach this data through DataOf, so its address must not change. The State lives
        // behind a unique_ptr, and moving an XmlDocument moves just that pointer.
        doc->_private = &data;
        // Must be read before the encoding is replaced below; empty if the document named none.
        declaredEncoding = View(doc->encoding);
        // Without an encoding the library writes character references into attributes.
        xmlFree(const_cast<xmlChar*>(std::exchange(doc->encoding, xmlCharStrdup("UTF-8"))));
    }

    ~State() {
        // Detached nodes are no longer reached from the tree and are freed one by one, each with
        // what hangs below it. They go before the document, because xmlFreeNode consults the
        // document's dictionary to tell which strings belong to the node.
        for (xmlNode* node : data.detached)
            xmlFreeNode(node);
        xmlFreeDoc(doc);
    }

    xmlDoc* doc;
    DocumentData data;
    std::string declaredEncoding;
};

XmlDocument::XmlDocument() {
    PrepareLibrary();
    state_ = std::make_unique<State>(xmlNewDoc(Chars("1.0")));
    // As a parsed document has: each element and attribute name is kept once for the document, rather than once a
    // node, which a page of many thousand elements allocates and frees apart.
    state_->doc->dict = xmlDictCreate();
    if (!state_->doc->dict)
        throw EXmlError("XML document could not be created");
}

XmlDocument::XmlDocument(xmlDoc* adopted) : state_(std::make_unique<State>(adopted)) {}
// Defaulted here, where State is a complete type, as deleting it through the unique_ptr requires.
XmlDocument::~XmlDocument() = default;
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;

XmlDocument XmlDocument::Parse(BytesView bytes, const XmlParseOptions& options) {
    ViewSource source(bytes);
    return Load(source, options);
}

XmlDocument XmlDocument::Load(Source& source, const XmlParseOptions& options) {
    PrepareLibrary();
    Parsing parsing{source};
    // HUGE admits long texts, such as a file in base64; Guard stands in for the limits that it lifts.
    const int flags =
        XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_BIG_LINES | (options.ignoreEncoding ? XML_PARSE_IGNORE_ENC : 0);
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(nullptr, xmlFreeDoc);
    if (options.divertText) {
        parsing.divert = &options.divertText;
        doc.reset(ParsePushed(source, parsing, flags));
    } else {
        const std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> context(xmlNewParserCtxt(),
                                                                                   xmlFreeParserCtxt);
        context->_private = &parsing;
        Guard(*context->sax);
        doc.reset(xmlCtxtReadIO(context.get(), Parsing::Read, nullptr, &parsing, nullptr, nullptr, flags));
    }
    // Comes first, since a failed read may also leave a fault about a document that breaks off,
    // which would hide the cause.
    if (parsing.readError)
        std::rethrow_exception(parsing.readError);
    // Used only if nothing was noted before, as for an input without a root element that the
    // library did not complain about.
    if (!doc || !xmlDocGetRootElement(doc.get()))
        parsing.Note(1, "no document");
    if (parsing.fault)
        throw *parsing.fault;
    if (!options.keepBlanks)
        DropBlanks(xmlDocGetRootElement(doc.get()));
    return XmlDocument(doc.release());
}

XmlDocument XmlDocument::LoadFile(const Path& file, const XmlParseOptions& options) {
    TFileStreamEx stream(file);
    try {
        return Load(stream, options);
    } catch (const EXmlError& error) {
        // Puts the file's name before the message. Exceptions of other types, such as those of
        // reading, pass unchanged.
        throw EXmlError(Format("%s: %s", file, error.what()));
    }
}

XmlDocument XmlDocument::Clone() const {
    // Copies the tree with its contents, but not the detached nodes. If the library returns null,
    // the State's constructor throws.
    XmlDocument copy(xmlCopyDoc(state_->doc, 1));
    copy.state_->data.xpathNamespaces = state_->data.xpathNamespaces;
    // Carried over by hand, since the original's tree already says UTF-8 and the copy would take
    // that for the declared encoding.
    copy.state_->declaredEncoding = state_->declaredEncoding;
    return copy;
}

XmlNode XmlDocument::Node() const {
    // The library gives xmlDoc and xmlNode the same leading fields, so type, children and siblings
    // can be read through either.
    return XmlNode(reinterpret_cast<xmlNode*>(state_->doc));
}

XmlNode XmlDocument::Root() const {
    return XmlNode(xmlDocGetRootElement(state_->doc));
}

XmlNode XmlDocument::CreateRoot(std::string_view name, std::string_view namespaceUri) {
    // Throws if the document already has a root element, as CheckPlace admits just one.
    return Node().AppendElementNs(name, namespaceUri);
}

std::string XmlDocument::DeclaredEncoding() const {
    return state_->declaredEncoding;
}

void XmlDocument::SetXPathNamespace(std::string_view prefix, std::string_view uri) {
    state_->data.xpathNamespaces[std::string(prefix)] = uri;
}

void XmlDocument::Save(Sink& sink, const XmlWriteOptions& options) const {
    PrepareLibrary();
    if (options.byteOrderMark)
        sink.Write("\xEF\xBB\xBF");
    if (options.declaration)
        sink.Write(Declaration(options));

    // Line ends become CR LF exactly when the output is indented.
    Writing writing{sink, options.indent};
    // The library's indentation is the thread's: put back, so that a transformation's indented result on the same
    // thread is indented as the library always does it.
    const char* const libraryIndent = xmlTreeIndentString;
    const ScopeExit restore([libraryIndent] { xmlTreeIndentString = libraryIndent; });
    xmlTreeIndentString = "\t";
    xmlSaveCtxt* context = xmlSaveToIO(Writing::Write, nullptr, &writing, options.encoding.c_str(),
                                       XML_SAVE_AS_XML | (options.indent ? XML_SAVE_FORMAT : 0));
    if (!context)
        throw EXmlError(Format("Unknown XML encoding \"%s\"", options.encoding));
    // Saved child by child, because saving the document as a whole would add the library's own XML
    // declaration.
    for (xmlNode* node = state_->doc->children; node; node = node->next) {
        xmlSaveTree(context, node);
        // The line end bypasses the library's buffer, so the buffer must be flushed first or the
        // line end would overtake the node it follows.
        if (options.indent && xmlSaveFlush(context) >= 0)
            Writing::Write(&writing, "\n", 1);
    }
    // Closing writes what is still buffered and frees the context, so it must happen before
    // anything is thrown.
    const bool written = xmlSaveClose(context) >= 0;
    // The sink's own exception says more than the library's failure code and is preferred to it.
    if (writing.error)
        std::rethrow_exception(writing.error);
    if (!written)
        throw EXmlError("XML document could not be written");
}

Bytes XmlDocument::ToXml(const XmlWriteOptions& options) const {
    MemoryStream stream;
    Save(stream, options);
    return stream.Data();
}

xmlDoc* XmlDocument::Native() const {
    return state_->doc;
}

} // namespace qx5
