/*
 * Gives read-only access to five partner tables through the common partner database interface. One
 * class template does the work, and a small struct for each table supplies its path, its name
 * field, the key codes it claims and, except for one table, its fixed partner type. The
 * registration function at the end offers a table's class to the partner list only when its file
 * exists.
 */
#include "transferlog/analysis/partner_tables.h"

#include "common/folders/dir_manager.h"
#include "platform/files.h"

#include <algorithm>
#include <cctype>

namespace qx5::analysis {
namespace {

// Exactly eight hex digits in either case, so "00A1b2C3" passes and "AS2" fails. The prefixes that
// the other tables claim each hold a letter outside A to F, so no key code is claimed twice.
bool IsHexKeyCode(std::string_view keyCode) {
    return keyCode.size() == 8 && std::ranges::all_of(keyCode, [](unsigned char c) { return std::isxdigit(c); });
}

/// What sets one partner table apart from the others.
struct OftpTable {
    static constexpr std::string_view file = "$DBASE$\\Partner.dbf";
    static constexpr std::string_view nameField = "BESCHREIB";
    // This struct declares no `type`, and `Supports` and `GetPartnerType` test for that: adding
    // one here would make them treat every partner of the table alike.
    static bool Claims(std::string_view keyCode) { return IsHexKeyCode(keyCode); }
};
struct SftpTable {
    static constexpr std::string_view file = "$DBASE$\\SFTPPartner.dbf";
    static constexpr std::string_view nameField = "NAME";
    static constexpr TPartnerType type = TPartnerType::ptSFTP;
    static bool Claims(std::string_view keyCode) { return keyCode.starts_with("SFTP"); }
};
struct EpsTable {
    static constexpr std::string_view file = "$DBASE$\\BtPartner.dbf";
    static constexpr std::string_view nameField = "NAME";
    static constexpr TPartnerType type = TPartnerType::ptEPS;
    static bool Claims(std::string_view keyCode) { return keyCode.starts_with("BP"); }
};
struct As2Table {
    static constexpr std::string_view file = "$DBASE$\\AS2Partner.dbf";
    static constexpr std::string_view nameField = "NAME";
    static constexpr TPartnerType type = TPartnerType::ptAS2;
    static bool Claims(std::string_view keyCode) { return keyCode.starts_with("AS2"); }
};
struct FtpTable {
    static constexpr std::string_view file = "$DBASE$\\FTPPartner.dbf";
    static constexpr std::string_view nameField = "NAME";
    static constexpr TPartnerType type = TPartnerType::ptFTP;
    static bool Claims(std::string_view keyCode) { return keyCode.starts_with("FTP"); }
};

/// A partner table read for its names and key codes only; it never writes.
template <typename Table>
class TSimplePartnerDB final : public TPartnerDB {
public:
    // The mode asked for is ignored, so a caller that wants to write still gets a table opened for
    // reading.
    explicit TSimplePartnerDB(DBMode) : TPartnerDB(DirMan().Decode(Table::file), DBMode::Read) {}

    // Static, so that the file can be checked before an object is built that opens it.
    static bool DBExists() { return FileExists(DirMan().Decode(Table::file)); }
    static bool KeyCodeMatch(std::string_view keyCode) { return Table::Claims(keyCode); }
    static bool Supports(TPartnerType type) {
        if constexpr (requires { Table::type; })
            return type == Table::type;
        else
            return type == TPartnerType::ptOFTP_ISDN || type == TPartnerType::ptOFTP_TCP ||
                   type == TPartnerType::ptOFTP2;
    }

    // The setters must exist for the interface but do nothing: a value passed to them is dropped
    // without an error.
    void GetNewSet() override {}
    std::string GetKeyCode() const override { return ToUtf8(Field("KEYCODE").GetAsString()); }
    void SetKeyCode(std::string_view) override {}
    std::string GetName() const override { return ToUtf8(Field(Table::nameField).GetAsString()); }
    void SetName(std::string_view) override {}
    std::string GetDirIncoming() const override { return {}; }
    void SetDirIncoming(std::string_view) override {}
    std::string GetDirOutgoing() const override { return {}; }
    void SetDirOutgoing(std::string_view) override {}
    TPartnerType GetPartnerType() const override {
        if constexpr (requires { Table::type; }) {
            return Table::type;
        } else {
            // The sixth character of the flags, completed from their default where the stored value is shorter.
            std::string flags = ToUtf8(Field("FLAGS").GetAsString());
            constexpr std::string_view kDefaultFlags = "B001Y000000000000000";
            if (flags.size() < kDefaultFlags.size())
                flags += kDefaultFlags.substr(flags.size());
            // After the padding index 5 always exists. A stored "B001" takes the default's '0'
            // there and gives ISDN, "B001Y1" keeps its own '1' and gives TCP, and any other
            // character means OFTP2.
            return flags[5] == '0'   ? TPartnerType::ptOFTP_ISDN
                   : flags[5] == '1' ? TPartnerType::ptOFTP_TCP
                                     : TPartnerType::ptOFTP2;
        }
    }
    TPartnerFeatures GetPartnerFeatures() const override { return {}; }
    NetWorkParams GetNetworkParams() const override { return {}; }
    TPartnerEDISettings GetEDISettings() const override { return {}; }
    // Starts nothing; the result is always 0.
    TGPID StartSendJob(const std::optional<TFileStringList>&) override { return 0; }
};

template <typename Table>
void RegisterIfPresent(TQX5Partners& partners) {
    if (TSimplePartnerDB<Table>::DBExists())
        partners.RegisterPartnerDB<TSimplePartnerDB<Table>>();
}

} // namespace

// A table whose file appears after this call stays unregistered until the function is called
// again.
void RegisterPartnerTables(TQX5Partners& partners) {
    RegisterIfPresent<As2Table>(partners);
    RegisterIfPresent<EpsTable>(partners);
    RegisterIfPresent<FtpTable>(partners);
    RegisterIfPresent<OftpTable>(partners);
    RegisterIfPresent<SftpTable>(partners);
}

} // namespace qx5::analysis
