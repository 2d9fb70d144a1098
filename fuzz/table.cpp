// An input is a table, "--memo--", its memo file, "--sql--" and a statement.

#include "foundation/db/db_manager.h"
#include "foundation/db/sql_data_base.h"
#include "foundation/text.h"
#include "platform/services.h"
#include "support/files.h"

namespace {

using namespace qx5;

// Stores each field's own text back unchanged, so that reading, converting and writing a value are
// all tried on every record the table yields.
void ReadAndRewrite(const Path& file) {
    TDataBase table(file, DBMode::Write);
    for (bool more = table.GetFirstSet(); more; more = table.GetNextSet()) {
        for (std::size_t field = 0; field < table.GetFieldCount(); ++field)
            table.SetStrField(field, table.GetStrField(field));
    }
    // The loop saves nothing itself; this call comes once, after the last record.
    table.SaveSet();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    // An input without the mark gives npos here, and then all of it counts as table and memo.
    const std::string files = input.substr(0, input.find("--sql--"));
    const test::TempDir dir;
    Services services;
    services.Add<TDBManager>();
    test::Spit(dir / "t.dbf", files.substr(0, files.find("--memo--")));
    test::Spit(dir / "t.dbt", Tail(files, "--memo--"));

    TSQLDataBase query(dir.Get());
    query.SetSQL(AsAnsi(Tail(input, "--sql--")));
    query.SetParam(0, AnsiString("1"));
    try {
        query.Open();
    } catch (const Exception&) {
    }
    // A block of its own, so the rewrite runs even after the statement was refused.
    try {
        ReadAndRewrite(dir / "t.dbf");
    } catch (const Exception&) {
    }
    return 0;
}
