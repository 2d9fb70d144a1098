/*
 * Builds the partner document that describes an ENGDAT package, either for a list of files or for
 * an ENGPART transfer. Constructing a `FrameWriter` checks the parties and writes the header and
 * both addresses. The caller then adds a description for each file, sets compression if needed,
 * and takes the document out last. The order matters, because `SetGZip` reaches only the
 * descriptions added before it and the writer is spent after `Take`.
 */
#include "engdat/engdat_frame.h"
#include "engdat/engdat_types.h"

#include "engdat/engdat_names.h"
#include "engdat/engpart/engpart_records.h"
#include "foundation/text.h"
#include "foundation/xml_helpers.h"
#include "platform/error.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5 {
namespace {

constexpr std::array<std::string_view, 3> kFonts{"UNOA", "UNOB", "UNOC"};

/// The partner plant's version, else the own plant's, else 1.
std::string VersionOf(const TEngFrameParties& parties) {
    std::string version = parties.partner.plant.verEngDat;
    if (version.empty())
        version = parties.own.plant.verEngDat;
    if (version.empty())
        return "1";
    // ENGPART profiles keep the version with leading zeros ("001").
    const std::string_view digits =
        std::string_view(version).substr(std::min(version.find_first_not_of('0'), version.size()));
    // "003" has become "3" by now. For "000" the search finds nothing, the minimum turns that into
    // the text's length, and the empty rest is refused like any other unknown version.
    if (digits != "1" && digits != "2" && digits != "3")
        throw EConvertError(Format(Tr("\"%s\" is no ENGDAT version."), version));
    return std::string(digits);
}

// These are the texts that `FillHeader` may use for the reply address, the forwarding address and
// the user file part. All three are checked, even when the forwarding settings would leave one
// unused.
void CheckNameParts(const TEngFrameParties& parties) {
    for (const std::string* part :
         {&parties.own.addressCode, &parties.partner.addressCode, &parties.partner.plant.engDatName})
        CheckNamePart(*part);
}

XmlNode Element(XmlNode parent, std::string_view name) {
    return ForceXPath(name, parent);
}

/// Each element is written, also when it stays empty.
void FillAddress(const TEngFrameSide& side, XmlNode party) {
    const XmlNode contact = party.AppendElement("contact1");
    const TEngFramePlant& plant = side.plant;
    const TEngFrameContact& lines = side.contact;
    // The pairs refer to the texts inside `side` instead of copying them, and the elements are
    // appended in the order of this list.
    for (const auto& [name, value] :
         std::initializer_list<std::pair<std::string_view, const std::string&>>{{"partynamecoded", plant.bez},
                                                                                {"partyname", plant.firma},
                                                                                {"addressline1", plant.werk},
                                                                                {"addressline2", plant.str},
                                                                                {"addressline3", plant.ort},
                                                                                {"addressline4", plant.plzOrt},
                                                                                {"countrycode", plant.land},
                                                                                {"internalid", side.internalId},
                                                                                {"department1", lines.department1},
                                                                                {"department2", lines.department2},
                                                                                {"telephone2", lines.telephone2},
                                                                                {"fax", lines.fax},
                                                                                {"mail", lines.mail}})
        contact.AppendTextElement(name, value);
}

// Together with `Forwards` this reads the setting as two switches: 1 names by the address code, 2
// forwards, 3 does both, and any other value does neither.
bool NamesByAddressCode(int forwarding) {
    return forwarding == 1 || forwarding == 3;
}

bool Forwards(int forwarding) {
    return forwarding == 2 || forwarding == 3;
}

/// The builder compresses every file of a package or none, so one compressed file makes all of them compressed.
bool IsGZip(std::string_view compression) {
    return IsGzipMethod(compression);
}

// Holds the document while it is built, along with the nodes that later calls add to. It keeps
// only a reference to the parties, which must outlive it. `Take` moves the document out, so it
// must be the last call.
class FrameWriter {
public:
    explicit FrameWriter(const TEngFrameParties& parties) : parties_(parties) {
        // The checks run before the document gets its root, so unusable names or versions throw
        // with nothing built. `FillHeader` also sets `enhanced_`, which `SetGZip` relies on.
        CheckNameParts(parties);
        version_ = VersionOf(parties);
        partner_ = document_.CreateRoot("partner");
        partner_.SetAttribute("key", parties.keyCode);
        const XmlNode extinfo = partner_.AppendElement("extinfo");
        engdat_ = partner_.AppendElement("engdat");
        engdat_.SetAttribute("version", version_);
        FillHeader(extinfo);
        FillAddress(parties.own, engdat_.AppendElement("sde"));
        FillAddress(parties.partner, engdat_.AppendElement("rde"));
    }

    XmlNode AddFile() {
        const XmlNode efc = engdat_.AppendElement("efc");
        efc.SetAttribute("filesequencenumber", std::to_string(nextSequence_++));
        return efc;
    }

    // Overwrites the compression of every description present, whatever it held. If one of two
    // files has "gzip" and the other has no value, both end up with "gzip". It must run after the
    // last `AddFile`.
    void SetGZip(std::string_view compression) {
        SetChildValue(enhanced_, "usegzip", "true");
        for (const XmlNode efc : engdat_.Elements("efc"))
            SetChildValue(efc, "compression", compression);
    }

    XmlDocument Take() { return std::move(document_); }

private:
    void FillHeader(XmlNode extinfo) {
        extinfo.AppendTextElement("senderssid", Trim(parties_.ownOdetteId));
        extinfo.AppendTextElement("receiverssid", Trim(parties_.partnerSSID));
        extinfo.AppendTextElement("receiversfid", Trim(parties_.partnerSFID));
        enhanced_ = Element(partner_, "engenhanced");
        const TEngFramePlant& own = parties_.own.plant;
        const TEngFramePlant& partner = parties_.partner.plant;
        enhanced_.AppendTextElement("unhreceivertype", "ssid");
        enhanced_.AppendTextElement("unhsendertype", "ssid");
        const int code = partner.codeEngDatCodiert;
        // Code 1 gives "UNOB". A code outside 0 to 2, such as -1 or 3, must not index the table
        // and leaves the element empty.
        enhanced_.AppendTextElement("font", code >= 0 && code < 3 ? kFonts[code] : std::string_view());
        // Unlike the other header elements, these two are left out entirely when unused. The own
        // plant's setting decides on the reply address, the partner's on the forwarding address.
        // With own 2 and partner 1, `unhreplyto` is written, `unhforward` is not, and the user
        // file part is the partner's address code.
        if (Forwards(own.forwarding))
            enhanced_.AppendTextElement("unhreplyto", parties_.own.addressCode);
        if (Forwards(partner.forwarding))
            enhanced_.AppendTextElement("unhforward", parties_.partner.addressCode);
        enhanced_.AppendTextElement(
            "userfilepart", NamesByAddressCode(partner.forwarding) ? parties_.partner.addressCode : partner.engDatName);
    }

    const TEngFrameParties& parties_;
    std::string version_;
    XmlDocument document_;
    XmlNode partner_;
    XmlNode engdat_;
    XmlNode enhanced_;
    // The first description gets 2 and the next 3. Only `AddFile` advances the number, so packages
    // that `DoFilesFrame` skips leave no gap.
    int nextSequence_ = 2;
};

void FillFile(XmlNode efc, const TEngFrameFile& file) {
    using enum EngFileInfo;
    const TEngFileDescription& d = file.description;
    const auto put = [&](std::string_view path, const std::string& value) { ForceXPathAndSetValue(path, efc, value); };
    put("originalfilename", file.physicalFileName);
    put("fileformat", d.Get(DFKlar));
    put("fileformatcoded", d.Get(DFCod));
    put("fileformatversion", d.Get(DFVer));
    put("datacodecoded", d.Get(DCCod));
    put("datacode", d.Get(DCKlar));
    put("generatingsystem", d.Get(NameSystem));
    put("generatingsystemversion", d.Get(VersionSystem));
    put("itemengineeringdepartment", d.Get(Abt));
    put("filestatuscoded", d.Get(PurpCod));
    put("filestatus", d.Get(PurpKlar));
    // The five parts are joined without a separator: "AB" and "CD" become "ABCD". A blank between
    // them has to be part of the texts. The drawing description below is joined the same way.
    put("datatype", d.Get(Descr1) + d.Get(Descr2) + d.Get(Descr3) + d.Get(Descr4) + d.Get(Descr5));
    // This is the file's own value; `SetGZip` replaces it later if any file of the package is
    // compressed with gzip.
    put("compression", d.Get(Kompr));
    put("dsd/drawingcompanycoded", d.Get(DNCode));
    put("dsd/drawingtypecoded", d.Get(DTyCod));
    put("dsd/drawingnumber", d.Get(DNumber));
    put("dsd/drawingsizecoded", d.Get(DSize));
    put("dsd/drawingdescription", d.Get(DDescr1) + d.Get(DDescr2));
    put("dsd/drawingrevisionnumber", d.Get(DRevNum));
    put("dsd/engineeringchangenumber", d.Get(DChaNum));
    put("dsd/datecoded", d.Get(DDate));
}

} // namespace

// Tests only the length and the first three characters, which must be capitals. The other 23
// characters are not looked at, so any name of this shape counts as a package.
bool MakeEngDATFrame::IsPackageName(std::string_view name) {
    return name.size() == 26 && name.starts_with("ENG");
}

std::optional<XmlDocument> MakeEngDATFrame::DoFilesFrame(const TEngFrameParties& parties,
                                                         const std::vector<TEngFrameFile>& files) {
    // Created before the files are looked at, so an invalid version or name part throws even when
    // the list is empty or holds only packages.
    FrameWriter writer(parties);
    std::optional<std::string> gzip;
    bool any = false;
    for (const TEngFrameFile& file : files) {
        // A file that is itself a package gets no description and has no say in the compression
        // either.
        if (IsPackageName(file.physicalFileName))
            continue;
        FillFile(writer.AddFile(), file);
        any = true;
        // The first compression that counts as gzip wins. Later ones are ignored, and the winner's
        // trimmed text is what all files receive.
        if (const std::string& compression = file.description.Get(EngFileInfo::Kompr); !gzip && IsGZip(compression))
            gzip = Trim(compression);
    }
    if (!any)
        return std::nullopt;
    // Waits until the loop is over, since files listed before the compressed one need the value as
    // well as those after it.
    if (gzip)
        writer.SetGZip(*gzip);
    return writer.Take();
}

// Writes a single description with fixed texts instead of a real file's data. It goes through the
// same checks and header as a file package, and its sequence number is 2.
XmlDocument MakeEngDATFrame::DoEngpartFrame(const TEngFrameParties& parties) {
    FrameWriter writer(parties);
    const XmlNode efc = writer.AddFile();
    efc.AppendTextElement("generatingsystem", "OFTP");
    efc.AppendTextElement("filestatus", "ENGPART");
    efc.AppendTextElement("originalfilename", "~Engpart");
    return writer.Take();
}

// Converts the texts to UTF-8, the form that the frame works with. The version is passed on with
// its leading zeros, which `VersionOf` strips later. The initializers must follow the order in
// which `TEngFramePlant` declares its members, or this does not compile.
TEngFramePlant FramePlantOf(const engpart::Anschrift3& location) {
    return {.bez = ToUtf8(location.Bez),
            .firma = ToUtf8(location.Firma),
            .werk = ToUtf8(location.Werk),
            .str = ToUtf8(location.Str),
            .ort = ToUtf8(location.Ort),
            .plzOrt = ToUtf8(location.PLZOrt),
            .land = ToUtf8(location.Land),
            .verEngDat = ToUtf8(location.VerEngDat),
            .codeEngDatCodiert = location.CodeEngDatCodiert,
            .forwarding = location.Forwarding,
            .engDatName = ToUtf8(location.EngDatName),
            .partnerNr = ToUtf8(location.PartnerNr)};
}

} // namespace qx5
