/*
 * Looks up package and article weights in the database and remembers each answer, so that a weight
 * used on many labels costs one query. A failed query gives 0 just as a missing row does, and that
 * 0 is remembered too.
 */
#include "edi/messages/labels/label_tables.h"

#include "common/folders/dir_manager.h"
#include "foundation/db/sql_data_base.h"
#include "platform/error.h"

namespace qx5 {
namespace {

/// The column of the first row that the statement finds, with its parameters; 0 without one.
double Lookup(const char* statement, const char* column, std::initializer_list<std::string_view> parameters) {
    try {
        TSQLDataBase database(DirMan().Decode("$DBASE$"));
        database.SetSQL(ToAnsi(statement));
        // Parameters are bound by position, so callers list them in the order of the placeholders
        // in the statement.
        std::size_t index = 0;
        for (const std::string_view parameter : parameters)
            database.SetParam(index++, ToAnsi(parameter));
        database.Open();
        const TDBField* field = database.GetFirst() ? database.FieldByName(column) : nullptr;
        return field ? field->GetAsFloat() : 0;
    } catch (const Exception&) {
        return 0; // the EDI processing makes the tables; until then there are no weights
    }
}

} // namespace

double LabelTables::PackageWeight(const std::string& packageType) {
    if (packageType.empty())
        return 0;
    // The entry is made with 0 before the query runs, and the query only replaces that number.
    const auto [place, isNew] = packages_.try_emplace(packageType, 0);
    if (isNew)
        place->second = Lookup("SELECT PACKKG FROM Packmittel WHERE PACKNR = :V", "PACKKG", {packageType});
    return place->second;
}

double LabelTables::ArticleWeight(const std::string& article) {
    // The zero character stands where the other overload puts the customer. It keeps a search over
    // all customers apart from one for an empty customer number, which runs a different statement.
    const auto [place, isNew] = articles_.try_emplace({std::string(1, '\0'), article}, 0);
    if (isNew)
        place->second = Lookup("SELECT KGJEME FROM SachNrKunde WHERE SACHNR = :V", "KGJEME", {article});
    return place->second;
}

double LabelTables::ArticleWeight(const std::string& customer, const std::string& article) {
    const auto [place, isNew] = articles_.try_emplace({customer, article}, 0);
    if (isNew)
        place->second =
            Lookup("SELECT KGJEME FROM SachNrKunde WHERE KDNR = :K AND SACHNR = :V", "KGJEME", {customer, article});
    return place->second;
}

} // namespace qx5
