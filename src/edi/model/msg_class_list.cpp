/*
 * Keeps one entry per message class with its model factory, split function and envelope check, and
 * hands each request to the entry of the given ID. Data of unknown class goes through `Identify`
 * first, whose ID then selects the entry. Models and splitting need a registered ID, whereas an
 * envelope check without one just finds nothing.
 */
#include "edi/model/msg_class_list.h"

#include "edi/model/generic_xml/data_model_to_xml.h"
#include "platform/format.h"
#include "platform/position_keeper.h"
#include "platform/services.h"

#include <algorithm>

namespace qx5 {

void TMsgClassList::RegisterDataModel(std::string_view msgClassID, Factory model, TMsgSplitFunction split,
                                      TMsgClassIdentifyFunc identify) {
    // `try_emplace` leaves an existing entry alone, so `split` counts only when this call creates
    // the entry. Register a class here before its envelope check, which would otherwise create the
    // entry without a split function.
    classes_.try_emplace(std::string(msgClassID), Entry{{}, split}).first->second.model = std::move(model);
    // A function that serves several classes is stored once and so asked once. Null is not stored,
    // so `Identify` can call each one unchecked.
    if (identify && std::ranges::find(idList_, identify) == idList_.end())
        idList_.push_back(identify);
}

std::unique_ptr<IDataModel> TMsgClassList::GetDataModel(std::string_view msgClassID, const ModelParams& params) const {
    auto model = Find(msgClassID, "GetDataModel").model();
    model->InitDataModel(kContentVerInit, params);
    return model;
}

IdentifiedClass TMsgClassList::Identify(Stream& stream) const {
    if (const auto xml = TDataModel2XML::IdentifyXML(stream))
        return {xml->msgClassID, true};
    // The first function that gives an ID wins, so the order of registration decides between
    // syntaxes that both accept the data.
    for (const TMsgClassIdentifyFunc identify : idList_)
        if (std::string msgClassID = identify(stream); !msgClassID.empty())
            return {std::move(msgClassID)};
    return {};
}

void TMsgClassList::RegisterEnvelopeCheck(std::string_view msgClassID, TMsgEnvelopeCheck check) {
    classes_.try_emplace(std::string(msgClassID)).first->second.check = check;
}

EnvelopeFindings TMsgClassList::CheckEnvelope(std::string_view msgClassID, Stream& stream) const {
    const auto found = classes_.find(msgClassID);
    if (found == classes_.end() || !found->second.check)
        return {};
    // The keeper is made before the seek, while the stream still has the caller's position.
    const PositionKeeper keeper(stream);
    stream.Seek(0);
    return found->second.check(stream);
}

std::vector<SplitMessage> TMsgClassList::Split(std::string_view msgClassID, Stream& inStream) const {
    if (const TMsgSplitFunction split = Find(msgClassID, "Split").split)
        return split(inStream);
    const PositionKeeper keeper(inStream);
    std::vector<SplitMessage> whole;
    // The message gets a default `CopyOrigin`, as an empty optional would mean that its place is
    // not known.
    whole.push_back({MemoryStream(ReadRest(inStream)), CopyOrigin{}});
    return whole;
}

const TMsgClassList::Entry& TMsgClassList::Find(std::string_view msgClassID, const char* caller) const {
    const auto found = classes_.find(msgClassID);
    if (found == classes_.end())
        throw Exception(Format("%s - MsgClassID \"%s\" not found.", caller, msgClassID));
    return found->second;
}

TMsgClassList& MsgClassList() {
    return Service<TMsgClassList>();
}

} // namespace qx5
