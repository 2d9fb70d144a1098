#include "gui/partner_wizard/partner_wizard_steps.h"

#include "common/dialogs/my_windows.h"
#include "common/folders/dir_manager.h"
#include "common/partners/partners.h"
#include "foundation/text.h"
#include "platform/files.h"
#include "platform/format.h"

#include <iterator>

namespace qx5 {
namespace {

using Page = PartnerWizardPage;
using Box = PartnerWizardBox;
using Step = PartnerWizardStep;

const char* const kMethodCaptions[] = {
    TrNoop("Import OFTP partner from PDX file"),
    TrNoop("Create new OFTP2 partner"),
    TrNoop("Create new OFTP/TCP partner"),
    TrNoop("Create new OFTP/ISDN partner"),
    TrNoop("Create new EPS partner"),
    TrNoop("Create new SFTP partner"),
    TrNoop("Create new AS2 partner"),
    TrNoop("Create new FTP/S partner"),
};
const TPartnerType kMethodTypes[] = {TPartnerType::ptOFTP2,     TPartnerType::ptOFTP2, TPartnerType::ptOFTP_TCP,
                                     TPartnerType::ptOFTP_ISDN, TPartnerType::ptEPS,   TPartnerType::ptSFTP,
                                     TPartnerType::ptAS2,       TPartnerType::ptFTP};
static_assert(std::size(kMethodCaptions) == PartnerWizardSteps::kMethodCount);
static_assert(std::size(kMethodTypes) == PartnerWizardSteps::kMethodCount);

/// A password on a summary, whatever its length.
constexpr auto kMasked = "********";

Step To(Page page) {
    return {.page = page};
}

Step Finish() {
    return {.finish = true};
}

Step Refuse(std::string fault, Box box) {
    return {.fault = std::move(fault), .box = box};
}

} // namespace

const char* PartnerWizardSteps::MethodCaption(int button) {
    return kMethodCaptions[button];
}

bool PartnerWizardSteps::TcpType() const {
    return type_ == TPartnerType::ptOFTP2 || type_ == TPartnerType::ptOFTP_TCP;
}

PartnerWizardSteps::Method PartnerWizardSteps::ChooseMethod(int button) {
    if (button == kImportMethod)
        return Method::chooseDocument;
    type_ = kMethodTypes[button];
    if (type_ == TPartnerType::ptSFTP || type_ == TPartnerType::ptAS2 || type_ == TPartnerType::ptFTP)
        return Method::closeNow;
    GoTo(Page::name);
    return Method::byHand;
}

std::optional<std::string> PartnerWizardSteps::Import(std::shared_ptr<TOFTPCommSetup> setup, bool loaded) {
    if (auto fault = CheckSetupDocument(*setup, loaded))
        return fault;
    setup_ = std::move(setup);
    GoTo(Page::station);
    return std::nullopt;
}

void PartnerWizardSteps::GoTo(Page page) {
    page_ = page;
    if (page == Page::method) {
        setup_.reset();
        stations_.clear();
    }
}

Step PartnerWizardSteps::Next(const NewPartnerResult& typed) {
    Step step;
    switch (page_) {
    case Page::method: return step;
    case Page::station: step = StationNext(); break;
    case Page::certificates: step = To(Page::name); break;
    case Page::name: step = NameNext(typed); break;
    case Page::isdn: step = NumberNext(typed); break;
    case Page::tcp: step = HostNext(typed); break;
    case Page::odetteCodes: step = OdetteCodesNext(typed); break;
    case Page::passwords: step = PasswordsNext(typed); break;
    case Page::directories: step = DirectoriesNext(typed); break;
    }
    if (step.page)
        GoTo(*step.page);
    return step;
}

Step PartnerWizardSteps::StationNext() {
    if (stations_.empty())
        return {};
    if (auto fault = CheckStationAddresses(*setup_, stations_))
        return Refuse(*fault, Box::stations);
    Step step = To(setup_->certificates.empty() ? Page::name : Page::certificates);
    step.defaults = DefaultsForStations(*setup_, stations_);
    type_ = step.defaults->type;
    numberOrHost_ = step.defaults->host;
    return step;
}

Step PartnerWizardSteps::NameNext(const NewPartnerResult& typed) const {
    if (auto fault = CheckWizardName(typed.name))
        return Refuse(*fault, Box::name);
    if (setup_)
        return To(Page::passwords);
    if (type_ == TPartnerType::ptEPS)
        return To(Page::directories);
    return To(TcpType() ? Page::tcp : Page::isdn);
}

Step PartnerWizardSteps::NumberNext(const NewPartnerResult& typed) {
    return TakeAddress(typed.numberOrHost, Tr("You must enter an ISDN number!"), Box::number);
}

Step PartnerWizardSteps::HostNext(const NewPartnerResult& typed) {
    if (typed.passive) {
        numberOrHost_.clear();
        return To(Page::odetteCodes);
    }
    return TakeAddress(typed.numberOrHost, Tr("You must enter a host or IP address."), Box::host);
}

Step PartnerWizardSteps::TakeAddress(std::string_view typed, std::string whenEmpty, Box box) {
    const std::string address = Trim(typed);
    if (address.empty())
        return Refuse(std::move(whenEmpty), box);
    if (auto fault = CheckWizardAddress(address, type_))
        return Refuse(*fault, box);
    numberOrHost_ = address;
    return To(Page::odetteCodes);
}

Step PartnerWizardSteps::OdetteCodesNext(const NewPartnerResult& typed) const {
    // A partner without a usable Odette ID could neither be called nor recognised when it calls.
    if (auto fault = CheckWizardOdetteId(typed.ssid, Tr("SSID")))
        return Refuse(*fault, Box::ssid);
    if (typed.differentSfid)
        if (auto fault = CheckWizardOdetteId(typed.sfid, Tr("SFID")))
            return Refuse(*fault, Box::sfid);
    return To(Page::passwords);
}

Step PartnerWizardSteps::PasswordsNext(const NewPartnerResult& typed) const {
    if (Trim(ToUtf8(typed.ownPassword)).empty())
        return Refuse(Tr("The password must contain at least 1 character!"), Box::ownPassword);
    if (Trim(ToUtf8(typed.partnerPassword)).empty())
        return Refuse(Tr("The password must contain at least 1 character!"), Box::partnerPassword);
    return Several() ? Finish() : To(Page::directories);
}

Step PartnerWizardSteps::DirectoriesNext(const NewPartnerResult& typed) const {
    const std::string in = Trim(typed.inDir);
    const std::string out = Trim(typed.outDir);
    if (auto fault = CheckWizardFolders(in, out))
        return Refuse(fault->message, fault->outgoing ? Box::outgoing : Box::incoming);
    if (Partners().DirectoryInUse(out, TPartnerDirType::pdtOutgoing) &&
        MyWin().MessageDialog({.text = Tr("This directory for outbound files is already used by another partner. Two "
                                          "partners using the same directory for outbound files can cause "
                                          "problems!\r\nDo you want use this directory anyway?"),
                               .buttons = {TModalResult::mrYes, TModalResult::mrNo},
                               .type = TMsgDlgType::mtWarning}) != TModalResult::mrYes)
        return Refuse({}, Box::outgoing);
    try {
        ForceDirectories(DirMan().Decode(in));
    } catch (const std::exception& error) {
        return Refuse(Format(Tr("Error creating incoming directory \"%s\": %s"), in, error.what()), Box::incoming);
    }
    try {
        ForceDirectories(DirMan().Decode(out));
    } catch (const std::exception& error) {
        return Refuse(Format(Tr("Error creating outgoing directory \"%s\": %s"), out, error.what()), Box::outgoing);
    }
    return Finish();
}

Page PartnerWizardSteps::Back() const {
    switch (page_) {
    case Page::method:
    case Page::station: return Page::method;
    case Page::certificates: return Page::station;
    case Page::name:
        if (setup_)
            return setup_->certificates.empty() ? Page::station : Page::certificates;
        return Page::method;
    case Page::isdn:
    case Page::tcp: return Page::name;
    case Page::odetteCodes: return type_ == TPartnerType::ptOFTP_ISDN ? Page::isdn : Page::tcp;
    case Page::passwords: return setup_ ? Page::name : Page::odetteCodes;
    case Page::directories: return type_ == TPartnerType::ptEPS ? Page::name : Page::passwords;
    }
    return Page::method;
}

PartnerWizardText PartnerWizardSteps::Text() const {
    switch (page_) {
    case Page::method: return {Tr("Create new partner"), Tr("Select the kind of partner you want to create.")};
    case Page::station:
        return {Tr("Select station"), Tr("Select the station you want to import as partner from the PDX file.")};
    case Page::certificates:
        return {Tr("Certificates"),
                Tr("Please carefully check all certificates which are marked with an exclamation mark. All marked "
                   "certificates, even root or CA certificates, will be imported in !QX5s certificate store when "
                   "you continue.")};
    case Page::name:
        if (Several())
            return {Tr("Partner group description"),
                    Tr("The description has to be an unique identifier for this partner group.")};
        return {Tr("Partner description"),
                Tr("The description has to be an unique identifier for a partner. Choose a descriptive term "
                   "since you e.g. select the receiver of a message according to this description.")};
    case Page::isdn:
        return {Tr("ISDN number"), Tr("Enter the ISDN number of the partners. Use international prefixes (e.g. 0049 "
                                      "for Germany) only if it is a foreign connection!")};
    case Page::tcp:
        return {Tr("Partner address"),
                Tr("Enter a host name or IP address of your partner. If the partner doesn't allow active connections "
                   "enable \"No active connections allowed\".")};
    case Page::odetteCodes:
        return {Tr("Odette codes"),
                Tr(" Enter the Odette codes (Odette code / Odette ID / SSID / SFID) of the partner.")};
    case Page::passwords:
        return {Tr("Passwords"), Tr("Enter your partners and your own passwords. You can use any password as your "
                                    "own but must inform your partner about it.")};
    case Page::directories:
        return {Tr("Directories"),
                Tr("Select the directories for incoming and outgoing files. Incoming and outgoing directories must "
                   "be different! The current user must have write permissions to these directories, else the data "
                   "transfer will fail.")};
    }
    return {};
}

std::string PartnerWizardSteps::NextCaption() const {
    const bool last = page_ == Page::directories || (page_ == Page::passwords && Several());
    return last ? Tr("Finish") : Tr("Next");
}

std::vector<std::pair<std::string, std::string>> PartnerWizardSteps::Summary(const NewPartnerResult& typed) const {
    std::vector<std::pair<std::string, std::string>> rows;
    rows.emplace_back(Several() ? Tr("Group name:") : Tr("Name:"), Trim(typed.name));
    if (type_ == TPartnerType::ptEPS || page_ == Page::isdn || page_ == Page::tcp)
        return rows;
    if (TcpType() && typed.passive)
        rows.emplace_back(Tr("No active connections allowed"), "");
    else
        rows.emplace_back(TcpType() ? Tr("Host / IP address:") : Tr("ISDN number:"), numberOrHost_);
    if (page_ == Page::passwords || page_ == Page::directories) {
        rows.emplace_back(Tr("SSID:"), ToUtf8(typed.ssid));
        if (!Several())
            rows.emplace_back(Tr("SFID:"), ToUtf8(typed.sfid));
    }
    if (page_ == Page::directories) {
        rows.emplace_back(Tr("Own password:"), kMasked);
        rows.emplace_back(Tr("Partner password:"), kMasked);
    }
    return rows;
}

} // namespace qx5
