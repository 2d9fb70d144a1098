/*
 * A cursor holds a copy of one record and asks the shared `DBHeadMaster` for everything that
 * touches the table. Walks, searches, `LoadSet` and `NewSet` all end in `Adopt`, which replaces
 * the current record and then calls `OnRecordLoaded`. Setters change only the copy until `SaveSet`
 * passes it on. Edit counts taken when a walk begins and when a record is read are later compared
 * with the table's count to notice changes.
 */
#include "foundation/db/data_base.h"

#include "foundation/db/db_manager.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5 {

void TDataBase::CreateTable(const Path& file, std::span<const TDataBaseField> fields, int memoBlockSize,
                            FileRights rights) {
    try {
        // The name is compared without regard to case, so "Orders.dbf" stands in the way of
        // "orders.dbf". The error thrown here is caught below and gets the file name added.
        if (FileExists(ResolveCaseBlind(file)))
            throw EDataBaseError(SysErrorMessage(EEXIST));
        TableStore::Create(file, TableLayout(fields), memoBlockSize, rights);
    } catch (const std::exception& error) {
        throw EDataBaseError(Format(TrCommon("Error creating database file \"%s\": [%s] %s"), file,
                                    GradeOf(error) == TFaultGrade::Bug ? TrCommon("internal") : TrCommon("local"),
                                    error.what()));
    }
}

TDataBase::TDataBase(const Path& file, DBMode mode) : master_(DBMan().GetHeadMaster(file)), mode_(mode) {
    const TableState state = master_->GetState();
    AdoptLayout(state.layout);
    walkEditCount_ = state.editCount;
}

RecNo TDataBase::GetSetCount() const {
    return master_->GetState().count;
}

std::int64_t TDataBase::GetEditCount() const {
    return master_->GetState().editCount;
}

bool TDataBase::GetChanged() const {
    return GetEditCount() != walkEditCount_;
}

bool TDataBase::GetFirstSet() {
    // Taken before the search, so that a change made while it runs shows up in `GetChanged`.
    walkEditCount_ = GetEditCount();
    return MoveToNext(0, walk_);
}

bool TDataBase::GetNextSet() {
    return MoveToNext(number_, walk_);
}

std::optional<RecNo> TDataBase::FindFirstSet(std::string_view fieldName, AnsiView value) {
    const TDBField& field = Field(fieldName);
    // The search outlives this call because `FindNextSet` repeats it, so the test owns its copy of
    // the value and holds an index instead of a reference to the field.
    RecordSearch search{.test = [index = field.GetIndex(), wanted = AnsiString(value)](const auto& read) {
        return read(index).GetAsString() == wanted;
    }};
    // A character field adds a hint with its full stored width as the window. Other types go by
    // the test alone.
    if (field.Definition().type == FieldType::Character)
        search.hints.push_back({field.GetIndex(), field.Stored().size(), AnsiString(value)});
    return FindFirstSet(std::move(search));
}

std::optional<RecNo> TDataBase::FindFirstSet(RecordSearch search) {
    search_ = std::move(search);
    return MoveToNext(0, *search_) ? std::optional(number_) : std::nullopt;
}

std::optional<RecNo> TDataBase::FindNextSet() {
    // Goes on from the current record, not from the last hit, so a `LoadSet` or a walk in between
    // moves the starting point. Without an earlier `FindFirstSet` there is no result.
    return search_ && MoveToNext(number_, *search_) ? std::optional(number_) : std::nullopt;
}

void TDataBase::LoadSet(RecNo number) {
    Adopt(master_->Load(number));
}

void TDataBase::NewSet() {
    const TableState state = master_->GetState();
    // The blank record carries the present edit count, so it is not stale from the start.
    TableRecord blank{.editCount = state.editCount};
    for (std::size_t index = 0; index < state.layout->Fields().size(); ++index)
        blank.fields.emplace_back(state.layout, index);
    Adopt(std::move(blank));
}

void TDataBase::SaveSet() {
    CheckWritable();
    const auto saved = master_->Save(number_, fields_, deletedModified_ ? std::optional(deleted_) : std::nullopt);
    // A step of exactly one means that nobody else wrote since the record was read. Read at 7 and
    // saved as 8, it counts as fresh; saved as 9, another write came between, and keeping 7 leaves
    // the record stale.
    if (number_ == 0 || saved.editCount == recordEditCount_ + 1)
        recordEditCount_ = saved.editCount;
    number_ = saved.number;
    // The marks are cleared only after a successful save. If `Save` throws, they remain and a
    // second `SaveSet` writes the same changes.
    deletedModified_ = false;
    for (TDBField& field : fields_)
        field.modified_ = false;
}

void TDataBase::SetDeleted(bool deleted) {
    deleted_ = deleted;
    deletedModified_ = true;
}

TDBField& TDataBase::GetField(std::size_t index) {
    // The cast is valid because this overload runs only on a cursor that is not const. The other
    // pairs of lookups do the same.
    return const_cast<TDBField&>(std::as_const(*this).GetField(index));
}

const TDBField& TDataBase::GetField(std::size_t index) const {
    if (index >= fields_.size())
        throw EDataBaseError(Format(TrCommon("Table \"%s\" has no field number %d."), GetFileName(), index));
    return fields_[index];
}

TDBField* TDataBase::GetFieldByName(std::string_view name) {
    return const_cast<TDBField*>(std::as_const(*this).GetFieldByName(name));
}

const TDBField* TDataBase::GetFieldByName(std::string_view name) const {
    const auto field = std::ranges::find(fields_, name, &TDBField::GetName);
    return field == fields_.end() ? nullptr : &*field;
}

TDBField& TDataBase::Field(std::string_view name) {
    return const_cast<TDBField&>(std::as_const(*this).Field(name));
}

const TDBField& TDataBase::Field(std::string_view name) const {
    const TDBField* field = GetFieldByName(name);
    if (!field)
        ThrowFieldNotFound(name);
    return *field;
}

void TDataBase::ExtendDataBase(const TDataBaseField& field) {
    if (GetFieldByName(field.name))
        return;
    master_->AddField(field);
    // Makes the new field usable at once, without another record being loaded.
    AdoptLayout(master_->GetState().layout);
}

void TDataBase::RenameField(std::string_view oldName, const std::string& newName) {
    CheckWritable();
    master_->RenameField(oldName, newName);
    AdoptLayout(master_->GetState().layout);
}

bool TDataBase::IsRecordStale() const {
    // The count belongs to the whole table, so a write to a different record also makes this true.
    return GetEditCount() != recordEditCount_;
}

bool TDataBase::MoveToNext(RecNo after, const RecordSearch& search) {
    auto record = master_->FindNext(after, search);
    if (record)
        Adopt(std::move(*record));
    return record.has_value();
}

void TDataBase::Adopt(TableRecord record) {
    // Must come first: it extends `fields_` to the size of the record, and the move below writes
    // into existing elements.
    AdoptLayout(record.fields.front().layout_);
    std::ranges::move(record.fields, fields_.begin());
    number_ = record.number;
    deleted_ = record.deleted;
    deletedModified_ = false;
    recordEditCount_ = record.editCount;
    // Called last, so that an override sees the new number, flags and fields.
    OnRecordLoaded();
}

/// Follows added and renamed fields. Callers hold on to field objects, so none may go or change its kind.
void TDataBase::AdoptLayout(const std::shared_ptr<const TableLayout>& layout) {
    if (!fields_.empty() && fields_.front().layout_ == layout)
        return;
    // All fields are checked before the first is changed, so a layout that does not fit throws and
    // leaves the cursor as it was.
    for (const TDBField& field : fields_)
        TableStore::CheckFits(field, *layout, GetFileName());
    for (TDBField& field : fields_)
        field.layout_ = layout;
    while (fields_.size() < layout->Fields().size())
        fields_.emplace_back(layout, fields_.size());
}

void TDataBase::CheckWritable() const {
    if (mode_ != DBMode::Write)
        throw EDataBaseError(Format(TrCommon("Table \"%s\" is open for reading only."), GetFileName()));
}

} // namespace qx5
