#include "edi/messages/labels/vda4902.h"

#include "common/dialogs/my_windows.h"
#include "edi/messages/labels/vda4902_reader.h"
#include "foundation/text.h"
#include "platform/format.h"
#include "platform/position_keeper.h"
#include "platform/services.h"

namespace qx5 {
namespace {

constexpr int kLabelLevel = 3;
constexpr int kLoadUnitLevel = 2;

enum class PackageCounts { consignment, deliveryNote, position };

/// The settings of one print call.
struct PrintSettings {
    Label4902Options options;
    bool printArrival;
    bool labelTypeKLT;
    bool kltNormalMasters;
    TVDA4902PrintFormat format;
    PackageCounts anzPack;
};

std::string Setting(const char* key, const char* fallback) {
    return VdaSetting("4902", key, std::string(fallback));
}

PrintSettings ReadSettings(int identity) {
    const int format = VdaSetting("4902", "Format", 0);
    const int anzPack = VdaSetting("4902", "AnzPack", 0);
    return {.options = {.longAdr = VdaSetting("4902", "LongAdr", false),
                        .verbrOrt = VdaSetting("4902", "Field2", 0) == 1,
                        .sachNrL = VdaSetting("4902", "Field10", 0) == 0,
                        .language = LowerCase(Setting("Language", "d")).starts_with('e') ? 1 : 0,
                        .packageNo = VdaSetting("4902", "PackageNo", false),
                        .kltAddressName1 = VdaSetting("4902", "KLTAddressName1", false),
                        .identity = identity},
            .printArrival = VdaSetting("4902", "PrintArrival", false),
            .labelTypeKLT = VdaSetting("4902", "LabelTypeKLT", false),
            .kltNormalMasters = VdaSetting("4902", "KLTNormalMasters", false),
            .format = format == 0   ? TVDA4902PrintFormat::pfA5
                      : format == 1 ? TVDA4902PrintFormat::pfA4_1
                                    : TVDA4902PrintFormat::pfA4_2,
            .anzPack = anzPack == 1   ? PackageCounts::deliveryNote
                       : anzPack == 2 ? PackageCounts::position
                                      : PackageCounts::consignment};
}

void ForEachChoice(LabelChoice& node, const std::function<void(LabelChoice&)>& visit) {
    for (const auto& child : node.children) {
        visit(*child);
        ForEachChoice(*child, visit);
    }
}

/// A label is printed when the operator kept its node on the fourth level checked.
void PrintFlagsFromTree(LabelChoice& tree) {
    ForEachChoice(tree, [](LabelChoice& node) {
        if (!node.label)
            return;
        const int level = node.Level();
        if (level == kLabelLevel && node.checked)
            node.label->SetPrint(true);
        else if (level != kLoadUnitLevel)
            node.label->SetPrint(false);
    });
}

/// One reading of the message into labels, for one kind of label.
class LabelRun {
public:
    LabelRun(const TVDADataMessage& message, const PrintSettings& settings, bool useKLT)
        : settings_(settings), klt_(useKLT), reader_(message, settings.options, useKLT, tree_) {}

    bool ReadData() { return reader_.ReadData(); }
    LabelChoice& Tree() { return tree_; }

    /// Takes over the choice in the tree and prepares the fields that depend on it.
    void Prepare() {
        PrintFlagsFromTree(tree_);
        if (!klt_)
            SetPackageCounts();
        if (settings_.printArrival)
            SetArrival();
    }

    void OnlyMasters(bool masters) {
        for (const auto& label : reader_.Labels())
            label->SetPrint(label->Print() && label->IsMaster() == masters);
    }

    bool Print(TVDA4902PrintFormat format, std::string_view title) {
        std::vector<TVDA4902*> labels;
        for (const auto& label : reader_.Labels())
            labels.push_back(label.get());
        return Print4902(format, labels, klt_, title);
    }

private:
    int Language() const { return settings_.options.language; }

    void SetPackageCounts() {
        for (const auto& label : reader_.Labels()) {
            const int count = label->Data().value_or(TVDA4902ExtraData()).AnzPack;
            if (label->ID() == LabelLevel::LieferID) {
                if (settings_.anzPack == PackageCounts::deliveryNote)
                    label->AddField(7, std::to_string(count), Language());
                else if (settings_.anzPack == PackageCounts::consignment)
                    label->DeleteField(7);
            } else if (label->ID() == LabelLevel::PosID) {
                if (settings_.anzPack == PackageCounts::position)
                    label->AddField(7, std::to_string(count), Language());
                else
                    label->DeleteField(7);
            }
        }
    }

    void SetArrival() {
        const std::string title =
            Language() == 1 ? "(14) Change / Arrival date/time" : "(14) Änderung / Eintreffdatum/-zeit";
        for (const auto& label : reader_.Labels()) {
            if (!(label->IsMaster() || klt_) || Trim(label->Arrival()).empty())
                continue;
            TVDA4902Field* field = label->GetFields(14);
            if (!field)
                field = &label->AddField(14, Language());
            const std::string value = field->Value();
            field->SetValue(Trim(value).empty() ? label->Arrival() : value + '\r' + label->Arrival());
            field->SetTitle(title);
        }
    }

    const PrintSettings& settings_;
    const bool klt_;
    LabelChoice tree_;
    Label4902Reader reader_;
};

} // namespace

void TMessage4902::Init(std::string_view) {
    using enum TMessageAction;
    type_ = {.typeID = "4902",
             .shortName = "VDA 4902",
             .longName = TrEdi("VDA 4902 - Transport label"),
             .allActions = {maPrint},
             .inActions = {},
             .outActions = {maPrint},
             .msgStructFileDE = "VDA4913_V04.msg",
             .msgStructFileEN = "VDA4913_V04_e.msg"};
}

TMessageAutoProcessOptions TMessage4902::AutoProcOptions(std::string_view partnerID) const {
    return {.print = VdaSetting("4913", "Print4902", false) &&
                     ListAdmitsPartner(VdaSetting("4913", "Partner4902", ""), partnerID)};
}

bool TMessage4902::Print(Stream& stream, std::string_view, int identity) {
    const PositionKeeper keeper(stream);
    const auto message = ReadMessage(stream);
    if (!message)
        return false;
    const PrintSettings settings = ReadSettings(identity);
    const bool twoRuns = settings.labelTypeKLT && settings.kltNormalMasters;
    bool printed = false;
    for (const bool klt : twoRuns ? std::vector{true, false} : std::vector{settings.labelTypeKLT}) {
        LabelRun run(*message, settings, klt);
        run.ReadData();
        run.Prepare();
        std::string title = TrEdi("VDA 4902 - Transport label");
        if (twoRuns)
            run.OnlyMasters(!klt);
        if (twoRuns && !klt)
            title += " - " + TrEdi("Master lables");
        printed = run.Print(settings.format, title) || printed;
    }
    return printed;
}

bool TMessage4902::PrintDlg(Stream& stream, std::string_view, int identity) {
    const PositionKeeper keeper(stream);
    const auto message = ReadMessage(stream);
    if (!message)
        return false;
    I4902PrintDialog* dialog = FindService<I4902PrintDialog>();
    if (!dialog)
        throw Exception(TrEdi("The transport label dialog needs a window."));
    const PrintSettings settings = ReadSettings(identity);
    TextPrinter().Select(
        {.printerName = VdaSetting("4902", "Printer", std::string()), .bin = VdaSetting("4902", "Bin", 0)});
    bool klt = settings.labelTypeKLT;
    if (klt && settings.kltNormalMasters)
        klt = MyWin().MessageDialog({.title = TrEdi("Print as KLT?"),
                                     .text = TrEdi("Print labels as KLT?"),
                                     .buttons = {TModalResult::mrYes, TModalResult::mrNo},
                                     .type = TMsgDlgType::mtConfirmation}) == TModalResult::mrYes;
    LabelRun run(*message, settings, klt);
    if (!run.ReadData()) {
        MyWin().ShowWarning(TrEdi("No data to print found: Message doesn't include descriptions for loadings units."));
        return false;
    }
    const auto format = dialog->Execute(run.Tree(), settings.format, settings.labelTypeKLT);
    if (!format)
        return false;
    run.Prepare();
    return run.Print(*format, TrEdi("VDA 4902 - Transport label"));
}

} // namespace qx5
