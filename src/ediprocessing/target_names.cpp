#include "ediprocessing/target_names.h"

#include "common/folders/dir_manager.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "platform/error.h"
#include "platform/file_names.h"
#include "platform/format.h"
#include "platform/text_match.h"

namespace qx5 {
namespace {

/// Replaces every `token`, whatever its case.
std::string ReplaceCaseBlind(std::string text, std::string_view token, std::string_view by) {
    const std::string upperToken = UpperCase(std::string(token));
    // The upper-case copy is made again each round because the text changes. The search goes on
    // behind the inserted text, so that text is not searched again.
    for (std::size_t at = 0; (at = UpperCase(text).find(upperToken, at)) != std::string::npos; at += by.size())
        text.replace(at, token.size(), by);
    return text;
}

} // namespace

std::string BareOutsideName(std::string_view name) {
    const std::string slashed = ReplaceAll(std::string(name), "\\", "/");
    // Both slash kinds separate parts: "a\..\b" has the part ".." and is refused, while "a..b" is
    // a single part and passes this test.
    for (const std::string& part : SplitStrings(slashed, '/'))
        if (part == "..")
            throw Exception(Format(Tr("The name \"%s\" leads out of its folder and is refused."), name));
    return SafeFileName(name);
}

TargetName BuildTargetName(const TargetNameParts& parts, int& counter) {
    std::string pattern = parts.pattern.empty() ? "*" : parts.pattern;
    bool counterChanged = false;
    if (pattern.find('#') != std::string::npos) {
        // Only the pattern's own "#" count; the names go in afterwards.
        if (auto filled = IntToStrFmt2(pattern, counter)) {
            pattern = std::move(*filled);
            ++counter;
        } else {
            pattern = IntToStrFmt(pattern, 0);
            counter = 1;
        }
        counterChanged = true;
    }
    const std::string source = BareOutsideName(parts.sourceName);
    const std::string script =
        parts.scriptName.empty() ? std::string("default.out") : BareOutsideName(parts.scriptName);
    // The pattern is decoded with stand-ins for the names, so that a placeholder in a name stays text.
    constexpr std::string_view kSource = "\x01", kScript = "\x02";
    const std::string marked = ReplaceCaseBlind(ReplaceAll(pattern, "*", kSource), "$SCRIPTNAME$", kScript);
    std::string result = ReplaceAll(ReplaceAll(DirMan().Decode(marked).native(), kSource, source), kScript, script);
    return {Path(std::move(result)), counterChanged};
}

} // namespace qx5
