#include "partners/oftp_partner_edit.h"

namespace qx5 {

void TOFTPPartnerEdit::GetNewSet() {
    NewSet();
    SetStrField(FLAGS, kDefaultFlags);
    SetKeyCode(UnusedKeyCode("", 8));
}

void TOFTPPartnerEdit::SaveCurrentSet() {
    if (const AnsiString flags = GetFlags(); flags != GetStrField(FLAGS))
        SetStrField(FLAGS, flags);
    SaveNotes(GetNotes());
    SetStrField(SPECIAL, GetSpecialFuncs().ToIniText());
    auto engDatSet = std::move(engDatSet_); // saving may read the record again, which drops it
    SaveSet();
    engDatSet_ = std::move(engDatSet);
    if (engDatSet_)
        engDatSet_->Save();
}

void TOFTPPartnerEdit::SetEDISettings(const TPartnerEDISettings& settings) {
    TSpecialFuncs& funcs = ChangeSpecialFuncs();
    funcs.ediActive = settings.ediActive;
    funcs.ediFileMask = settings.fileMask;
    funcs.ediFilter = settings.filter;
    funcs.ediEbcDicSetting = static_cast<int>(settings.ebcdic);
}

void TOFTPPartnerEdit::SetSSID(AnsiView ssid) {
    const TSxID id(ssid);
    SetStrField(ICD, id.ICD());
    SetStrField(ORGANISAT, id.Code());
    SetStrField(CSA, id.CSA());
}

void TOFTPPartnerEdit::SetSFID(AnsiView sfid) {
    const TSxID id(sfid);
    ChangeSpecialFuncs().firstOdetChar = id.FirstChar();
    SetStrField(FICD, id.ICD());
    SetStrField(FCODE, id.Code());
    SetStrField(FCSA, id.CSA());
}

void TOFTPPartnerEdit::SetFlagsField(PartnerFlag flag, char value) {
    AnsiString flags = GetFlags();
    flags.at(static_cast<std::size_t>(flag) - 1) = value;
    SetStrField(FLAGS, flags);
}

void TOFTPPartnerEdit::SetFlagFieldBool(PartnerFlag flag, bool value) {
    if (flag == PartnerFlag::ProtocolNegotiable)
        SetFlagsField(flag, value ? 'Y' : 'N');
    else
        SetDigit(flag, value);
}

void TOFTPPartnerEdit::SetHalf(PartnerFlag flag, Half half, bool on) {
    const Half other = half == kFirstHalf ? kSecondHalf : kFirstHalf;
    SetDigit(flag, (on ? half : 0) + (HasHalf(flag, other) ? other : 0));
}

} // namespace qx5
