#pragma once

#include "gui/partner_wizard/partner_wizard_rules.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The way through the new-partner wizard, decided without its widgets: which page follows which, what each page says,
// and what Next makes of the values typed.

namespace qx5 {

enum class PartnerWizardPage { method, station, certificates, name, isdn, tcp, odetteCodes, passwords, directories };

/// The box that a refused entry names, for the window to put the focus into.
enum class PartnerWizardBox {
    none,
    stations,
    name,
    number,
    host,
    ssid,
    sfid,
    ownPassword,
    partnerPassword,
    incoming,
    outgoing
};

/// What Next did: the page that follows, the end of the wizard, or a refusal with its message (none where the
/// operator was asked already) and the box to mend.
struct PartnerWizardStep {
    std::optional<PartnerWizardPage> page;
    bool finish = false;
    std::string fault;
    PartnerWizardBox box = PartnerWizardBox::none;
    /// What the chosen stations of a setup document fill in; only after the station page.
    std::optional<StationDefaults> defaults;

    bool Refused() const { return !page && !finish; }
};

/// A page's caption and the line below it.
struct PartnerWizardText {
    std::string title;
    std::string description;
};

/// The state of the new-partner wizard: the page shown, the kind of partner, the setup document and its chosen
/// stations, and the address that the address page took. The window shows what it decides and hands it what the
/// operator typed, as a `NewPartnerResult`.
class PartnerWizardSteps {
public:
    using Page = PartnerWizardPage;
    using Box = PartnerWizardBox;
    using Step = PartnerWizardStep;

    /// The method page's buttons, by their place: import, OFTP2, TCP, ISDN, EPS, SFTP, AS2, FTP.
    static constexpr int kMethodCount = 8;
    static constexpr int kImportMethod = 0;
    static constexpr int kEpsMethod = 4;
    /// The button's caption, untranslated.
    static const char* MethodCaption(int button);

    Page Current() const { return page_; }
    TPartnerType Type() const { return type_; }
    const std::shared_ptr<TOFTPCommSetup>& Setup() const { return setup_; }
    const std::vector<TStationInfo>& Stations() const { return stations_; }
    const std::string& NumberOrHost() const { return numberOrHost_; }
    /// Several stations of a document become a group of partners.
    bool Several() const { return stations_.size() > 1; }
    /// OFTP over TCP/IP or TLS, which takes a host rather than an ISDN number.
    bool TcpType() const;

    /// What the method button does: asks for a setup document, closes the wizard at once for the types that the
    /// partner edit dialog makes, or goes on to the name page.
    enum class Method { chooseDocument, closeNow, byHand };
    Method ChooseMethod(int button);
    /// A setup document loaded for import: why it cannot be imported, or none, and then the station page follows.
    std::optional<std::string> Import(std::shared_ptr<TOFTPCommSetup> setup, bool loaded);
    void ChooseStations(std::vector<TStationInfo> stations) { stations_ = std::move(stations); }

    /// Shows `page`; the method page forgets the document and its stations.
    void GoTo(Page page);
    /// What Next does on the page shown with the values typed so far; a page that follows is shown.
    Step Next(const NewPartnerResult& typed);
    /// The page before the one shown.
    Page Back() const;

    PartnerWizardText Text() const;
    /// "Next", or "Finish" on the last page.
    std::string NextCaption() const;
    /// The rows of the summary below the page's boxes: what the earlier pages took, the passwords masked.
    std::vector<std::pair<std::string, std::string>> Summary(const NewPartnerResult& typed) const;

private:
    Step StationNext();
    Step NameNext(const NewPartnerResult& typed) const;
    Step NumberNext(const NewPartnerResult& typed);
    Step HostNext(const NewPartnerResult& typed);
    /// The ISDN number or host typed, trimmed, once it is not empty and fits.
    Step TakeAddress(std::string_view typed, std::string whenEmpty, Box box);
    Step OdetteCodesNext(const NewPartnerResult& typed) const;
    Step PasswordsNext(const NewPartnerResult& typed) const;
    /// The folders are checked, the operator asked about an outgoing folder that another partner uses, and both are
    /// made.
    Step DirectoriesNext(const NewPartnerResult& typed) const;

    Page page_ = Page::method;
    TPartnerType type_ = TPartnerType::ptOFTP2;
    std::shared_ptr<TOFTPCommSetup> setup_;
    std::vector<TStationInfo> stations_;
    std::string numberOrHost_;
};

} // namespace qx5
