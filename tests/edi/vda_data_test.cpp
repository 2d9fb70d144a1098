/*
 * Checks how VDA data is recognised, split, read, changed and written back. Most tests turn sample
 * records into one string, read it with a structure file into a message, and then ask its data
 * model for nodes by names such as "512-8", record type and field number. The tests of faulty
 * input look at the log as well as at the exception or the returned value. One test starts from an
 * empty message instead, and the last one defines a structure of its own.
 */
#include "edi/model/definition_files.h"
#include "edi/model/msg_class_list.h"
#include "edi/support/edi_fixture.h"
#include "edi/support/vda_samples.h"
#include "edi/vda/vda_records.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr char kCallOff[] = "VDA4905_4A.msg";

class VdaDataTest : public EdiTest {};

TEST_F(VdaDataTest, EverySeparatorLayoutIsIdentifiedSplitReadAndWrittenBack) {
    for (const std::string separator : {"", "\n", "\r", "_", "\r\n", "\r_"}) {
        SCOPED_TRACE(::testing::PrintToString(separator));
        // `one` ends with a separator and `last` does not, so the second message has to be
        // complete without it. Split must keep the separators in its data, while writing drops
        // them unless "crlf" is asked for.
        const std::string one = VdaFile(CallOffRecords(), separator);
        const std::string last = one.substr(0, one.size() - separator.size());
        MemoryStream file(one + last);
        EXPECT_EQ(MsgClassList().Identify(file).msgClassID, "VDASatz");
        const std::vector<SplitMessage> messages = MsgClassList().Split("VDASatz", file);
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].data.Data(), one);
        EXPECT_EQ(Written(ReadMessage(kCallOff, one)), VdaFile(CallOffRecords()));
        EXPECT_EQ(Written(ReadMessage(kCallOff, messages[1].data.Data(), {{"crlf"}})),
                  VdaFile(CallOffRecords(), "\r\n"));
    }
}

// The samples are empty data, a letter in the record type, one byte too many, a last separator
// that differs from the first, and a second record one byte short.
TEST_F(VdaDataTest, OtherDataIsNotTakenForVda) {
    const std::string record = VdaRecord("51102");
    for (const std::string& data :
         {std::string(), VdaRecord("5A1"), record + "x", record + "\r\n" + record + "xx", record + record.substr(1)}) {
        MemoryStream stream(data);
        EXPECT_EQ(IdentifyVDASatz(stream), "") << data;
        EXPECT_EQ(stream.Position(), 0);
    }
    // 64 records of 130 bytes make 8320 bytes, which is also 65 x 128. The length alone would pass
    // for 65 records without separators, so the separators have to be examined.
    MemoryStream alsoMultipleOf128(VdaFile(std::vector(64, record), "\r\n"));
    EXPECT_EQ(IdentifyVDASatz(alsoMultipleOf128), "VDASatz");
}

// A 513 has its place below a 512, which may hold one of them. The log is cleared for each case
// because ElementsAre demands exactly one error.
TEST_F(VdaDataTest, ARecordWithoutAPlaceFailsTheReading) {
    const std::pair<std::vector<const char*>, const char*> cases[] = {
        {{"511", "512", "516", "519"}, "Record 3: the record type \"516\" is unknown"},
        {{"511", "513", "519"}, "Record 2: the record type \"513\" is unknown or out of place"},
        {{"511", "512", "513", "513", "519"}, "Record 4: there are too many records of type \"513\""},
        {{"511", "512", "513"}, "without its closing record 519"},
    };
    for (const auto& [types, error] : cases) {
        std::string data;
        for (const char* type : types)
            data += VdaRecord(type);
        Log().Clear();
        EXPECT_ANY_THROW(ReadMessage(kCallOff, data));
        EXPECT_THAT(Log().Errors(), ElementsAre(HasSubstr(error)));
    }
}

// A name may give the field number with or without a leading zero, and the XML tag drops it.
// Values come back by type: "00042" as 42, "230301" as a date, "000000250000" with three decimals
// as 250.000, and a date of zeros counts as empty.
TEST_F(VdaDataTest, FieldsAreFoundAndReadByType) {
    const TDataMessage message = ReadMessage(kCallOff, VdaFile(CallOffRecords()));
    IDataModel& model = message.DataModel();
    EXPECT_EQ(ValueAt(message, "511-06"), "42");
    EXPECT_EQ(ValueAt(message, "511-7"), "03/01/2023");
    EXPECT_EQ(ValueAt(message, "513-6"), "250.000");
    EXPECT_TRUE(model.GetFieldDataIsEmpty(NodeAt(message, "511-8")));
    for (const char* name : {"512-0", "512-21", "51", "abc", "512x1"})
        EXPECT_EQ(model.GetNode(name), nullptr) << name;
    EXPECT_EQ(model.GetNodeXMLTag(NodeAt(message, "512-08")), "vda512-8");

    // Moving to the second 512 changes what the nodes below it refer to: the part becomes B-200,
    // and no 514 is found, since only the first part has one.
    ASSERT_TRUE(model.GetNodeDataNext(NodeAt(message, "512"), Level::both));
    EXPECT_EQ(ValueAt(message, "512-8"), "B-200");
    EXPECT_EQ(model.LookUpFieldData(NodeAt(message, "512-13")), "Liter");
    EXPECT_FALSE(model.GetNodeDataFirst(NodeAt(message, "514"), Level::own));
}

// Letters where a number is due are named with the record, the field and its place: as an error where the value
// cannot be read, as a warning where the field's type keeps it as text.
TEST_F(VdaDataTest, LettersInANumericFieldAreNamedWhereTheyStand) {
    // Record 1 is the 712. Positions 5 and 75 are columns 6 and 76, and the replacements are as
    // long as what they replace, so the other fields stay in place.
    std::vector<std::string> records = DeliveryNoteRecords();
    records[1].replace(5, 8, "SHP00008");
    records[1].replace(75, 2, "LK");
    const TDataMessage message = ReadMessage("VDA4913_V04_e.msg", VdaFile(records, "\r\n"));
    const std::string fault = "Field 712-3 \"Shipment reference number\" of a record of type 712 holds \"SHP00008\", "
                              "which is not a number. (row 2, col 6, record 2)";
    EXPECT_THAT(Log().Errors(), ElementsAre(fault));
    EXPECT_THAT(Log().Warnings(), ElementsAre("Field 712-14 \"Means of transport code\" of a record of type 712 holds "
                                              "\"LK\", which is not a number. (row 2, col 76, record 2)"));
    IDataModel& model = message.DataModel();
    try {
        model.GetFieldDataAsStr(NodeAt(message, "712-3"));
        ADD_FAILURE() << "read as a number";
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.what(), fault);
    }
    EXPECT_EQ(model.GetFieldDataAsStr(NodeAt(message, "712-14")), "LK");
    EXPECT_EQ(model.GetFieldDataAsStr(NodeAt(message, "712-8")), "1200");
}

TEST_F(VdaDataTest, ValuesAreFittedToTheirFields) {
    const TDataMessage message = CreateDataMsg(StructurePath("VDA4913_V04.msg"));
    IDataModel& model = message.DataModel();
    // The sets are appended from the outside in: the transport, its delivery note, then the
    // position. A new record already carries its type, zeros in a number and blanks in a text.
    for (const char* set : {"712", "713", "714"})
        ASSERT_TRUE(model.AppendNodeData(NodeAt(message, set)));
    EXPECT_EQ(model.AddNodeData(NodeAt(message, "715"), Level::subTree), -1);
    const auto stored = [&](const char* name) {
        return model.GetFieldDataAsStr(NodeAt(message, name), {.ignoreFieldType = true});
    };
    EXPECT_EQ(stored("714-1") + stored("714-5") + stored("714-10"), "714000   ");

    // Numbers are filled with zeros on the left and lose leading digits when too long, 12345
    // becoming 345. Texts are filled with blanks on the right and lose their end. Surplus decimals
    // are cut, not rounded: 1.23456 is stored as 1.234, and 7.9 as 7 in a field without decimals.
    const std::array<const char*, 3> cases[] = {{"714-12", " 42 ", "042"},
                                                {"714-12", "12345", "345"},
                                                {"714-12", "7.9", "007"},
                                                {"714-7", "ABC", "AB"},
                                                {"714-7", "A", "A "},
                                                {"714-6", "1,012.3", "0000001012300"},
                                                {"714-6", "1.23456", "0000000001234"}};
    for (const auto& [name, value, expected] : cases) {
        model.SetFieldData(NodeAt(message, name), value);
        EXPECT_EQ(stored(name), expected) << value;
    }
    EXPECT_THAT(Log().Warnings(), ::testing::Contains(HasSubstr("field \"714-7\". Value truncated to \"AB\"")));

    Node* quantity = NodeAt(message, "714-6");
    // 0.29 has no exact binary form, yet it must not be stored as 289 thousandths.
    model.SetFieldDataFromFlt(quantity, 0.29);
    EXPECT_EQ(stored("714-6"), "0000000000290");
    model.SetFieldDataFromInt(quantity, 12);
    // Negative values are refused whichever way they are set, and the 12 stored before has to
    // survive all three attempts.
    EXPECT_THROW(model.SetFieldData(quantity, "-7"), EConvertError);
    EXPECT_THROW(model.SetFieldDataFromInt(quantity, -7), EConvertError);
    EXPECT_THROW(model.SetFieldDataFromFlt(quantity, -7.5), EConvertError);
    EXPECT_EQ(stored("714-6"), "0000000012000");

    // Both fields receive the same moment, and each keeps its own part: 230302 the date, 1430 the
    // time.
    model.SetFieldDataFromDateTime(NodeAt(message, "712-6"), DateTime::From({2023, 3, 2, 14, 30}));
    model.SetFieldDataFromDateTime(NodeAt(message, "712-7"), DateTime::From({2023, 3, 2, 14, 30}));
    EXPECT_EQ(stored("712-6") + stored("712-7"), "2303021430");
}

// The defined record has a single field of 3 columns, so 125 of the 128 are not accounted for.
TEST_F(VdaDataTest, ALayoutThatDoesNotSumTo128IsRefused) {
    EXPECT_ANY_THROW(Define("vda-records Short\n  111 \"Kopf\"\n    1 M n3 \"Satzart\"\n"
                            "vda-message Short.msg records=Short\n  111 M 1\n"));
}

} // namespace
} // namespace qx5::test
