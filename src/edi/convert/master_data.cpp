#include "edi/convert/master_data.h"

#include "common/folders/dir_manager.h"
#include "common/global_lock.h"
#include "foundation/db/sql_data_base.h"
#include "foundation/text.h"
#include "platform/format.h"

namespace qx5 {
namespace {

struct Cell {
    const char* column;
    AnsiView value;
};

/// Gives the number of rows that the statement met.
std::size_t Run(const AnsiString& statement, const std::vector<Cell>& parameters) {
    TSQLDataBase database(DirMan().Decode("$DBASE$"));
    database.SetSQL(statement);
    for (std::size_t i = 0; i < parameters.size(); ++i)
        database.SetParam(i, AnsiString(parameters[i].value));
    database.Open();
    return database.GetRecordCount();
}

/// `pattern`, filled with each cell's column, joined by `separator`.
std::string Listed(std::span<const Cell> cells, const char* pattern, const char* separator) {
    std::vector<std::string> parts;
    for (const Cell& cell : cells)
        parts.push_back(Format(pattern, cell.column));
    return JoinStrings(parts, separator);
}

/// The first cell is the one to set, the others are the key.
void UpdateOrInsert(const char* table, const std::vector<Cell>& cells) {
    const std::string key = Listed(std::span(cells).subspan(1), "%s = :V", " AND ");
    const std::lock_guard lock(SafeGlobalResources()); // or two scripts could both add the row
    if (Run(FormatAnsi("UPDATE %s SET %s = :V WHERE %s", table, cells[0].column, key), cells) == 0)
        Run(FormatAnsi("INSERT INTO %s (%s) VALUES (%s)", table, Listed(cells, "%s", ", "), Listed(cells, ":%s", ", ")),
            cells);
}

} // namespace

void UpdateArticleDescription(AnsiView customer, AnsiView article, AnsiView description) {
    UpdateOrInsert("SachnrKunde.dbf", {{"SACHBEZ", description}, {"KDNR", customer}, {"SACHNR", article}});
}

void UpdateArticleWeight(AnsiView customer, AnsiView article, AnsiView weight) {
    UpdateOrInsert("SachnrKunde.dbf", {{"KGJEME", weight}, {"KDNR", customer}, {"SACHNR", article}});
}

void UpdatePackageWeight(AnsiView package, AnsiView weight) {
    UpdateOrInsert("Packmittel.dbf", {{"PACKKG", weight}, {"PACKNR", package}});
}

} // namespace qx5
