/*
 * Turns typed settings of an OFTP partner into fields of the current record. Enumerations become a
 * digit in a flag, file options go in pairs into the two halves of one flag, and address and
 * passwords go to text fields. The priority is changed in the parsed special functions inherited
 * from the reading view. That copy is dropped when another record becomes current, so setters
 * belong between choosing a record and `SaveCurrentSet`.
 */
#pragma once

#include "partners/oftp_partner_read.h"

namespace qx5 {

/// The writing view of the OFTP partner table. What is set takes effect with `SaveCurrentSet`.
class TOFTPPartnerEdit : public TOFTPPartnerRead {
public:
    explicit TOFTPPartnerEdit(DBMode mode = DBMode::Write) : TOFTPPartnerRead(mode) {}

    void GetNewSet() override;
    void SaveCurrentSet() override;

    using TOFTPPartnerRead::ChangeSpecialFuncs;
    // The record keeps the opposite sense, so `SetEnabled(true)` passes false for `Disabled`.
    void SetEnabled(bool enabled) override { SetFlagFieldBool(PartnerFlag::Disabled, !enabled); }
    void SetPassiveConn(bool passive) override { SetFlagFieldBool(PartnerFlag::PassiveConnection, passive); }
    void SetPriority(int priority) override { ChangeSpecialFuncs().priority = priority; }
    void SetEDISettings(const TPartnerEDISettings& settings) override;
    void SetAddress(std::string_view address) { SetText(NUMMER, address); }
    void SetOwnPassword(AnsiView password) { SetStrField(PASSWORD1, password); }
    void SetPartnerPassword(AnsiView password) { SetStrField(PASSWORD2, password); }
    void SetSSID(AnsiView ssid);
    void SetSFID(AnsiView sfid);

    void SetFlagsField(PartnerFlag flag, char value);
    void SetFlagFieldBool(PartnerFlag flag, bool value);
    void SetL3Type(TL3Type type) { SetDigit(PartnerFlag::Transport, static_cast<int>(type)); }
    void SetCipherSuite(TOFTP2CipherSuite suite) { SetDigit(PartnerFlag::CipherSuite, static_cast<int>(suite)); }
    // Encryption and signing share one flag, so a change goes through `SetHalf`; writing the flag
    // directly would replace both.
    void SetOutCryptFiles(bool on) { SetHalf(PartnerFlag::OutFileSecurity, kFirstHalf, on); }
    void SetOutSignFiles(bool on) { SetHalf(PartnerFlag::OutFileSecurity, kSecondHalf, on); }
    void SetOutGZip(bool on) { SetHalf(PartnerFlag::OutFileOptions, kFirstHalf, on); }
    void SetOutSignEERP(bool on) { SetHalf(PartnerFlag::OutFileOptions, kSecondHalf, on); }
    void SetInCryptFiles(bool on) { SetHalf(PartnerFlag::InFileSecurity, kFirstHalf, on); }
    void SetInSignFiles(bool on) { SetHalf(PartnerFlag::InFileSecurity, kSecondHalf, on); }
    void SetInGZip(bool on) { SetHalf(PartnerFlag::InFileOptions, kFirstHalf, on); }
    void SetInSignEERP(bool on) { SetHalf(PartnerFlag::InFileOptions, kSecondHalf, on); }

private:
    // Works for 0 to 9: 3 is stored as '3', but 10 would give ':'.
    void SetDigit(PartnerFlag flag, int digit) { SetFlagsField(flag, static_cast<char>('0' + digit)); }
    void SetHalf(PartnerFlag flag, Half half, bool on);
};

} // namespace qx5
