#pragma once

#include "updateqx/update_step.h"

#include "foundation/db/data_base.h"
#include "partners/oftp_partner_edit.h"
#include "partners/special_funcs.h"

#include <memory>
#include <optional>

namespace qx5 {

/// The special functions as the oldest generation wrote them in one field: "~" tokens, some followed by a value that
/// ends with ";" or, for a one-character value, is the next character. None for an empty string.
std::optional<TSpecialFuncs> ParseSpecialTokens(AnsiView tokens);

/// The partner table of the oldest generation: the same columns as today's, but column 14 holds the token string.
class TOdetteDB {
public:
    explicit TOdetteDB(const Path& file);

    bool OpenFailed() const { return !table_; }
    bool GetFirstSet() { return table_->GetFirstSet(); }
    bool GetNextSet() { return table_->GetNextSet(); }
    AnsiString Field(std::size_t position) const; ///< counted from 1
    std::optional<TSpecialFuncs> GetSpecialFuncs() const { return ParseSpecialTokens(Field(14)); }

private:
    std::unique_ptr<TDataBase> table_;
};

/// The partner table, written field by field.
class TPartnerDBWriter final : public TOFTPPartnerEdit {
public:
    void SetSpecialFuncs(const TSpecialFuncs& funcs) { ChangeSpecialFuncs() = funcs; }
    void SetRaw(Column column, AnsiView value) { SetStrField(column, value); }
    using TOFTPPartnerBase::Column;
};

/// Adds the partners of the oldest generation's table that the current one does not know.
class TCopyPartnerDB final : public TUpdaterBase {
public:
    bool IsUpToDate() override { return false; }
    void Execute() override;
    /// False when the folder choice was cancelled or the old table could not be read.
    bool Verify() override { return !cancelled_ && !failed_; }

private:
    bool cancelled_ = false;
    bool failed_ = false;
};

/// Partners name their group by its key code instead of its name.
class TUpdateOFTPGroups final : public TUpdaterBase {
public:
    bool IsUpToDate() override;
    void Execute() override;
    bool Verify() override;
};

} // namespace qx5
