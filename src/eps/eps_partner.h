#pragma once

#include "common/partners/partner_db.h"
#include "eps/param_lines.h"

namespace qx5 {

inline constexpr std::string_view kEPSPartnerTable = "$DBASE$\\BtPartner.dbf";

/// The partners that scripts serve: the folders that the scheduler watches and fills, and which scripts run for them.
/// PARAMS holds the parameters "P1" to "P8" and the notes; every writer keeps the lines of the others.
class TEPSPartnerRead : public TPartnerDB {
public:
    static constexpr int flagActive = 1, flagEbcDicIn = 2, flagEbcDicOut = 4;

    explicit TEPSPartnerRead(DBMode mode = DBMode::Read);

    /// Creates the table when it is missing; throws what the file database throws.
    static void NewDatabase();
    static bool DBExists();
    static bool KeyCodeMatch(std::string_view keyCode) { return keyCode.starts_with("BP"); }
    static bool Supports(TPartnerType type) { return type == TPartnerType::ptEPS; }

    /// A reading table makes no records.
    void GetNewSet() override {}

    std::string GetKeyCode() const override { return GetText(KEYCODE); }
    void SetKeyCode(std::string_view keyCode) override { SetText(KEYCODE, keyCode); }
    std::string GetName() const override { return GetText(NAME); }
    void SetName(std::string_view name) override { SetText(NAME, name); }
    std::string GetDirIncoming() const override { return GetText(INDIR); }
    void SetDirIncoming(std::string_view folder) override { SetText(INDIR, folder); }
    std::string GetDirOutgoing() const override { return GetText(OUTDIR); }
    void SetDirOutgoing(std::string_view folder) override { SetText(OUTDIR, folder); }
    TPartnerType GetPartnerType() const override { return TPartnerType::ptEPS; }
    TPartnerFeatures GetPartnerFeatures() const override { return {TPartnerFeature::pfEDI}; }
    NetWorkParams GetNetworkParams() const override { return {}; }
    TPartnerEDISettings GetEDISettings() const override;
    bool GetEnabled() const override { return HasFlag(flagActive); }
    void SetEnabled(bool enabled) override { SetFlag(flagActive, enabled); }
    bool GetNotesShowFirstLine() const override;
    void SetNotesShowFirstLine(bool show) override;
    std::vector<PartnerDetail> GetPartnerDisplayDetails() const override;
    /// Queues an outbound run of the partner's script with these files.
    TGPID StartSendJob(const std::optional<TFileStringList>& files) override;

    bool HasFlag(int flag) const { return GetIntField(FLAGS) & flag; }
    void SetFlag(int flag, bool on) { SetIntFieldBits(FLAGS, flag, on); }
    std::string GetOutFile() const { return GetText(OUTFILE); }
    void SetOutFile(std::string_view mask) { SetText(OUTFILE, mask); }
    /// "*" when none is stored.
    std::string GetInFileMask() const;
    std::string GetInFile() const { return GetText(INFILE); }
    void SetInFile(std::string_view mask) { SetText(INFILE, mask); }
    std::string GetInBatch() const { return GetText(INBATCH); }
    void SetInBatch(std::string_view keyCode) { SetText(INBATCH, keyCode); }
    std::string GetOutBatch() const { return GetText(OUTBATCH); }
    void SetOutBatch(std::string_view keyCode) { SetText(OUTBATCH, keyCode); }
    std::string GetFilter() const { return GetText(FILTER); }
    void SetFilter(std::string_view filter) { SetText(FILTER, filter); }
    ParamLines GetParams() const;
    void SetParams(const ParamLines& params);

protected:
    std::vector<std::string> AssignNotes() const override;
    void SaveNotes(const std::vector<std::string>& lines) override;

    enum Column { KEYCODE, NAME, FLAGS, OUTDIR, INDIR, OUTFILE, INFILE, INBATCH, OUTBATCH, PARAMS, FILTER };
};

/// The partner table opened for editing, with the counter of new keys "BP1", "BP2" and so on.
class TEPSPartnerEdit : public TEPSPartnerRead {
public:
    explicit TEPSPartnerEdit(DBMode mode = DBMode::Write);

    void GetNewSet() override;

private:
    std::int32_t counter_ = 0;
};

} // namespace qx5
