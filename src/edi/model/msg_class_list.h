#pragma once

#include "edi/model/data_model.h"
#include "edi/model/envelope_findings.h"
#include "edi/model/structure_reports.h"
#include "platform/text_match.h"

#include <map>

namespace qx5 {

/// Gives the class ID when the data from the stream's position on is of that class, else nothing.
/// The position stays.
using TMsgClassIdentifyFunc = std::string (*)(Stream& stream);
/// A message cut from a file, positioned at 0, and where it stood in the file; none where the syntax does not say.
struct SplitMessage {
    MemoryStream data;
    std::optional<CopyOrigin> origin;
};

/// Cuts a file into its messages.
using TMsgSplitFunction = std::vector<SplitMessage> (*)(Stream& inStream);

struct IdentifiedClass {
    std::string msgClassID; ///< empty when nobody recognises the data
    bool isXML = false;     ///< the data is the generic XML form of a message of that class
};

/// The syntaxes. It is filled at start and only read afterwards. Class IDs are matched whatever their case.
class TMsgClassList {
public:
    using Factory = std::function<std::unique_ptr<IDataModel>()>;

    /// A known ID only gets the new model. Data is offered to the `identify` functions in the order of their arrival.
    void RegisterDataModel(std::string_view msgClassID, Factory model, TMsgSplitFunction split,
                           TMsgClassIdentifyFunc identify);

    /// A new, initialised model without structure. Throws for an unknown ID.
    std::unique_ptr<IDataModel> GetDataModel(std::string_view msgClassID, const ModelParams& params = {}) const;
    IdentifiedClass Identify(Stream& stream) const;
    /// The syntax's check of the envelope's counts and references; a class without one finds nothing.
    void RegisterEnvelopeCheck(std::string_view msgClassID, TMsgEnvelopeCheck check);
    EnvelopeFindings CheckEnvelope(std::string_view msgClassID, Stream& stream) const;
    /// The messages of a file; a class without a split function gives the whole file. Throws for an unknown ID.
    std::vector<SplitMessage> Split(std::string_view msgClassID, Stream& inStream) const;

private:
    struct Entry {
        Factory model;
        TMsgSplitFunction split = nullptr;
        TMsgEnvelopeCheck check = nullptr;
    };

    const Entry& Find(std::string_view msgClassID, const char* caller) const;

    std::map<std::string, Entry, CaseBlindLess> classes_;
    std::vector<TMsgClassIdentifyFunc> idList_;
};

TMsgClassList& MsgClassList();

} // namespace qx5
