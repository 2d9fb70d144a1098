/*
 * Starts and stops the program once on a fresh root, then checks the EDIFACT definitions found
 * there from within the test's own process. For each listed type it builds a filled interchange,
 * lets the container identify it from the bytes alone, prints it, and takes it through the data
 * model and XML back to bytes. The result must equal the input, so a loss at any step of that
 * round trip shows.
 */
#include "common/support/core_fixture.h"
#include "e2e/support/instance.h"
#include "edi/messages/message_container.h"
#include "edi/messages/type_list_file.h"
#include "edi/model/definition_files.h"
#include "edi/model/generic_xml/data_model_to_xml.h"
#include "edi/register_edi.h"
#include "foundation/text.h"

namespace qx5::test {
namespace {

Bytes Written(const TDataMessage& message) {
    MemoryStream stream;
    EXPECT_TRUE(message.DataModel().WriteData(stream));
    return stream.Data();
}

/// Leaves out the conditional groups: some exclude each other, and all of them together would be ambiguous.
void Fill(IDataModel& model, Node* node) {
    ForEachField(model, node, [&](Node* field) { model.SetFieldData(field, "1"); });
    // A child without children is filled whatever its status; one with children only when it is
    // mandatory, and otherwise its whole subtree stays empty.
    for (Node* child : model.EnumChildNodes(node))
        if (model.EnumChildNodes(child).empty() ||
            model.GetNodeStatus(child, Level::subTree) == TNodeStatus::stMandatory)
            Fill(model, child);
}

Bytes FullInterchange(const std::string& typeID, const Path& structure, const ModelParams& params) {
    const TDataMessage message = CreateDataMsg(structure, params);
    IDataModel& model = message.DataModel();
    Fill(model, model.GetRootNode());
    std::vector<std::string> parts = SplitStrings(typeID, '|');
    parts.resize(3);
    // These follow Fill(), which would overwrite them with "1". A type "A|B" gives 0065 = A and
    // 0054 = B, and resize(3) has added an empty third part for 0057.
    model.SetFieldData(model.GetNode("UNB|UNH|S009|0065"), ToAnsi(parts[0]));
    model.SetFieldData(model.GetNode("UNB|UNH|S009|0054"), ToAnsi(parts[1]));
    model.SetFieldData(model.GetNode("UNB|UNH|S009|0057"), ToAnsi(parts[2]));
    return Written(message);
}

TEST(ProgramData, AFreshRootIdentifiesAndReadsEveryListedEdifactType) {
    CoreServices core;
    Instance qx5(core.Root());
    ASSERT_TRUE(qx5.Start()) << qx5.Output();
    ASSERT_EQ(qx5.Stop(), 0);
    core.Restart();
    RegisterEdi(core.GetServices());

    const std::vector<std::string> typeIDs = GetMsgTypes(kClassEdifact);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(typeIDs.empty());
    for (const std::string& typeID : typeIDs) {
        for (const bool grouped : {false, true}) {
            SCOPED_TRACE(typeID + (grouped ? " in a group" : ""));
            const Path structure = StructurePath(PrefMsgStructFile(typeID));
            const ModelParams params = ReadingParams(grouped);
            MemoryStream data(FullInterchange(typeID, structure, params));

            TMessageContainer container;
            ASSERT_TRUE(container.LoadFromStream(data));
            EXPECT_EQ(container.MessageType(), typeID);
            const auto text = MsgTypList().CreateInstance(typeID)->ToStrings(*container.GetMsgStream(), "", 0);
            ASSERT_TRUE(text) << ::testing::PrintToString(core.Log().Errors());
            // Fill() puts "1" into the document name code too, and EDIFACT's code list gives that
            // value this meaning, so the text shows that codes are translated.
            EXPECT_THAT(text->lines, ::testing::Contains(::testing::HasSubstr("Certificate of analysis")));

            const TDataMessage read = CreateDataMsg(structure, params);
            ASSERT_TRUE(read.DataModel().ReadData(*container.GetMsgStream()));
            TDataMessage imported = CreateDataMsg(structure, params);
            ASSERT_TRUE(TDataModel2XML::XML2Data(TDataModel2XML::Data2XML(read), imported));
            EXPECT_EQ(Written(imported), data.Data());
        }
    }
    EXPECT_THAT(core.Log().Texts({TSWMessageType::smtError, TSWMessageType::smtWarning}), ::testing::IsEmpty());
}

} // namespace
} // namespace qx5::test
