#include "oftp/protocol/oftp_commands.h"

#include "oftp/protocol/reason_codes.h"

#include <cstring>
#include <type_traits>

namespace qx5::oftp {

namespace {

constexpr std::string_view kSSRMText = "IODETTE FTP READY \r";

bool Is20(char level) {
    return level >= kLevel20;
}
bool Is14(char level) {
    return level >= kLevel14;
}

/// A text with a three-digit length in front, as OFTP 2 commands carry descriptions.
void WriteText(CommandWriter& out, std::string_view text) {
    const std::string cut = CutUtf8(text);
    out.Num(cut.size(), 3).Raw(cut);
}

std::string ReadText(CommandReader& in) {
    const auto length = static_cast<std::size_t>(in.Num(3));
    return in.Raw(length);
}

std::string ReadBinary(CommandReader& in) {
    return in.Raw(in.Binary16());
}

void WriteTime(CommandWriter& out, char level, AnsiView time, int counter) {
    out.Alpha(time, 6);
    if (Is14(level))
        out.Num(static_cast<std::uint64_t>(counter), 4);
}

int ReadTime(CommandReader& in, char level, AnsiString& time) {
    time = in.Alpha(6);
    return Is14(level) ? static_cast<int>(in.Num(4)) : 1;
}

/// The part of SFID and EERP that names the file: DSN, reserved, date, time, user field.
void WriteFileName(CommandWriter& out, char level, AnsiView name, AnsiView date, AnsiView time, int counter) {
    out.Alpha(name, 26).Spaces(Is14(level) ? 3 : 9).Alpha(WireDate(date, level), Is14(level) ? 8 : 6);
    WriteTime(out, level, time, counter);
    out.Spaces(8);
}

int ReadFileName(CommandReader& in, char level, AnsiString& name, AnsiString& date, AnsiString& time) {
    name = in.Alpha(26);
    in.Skip(Is14(level) ? 3 : 9);
    date = FullDate(in.Alpha(Is14(level) ? 8 : 6));
    const int counter = ReadTime(in, level, time);
    in.Skip(8);
    return counter;
}

std::uint64_t Unsigned(std::int64_t value) {
    return value < 0 ? 0 : static_cast<std::uint64_t>(value);
}

/// A coded field as its digits.
template <typename Coded>
requires std::is_enum_v<Coded> std::uint64_t Unsigned(Coded value) {
    return Unsigned(static_cast<std::int64_t>(value));
}

/// A coded field as received: any number it holds is kept, whether it has a name or not.
template <typename Coded>
Coded ReadCoded(CommandReader& in, std::size_t width) {
    return static_cast<Coded>(in.Num(width));
}

} // namespace

bool IsKnownLevel(char level) {
    return level == kLevel12 || level == kLevel13 || level == kLevel14 || level == kLevel20;
}

AnsiString WireDate(AnsiView date, char level) {
    if (Is14(level) || date.size() < 8)
        return AnsiString(date);
    return AnsiString(date.substr(2, 6));
}

AnsiString FullDate(AnsiView date) {
    if (date.size() > 7)
        return AnsiString(date);
    return "20" + AnsiString(date);
}

std::size_t WriteSSRM(Room room) {
    return CommandWriter(room).Raw(kSSRMText).Length();
}

bool IsSSRM(Command command) {
    return command.size() == kSSRMText.size() && std::memcmp(command.data(), kSSRMText.data(), command.size()) == 0;
}

std::size_t WriteSSID(Room room, const StartSession& ssid) {
    CommandWriter out(room);
    out.Char(kSSID).Char(ssid.level).Alpha(ssid.id, 25).Alpha(ssid.password, 8).Num(Unsigned(ssid.bufferSize), 5);
    out.Char(ssid.sendReceive).Char(ssid.compression ? 'Y' : 'N').Char(ssid.restart ? 'Y' : 'N').Char(ssid.special);
    out.Num(Unsigned(ssid.credit), 3).Char(ssid.authentication).Spaces(4).Spaces(8).Char('\r');
    return out.Length();
}

StartSession ReadSSID(Command command) {
    CommandReader in(command);
    if (in.Char() != kSSID)
        throw EOftpCommandError("The command is no SSID.");
    StartSession ssid;
    ssid.level = in.Char();
    ssid.id = in.Alpha(25);
    ssid.password = in.Alpha(8);
    ssid.bufferSize = in.Num(5);
    ssid.sendReceive = in.Char();
    ssid.compression = in.Char() == 'Y';
    ssid.restart = in.Char() == 'Y';
    ssid.special = in.Char();
    ssid.credit = in.Num(3);
    ssid.authentication = in.Char();
    in.Skip(12);
    return ssid;
}

std::size_t WriteSFID(Room room, char level, const FileOffer& offer) {
    CommandWriter out(room);
    out.Char(kSFID);
    WriteFileName(out, level, offer.fileName, offer.date, offer.time, offer.timeCount);
    out.Alpha(offer.dest, 25).Alpha(offer.orig, 25).Char(offer.format);
    const bool records = offer.format == 'F' || offer.format == 'V';
    out.Num(records ? Unsigned(offer.maxRecSize) : 0, 5);
    if (!Is20(level)) {
        out.Num(Unsigned(offer.fileSize1K), 7).Num(Unsigned(offer.restartPos), 9);
        return out.Length();
    }
    out.Num(Unsigned(offer.fileSize1K), 13).Num(Unsigned(offer.origSize), 13).Num(Unsigned(offer.restartPos), 17);
    out.Num(Unsigned(offer.secLevel), 2).Num(Unsigned(offer.cipherSuite), 2).Num(Unsigned(offer.compression), 1);
    out.Num(Unsigned(offer.envelope), 1).Char(offer.signedEERP ? 'Y' : 'N');
    WriteText(out, offer.description);
    return out.Length();
}

FileOffer ReadSFID(Command command, char level) {
    CommandReader in(command);
    in.Skip(1);
    FileOffer offer;
    offer.timeCount = ReadFileName(in, level, offer.fileName, offer.date, offer.time);
    offer.dest = in.Alpha(25);
    offer.orig = in.Alpha(25);
    offer.format = in.Char();
    offer.maxRecSize = in.Num(5);
    if (!Is20(level)) {
        offer.fileSize1K = in.Num(7);
        offer.origSize = offer.fileSize1K;
        offer.restartPos = in.Num(9);
        return offer;
    }
    offer.fileSize1K = in.Num(13);
    offer.origSize = in.Num(13);
    offer.restartPos = in.Num(17);
    offer.secLevel = ReadCoded<SecurityLevel>(in, 2);
    offer.cipherSuite = ReadCoded<TOFTP2CipherSuite>(in, 2);
    offer.compression = ReadCoded<FileCompression>(in, 1);
    offer.envelope = ReadCoded<FileEnvelope>(in, 1);
    offer.signedEERP = in.Char() == 'Y';
    offer.description = ReadText(in);
    return offer;
}

std::size_t WriteSFPA(Room room, char level, std::int64_t restartCount) {
    return CommandWriter(room).Char(kSFPA).Num(Unsigned(restartCount), Is20(level) ? 17 : 9).Length();
}

std::int64_t ReadSFPA(Command command, char level) {
    CommandReader in(command);
    in.Skip(1);
    return in.Num(Is20(level) ? 17 : 9);
}

std::size_t WriteSFNA(Room room, char level, const FileRefusal& refusal) {
    CommandWriter out(room);
    out.Char(kSFNA).Num(Unsigned(refusal.reasonCode), 2).Char(refusal.retry ? 'Y' : 'N');
    if (Is20(level))
        WriteText(out, refusal.description);
    return out.Length();
}

FileRefusal ReadSFNA(Command command, char level) {
    CommandReader in(command);
    in.Skip(1);
    FileRefusal refusal;
    refusal.reasonCode = ReadCoded<AnswerReason>(in, 2);
    refusal.retry = in.Char() == 'Y';
    if (Is20(level))
        refusal.description = ReadText(in);
    return refusal;
}

std::size_t WriteEFID(Room room, char level, const FileEnd& end) {
    const std::size_t width = Is20(level) ? 17 : 9;
    return CommandWriter(room)
        .Char(kEFID)
        .Num(Unsigned(end.recordCount), width)
        .Num(Unsigned(end.unitCount), Is20(level) ? 17 : 12)
        .Length();
}

FileEnd ReadEFID(Command command, char level) {
    CommandReader in(command);
    in.Skip(1);
    FileEnd end;
    end.recordCount = in.Num(Is20(level) ? 17 : 9);
    end.unitCount = in.Num(Is20(level) ? 17 : 12);
    return end;
}

std::size_t WriteEFPA(Room room, bool changeDirection) {
    return CommandWriter(room).Char(kEFPA).Char(changeDirection ? 'Y' : 'N').Length();
}

bool ReadEFPA(Command command) {
    CommandReader in(command);
    in.Skip(1);
    return in.Char() == 'Y';
}

std::size_t WriteEFNA(Room room, char level, const FileRefusal& refusal) {
    CommandWriter out(room);
    out.Char(kEFNA).Num(Unsigned(refusal.reasonCode), 2);
    if (Is20(level))
        WriteText(out, refusal.description);
    return out.Length();
}

FileRefusal ReadEFNA(Command command, char level) {
    CommandReader in(command);
    in.Skip(1);
    FileRefusal refusal;
    refusal.reasonCode = ReadCoded<AnswerReason>(in, 2);
    if (Is20(level))
        refusal.description = ReadText(in);
    return refusal;
}

std::size_t WriteReceipt(Room room, char level, const Receipt& receipt) {
    CommandWriter out(room);
    if (!receipt.negative) {
        out.Char(kEERP);
        WriteFileName(out, level, receipt.fileName, receipt.date, receipt.time, receipt.timeCount);
        out.Alpha(receipt.dest, 25).Alpha(receipt.orig, 25);
    } else {
        if (!Is14(level))
            throw EOftpCommandError("A NERP needs OFTP 1.4 at least.");
        out.Char(kNERP).Alpha(receipt.fileName, 26).Spaces(6).Alpha(receipt.date, 8);
        WriteTime(out, level, receipt.time, receipt.timeCount);
        out.Alpha(receipt.dest, 25).Alpha(receipt.orig, 25).Alpha(receipt.creator, 25);
        out.Num(Unsigned(receipt.reasonCode), 2);
        if (Is20(level))
            WriteText(out, receipt.description);
    }
    if (Is20(level)) {
        // Without a signature the hash goes neither (RFC 5024, 5.3.13).
        const bool signedReceipt = !receipt.signature.empty();
        out.Binary16(signedReceipt ? receipt.fileHash.size() : 0).Raw(signedReceipt ? receipt.fileHash : "");
        out.Binary16(receipt.signature.size()).Raw(receipt.signature);
    }
    return out.Length();
}

Receipt ReadReceipt(Command command, char level) {
    CommandReader in(command);
    Receipt receipt;
    receipt.negative = in.Char() == kNERP;
    if (!receipt.negative) {
        receipt.timeCount = ReadFileName(in, level, receipt.fileName, receipt.date, receipt.time);
        receipt.dest = in.Alpha(25);
        receipt.orig = in.Alpha(25);
    } else {
        receipt.fileName = in.Alpha(26);
        in.Skip(6);
        receipt.date = FullDate(in.Alpha(8));
        receipt.timeCount = ReadTime(in, level, receipt.time);
        receipt.dest = in.Alpha(25);
        receipt.orig = in.Alpha(25);
        receipt.creator = in.Alpha(25);
        receipt.reasonCode = ReadCoded<NerpReason>(in, 2);
        if (Is20(level))
            receipt.description = ReadText(in);
    }
    if (Is20(level)) {
        receipt.fileHash = ReadBinary(in);
        receipt.signature = ReadBinary(in);
    }
    return receipt;
}

std::size_t WriteESID(Room room, char level, const EndSession& end) {
    CommandWriter out(room);
    out.Char(kESID).Num(Unsigned(end.reasonCode), 2);
    if (Is20(level))
        WriteText(out, end.text);
    if (level >= kLevel13)
        out.Char('\r');
    return out.Length();
}

EndSession ReadESID(Command command, char level) {
    EndSession end;
    try {
        CommandReader in(command);
        in.Skip(1);
        end.reasonCode = ReadCoded<EsidReason>(in, 2);
    } catch (const EOftpCommandError&) {
        end.reasonCode = EsidReason::Unspecified;
        return end;
    }
    if (Is20(level) && command.size() > 6) {
        try {
            CommandReader in(command);
            in.Skip(3);
            end.text = ReadText(in);
        } catch (const EOftpCommandError&) {
            end.text.clear();
        }
    }
    return end;
}

std::size_t WriteSimple(Room room, char identifier) {
    CommandWriter out(room);
    out.Char(identifier);
    if (identifier == kCDT)
        out.Spaces(2);
    return out.Length();
}

} // namespace qx5::oftp
