/*
 * Turns template text into page text by copying what lies outside the tags and putting each tag's
 * replacement in its place. Parse starts Expand, which hands each tag to ExpandTag, and that calls
 * Expand again on the replacement, one level deeper. All levels append to the same output string,
 * in page order. Limits on nesting, tags, output size and nested action calls end a runaway page
 * with the same error.
 */
#include "web/template_processor.h"

#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/scope_exit.h"
#include "web/page_language.h"

#include <algorithm>

namespace qx5 {
namespace {

EODHTTPException TooLarge() {
    return EODHTTPException(500, TrPage("The page nests too deeply or grows too large."));
}

/// How deep action calls nest on this thread: a page that asks for itself would otherwise never end.
thread_local int callDepth = 0;

std::string Lowered(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

} // namespace

std::string ReadResult(ActionResult& result) {
    if (!result)
        return {};
    // One byte past the limit is enough for plain text to fail the size check in Expand, without
    // reading a huge stream to its end.
    return result.stream->ReadUpTo(TTemplateProcessor::kMaxOutput + 1);
}

// For "list?x=1;y=2&z" this sets x to "1", y to "2" and z to an empty value.
void ParseAndAddParams(std::string_view value, RequestParams& params) {
    const std::size_t question = value.find('?');
    if (question == std::string_view::npos)
        return;
    std::string_view rest = value.substr(question + 1);
    while (!rest.empty()) {
        const std::size_t end = rest.find_first_of("&;");
        const std::string part = UrlDecode(rest.substr(0, end));
        // At the last part `end` is npos, and npos + 1 wraps to 0: without this case `rest` would
        // stay the same and the loop would not end.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (part.empty())
            continue;
        const std::size_t equals = part.find('=');
        const std::string name = part.substr(0, equals);
        // The value stays decoded: the action's filter decodes it once more, as the tag's author meant it.
        params.Set(name, equals == std::string::npos ? std::string() : part.substr(equals + 1));
    }
}

std::string TTemplateProcessor::Parse(ActionResult stream, TRequestResponse& rr) {
    std::string output;
    // The string that is read lives until this call returns, so the views into it stay valid
    // through the whole recursion.
    Expand(ReadResult(stream), rr, 0, output);
    return output;
}

void TTemplateProcessor::Expand(std::string_view text, TRequestResponse& rr, int depth, std::string& output) {
    // Parse starts at 0, so levels 0 to 16 pass and 17 fails.
    if (depth > kMaxDepth)
        throw TooLarge();
    while (!text.empty()) {
        const std::size_t open = text.find("<%");
        output.append(text.substr(0, open));
        if (output.size() > kMaxOutput)
            throw TooLarge();
        if (open == std::string_view::npos)
            return;
        // Searching past "<%" keeps its "%" from pairing with a ">" right after it. In "a<%x%>b",
        // open is 1 and close is 4, so the tag is "x" and the text goes on at "b".
        const std::size_t close = text.find("%>", open + 2);
        if (close == std::string_view::npos)
            return; // an unfinished tag is dropped, and the text ends there
        // Counted in the object and not reset, so the limit covers all levels, and all Parse calls
        // made on one processor.
        if (++tags_ > kMaxTags)
            throw TooLarge();
        ExpandTag(text.substr(open + 2, close - open - 2), rr, depth, output);
        text = text.substr(close + 2);
    }
}

void TTemplateProcessor::ExpandTag(std::string_view tag, TRequestResponse& rr, int depth, std::string& output) {
    // "rs::news/title" looks up module id "/news" and string id "title", in the case as written.
    // When there is no such string, the tag's own text appears in the page.
    if (tag.starts_with("rs::")) {
        const std::string_view id = tag.substr(4);
        const std::size_t slash = id.find('/');
        const std::string module(id.substr(0, slash));
        const std::string name(slash == std::string_view::npos ? std::string_view() : id.substr(slash + 1));
        const XmlNode text = rr.XMLData().SelectNode("//language/module[@id=" + XPathLiteral("/" + module) +
                                                     "]/rs[@id=" + XPathLiteral(name) + "]");
        Expand(text ? text.Text() : "rs::" + std::string(id), rr, depth + 1, output);
        return;
    }
    const std::string lower = Lowered(tag);
    // The name is what follows the first colon, in lower case, so on a case-sensitive file system
    // the template's file name must be lower case too.
    if (lower.find("$include:") != std::string::npos) {
        Expand(Include(lower.substr(lower.find(':') + 1)), rr, depth + 1, output);
        return;
    }
    const std::size_t question = lower.find('?');
    // The path stops before "?", but the parameters are passed with the whole tag, since
    // ParseAndAddParams looks for the "?" itself. Values arrive in lower case:
    // "mail/list?folder=In" sets folder to "in".
    ActionResult result = CallAction(std::string_view(lower).substr(0, question), rr,
                                     question == std::string::npos ? std::string_view() : lower);
    if (result)
        Expand(ReadResult(result), rr, depth + 1, output);
}

std::string TTemplateProcessor::Include(std::string_view name) const {
    const Path root = std::filesystem::weakly_canonical(context_.templateDir);
    const Path file = std::filesystem::weakly_canonical(context_.templateDir / std::string(name));
    // Both paths have their links resolved and are compared by component, so neither "..", an
    // absolute name nor a link leads out of the templates folder.
    const auto [end, inside] = std::ranges::mismatch(root, file);
    if (end != root.end() || !FileExists(file) || DirectoryExists(file))
        throw EODHTTPException(500, Format(TrPage("Cannot open file \"%s\"."), name));
    return ReadFile(file);
}

ActionResult TTemplateProcessor::CallAction(std::string_view path, TRequestResponse& rr, std::string_view tagParams) {
    // Unlike `depth`, which starts at 0 with each Parse, this count runs on across processors of
    // the thread, so an action that itself assembles a page is bounded as well.
    if (callDepth >= kMaxDepth)
        throw TooLarge();
    ++callDepth;
    const ScopeExit leave([] { --callDepth; });
    std::string query(path);
    TModuleController::Lease module = modules_.GetModule(query, true);
    if (!module)
        return {};
    const TActionDescriptor* action = module->GetActionDesc(query);
    if (!action)
        return {};
    TRequestResponse copy = rr.Copy();
    ParseAndAddParams(tagParams, copy.Params());
    // Runs after the tag's parameters are added, because it does the second decoding that their
    // values still need.
    action->FilterActionParameters(copy);
    ActionResult result = action->Call(copy);
    if (copy.roleOver) {
        rr.requestedDocument = copy.requestedDocument;
        rr.roleOver = true;
    }
    return result;
}

} // namespace qx5
