#pragma once

#include "common/transfer/file_info.h"
#include "partners/oftp_partner_base.h"
#include "partners/partner_services.h"
#include "partners/special_funcs.h"

namespace qx5 {

enum class TFindASetResult {
    fasNotFound,
    fasOK,
    fasWrongNumber,
    fasSenderOnly,
    fasWrongPW,
    fasPartnerDisabled,
    fasDBError, ///< the table is empty
};

/// What a caller says of itself in its SSID, and where it calls from. Texts have no trailing blanks.
struct OFTPCaller {
    TSxID ssid;
    AnsiString password;
    std::string number;
    TL3Type l3Type = TL3Type::l3tTCPIP;
};

struct CallerLookup {
    TFindASetResult result = TFindASetResult::fasNotFound;
    std::string partner; ///< the name of the last record with the caller's SSID
    int ssidMatches = 0; ///< how many such records were met
    /// After a miss: the other SSID of that transport which differs least from the caller's.
    std::optional<TSxID> closestSSID;

    // For `fasOK` only.
    Path inDir;
    Path outDir;
    AnsiString password; ///< the one to answer with
};

/// The reading view of the OFTP partner table.
class TOFTPPartnerRead : public TOFTPPartnerBase {
public:
    explicit TOFTPPartnerRead(DBMode mode = DBMode::Read) : TOFTPPartnerBase(mode) {}

    /// Parsed on first use, and valid until another record becomes current.
    const TSpecialFuncs& GetSpecialFuncs() const;
    /// What the post-processing of a session's files needs of them.
    SpecialFunctions SpecialFuncsToList() const;
    /// Null in a program without ENGDAT.
    IEngDatSet* GetEngDatSet();

    AnsiString GetSFID() const override { return SFIDParts().Unpadded(); }
    std::string GetUserGroups() const override { return GetSpecialFuncs().userGroups; }
    void SetUserGroups(std::string_view groups) override { ChangeSpecialFuncs().userGroups = groups; }
    bool GetNotesShowFirstLine() const override { return GetSpecialFuncs().notesShowFirstLine; }
    void SetNotesShowFirstLine(bool show) override { ChangeSpecialFuncs().notesShowFirstLine = show; }
    int GetPriority() const override { return GetSpecialFuncs().priority; }
    TPartnerEDISettings GetEDISettings() const override;
    TPartnerFeatures GetPartnerFeatures() const override;
    TPartnerInfo GetPartnerInfo() const override;
    NetWorkParams GetNetworkParams() const override;
    std::vector<PartnerDetail> GetPartnerDisplayDetails() const override;
    void GetNewSet() override {}
    /// No job, and so 0, in a program without a job list.
    TGPID StartSendJob(const std::optional<TFileStringList>& files) override;

    /// Looks for the record that admits a caller; with `fasOK` it is current.
    CallerLookup FindASet(const OFTPCaller& caller);
    /// Walk the records with this SSID and, unless that is blank, this SFID.
    bool FindFirst_SxID(AnsiView ssid, AnsiView sfid);
    bool FindNext_SxID();
    /// The other partners with the SSID and transport of the current one.
    std::vector<TPartnerInfo> GetPartnersWithSameSSID() const;

    /// Writes our own communication setup for this partner. False when there is none to be had.
    bool SaveToPDX(const Path& file, bool minimumStationInfo, DateTime validFrom) const;

protected:
    TSpecialFuncs& ChangeSpecialFuncs();
    std::vector<std::string> AssignNotes() const override { return GetSpecialFuncs().notes; }
    void SaveNotes(const std::vector<std::string>& lines) override { ChangeSpecialFuncs().notes = lines; }
    void OnSetSelectionChanged() override;

    mutable std::optional<TSpecialFuncs> specialFuncs_;
    std::unique_ptr<IEngDatSet> engDatSet_;

private:
    TSxID SFIDParts() const;
    TFindASetResult Admit(const OFTPCaller& caller) const;
    std::optional<TSxID> ClosestSSID(const OFTPCaller& caller);
    bool WalkToSxID(bool onRecord);

    TSxID findSSID_;
    TSxID findSFID_;
};

} // namespace qx5
