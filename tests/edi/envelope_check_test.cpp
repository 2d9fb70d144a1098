/*
 * Sends sample interchanges first through identification and then, with the class found, through
 * the check of their envelope. The flags of a sample decide whether a sound envelope, a refusal or
 * a single warning is expected.
 */
#include "edi/model/msg_class_list.h"
#include "edi/support/edi_fixture.h"
#include "edi/support/envelope_samples.h"
#include "platform/stream.h"

namespace qx5::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using EnvelopeCheck = EdiTest;

TEST_F(EnvelopeCheck, SoundInterchangesPassAndEachDamageIsFoundOnceWhereItIs) {
    for (const EnvelopeSample& sample : EnvelopeSamples()) {
        SCOPED_TRACE(sample.name);
        // Both calls work on this one stream and nothing rewinds it in between, so the check has
        // to cope with the position that identification leaves.
        MemoryStream stream(sample.data);
        const IdentifiedClass found = MsgClassList().Identify(stream);
        // An assertion, because the class found is the input of the next step; a failure here also
        // ends the loop over the remaining samples.
        ASSERT_EQ(found.msgClassID.empty(), !sample.identified);
        if (!sample.identified)
            continue;
        const EnvelopeFindings findings = MsgClassList().CheckEnvelope(found.msgClassID, stream);
        // A message whose structure is broken may sit in a sound envelope; hints come from elsewhere.
        if (sample.finding.empty() || sample.isError || sample.inStructure || sample.isHint) {
            EXPECT_TRUE(findings.IsSound()) << testing::PrintToString(findings.warnings) << findings.refusal;
        } else if (sample.refused) {
            EXPECT_THAT(findings.refusal, HasSubstr(sample.finding));
            EXPECT_THAT(findings.warnings, IsEmpty());
        } else {
            // Matches a list of exactly one warning, so damage that is reported twice fails as
            // well.
            EXPECT_THAT(findings.warnings, ElementsAre(HasSubstr(sample.finding)));
            EXPECT_EQ(findings.refusal, "");
        }
    }
}

TEST_F(EnvelopeCheck, ATransactionSetOfAnotherTypeInAGroupIsNamed) {
    std::string data = X12Orders(StandardIsa(), 1, 2);
    const std::size_t second = data.find("ST*850*0002");
    // Old and new text are both six characters long, so the positions of the segments stay as they
    // were and the warning can be checked down to row 7, column 1.
    data.replace(second, 6, "ST*810");
    MemoryStream stream(data);
    EXPECT_THAT(MsgClassList().CheckEnvelope("ASCX12", stream).warnings,
                ElementsAre("The transaction set \"810\" in a group of \"850\" is not processed by the rules of its "
                            "own type. (row 7, col 1, segment 7)"));
}

} // namespace
} // namespace qx5::test
