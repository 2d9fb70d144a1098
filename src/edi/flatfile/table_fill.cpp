/*
 * Copies the data of a flat file's frame tree into database tables, matching the content name of a
 * field with the description name of a column. The tree is first walked to mark the columns it can
 * supply. Each table with a complete key then gets its own filler, which walks the tree again from
 * the root. Values gathered in outer frames stay in force for the frames nested in them until a
 * row is complete. That row is looked up by its key, then inserted or updated.
 */
#include "edi/flatfile/table_fill.h"

#include "common/folders/dir_manager.h"
#include "edi/model/db_list.h"
#include "edi/model/definition_files.h"
#include "foundation/db/sql_data_base.h"
#include "foundation/text.h"
#include "platform/format.h"

namespace qx5 {
namespace {

using Columns = std::vector<const TDBListItem::Entry*>;

void MarkSupplied(const TFlatfileFrame& frame, TDBList& tables) {
    for (std::size_t i = 0; i < frame.fields.size(); ++i)
        if (!frame.Field(i).content.empty())
            tables.MarkExisting(frame.Field(i).content);
    for (std::size_t i = 0; i < frame.children.size(); ++i)
        MarkSupplied(frame.SubFrame(i), tables);
}

/// `pattern`, filled with the name of each column, and joined by `separator`.
AnsiString Joined(const Columns& columns, std::string_view pattern, AnsiView separator) {
    std::vector<AnsiString> pieces;
    for (const auto* column : columns)
        pieces.push_back(FormatAnsi(pattern, column->fieldDBName));
    return JoinStrings(pieces, separator);
}

Columns Concatenated(Columns first, const Columns& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

/// Fills one table. A row is complete when a repetition and those around it have supplied all its values.
class TableFiller {
public:
    explicit TableFiller(const TDBListItem& table) : query_(DirMan().Locate("$DBASE$")) {
        // Columns without the exists mark enter neither list, so they do not keep a row from being
        // complete. The lists point into the table's entries, which must outlive this object.
        for (std::size_t i = 0; i < table.entries.size(); ++i)
            if (table.entries[i].exists)
                (i < table.keyCount ? keys_ : others_).push_back(&table.entries[i]);
        all_ = Concatenated(keys_, others_);
        // All placeholders share one name and are bound by position, so the column order here must
        // match the parameter lists in StoreRow. Keys A and B give " WHERE A=:val AND B=:val".
        const AnsiString where = " WHERE " + Joined(keys_, "%s=:val", " AND ");
        search_ = "SELECT * FROM " + table.dbName + where;
        update_ = "UPDATE " + table.dbName + " SET " + Joined(others_, "%s=:val", ",") + where;
        insert_ = FormatAnsi("INSERT INTO %s (%s) VALUES (%s)", table.dbName, Joined(all_, "%s", ","),
                             JoinStrings(std::vector<AnsiString>(all_.size(), ":val"), ","));
    }

    void Scan(TFlatfileFrame& frame) {
        // The values work as a stack: what lies above this mark belongs to the current repetition
        // and must go before the next one.
        const std::size_t inherited = values_.size();
        for (int repetition = 0; repetition < frame.Count(); ++repetition) {
            frame.SetDataPointer(repetition);
            for (std::size_t i = 0; i < frame.fields.size(); ++i)
                Collect(frame.Field(i));
            // With the key in an outer frame and the last column in a child of three repetitions,
            // the child stores three times under one key, and the later rows overwrite the
            // earlier.
            if (values_.size() == all_.size()) {
                StoreRow();
                values_.resize(inherited);
            }
            for (std::size_t i = 0; i < frame.children.size(); ++i)
                Scan(frame.SubFrame(i));
            values_.resize(inherited);
        }
    }

private:
    struct Value {
        const TDBListItem::Entry* column = nullptr;
        AnsiString text;
    };

    void Collect(const TFlatfileField& field) {
        const auto takesField = [&](const auto* column) { return SameText(column->fieldDescName, field.content); };
        const auto column = std::ranges::find_if(all_, takesField);
        // The first value found for a column wins, so an inner frame cannot replace an inherited
        // one.
        if (column == all_.end() || std::ranges::count(values_, *column, &Value::column) > 0)
            return;
        AnsiString text = Trim(field.GetValue());
        // A blank key is not taken, which leaves the row incomplete; a blank in another column
        // counts as supplied.
        if (!text.empty() || std::ranges::count(keys_, *column) == 0)
            values_.push_back({*column, std::move(text)});
    }

    // A table of key columns alone has nothing to set, so a row already there stays as it is.
    void StoreRow() {
        if (Run(search_, keys_) == 0)
            Run(insert_, all_);
        else if (!others_.empty())
            Run(update_, Concatenated(others_, keys_));
    }

    /// Gives the number of rows that the statement met.
    std::size_t Run(AnsiView statement, const Columns& parameters) {
        query_.SetSQL(statement);
        for (std::size_t i = 0; i < parameters.size(); ++i)
            query_.SetParam(i, std::ranges::find(values_, parameters[i], &Value::column)->text);
        query_.Open();
        const std::size_t count = query_.GetRecordCount();
        query_.Close();
        return count;
    }

    TSQLDataBase query_;
    Columns keys_;
    Columns others_;
    Columns all_;
    AnsiString search_;
    AnsiString update_;
    AnsiString insert_;
    std::vector<Value> values_;
};

} // namespace

void FillTables(TFlatfileFrame& root) {
    const Path list = DefinitionPath("$DBASE$\\dbdef.dat");
    if (!FileExists(list))
        return;
    TDBList tables;
    tables.LoadFromFile(list);
    // Must come before the key test below, which relies on these marks.
    MarkSupplied(root, tables);
    for (const TDBListItem& table : tables.Items())
        if (table.keyCount > 0 && table.GetAllKeysExist())
            TableFiller(table).Scan(root);
    root.SetDataPointer(0);
}

} // namespace qx5
