/*
 * Turns the analyser's command line text into a CommandLinePlan without loading or showing
 * anything; wrong input goes into plan.errors and the planning goes on. The options are gathered
 * first, then a date, if there is one, is turned into a file, and after that the step is chosen,
 * the ids are checked and the file is looked for. The stages share one Options value and rely on
 * this order, as each works on the target, file and ids that the one before has left.
 */
#include "gui/varnwick/analyser_command_line.h"

#include "foundation/dates.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "platform/files.h"
#include "platform/format.h"
#include "transferlog/analysis/job_details.h"

namespace qx5 {
namespace {

using namespace analysis;

// ReadOptions does not give `Loaded`: LookUpDate sets it when the date lies in something that is
// loaded already.
enum class Target { None, File, LoadDefault, LoadIds, Loaded };

/// The options as they stand, before the date is looked up.
struct Options {
    Target target = Target::None;
    Path file;
    std::string ids;
    std::optional<std::string> dateText;
};

// Has to accept the same options as ReadOptions, or one of the two would refuse what the other
// takes.
bool IsAnalyserOption(std::string_view option) {
    return SameText(option, "loaddefault") || StartsWithText(option, "gpids:") || StartsWithText(option, "file:") ||
           StartsWithText(option, "date:");
}

Options ReadOptions(const std::vector<std::string>& options, std::vector<std::string>& errors) {
    Options read;
    for (const std::string& option : options) {
        if (SameText(option, "loaddefault")) {
            read.target = Target::LoadDefault;
        } else if (StartsWithText(option, "gpids:")) {
            read.ids = option.substr(6);
            // Beside "loaddefault" or "file:" the ids leave the target alone, whichever option
            // comes first; between those two the later one wins.
            if (read.target == Target::None)
                read.target = Target::LoadIds;
        } else if (StartsWithText(option, "file:")) {
            read.target = Target::File;
            read.file = Path(option.substr(5));
        } else if (StartsWithText(option, "date:")) {
            read.dateText = option.substr(5);
        } else {
            errors.push_back(Format(Tr("Unknown parameter \"%s\" in command line!"), option));
        }
    }
    return read;
}

/// A date names the protocol or archive to look in; it goes with "loaddefault" and "gpids" only.
void LookUpDate(Options& read, const CommandLineContext& context, CommandLinePlan& plan) {
    // Taken before the target is reset, because from the next line on None means that the lookup
    // failed.
    const bool withIds = read.target == Target::LoadDefault && !read.ids.empty();
    read.target = Target::None;
    const std::vector<TBackupItem>& backups = *context.backups;
    if (!withIds) {
        plan.errors.push_back(Tr("The paramter \"date\" must be used together with \"loaddefault\" and \"gpids\"!"));
    } else if (const auto date = StrToDateTimeFmt("YYYYMMDDhhmmss", *read.dateText); !date) {
        plan.errors.push_back(Format(Tr("Date value %s at the paramter \"date\" is not valid!"), *read.dateText));
    } else if (const auto where = FindProtocolForDate(*date, context.currentStart, backups); !where) {
        plan.errors.push_back(
            Format(Tr("This date %s does not exist in any protocol or backup file!"), DisplayTime(*date)));
    } else if (!where->backup) {
        read.target = context.currentFile == context.defaultProtocol ? Target::Loaded : Target::File;
        read.file = context.defaultProtocol;
        plan.currentOnAdd = read.target == Target::File;
    } else {
        read.target = where->backup->loaded ? Target::Loaded : Target::File;
        read.file = where->backup->fileName;
        // The index comes from pointer subtraction, so `where->backup` has to point into this same
        // vector: its third element gives 2.
        plan.backup = static_cast<std::size_t>(where->backup - backups.data());
    }
    // A failed date takes the ids with it, so the plan ends as Step::Show with nothing to search
    // for.
    if (read.target == Target::None)
        read.ids.clear();
}

} // namespace

std::optional<std::string> FirstUnknownAnalyserOption(const std::string& text) {
    for (const std::string& option : SplitAnalyserOptions(text))
        if (!IsAnalyserOption(option))
            return "-" + option;
    return std::nullopt;
}

CommandLinePlan PlanCommandLine(const std::string& text, const CommandLineContext& context) {
    using Step = CommandLinePlan::Step;
    CommandLinePlan plan;
    const std::vector<std::string> options = SplitAnalyserOptions(text);
    Options read = ReadOptions(options, plan.errors);
    if (options.empty())
        return plan;
    plan.byDate = read.dateText.has_value();
    if (read.dateText)
        LookUpDate(read, context, plan);
    const Path& current = context.currentFile;
    const bool loaded = !current.empty();
    plan.step = Step::Show;
    if ((current == context.defaultProtocol && read.target == Target::LoadDefault) ||
        (loaded && read.target == Target::LoadIds) || (loaded && read.target == Target::File && read.file == current) ||
        read.target == Target::Loaded)
        plan.step = Step::Loaded;
    else if (read.target != Target::None)
        plan.step = Step::Load;
    if (read.target == Target::LoadDefault || read.target == Target::LoadIds)
        read.file = context.defaultProtocol;
    read.ids = Trim(read.ids);
    // Both checks have to pass, so digits too large for 64 bits are refused too. A refused id is
    // dropped, but the step stays and the file is still loaded.
    if (!read.ids.empty() && (!IsValidIntStr(read.ids) || !TryStrToInt64(read.ids))) {
        plan.errors.push_back(Format(Tr("ID value %s at parameter \"gpids\" is not valid!"), read.ids));
        read.ids.clear();
    }
    // This target comes from a date whose place is loaded already: an archive is just searched,
    // the current protocol can also be read on.
    if (read.target == Target::Loaded) {
        plan.step = plan.backup ? Step::SearchOnly : Step::Loaded;
    } else if ((plan.step == Step::Load || plan.step == Step::Loaded) && !FileExists(read.file)) {
        plan.errors.push_back(Format(Tr("Protocol file \"%s\" not found!"), read.file.string()));
        // With the file gone, ids can still be searched for in the jobs that are loaded; otherwise
        // what is there is shown.
        plan.step = plan.step == Step::Loaded && !read.ids.empty() ? Step::SearchOnly : Step::Show;
        read.file.clear();
    }
    plan.file = std::move(read.file);
    plan.ids = std::move(read.ids);
    return plan;
}

} // namespace qx5
