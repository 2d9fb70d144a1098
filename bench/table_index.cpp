// What an indexed look-up costs in a large table, against one in a small table.

#include "bench/support/measure.h"
#include "foundation/db/db_manager.h"
#include "foundation/db/dbase_cached_query.h"
#include "foundation/little_endian.h"
#include "platform/format.h"
#include "platform/services.h"
#include "support/files.h"

#include <random>

namespace {

using namespace qx5;

constexpr int kLookUps = 50'000;

/// Written in one piece, because saving waits for the disk record by record.
void MakeTable(const Path& file, std::uint32_t records) {
    // The widths must match the format of the records below: a leading blank as the deletion flag,
    // 12 digits and 200 characters make 213 bytes.
    const TDataBaseField fields[] = {{"KEYCODE", FieldType::Character, 12}, {"NAME", FieldType::Character, 200}};
    Bytes table = TableLayout(fields).Serialize();
    // The dBASE header holds its record count as four bytes from offset 4.
    PutLittleEndian(table, 4, records);
    for (std::uint32_t i = 0; i < records; ++i)
        table += Format(" %012d%-200s", i, "name");
    test::Spit(file, table + '\x1A');
}

// Only the look-ups are timed, not making or opening the table.
double LookUpSeconds(const Path& file, std::uint32_t records) {
    MakeTable(file, records);
    TDBaseCachedQuery table(file, DBMode::Read);
    table.NeedsQuery("KEYCODE", 12);
    // Default seed, so every program run draws the same keys; the three timed runs continue one
    // sequence.
    std::minstd_rand random;
    return bench::Seconds(
        [&] {
            // The remainder keeps each key within 0 to `records` - 1, all of which were written.
            for (int i = 0; i < kLookUps; ++i)
                table.FindFirstSet("KEYCODE", FormatAnsi("%012d", random() % records)).value();
        },
        3);
}

} // namespace

int main() {
    const test::TempDir dir;
    Services services;
    services.Add<TDBManager>();
    const double small = LookUpSeconds(dir / "Small.dbf", 1'000);
    const double large = LookUpSeconds(dir / "Large.dbf", 100'000);
    // A scan would cost about 100 times as much in the larger table, far beyond the goal of 3.
    bench::ReportRatio("indexed look-up, 100,000 records against 1,000", large, small, 3);
}
