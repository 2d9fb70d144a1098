#include "platform/xml/xslt_sort.h"

#include <libxml/xpath.h>
#include <libxslt/templates.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltutils.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

namespace qx5::xml_internal {
namespace {

/// The keys of one `xsl:sort` for every node of the list, as the library computes them: its texts, a null key for a
/// node whose key could not be computed.
class Keys {
public:
    Keys(xmlXPathObject** keys, int count) : keys_(keys), count_(count) {}
    Keys(Keys&& other) noexcept : keys_(std::exchange(other.keys_, nullptr)), count_(other.count_) {}
    Keys& operator=(Keys&&) = delete;
    ~Keys() {
        if (!keys_)
            return;
        for (int node = 0; node < count_; ++node)
            xmlXPathFreeObject(keys_[node]);
        xmlFree(keys_);
    }

    explicit operator bool() const { return keys_ != nullptr; }
    const xmlXPathObject* operator[](int node) const { return keys_[node]; }

    /// Each key as a number, read from its text as XPath's number() reads it; or as a text.
    void Convert(bool numbers) {
        for (int node = 0; keys_ && node < count_; ++node) {
            if (keys_[node])
                keys_[node] = numbers ? xmlXPathConvertNumber(keys_[node]) : xmlXPathConvertString(keys_[node]);
        }
    }

    /// Puts each text in the form whose bytes sort as the language's collation orders the texts, once a key.
    void Collate(xsltLocale locale) {
        for (int node = 0; keys_ && node < count_; ++node) {
            if (xmlXPathObject* key = keys_[node]) {
                xmlChar* text = key->stringval;
                key->stringval = xsltStrxfrm(locale, text);
                xmlFree(text);
            }
        }
    }

private:
    xmlXPathObject** keys_ = nullptr;
    int count_ = 0;
};

struct FreeText {
    void operator()(xmlChar* text) const { xmlFree(text); }
};

struct FreeLocale {
    void operator()(xsltLocale locale) const { xsltFreeLocale(locale); }
};

int CompareNumbers(double left, double right) {
    // XSLT 1.0, 10: NaN precedes every other number, and equals NaN.
    if (std::isnan(left))
        return std::isnan(right) ? 0 : -1;
    if (std::isnan(right))
        return 1;
    return left == right ? 0 : (left > right ? 1 : -1);
}

/// One `xsl:sort` of the list: how it compares, and its keys once they were needed. What the sheet settled when it
/// was compiled is taken from there; a data type, an order or a language worked out from the page is worked out here
/// for this list alone and never written into the compiled sheet, which other transformations may be using at the
/// same time.
class Level {
public:
    Level(xsltTransformContext* context, xmlNode* sort)
        : context_(context), sort_(sort), comp_(static_cast<xsltStylePreComp*>(sort->psvi)), number_(Number()),
          descending_(Descending()), locale_(Locale()) {}

    /// Whether the keys could be computed. They are computed when first asked for, as the library computes a later
    /// key only once an earlier one leaves two nodes tied.
    bool HasKeys() {
        if (!keys_) {
            keys_.emplace(xsltComputeSortResult(context_, sort_), context_->nodeList->nodeNr);
            // The library computes the keys of a data type that the page works out as texts; a number is read
            // from the text, as the library reads it.
            if (number_ != (comp_->number != 0))
                keys_->Convert(number_);
            if (!number_ && locale_)
                keys_->Collate(locale_);
        }
        return static_cast<bool>(*keys_);
    }

    /// Below zero when node `left` comes first, above when `right` does, zero when this key does not tell them apart.
    /// A node without a key comes last, in either order. Only after `HasKeys` answered true.
    int Compare(int left, int right) const {
        const xmlXPathObject* a = (*keys_)[left];
        const xmlXPathObject* b = (*keys_)[right];
        if (!a || !b)
            return a ? -1 : (b ? 1 : 0);
        int order = 0;
        if (number_)
            order = CompareNumbers(a->floatval, b->floatval);
        else if (locale_)
            order = xsltLocaleStrcmp(locale_, a->stringval, b->stringval);
        else
            order = xmlStrcmp(a->stringval, b->stringval);
        return descending_ ? -order : order;
    }

private:
    /// The attribute's value worked out from the page; none when the sheet gave it fixed, or did not give it.
    std::unique_ptr<xmlChar, FreeText> WorkedOut(const char* attribute, const xmlChar* fixed, int given) const {
        if (fixed || !given)
            return nullptr;
        return std::unique_ptr<xmlChar, FreeText>(
            xsltEvalAttrValueTemplate(context_, sort_, BAD_CAST attribute, XSLT_NAMESPACE));
    }

    /// One of an attribute's two values, as the sheet settled it (`settled`) or as the page works it out: true for
    /// `yes`, false for `no`; any other value is told in the library's words (`complaint`) and counts as `no`.
    bool Either(const char* attribute, const xmlChar* fixed, int given, bool settled, const char* yes, const char* no,
                const char* complaint) const {
        const auto value = WorkedOut(attribute, fixed, given);
        if (!value)
            return settled;
        if (xmlStrEqual(value.get(), BAD_CAST yes))
            return true;
        if (!xmlStrEqual(value.get(), BAD_CAST no))
            xsltTransformError(context_, nullptr, sort_, complaint, value.get());
        return false;
    }

    bool Number() const {
        return Either("data-type", comp_->stype, comp_->has_stype, comp_->number != 0, "number", "text",
                      "xsltDoSortFunction: no support for data-type = %s\n");
    }

    bool Descending() const {
        return Either("order", comp_->order, comp_->has_order, comp_->descending != 0, "descending", "ascending",
                      "xsltDoSortFunction: invalid value %s for order\n");
    }

    xsltLocale Locale() {
        if (const auto language = WorkedOut("lang", comp_->lang, comp_->has_lang)) {
            ownLocale_.reset(xsltNewLocale(language.get()));
            return ownLocale_.get();
        }
        return comp_->locale;
    }

    xsltTransformContext* context_;
    xmlNode* sort_;
    const xsltStylePreComp* comp_;
    bool number_;
    bool descending_;
    std::unique_ptr<void, FreeLocale> ownLocale_;
    xsltLocale locale_;
    std::optional<Keys> keys_;
};

/// The `xsl:sort` elements that the library's sort would use: up to the first one it cannot use.
std::vector<xmlNode*> UsableSorts(xmlNode** sorts, int count) {
    std::vector<xmlNode*> usable;
    for (int level = 0; level < count && sorts[level] && sorts[level]->psvi; ++level)
        usable.push_back(sorts[level]);
    return usable;
}

} // namespace

void SortNodeList(xsltTransformContext* context, xmlNode** sorts, int count) {
    if (!sorts || count <= 0 || count >= XSLT_MAX_SORT)
        return xsltDefaultSortFunction(context, sorts, count);
    const std::vector<xmlNode*> usable = UsableSorts(sorts, count);
    xmlNodeSet* list = context->nodeList;
    if (usable.empty() || !list || list->nodeNr <= 1)
        return;
    std::vector<Level> levels;
    levels.reserve(usable.size());
    for (xmlNode* sort : usable)
        levels.emplace_back(context, sort);
    if (!levels.front().HasKeys())
        return; // the list stays as it came, as the library leaves it
    std::vector<int> order(static_cast<std::size_t>(list->nodeNr));
    std::iota(order.begin(), order.end(), 0);
    std::ranges::stable_sort(order, [&levels](int left, int right) {
        // A later key that cannot be computed leaves the rest of the tie to the nodes' order, as in the library.
        for (Level& level : levels) {
            if (!level.HasKeys())
                return false;
            if (const int compared = level.Compare(left, right); compared != 0)
                return compared < 0;
        }
        return false;
    });
    std::vector<xmlNode*> sorted;
    sorted.reserve(order.size());
    for (const int node : order)
        sorted.push_back(list->nodeTab[node]);
    std::ranges::copy(sorted, list->nodeTab);
}

} // namespace qx5::xml_internal
