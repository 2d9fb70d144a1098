/*
 * Holds the page language per thread, and lets nested guards each put back the one before.
 */
#include "web/page_language.h"

#include "platform/format.h"

namespace qx5 {
namespace {

thread_local std::string pageLanguage;

} // namespace

PageLanguage::PageLanguage(std::string language) : previous_(std::move(pageLanguage)) {
    // Switch ignores an unknown language, and a moved-from string may still hold anything.
    pageLanguage.clear();
    Switch(language);
}

PageLanguage::~PageLanguage() {
    pageLanguage = std::move(previous_);
}

void PageLanguage::Switch(const std::string& language) {
    if (language == "de" || language == "en")
        pageLanguage = language;
}

std::string TrPage(const char* text) {
    return pageLanguage.empty() ? Tr(text) : TrInto(pageLanguage, text);
}

} // namespace qx5
