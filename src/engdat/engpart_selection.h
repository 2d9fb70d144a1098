#pragma once

#include "engdat/engdat_frame.h"
#include "engdat/engdat_processing.h"
#include "engdat/engpart/engpart_profile.h"
#include "platform/path.h"

#include <optional>
#include <string>
#include <vector>

// What an operator chooses when sending files to a partner from the ENGPART data: the sending and receiving
// department and end receiver, the free characters of the package's names, and per file its data format, CAD system,
// compression and drawing data. The selection screen shows it; building the package needs no screen.

namespace qx5 {

class TOFTPPartnerRead;

/// An entry of a choice list that stands for a record of the own profile: it keeps the record's number, so that
/// skipped references do not shift what a position means.
struct EngpartChoice {
    std::string name;
    int number = 0;
};

/// A file to send and what the operator said about it.
struct EngpartSendFile {
    Path file;
    TEngFileDescription description;
};

class TEngpartSelection {
public:
    /// Loads the own profile and the partner's, and takes every file but ENGDAT packages. A missing profile gives
    /// the defaults, which have no departments. Throws for a profile that is there but cannot be used.
    void Start(const Path& absFile, const Path& empfFile, const std::vector<Path>& files);

    /// Every own department, and the partner departments that have end receivers, by name.
    std::vector<std::string> OwnDepartments() const;
    std::vector<std::string> PartnerDepartments() const;
    std::vector<std::string> OwnReceivers() const;
    std::vector<std::string> PartnerReceivers() const;
    /// The own data formats that the chosen own end receiver takes, in its order; references to missing formats are
    /// left out.
    const std::vector<EngpartChoice>& Formats() const { return formats_; }
    const std::vector<EngpartChoice>& CADSystems() const { return cadSystems_; }
    /// The partner location's compression method, or empty when it names none.
    std::string PartnerCompression() const;

    void ChangeAbsFach(int index);
    void ClickEEAbs(int index);
    /// The n-th partner department that has end receivers.
    void ChangeEmpFach(int index);
    void ChangeEmpfEE(int index);
    /// Chooses both sides by the numbers of their departments and end receivers, as a remote client names them.
    /// False, and nothing chosen that was not before, when one of them is not there.
    bool ChooseByNumbers(int ownDepartment, int ownReceiver, int partnerDepartment, int partnerReceiver);

    /// Both an own and a partner end receiver are chosen.
    bool IsAbsEmpfOkay() const { return ownReceiver_ && partnerReceiver_; }
    /// The free characters go into the package's names only when the location does not name them by its address.
    bool FileCodeEnabled() const;
    std::string FileCode() const;

    std::vector<EngpartSendFile>& Files() { return files_; }
    const std::vector<EngpartSendFile>& Files() const { return files_; }
    /// Copies the data format, CAD system, compression and drawing data of one file to every other.
    void UseAsDefaultForAll(std::size_t from);

    /// The job document for the chosen parties and files, with the free characters (at most five) as the partner
    /// location's ENGDAT name for this job. None when no file qualifies. Throws when no end receivers are chosen.
    std::optional<XmlDocument> BuildDocument(const TOFTPPartnerRead& partner, const std::string& fileCode) const;
    /// The same for descriptions that already name their formats and CAD systems, as a remote client sends them:
    /// they go into the document as they are.
    std::optional<XmlDocument> BuildDocumentAsDescribed(const TOFTPPartnerRead& partner,
                                                        const std::string& fileCode) const;
    /// Builds the document and has the package built from the partner's outgoing folder, where the files are. False
    /// when there was nothing to send or the filter engine is not running.
    bool Finish(const TOFTPPartnerRead& partner, const std::string& fileCode, EngdatJobOptions options) const;

private:
    const engpart::ZielAbteilung* PartnerDepartment(int index) const;
    TEngFrameParties Parties(const TOFTPPartnerRead& partner, const std::string& fileCode) const;
    void SetDefaultFormat(const std::vector<EngpartChoice>& formats);

    engpart::Absender ab;
    engpart::Empfaenger em;
    std::vector<EngpartSendFile> files_;
    std::vector<EngpartChoice> formats_;
    std::vector<EngpartChoice> cadSystems_;
    std::optional<std::size_t> ownDepartment_;
    std::optional<std::size_t> ownReceiver_;
    std::optional<std::size_t> partnerDepartment_; ///< in the partner profile's full list
    std::optional<std::size_t> partnerReceiver_;
    std::string lastFachAbt;
};

} // namespace qx5
