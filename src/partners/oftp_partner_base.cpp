#include "partners/oftp_partner_base.h"

#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "foundation/text.h"
#include "platform/encoding.h"
#include "platform/files.h"

namespace qx5 {
namespace {

constexpr int kMemoBlockSize = 1024;

Path TableFile() {
    return DirMan().Locate(kOFTPPartnerTable);
}

std::vector<TDataBaseField> Columns() {
    using enum FieldType;
    return {{"BESCHREIB", Character, 70},
            {"NUMMER", Character, 40},
            {"FLAGS", Character, 40},
            {"ICD", Character, 4},
            {"ORGANISAT", Character, 14},
            {"CSA", Character, 6},
            {"PASSWORD1", Character, 8},
            {"PASSWORD2", Character, 8},
            {"INDIR", Character, 80},
            {"OUTDIR", Character, 80},
            {"MEMO1", Character, 80},
            {"MEMO2", Character, 80},
            {"MEMO3", Character, 80},
            {"GROUPCODE", Character, 80},
            {"FICD", Character, 8},
            {"FCODE", Character, 14},
            {"FCSA", Character, 6},
            {"KEYCODE", Character, 8},
            {"SPECIAL", Memo}};
}

} // namespace

TOFTPPartnerBase::TOFTPPartnerBase(DBMode mode) : TPartnerDB(TableFile(), mode) {}

bool TOFTPPartnerBase::NewDatabase() {
    return CreatePartnerTable(TableFile(), Columns(), kMemoBlockSize, FileRights::OwnerOnly); // it holds passwords
}

bool TOFTPPartnerBase::DBExists() {
    return FileExists(TableFile());
}

bool TOFTPPartnerBase::KeyCodeMatch(std::string_view keyCode) {
    return keyCode.size() == 8 && FromHex(keyCode);
}

bool TOFTPPartnerBase::Supports(TPartnerType type) {
    using enum TPartnerType;
    return type == ptOFTP_ISDN || type == ptOFTP_TCP || type == ptOFTP2;
}

TL3Type TOFTPPartnerBase::GetL3Type() const {
    return static_cast<TL3Type>(GetFlagField(PartnerFlag::Transport) - '0');
}

TPartnerType TOFTPPartnerBase::GetPartnerType() const {
    switch (GetL3Type()) {
    case TL3Type::l3tISDN: return TPartnerType::ptOFTP_ISDN;
    case TL3Type::l3tTCPIP: return TPartnerType::ptOFTP_TCP;
    default: return TPartnerType::ptOFTP2;
    }
}

AnsiString TOFTPPartnerBase::GetFlags() const {
    AnsiString flags = GetStrField(FLAGS);
    if (flags.size() < kDefaultFlags.size())
        flags += kDefaultFlags.substr(flags.size());
    return flags;
}

char TOFTPPartnerBase::GetFlagField(PartnerFlag flag) const {
    return GetFlags().at(static_cast<std::size_t>(flag) - 1);
}

bool TOFTPPartnerBase::GetFlagFieldBool(PartnerFlag flag) const {
    return GetFlagField(flag) == (flag == PartnerFlag::ProtocolNegotiable ? 'Y' : '1');
}

bool TOFTPPartnerBase::HasHalf(PartnerFlag flag, Half half) const {
    const char value = GetFlagField(flag);
    return value == '3' || value == '0' + half;
}

TOFTP2CipherSuite TOFTPPartnerBase::GetCipherSuite() const {
    return StringToOFTP2Chiper(std::string(1, GetFlagField(PartnerFlag::CipherSuite)));
}

bool TOFTPPartnerBase::OFTP2FunctionsActive() const {
    using enum PartnerFlag;
    return std::ranges::any_of(
        std::array{OdetteAuthentication, OutFileSecurity, OutFileOptions, Reserved, InFileSecurity, InFileOptions},
        [this](PartnerFlag flag) { return GetFlagField(flag) != '0'; });
}

TSxID TOFTPPartnerBase::SSIDParts() const {
    return {'O', GetStrField(ICD), GetStrField(ORGANISAT), GetStrField(CSA)};
}

} // namespace qx5
