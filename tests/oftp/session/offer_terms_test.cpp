/*
 * Checks three decisions taken from a partner's record and one file: how an outgoing offer is
 * protected and addressed, whether an arriving offer is refused, and where an accepted one is put.
 * No session runs here; the tests call ComposeOffer, CheckOffer and PlaceOfOffer directly. The
 * table-driven tests rewrite the record of "REMOTE" through Partner() for each case, then compare
 * the result with the row. That record outlives a case, so each row has to set every flag that its
 * expectation depends on.
 */
#include "oftp/session/offer_terms.h"

#include "oftp/session/file_in_hand.h"
#include "oftp/session/reception_place.h"
#include "oftp/session/special_files.h"
#include "oftp/support/session_fixture.h"
#include "partners/oftp_partner_edit.h"

#include <gmock/gmock.h>

namespace qx5 {
namespace {

/// How the offer of a file to "REMOTE" reads, from the partner's record and the file's own line.
class OfferTerms : public test::OftpSession {
protected:
    void SetUp() override {
        OftpSession::SetUp();
        AddPartners('5');
    }

    /// The partner's record, as `change` leaves it.
    const TOFTPPartnerRead& Partner(const std::function<void(TOFTPPartnerEdit&)>& change) {
        // The change must be saved before the record is read again, since the reader below is a
        // separate object that looks the partner up afresh.
        TOFTPPartnerEdit edit;
        EXPECT_TRUE(edit.SetPartner(remote.keyCode));
        change(edit);
        edit.SaveCurrentSet();
        // Replacing the reader ends the previous one, so a reference from an earlier call of
        // Partner() must not be used after this.
        partner.emplace();
        EXPECT_TRUE(partner->SetPartner(remote.keyCode));
        return *partner;
    }

    // Name, size and format are passed in as a session would pass them. The format is fixed at
    // 'F', so an offer that reads 'U' got it from ComposeOffer and not from the caller.
    oftp::FileOffer Offer(const TOFTPPartnerRead& record, TFileLine& line, bool special) {
        return ComposeOffer(line, {.partner = record,
                                   .name = line.GetVirtualFileName(),
                                   .size = 1500,
                                   .format = 'F',
                                   .special = special,
                                   .sfidDest = "O0013REMOTE",
                                   .ownSSID = "O0013HOME"});
    }

    // Kept in the fixture because Partner() returns a reference to it, which has to outlast the
    // call.
    std::optional<TOFTPPartnerRead> partner;
};

// For an ordinary file the level adds up from the record: 1 for encryption and 2 for signing, so
// both give 3. A reserved file ignores compression, encryption and the signed receipt even with
// all flags on; the communication setup keeps the signature alone, which leaves level 2.
TEST_F(OfferTerms, TheProtectionIsThePartnersExceptForAReservedFileWhichBringsItsOwn) {
    struct Case {
        const char* what;
        bool sign, crypt, gzip;
        bool special;
        std::string_view name;
        int secLevel, compression, envelope;
        bool signedEERP;
        char format;
    };
    // The envelope is 1 as soon as one service applies, be it signing, encryption or compression,
    // and 0 otherwise.
    const Case cases[] = {
        {"plain", false, false, false, false, "ORDERS", 0, 0, 0, false, 'F'},
        {"signed and encrypted", true, true, false, false, "ORDERS", 3, 0, 1, true, 'F'},
        {"compressed", false, false, true, false, "ORDERS", 0, 1, 1, false, 'F'},
        {"a communication setup, signed", true, true, true, true, kCommunicationSetupFile, 2, 0, 1, false, 'U'},
        {"another reserved file", true, true, true, true, "ORDERS", 0, 0, 0, false, 'U'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TOFTPPartnerRead& record = Partner([&](TOFTPPartnerEdit& p) {
            p.SetOutSignFiles(c.sign);
            p.SetOutCryptFiles(c.crypt);
            p.SetOutGZip(c.gzip);
            p.SetOutSignEERP(c.sign);
        });
        TFileList files;
        // The name matters only together with `special`: "ORDERS" offered as a reserved file gets
        // no protection at all, whereas the setup file gets its signature.
        TFileLine& line = files.AddFile(test::Spit(remote.outDir / std::string(c.name), std::string(1500, 'x')));
        const oftp::FileOffer offer = Offer(record, line, c.special);
        EXPECT_EQ(Code(offer.secLevel), c.secLevel);
        EXPECT_EQ(Code(offer.compression), c.compression);
        EXPECT_EQ(Code(offer.envelope), c.envelope);
        EXPECT_EQ(offer.signedEERP, c.signedEERP);
        EXPECT_EQ(offer.format, c.format);
        // 1500 bytes do not fit in one block of 1024, so the offer must round up to 2 and not cut
        // down to 1.
        EXPECT_EQ(offer.fileSize1K, 2);
    }
}

// The member's record is both a demand and a limit: a service that is due but missing is refused,
// and so is one that is present but not taken. Encryption gives 17 and 16 for these, signing 20
// and 19, compression beyond the record 18, and an unusable cipher suite 15.
TEST_F(OfferTerms, AnOfferThatArrivesIsRefusedForTheProtectionThatTheMembersRecordDoesNotTake) {
    struct Case {
        const char* what;
        bool inCrypt, inSign, inGZip;
        int secLevel, cipherSuite, compression; ///< as the partner sends them
        int refusal;                            ///< the SFNA reason; 0 accepts
    };
    // The rows also fix the order of the checks. Level 3 where nothing is due fails on encryption
    // (16) before signing (19), and suite 8 on a refused level gives 19, not 15. Levels above 3
    // count by their low two bits: 6 is 4 + 2 and so means signed, 7 means both, 4 means neither.
    // A suite of 0 is accepted where the level brings no service.
    const Case cases[] = {
        {"plain", false, false, false, 0, 0, 0, 0},
        {"plain where encryption is due", true, false, false, 0, 0, 0, 17},
        {"plain where signing is due", false, true, false, 0, 0, 0, 20},
        {"compressed where compression is not taken", false, false, false, 0, 0, 1, 18},
        {"compressed", false, false, true, 0, 0, 1, 0},
        {"encrypted", true, false, false, 1, 4, 0, 0},
        {"encrypted where nothing is due", false, false, false, 1, 4, 0, 16},
        {"encrypted where signing is due too", true, true, false, 1, 4, 0, 20},
        {"signed", false, true, false, 2, 4, 0, 0},
        {"signed where nothing is due", false, false, false, 2, 4, 0, 19},
        {"signed where encryption is due too", true, true, false, 2, 4, 0, 17},
        {"both", true, true, false, 3, 4, 0, 0},
        {"both where encryption alone is due", true, false, false, 3, 4, 0, 19},
        {"both where nothing is due", false, false, false, 3, 4, 0, 16},
        {"a level without a name has the services of its bits: signed", false, true, false, 6, 4, 0, 0},
        {"a level without a name signed where encryption is due too", true, true, false, 6, 4, 0, 17},
        {"a level without a name and no service where both are due", true, true, false, 4, 4, 0, 17},
        {"a level without a name and no service where signing is due", false, true, false, 4, 0, 0, 20},
        {"a level without a name and no service", false, false, false, 4, 0, 0, 0},
        {"a level without a name with both", true, true, false, 7, 4, 0, 0},
        {"no suite", true, true, false, 3, 0, 0, 15},
        {"a suite without a name", false, true, false, 2, 8, 0, 15},
        {"a suite without a name where the level is refused", false, false, false, 2, 8, 0, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TOFTPPartnerRead& member = Partner([&](TOFTPPartnerEdit& p) {
            p.SetInCryptFiles(c.inCrypt);
            p.SetInSignFiles(c.inSign);
            p.SetInGZip(c.inGZip);
        });
        // A fresh object for each case, so that nothing from the previous offer can affect the
        // check. The casts let values through that have no enumerator, just as a partner could
        // send them.
        FileInHand file;
        file.Offered({.fileName = "ORDERS",
                      .dest = "O0013REMOTE",
                      .orig = "O0013HOME",
                      .secLevel = static_cast<oftp::SecurityLevel>(c.secLevel),
                      .cipherSuite = static_cast<TOFTP2CipherSuite>(c.cipherSuite),
                      .compression = static_cast<oftp::FileCompression>(c.compression)},
                     false);
        const std::optional<oftp::FileRefusal> refusal = file.CheckOffer(member);
        // No refusal is mapped to 0, which lets accepted and refused rows share one column.
        EXPECT_EQ(refusal ? Code(refusal->reasonCode) : 0, c.refusal);
    }
}

// A file that its post-processing must undo or change waits for it in "Backup"; any other goes straight to the
// member's incoming folder, under the name that the partner gave it.
TEST_F(OfferTerms, AnOfferedFileWaitsInBackupExactlyWhenItsPostProcessingHasWorkToDo) {
    struct Case {
        const char* what;
        bool inGZip, ebcdic, recordsWithLF;
        char format;
        oftp::FileCompression compression;
        bool postProc, switchLF;
    };
    using enum oftp::FileCompression;
    // A setting alone is not enough to hold a file back. Unpacking needs an offer that is
    // compressed, and line ends for records need format 'F'; with 'U' the same setting leaves the
    // file on the direct way.
    const Case cases[] = {
        {"plain", false, false, false, 'U', None, false, false},
        {"compressed where unpacking is on", true, false, false, 'U', Compressed, true, false},
        {"uncompressed where unpacking is on", true, false, false, 'U', None, false, false},
        {"in EBCDIC", false, true, false, 'U', None, true, false},
        {"fixed records that get line ends", false, false, true, 'F', None, true, true},
        {"line ends for records, but unstructured", false, false, true, 'U', None, false, false},
    };
    const Path memberIn = remote.inDir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TOFTPPartnerRead& member = Partner([&](TOFTPPartnerEdit& p) {
            p.SetInGZip(c.inGZip);
            p.ChangeSpecialFuncs().ebcDicReceive = c.ebcdic;
            p.ChangeSpecialFuncs().recordsWithLF = c.recordsWithLF;
        });
        const ReceptionPlace place = PlaceOfOffer(
            {.fileName = "ORDERS", .format = c.format, .compression = c.compression}, member, memberIn, remote.keyCode);
        EXPECT_EQ(place.needsPostProc, c.postProc);
        EXPECT_EQ(place.switchLF, c.switchLF);
        // The path must agree with needsPostProc. A file that went straight to the folder while
        // work was still due would be visible before that work was done.
        EXPECT_EQ(place.File(), c.postProc ? memberIn / "Backup" / "ORDERS" : memberIn / "ORDERS");
        EXPECT_EQ(place.memberKey, remote.keyCode);
    }
}

// The session's IDs are a fallback: PLAIN has none of its own and gets them, while ROUTED carries
// both and overrides both.
TEST_F(OfferTerms, TheFilesOwnDestinationAndOriginGoFirstAndAFileWithoutACounterGetsOne) {
    // The record is left unchanged, so the differences between the two offers come from the file
    // lines.
    const TOFTPPartnerRead& record = Partner([](TOFTPPartnerEdit&) {});
    TFileList files;
    TFileLine& plain = files.AddFile(test::Spit(remote.outDir / "PLAIN", "p"));
    TFileLine& routed = files.AddFile(test::Spit(remote.outDir / "ROUTED", "r"));
    routed.SetSFID("O0013PLANT");
    routed.SetOwnSFID("O0013DEPOT");

    const oftp::FileOffer byTheSession = Offer(record, plain, false);
    EXPECT_EQ(byTheSession.dest, "O0013REMOTE");
    EXPECT_EQ(byTheSession.orig, "O0013HOME");
    EXPECT_EQ(byTheSession.timeCount, 1);
    // ComposeOffer writes to the line it is given: the counter 1 in the offer is also stored
    // there, so the line and the offer name the same virtual file.
    EXPECT_EQ(plain.GetInt(TExtFileVar::efv_dtExtension), 1) << "the counter offered stays with the file";

    const oftp::FileOffer byTheFile = Offer(record, routed, false);
    EXPECT_EQ(byTheFile.dest, "O0013PLANT");
    EXPECT_EQ(byTheFile.orig, "O0013DEPOT");
}

} // namespace
} // namespace qx5
