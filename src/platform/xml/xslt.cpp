#include "platform/xml/xslt.h"

#include "platform/scope_exit.h"
#include "platform/xml/xslt_sort.h"

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xpath.h>
#include <libxslt/imports.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <new>
#include <utility>

namespace qx5 {
namespace {

int Forbid(xsltSecurityPrefsPtr, xsltTransformContextPtr, const char*) {
    return 0;
}

void ClearOrder(xmlNode* node) {
    for (; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) {
            node->content = nullptr;
            ClearOrder(node->children);
        }
    }
}

/// Stamps the document's elements with their document order, as a transformation's context does as it is made, so
/// that XPath puts node sets in order by comparing two numbers, where it would otherwise walk the tree for every pair;
/// and takes the stamps off again, as they hold only while the document stays as it is.
class OrderStamps {
public:
    explicit OrderStamps(xmlDoc* document) : document_(document) { xmlXPathOrderDocElems(document_); }
    ~OrderStamps() { ClearOrder(xmlDocGetRootElement(document_)); }
    OrderStamps(const OrderStamps&) = delete;
    OrderStamps& operator=(const OrderStamps&) = delete;

private:
    xmlDoc* document_;
};

/// Every file and network access is refused, for the sheets' compilation and their transformations alike.
xsltSecurityPrefsPtr Prefs() {
    static xsltSecurityPrefsPtr prefs = [] {
        xsltSecurityPrefsPtr made = xsltNewSecurityPrefs();
        for (const xsltSecurityOption option :
             {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY, XSLT_SECPREF_READ_NETWORK,
              XSLT_SECPREF_WRITE_NETWORK})
            xsltSetSecurityPrefs(made, option, Forbid);
        xsltSetDefaultSecurityPrefs(made);
        return made;
    }();
    return prefs;
}

/// The library's messages go to the error text of the call that caused them.
thread_local std::string* errors = nullptr;

void Collect(void*, const char* format, ...) {
    if (!errors)
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    errors->append(text);
}

/// What begins and ends a transformation: libxml2 counts the users of its dictionaries and seeds each new hash table
/// under one lock of the whole process, which a transformation's context takes some ten times as it is made and as
/// it is freed. Pages made at once met on it at each of those, and each meeting put a thread to
/// sleep and woke it again; under this lock, taken once for each, they meet once.
std::mutex& BeginAndEnd() {
    static std::mutex lock;
    return lock;
}

struct CollectErrors {
    CollectErrors() {
        errors = &text;
        xsltSetGenericErrorFunc(nullptr, Collect);
    }
    ~CollectErrors() { errors = nullptr; }
    std::string Reason(std::string_view fallback) const {
        std::string reason = text;
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
            reason.pop_back();
        return reason.empty() ? std::string(fallback) : reason;
    }
    std::string text;
};

/// The library's writer calls this from C: an exception must not pass through it, so memory that runs out fails the
/// write, and with it the page.
int AppendTo(void* output, const char* bytes, int length) noexcept {
    try {
        static_cast<std::string*>(output)->append(bytes, static_cast<std::size_t>(length));
        return length;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

/// The result as the sheet's output method and encoding ask, written straight into the text that is given back: the
/// library's own string writer would grow a buffer of its own and copy it twice, each copy as large as the page.
std::string Serialised(xmlDoc* result, xsltStylesheet* sheet) {
    const xmlChar* encoding = nullptr;
    XSLT_GET_IMPORT_PTR(encoding, sheet, encoding)
    xmlCharEncodingHandler* encoder =
        encoding ? xmlFindCharEncodingHandler(reinterpret_cast<const char*>(encoding)) : nullptr;
    if (encoder && xmlStrEqual(BAD_CAST "UTF-8", BAD_CAST encoder->name))
        encoder = nullptr;
    std::string output;
    xmlOutputBuffer* buffer = xmlOutputBufferCreateIO(AppendTo, nullptr, &output, encoder);
    if (!buffer) {
        xmlCharEncCloseFunc(encoder);
        throw EXmlError("The result of the transformation could not be written");
    }
    const int saved = xsltSaveResultTo(buffer, result, sheet);
    if (xmlOutputBufferClose(buffer) < 0 || saved < 0)
        throw EXmlError("The result of the transformation could not be written");
    return output;
}

} // namespace

void XslStyleSheet::Deleter::operator()(_xsltStylesheet* sheet) const {
    xsltFreeStylesheet(sheet);
}

XslStyleSheet XslStyleSheet::Parse(BytesView text) {
    Prefs();
    CollectErrors collect;
    xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "template.xsl", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) {
        const xmlError* error = xmlGetLastError();
        throw EXmlError(error && error->message ? collect.Reason(error->message) : collect.Reason("not well-formed"));
    }
    // The sheet owns the tree from here on, also when it cannot be compiled.
    xsltStylesheet* sheet = xsltParseStylesheetDoc(doc);
    if (!sheet) {
        xmlFreeDoc(doc);
        throw EXmlError(collect.Reason("not a valid XSLT style sheet"));
    }
    if (sheet->errors > 0) {
        xsltFreeStylesheet(sheet);
        throw EXmlError(collect.Reason("not a valid XSLT style sheet"));
    }
    XslStyleSheet result;
    result.sheet_ = std::shared_ptr<_xsltStylesheet>(sheet, Deleter{});
    return result;
}

namespace {

/// A transformation's context, made under `BeginAndEnd` while the document's tree is out of the library's sight: the
/// library stamps a document's elements in order as it makes a context for it, a walk over the whole tree (some 25 ms
/// for a million elements) that would hold up every other page at the lock; `OrderStamps` does it outside.
xsltTransformContext* NewContext(xsltStylesheet* sheet, xmlDoc* document) {
    xmlNode* const children = std::exchange(document->children, nullptr);
    xmlNode* const last = std::exchange(document->last, nullptr);
    const ScopeExit restore([&] {
        document->children = children;
        document->last = last;
    });
    const std::scoped_lock lock(BeginAndEnd());
    return xsltNewTransformContext(sheet, document);
}

} // namespace

std::string XslStyleSheet::Transform(const XmlDocument& document) const {
    CollectErrors collect;
    xsltTransformContext* context = NewContext(sheet_.get(), document.Native());
    if (!context)
        throw EXmlError("The transformation could not begin");
    xsltSetCtxtSecurityPrefs(Prefs(), context);
    xsltSetCtxtSortFunc(context, xml_internal::SortNodeList);
    xmlDoc* result = [&] {
        const OrderStamps stamped(document.Native());
        return xsltApplyStylesheetUser(sheet_.get(), document.Native(), nullptr, nullptr, nullptr, context);
    }();
    const bool failed = context->state == XSLT_STATE_ERROR || context->state == XSLT_STATE_STOPPED;
    const auto end = [&] {
        // The result first, whose tree may be large and is freed without the lock.
        if (result)
            xmlFreeDoc(result);
        const std::scoped_lock lock(BeginAndEnd());
        xsltFreeTransformContext(context);
    };
    if (!result || failed) {
        end();
        throw EXmlError(collect.Reason("the transformation failed"));
    }
    const ScopeExit ended(end);
    return Serialised(result, sheet_.get());
}

} // namespace qx5
