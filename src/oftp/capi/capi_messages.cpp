/*
 * Turns CAPI message records into the bytes that the driver exchanges, and back. Writing puts down
 * the header with an open length, lets the record's own overload add its parameters and fills in
 * the length last. Reading checks the stated length first, confines the parameters to it and then
 * looks up the record by command and subcommand. Data blocks travel as addresses, not as bytes, so
 * their memory has to stay valid for as long as the message is in use. A message that does not fit
 * its format ends in an ECapiMessageError.
 */
#include "oftp/capi/capi_messages.h"

#include "platform/format.h"

#include <array>
#include <bit>
#include <limits>

namespace qx5::oftp {

namespace {

/// Longer than this no message gets: CAPI takes at most its registration's buffer, and 16 bits say the length.
constexpr std::size_t kMaxMessage = std::numeric_limits<std::uint16_t>::max();

/// Writes one message field by field into a buffer of its own: in place while the message is short, as the data
/// messages and their answers are, so that writing them takes no memory and checks no vector's room for each byte.
class Writer {
public:
    void Byte(std::uint8_t value) { Append({&value, 1}); }
    void Word(std::uint16_t value) {
        // Shifts put the low byte first whatever the byte order of the machine: 0x1234 becomes 34
        // 12.
        const std::array<std::uint8_t, 2> bytes{static_cast<std::uint8_t>(value),
                                                static_cast<std::uint8_t>(value >> 8)};
        Append(bytes);
    }
    void Dword(std::uint32_t value) {
        std::array<std::uint8_t, 4> bytes;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
        Append(bytes);
    }
    void Qword(std::uint64_t value) {
        std::array<std::uint8_t, 8> bytes;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
        Append(bytes);
    }
    void Struct(std::span<const std::uint8_t> content) {
        // 0xFF in the first byte announces a length word, so 255 itself needs the long form. A
        // content of 254 bytes starts with FE, one of 255 with FF FF 00, one of 300 with FF 2C 01.
        if (content.size() < 0xFF) {
            Byte(static_cast<std::uint8_t>(content.size()));
        } else {
            // Tested before the cast below, which would cut 65536 down to 0 and leave the reader
            // out of step.
            if (content.size() > kMaxMessage)
                throw ECapiMessageError("a CAPI struct of " + std::to_string(content.size()) + " bytes");
            Byte(0xFF);
            Word(static_cast<std::uint16_t>(content.size()));
        }
        Append(content);
    }
    /// A struct made of the parameters that `fill` writes.
    template <typename Fill>
    void Nested(Fill fill) {
        // The length stands before the content but is known only after it, so the content is first
        // written to a buffer of its own. A `fill` that writes nothing results in a single zero
        // byte.
        Writer inner;
        fill(inner);
        Struct(inner.Written());
    }
    /// Sets the length in the header and puts the message into `into`, whose capacity is kept.
    void Finish(std::vector<std::uint8_t>& into) && {
        // The struct check does not cover this: several structs that each fit can together exceed
        // what the length word holds.
        if (size_ > kMaxMessage)
            throw ECapiMessageError("a CAPI message of " + std::to_string(size_) + " bytes");
        // The length goes wherever the message now lives. This overwrites its first two bytes, so
        // the caller must have begun with a placeholder word.
        std::uint8_t* bytes = heap_.empty() ? inPlace_.data() : heap_.data();
        bytes[0] = static_cast<std::uint8_t>(size_);
        bytes[1] = static_cast<std::uint8_t>(size_ >> 8);
        const auto written = Written();
        into.assign(written.begin(), written.end());
    }

private:
    static constexpr std::size_t kInPlace = 64;

    // The view holds only until the next append, which may move the bytes to the heap or
    // reallocate them there.
    std::span<const std::uint8_t> Written() const {
        return heap_.empty() ? std::span<const std::uint8_t>(inPlace_.data(), size_) : std::span(heap_);
    }
    void Append(std::span<const std::uint8_t> bytes) {
        // Once on the heap, a message stays there, however little is added. At 60 bytes, 4 more
        // still fit in place, while 5 more cause the move.
        if (heap_.empty() && size_ + bytes.size() <= kInPlace) [[likely]] {
            std::copy(bytes.begin(), bytes.end(), inPlace_.begin() + static_cast<std::ptrdiff_t>(size_));
            size_ += bytes.size();
            return;
        }
        AppendToHeap(bytes);
    }
    void AppendToHeap(std::span<const std::uint8_t> bytes) {
        // The bytes written so far move first, so that the order is kept. An empty append never
        // causes the move, so `heap_` is not empty afterwards and can serve as the sign of where
        // the message is.
        if (heap_.empty())
            heap_.assign(inPlace_.begin(), inPlace_.begin() + static_cast<std::ptrdiff_t>(size_));
        heap_.insert(heap_.end(), bytes.begin(), bytes.end());
        // Counted in both modes, because Finish takes the length from here.
        size_ += bytes.size();
    }

    std::array<std::uint8_t, kInPlace> inPlace_; ///< only the first `size_` bytes are written and read
    std::size_t size_ = 0;
    std::vector<std::uint8_t> heap_; ///< every byte, once the message has outgrown the room in place
};

// Takes a message apart from front to back. It only borrows the bytes, which must outlive it, and
// each read passes through Take, so none goes beyond the end.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint8_t Byte() { return Take(1)[0]; }
    std::uint16_t Word() {
        const auto b = Take(2);
        return static_cast<std::uint16_t>(b[0] | b[1] << 8);
    }
    std::uint32_t Dword() {
        // The low word is read in a statement of its own: within one expression the order of the
        // two reads would be open. 78 56 34 12 gives 0x5678, then 0x1234, together 0x12345678.
        const std::uint32_t low = Word();
        return low | static_cast<std::uint32_t>(Word()) << 16;
    }
    std::uint64_t Qword() {
        // Low half first, in its own statement for the same reason as in Dword.
        const std::uint64_t low = Dword();
        return low | static_cast<std::uint64_t>(Dword()) << 32;
    }
    CapiStruct Struct() {
        std::size_t length = Byte();
        // The counterpart of Writer::Struct: FF 2C 01 announces 300 bytes. A length beyond the
        // rest of the message is caught by Take.
        if (length == 0xFF)
            length = Word();
        const auto content = Take(length);
        return {content.begin(), content.end()};
    }
    /// A struct whose content is read by `read`; an empty struct leaves `read` out.
    template <typename Read>
    bool Nested(Read read) {
        // Kept in a local because the inner reader borrows it. The outer reader has by now passed
        // the whole struct, so content that `read` leaves over is skipped and cannot shift the
        // parameters behind it.
        const CapiStruct content = Struct();
        if (content.empty())
            return false;
        Reader inner(content);
        read(inner);
        return true;
    }
    std::size_t Left() const { return bytes_.size() - at_; }

private:
    std::span<const std::uint8_t> Take(std::size_t count) {
        // Compared with what is left, not as a sum that could overflow. `at_` never passes the
        // end, so Left cannot wrap below zero.
        if (count > Left()) [[unlikely]]
            Overrun(count);
        const auto taken = bytes_.subspan(at_, count);
        at_ += count;
        return taken;
    }
    // Out of the way of the reads, which every data message makes some ten of.
    [[noreturn, gnu::noinline, gnu::cold]] void Overrun(std::size_t count) const {
        throw ECapiMessageError(Format("CAPI message ends at byte %d of %d", at_, at_ + count));
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// Compound parameters

void Write(Writer& w, const BProtocol& p) {
    // The three words and three configurations form one struct. With empty configurations that is
    // 6 + 3 = 9 bytes of content behind a length byte of 9.
    w.Nested([&](Writer& in) {
        in.Word(p.b1);
        in.Word(p.b2);
        in.Word(p.b3);
        in.Struct(p.b1Configuration);
        in.Struct(p.b2Configuration);
        in.Struct(p.b3Configuration);
    });
}

BProtocol ReadBProtocol(Reader& r) {
    BProtocol p;
    // The result is not needed: an empty struct leaves `p` as it was made.
    r.Nested([&](Reader& in) {
        p.b1 = in.Word();
        p.b2 = in.Word();
        p.b3 = in.Word();
        p.b1Configuration = in.Struct();
        p.b2Configuration = in.Struct();
        p.b3Configuration = in.Struct();
    });
    return p;
}

void Write(Writer& w, const AdditionalInfo& a) {
    // Absent and present but empty differ on the wire: 00 for the first, 04 00 00 00 00 for the
    // second. Reading relies on this to restore `present`.
    if (!a.present)
        return w.Struct({});
    w.Nested([&](Writer& in) {
        in.Struct(a.bChannelInformation);
        in.Struct(a.keypadFacility);
        in.Struct(a.userUserData);
        in.Struct(a.facilityDataArray);
    });
}

AdditionalInfo ReadAdditionalInfo(Reader& r) {
    AdditionalInfo a;
    a.present = r.Nested([&](Reader& in) {
        a.bChannelInformation = in.Struct();
        a.keypadFacility = in.Struct();
        a.userUserData = in.Struct();
        a.facilityDataArray = in.Struct();
    });
    return a;
}

// Goes through uintptr_t, which has the size of a pointer, and then widens to 64 bits where
// pointers are shorter.
std::uint64_t AddressOf(std::span<const std::uint8_t> data) {
    return std::bit_cast<std::uintptr_t>(data.data());
}

// Parameters, in the order of the standard. One overload per record writes it, one reads it.

void Write(Writer&, const OtherMessage&) {
    // The visit in WriteCapiMessage needs an overload for every alternative. This one refuses,
    // since there are no known parameters to put behind the header.
    throw ECapiMessageError("a CAPI message of unknown kind");
}
// Parameters carry no tags, so their order alone tells them apart. Each Write and its Read must
// name the same fields in the same order and width; one swapped or left out shifts everything
// after it.
void Write(Writer& w, const ConnectReq& m) {
    w.Dword(m.controller);
    w.Word(m.cipValue);
    w.Struct(m.calledPartyNumber);
    w.Struct(m.callingPartyNumber);
    w.Struct(m.calledPartySubaddress);
    w.Struct(m.callingPartySubaddress);
    Write(w, m.bProtocol);
    w.Struct(m.bc);
    w.Struct(m.llc);
    w.Struct(m.hlc);
    Write(w, m.additionalInfo);
}
void Read(Reader& r, ConnectReq& m) {
    m.controller = r.Dword();
    m.cipValue = r.Word();
    m.calledPartyNumber = r.Struct();
    m.callingPartyNumber = r.Struct();
    m.calledPartySubaddress = r.Struct();
    m.callingPartySubaddress = r.Struct();
    m.bProtocol = ReadBProtocol(r);
    m.bc = r.Struct();
    m.llc = r.Struct();
    m.hlc = r.Struct();
    m.additionalInfo = ReadAdditionalInfo(r);
}
// Close to the request, but it names a PLCI in place of the controller and has no B protocol: the
// called side chooses that in its response.
void Write(Writer& w, const ConnectInd& m) {
    w.Dword(m.plci);
    w.Word(m.cipValue);
    w.Struct(m.calledPartyNumber);
    w.Struct(m.callingPartyNumber);
    w.Struct(m.calledPartySubaddress);
    w.Struct(m.callingPartySubaddress);
    w.Struct(m.bc);
    w.Struct(m.llc);
    w.Struct(m.hlc);
    Write(w, m.additionalInfo);
}
void Read(Reader& r, ConnectInd& m) {
    m.plci = r.Dword();
    m.cipValue = r.Word();
    m.calledPartyNumber = r.Struct();
    m.callingPartyNumber = r.Struct();
    m.calledPartySubaddress = r.Struct();
    m.callingPartySubaddress = r.Struct();
    m.bc = r.Struct();
    m.llc = r.Struct();
    m.hlc = r.Struct();
    m.additionalInfo = ReadAdditionalInfo(r);
}
// A rejecting response has the same layout as an accepting one: the B protocol and the other
// structs are written in either case.
void Write(Writer& w, const ConnectResp& m) {
    w.Dword(m.plci);
    w.Word(m.reject);
    Write(w, m.bProtocol);
    w.Struct(m.connectedNumber);
    w.Struct(m.connectedSubaddress);
    w.Struct(m.llc);
    Write(w, m.additionalInfo);
}
void Read(Reader& r, ConnectResp& m) {
    m.plci = r.Dword();
    m.reject = r.Word();
    m.bProtocol = ReadBProtocol(r);
    m.connectedNumber = r.Struct();
    m.connectedSubaddress = r.Struct();
    m.llc = r.Struct();
    m.additionalInfo = ReadAdditionalInfo(r);
}
void Write(Writer& w, const ConnectActiveInd& m) {
    w.Dword(m.plci);
    w.Struct(m.connectedNumber);
    w.Struct(m.connectedSubaddress);
    w.Struct(m.llc);
}
void Read(Reader& r, ConnectActiveInd& m) {
    m.plci = r.Dword();
    m.connectedNumber = r.Struct();
    m.connectedSubaddress = r.Struct();
    m.llc = r.Struct();
}
void Write(Writer& w, const DisconnectReq& m) {
    w.Dword(m.plci);
    Write(w, m.additionalInfo);
}
void Read(Reader& r, DisconnectReq& m) {
    m.plci = r.Dword();
    m.additionalInfo = ReadAdditionalInfo(r);
}
void Write(Writer& w, const DisconnectInd& m) {
    w.Dword(m.plci);
    w.Word(m.reason);
}
void Read(Reader& r, DisconnectInd& m) {
    m.plci = r.Dword();
    m.reason = r.Word();
}
// With both structs empty the message has 26 bytes: 8 of header, four double words and two zero
// length bytes.
void Write(Writer& w, const ListenReq& m) {
    w.Dword(m.controller);
    w.Dword(m.infoMask);
    w.Dword(m.cipMask);
    w.Dword(m.cipMask2);
    w.Struct(m.callingPartyNumber);
    w.Struct(m.callingPartySubaddress);
}
void Read(Reader& r, ListenReq& m) {
    m.controller = r.Dword();
    m.infoMask = r.Dword();
    m.cipMask = r.Dword();
    m.cipMask2 = r.Dword();
    m.callingPartyNumber = r.Struct();
    m.callingPartySubaddress = r.Struct();
}
// Has its own pair because it names a controller, which Identifier below does not look for.
void Write(Writer& w, const ListenConf& m) {
    w.Dword(m.controller);
    w.Word(m.info);
}
void Read(Reader& r, ListenConf& m) {
    m.controller = r.Dword();
    m.info = r.Word();
}
void Write(Writer& w, const InfoInd& m) {
    w.Dword(m.plci);
    w.Word(m.infoNumber);
    w.Struct(m.infoElement);
}
void Read(Reader& r, InfoInd& m) {
    m.plci = r.Dword();
    m.infoNumber = r.Word();
    m.infoElement = r.Struct();
}
void Write(Writer& w, const SelectBProtocolReq& m) {
    w.Dword(m.plci);
    Write(w, m.bProtocol);
}
void Read(Reader& r, SelectBProtocolReq& m) {
    m.plci = r.Dword();
    m.bProtocol = ReadBProtocol(r);
}
void Write(Writer& w, const ConnectB3Resp& m) {
    w.Dword(m.ncci);
    w.Word(m.reject);
    w.Struct(m.ncpi);
}
void Read(Reader& r, ConnectB3Resp& m) {
    m.ncci = r.Dword();
    m.reject = r.Word();
    m.ncpi = r.Struct();
}
void Write(Writer& w, const DisconnectB3Ind& m) {
    w.Dword(m.ncci);
    w.Word(m.reason);
    w.Struct(m.ncpi);
}
void Read(Reader& r, DisconnectB3Ind& m) {
    m.ncci = r.Dword();
    m.reason = r.Word();
    m.ncpi = r.Struct();
}
void Write(Writer& w, const DataB3Req& m) {
    // The length field has 16 bits: without this check a block of 65536 bytes would be announced
    // as empty.
    if (m.data.size() > std::numeric_limits<std::uint16_t>::max())
        throw ECapiMessageError("a DATA_B3 block of " + std::to_string(m.data.size()) + " bytes");
    w.Dword(m.ncci);
    // The 32-bit address field stays 0; the address follows at the end as 64 bits. The whole
    // message has 8 + 22 = 30 bytes and so fits in place.
    w.Dword(0);
    w.Word(static_cast<std::uint16_t>(m.data.size()));
    w.Word(m.dataHandle);
    w.Word(m.flags);
    // Only the address goes out. The block must stay unchanged in memory until CAPI has confirmed
    // the request.
    w.Qword(AddressOf(m.data));
}
void Read(Reader& r, DataB3Req& m) {
    m.ncci = r.Dword();
    const std::uint32_t address32 = r.Dword();
    const std::uint16_t length = r.Word();
    m.dataHandle = r.Word();
    m.flags = r.Word();
    // The 64-bit address is an optional tail. A message of 22 bytes ends after the flags, so its
    // 32-bit field counts; one of 30 bytes has 8 left here, and those are taken.
    const std::uint64_t address = r.Left() >= 8 ? r.Qword() : address32;
    // Only a request that this program wrote is read back, so the address is one of ours.
    m.data = {std::bit_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(address)), length};
}
void Write(Writer& w, const DataB3Conf& m) {
    w.Dword(m.ncci);
    w.Word(m.dataHandle);
    w.Word(m.info);
}
void Read(Reader& r, DataB3Conf& m) {
    m.ncci = r.Dword();
    m.dataHandle = r.Word();
    m.info = r.Word();
}
// `dataAddress` is a number already, so it is written as it stands, and only into the 64-bit
// field, as for the request.
void Write(Writer& w, const DataB3Ind& m) {
    w.Dword(m.ncci);
    w.Dword(0);
    w.Word(m.dataLength);
    w.Word(m.dataHandle);
    w.Word(m.flags);
    w.Qword(m.dataAddress);
}
void Read(Reader& r, DataB3Ind& m) {
    m.ncci = r.Dword();
    const std::uint32_t address32 = r.Dword();
    m.dataLength = r.Word();
    m.dataHandle = r.Word();
    m.flags = r.Word();
    m.dataAddress = r.Left() >= 8 ? r.Qword() : address32;
    // The line copies the bytes from there: an indication that has bytes but says nowhere where is no message.
    if (m.dataLength != 0 && m.dataAddress == 0)
        throw ECapiMessageError(Format("DATA_B3_IND of %d bytes without their address", m.dataLength));
}
// The handle tells CAPI which indication is answered, so it must be the one that came with that
// block.
void Write(Writer& w, const DataB3Resp& m) {
    w.Dword(m.ncci);
    w.Word(m.dataHandle);
}
void Read(Reader& r, DataB3Resp& m) {
    m.ncci = r.Dword();
    m.dataHandle = r.Word();
}

// Records of one identifier (and a word, or a struct, behind it).

template <typename T>
concept IdentifierOnly =
    std::is_same_v<T, ConnectActiveResp> || std::is_same_v<T, DisconnectResp> || std::is_same_v<T, InfoResp> ||
    std::is_same_v<T, ConnectB3ActiveResp> || std::is_same_v<T, DisconnectB3Resp> || std::is_same_v<T, ResetB3Resp>;
// The confirmations listed here share one layout, an identifier and a result word. The three lists
// have no record in common, so the templates below never compete for one.
template <typename T>
concept WithInfo = std::is_same_v<T, ConnectConf> || std::is_same_v<T, DisconnectConf> ||
    std::is_same_v<T, SelectBProtocolConf> || std::is_same_v<T, ConnectB3Conf> || std::is_same_v<T, DisconnectB3Conf>;
template <typename T>
concept WithNcpi = std::is_same_v<T, ConnectB3Req> || std::is_same_v<T, ConnectB3Ind> ||
    std::is_same_v<T, ConnectB3ActiveInd> || std::is_same_v<T, DisconnectB3Req> || std::is_same_v<T, ResetB3Ind>;

// Chosen when compiling: a record with an `ncci` uses that, else it must have a `plci`. The
// reference lets Write read the field and Read assign it, and a const record yields a const
// reference.
template <typename T>
auto& Identifier(T& m) {
    if constexpr (requires { m.ncci; })
        return m.ncci;
    else
        return m.plci;
}

// Six bare responses share this pair. A record added to the variant needs a place in one of the
// lists or overloads of its own.
template <IdentifierOnly T>
void Write(Writer& w, const T& m) {
    w.Dword(Identifier(m));
}
template <IdentifierOnly T>
void Read(Reader& r, T& m) {
    Identifier(m) = r.Dword();
}
template <WithInfo T>
void Write(Writer& w, const T& m) {
    w.Dword(Identifier(m));
    w.Word(m.info);
}
template <WithInfo T>
void Read(Reader& r, T& m) {
    Identifier(m) = r.Dword();
    m.info = r.Word();
}
// The NCPI is written even when it is empty, as one zero byte, because the reader expects a struct
// here.
template <WithNcpi T>
void Write(Writer& w, const T& m) {
    w.Dword(Identifier(m));
    w.Struct(m.ncpi);
}
template <WithNcpi T>
void Read(Reader& r, T& m) {
    Identifier(m) = r.Dword();
    m.ncpi = r.Struct();
}

/// Reads the record for a command and subcommand into `parameters`, which keeps `OtherMessage` for any the program
/// does not use.
void ReadParameters(const caMessage& header, Reader& r, CapiParameters& parameters) {
    // The data messages come by the thousand for each one of call control: they are looked for first.
    if (header.command == CapiCommand::cDataB3) {
        // Only what CAPI sends is picked here. A DATA_B3 request or response leaves the switch and
        // is found by the search below.
        switch (header.subcommand) {
        // The record takes its place in the variant before it is filled. If reading throws, a
        // half-filled one remains, which ReadCapiMessage discards along with its local message.
        case CapiSubcommand::scInd: return Read(r, parameters.emplace<DataB3Ind>());
        case CapiSubcommand::scConf: return Read(r, parameters.emplace<DataB3Conf>());
        default: break;
        }
    }
    // Goes through the alternatives of the variant by index, so a record added there is found
    // without a change here.
    const auto pick = [&]<std::size_t... index>(std::index_sequence<index...>) {
        // Stops at the first record that fits.
        (void)(... || [&] {
            using T = std::variant_alternative_t<index, CapiParameters>;
            // OtherMessage is left out when compiling, so no kind is asked of it.
            if constexpr (!std::is_same_v<T, OtherMessage>) {
                constexpr CapiKind kind = KindOf<T>();
                if (kind.command == header.command && kind.subcommand == header.subcommand) {
                    Read(r, parameters.template emplace<T>());
                    // True ends the chain of ||, so at most one record is put in place and read.
                    // If none fits, `parameters` stays untouched.
                    return true;
                }
            }
            return false;
        }());
    };
    pick(std::make_index_sequence<std::variant_size_v<CapiParameters>>());
}

} // namespace

std::vector<std::uint8_t> WriteCapiMessage(const CapiMessage& message) {
    std::vector<std::uint8_t> bytes;
    WriteCapiMessage(message, bytes);
    return bytes;
}

// Meant for repeated use with the same buffer, which keeps its room between messages. If a record
// cannot be written, the exception comes before `into` is touched.
void WriteCapiMessage(const CapiMessage& message, std::vector<std::uint8_t>& into) {
    Writer w;
    w.Word(0); // the length, once known
    w.Word(message.header.applId);
    w.Byte(static_cast<std::uint8_t>(message.header.command));
    w.Byte(static_cast<std::uint8_t>(message.header.subcommand));
    w.Word(message.header.msgNr);
    // The type held by the variant selects the Write overload. The header is taken as given, so
    // its command and subcommand must belong to that record.
    std::visit([&](const auto& parameters) { Write(w, parameters); }, message.parameters);
    std::move(w).Finish(into);
}

CapiMessage ReadCapiMessage(std::span<const std::uint8_t> bytes) {
    // Runs over all the bytes received, as the length is not known yet. An input too short for a
    // header field ends in the reader's own error.
    Reader header(bytes);
    CapiMessage message;
    message.header.length = header.Word();
    // The lower bound keeps the subtraction below from wrapping, the upper one keeps the subspan
    // within the buffer.
    if (message.header.length < kCapiHeaderLength || message.header.length > bytes.size())
        throw ECapiMessageError(Format("CAPI message of %d bytes says it has %d", bytes.size(), message.header.length));
    message.header.applId = header.Word();
    // Any byte value is accepted here; one that matches no record simply finds none in
    // ReadParameters.
    message.header.command = static_cast<CapiCommand>(header.Byte());
    message.header.subcommand = static_cast<CapiSubcommand>(header.Byte());
    message.header.msgNr = header.Word();
    // Limited to the stated length, so bytes behind it in a larger buffer are not read as
    // parameters. This also decides whether a data message counts as having the 64-bit address.
    Reader parameters(bytes.subspan(kCapiHeaderLength, message.header.length - kCapiHeaderLength));
    ReadParameters(message.header, parameters, message.parameters);
    return message;
}

std::span<const std::uint8_t> DataOf(const DataB3Ind& indication) {
    // Without bytes the address is not looked at, as it may be 0 in that case.
    if (indication.dataLength == 0)
        return {};
    // A view of the block where CAPI left it, not a copy. The bytes have to be taken before the
    // DATA_B3 response, after which CAPI may use the block again.
    return {std::bit_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(indication.dataAddress)),
            indication.dataLength};
}

} // namespace qx5::oftp
