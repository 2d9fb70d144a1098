#pragma once

#include "oftp/session/incoming_data.h"
#include "oftp/session/spare_hidden_file.h"

namespace qx5 {

/// The spare for the data of the next file that a session receives (`SpareHiddenFile`): made in the folder of a file
/// while its data come, and taken by the next file to that folder. One thread.
class ReceptionSpare {
public:
    /// Starts making the spare in `folder`.
    void Prepare(const Path& folder) { spare_.Prepare(folder); }
    /// No file is to come in this session: the spare goes.
    void Discard() { spare_.Discard(); }
    /// Starts `incoming` in the spare, when one was made in `folder` and can be written; false, with the spare gone,
    /// when not: the file is then made anew.
    bool StartIn(IncomingData& incoming, const Path& folder, IncomingData::Records records);

private:
    SpareHiddenFile spare_;
};

} // namespace qx5
