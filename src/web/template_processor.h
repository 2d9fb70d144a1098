#pragma once

#include "web/module_controller.h"

namespace qx5 {

/// Assembles a page's XSL text from template text: each tag between "<%" and "%>" becomes a translated string
/// ("rs::module/id"), an included file of the templates folder ("$include:name"), or the result of a module action
/// (a path with optional "?" parameters), which is expanded in turn. Only our own template files and action results
/// are template text; nothing a request carries becomes one.
class TTemplateProcessor {
public:
    /// How deep results may nest, and how many tags one page may expand; beyond either the page fails with 500.
    static constexpr int kMaxDepth = 16;
    static constexpr int kMaxTags = 4096;
    static constexpr std::size_t kMaxOutput = 16 * 1024 * 1024;

    TTemplateProcessor(WebContext& context, TModuleController& modules) : context_(context), modules_(modules) {}

    /// The assembled text of the template.
    std::string Parse(ActionResult stream, TRequestResponse& rr);

    /// Calls the action that the path names, as a tag does: with a copy of the request to which `tagParams` are
    /// added. A handler that asks for a re-dispatch passes it on to `rr`. None when module or action is missing.
    ActionResult CallAction(std::string_view path, TRequestResponse& rr, std::string_view tagParams);

private:
    void Expand(std::string_view text, TRequestResponse& rr, int depth, std::string& output);
    void ExpandTag(std::string_view tag, TRequestResponse& rr, int depth, std::string& output);
    std::string Include(std::string_view name) const;

    WebContext& context_;
    TModuleController& modules_;
    int tags_ = 0;
};

/// Reads a result whole; template text is small.
std::string ReadResult(ActionResult& result);
/// The parameters after the first "?": split at "&" and ";", each decoded as a whole and split at its first "=".
void ParseAndAddParams(std::string_view value, RequestParams& params);

} // namespace qx5
