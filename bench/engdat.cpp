// An ENGDAT package of 1,000 files built with gzip and then evaluated and extracted on the receiving side, against
// `tar` with `gzip` packing and unpacking the same files; and the memory that building and extracting a package
// around a CAD file of 5 GiB takes (a sparse file, deleted afterwards).

#include "bench/support/measure.h"
#include "common/settings/own_station_info.h"
#include "common/startup/odette_init.h"
#include "ediprocessing/support/edi_processing_fixture.h"
#include "engdat/engdat_eval.h"
#include "engdat/engdat_manager.h"
#include "engdat/engdat_processing.h"
#include "engdat/register_engdat.h"
#include "foundation/xml_helpers.h"
#include "jobs/list/job_list.h"
#include "jobs/register.h"
#include "partners/oftp_partner_read.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/scope_exit.h"
#include "support/files.h"
#include "support/shell.h"

#include <filesystem>

using namespace qx5;

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 1000;
constexpr std::size_t kFileSize = 16 * 1024;
constexpr std::uint64_t kCadSize = 5ULL << 30;

/// A CAD-like text: compressible, as real drawings are.
std::string Drawing(int seed) {
    std::string text;
    for (int line = 0; text.size() < kFileSize; ++line)
        text += Format("#%d=CARTESIAN_POINT('',(%d.%03d,%d.%03d,0.));\n", line, seed, line % 997, line, seed % 991);
    text.resize(kFileSize);
    return text;
}

struct Installation {
    test::EdiProcessingServices edi;
    test::TestPartner partner = test::AddOFTPPartner("Bench");
    Path work = edi.Root() / "work";

    Installation() {
        // The station's own Odette ID, as the operator enters it in the OFTP settings: a package's envelope names it.
        TOwnStationInfo::ChangeOwnOdetteID("0013", "BENCH", "");
        RegisterJobs(edi.GetServices());
        RegisterEngdat(edi.GetServices());
        if (!OdetteInit().InitModule("ENGDATMAN"))
            throw Exception("The ENGDAT store did not start");
        ForceDirectories(work);
    }
    ~Installation() { OdetteInit().FinalizeModule("ENGDATMAN"); }

    /// Builds a version 3 package with gzip of the work folder's files and gives its message in the outgoing folder.
    Path Build(const std::vector<std::string>& files) {
        XmlDocument document = EngDatManager()->GetXMLData(partner.keyCode, true, TEngDatVersion::V3Type);
        GenerateDefaultEFCs(document, files, 2);
        // The envelope names both stations, as every sending dialog's document does.
        TOFTPPartnerRead read;
        if (!read.SetPartner(partner.keyCode))
            throw Exception("The bench's partner is not in the table");
        GenerateDefaultExtInfo(document, read);
        ForceXPathAndSetValue("/partner/engenhanced/usegzip", document.Node(), "true");
        // As the sending dialogs describe every file of a package that is sent with gzip.
        for (const XmlNode& efc : document.SelectNodes("/partner/engdat/efc"))
            SetChildValue(efc, "compression", "GZIP");
        ForceXPathAndSetValue("/partner/engenhanced/userfilepart", document.Node(), "BENCH");
        std::optional<TRunOnceData> outcome;
        if (!CreateEngdat(std::move(document), work, {.onFinished = [&](const TRunOnceData& data) { outcome = data; }}))
            throw Exception("not queued");
        if (!edi.RunUntil([&] { return outcome.has_value(); }, std::chrono::seconds(3600)) ||
            outcome->result != TFilterGraphResult::fgrOk)
            throw Exception("The package was not built");
        for (const auto& entry : fs::directory_iterator(partner.outDir))
            if (const std::string name = entry.path().filename(); name.starts_with("ENG") && name.ends_with("0001"))
                return entry.path();
        throw Exception("no message");
    }

    /// Takes the package's files over as a receiver finds them, and extracts them all.
    static int Evaluate(const Path& message, const Path& received, const Path& target) {
        ForceDirectories(received);
        ForceDirectories(target);
        const std::string prefix = message.filename().native().substr(0, 22);
        for (const auto& entry : fs::directory_iterator(message.parent_path()))
            if (entry.path().filename().native().starts_with(prefix))
                fs::rename(entry.path(), received / entry.path().filename());
        TEngdatEval eval(received / message.filename());
        int extracted = 0;
        for (int index = 0; index < eval.FileCount(); ++index)
            extracted += eval.ExtractFile(index, target, true) ? 1 : 0;
        eval.SyncExtracted();
        return extracted;
    }
};

} // namespace

int Run() {
    auto installation = std::make_unique<Installation>();
    const Path root = installation->edi.Root();
    // Its files are many and large: they go however the run ends.
    const ScopeExit removeRoot([&] {
        installation.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    });
    const Path originals = root / "originals";
    ForceDirectories(originals);
    std::vector<std::string> names;
    for (int i = 0; i < kFiles; ++i) {
        names.push_back(Format("part%04d.stp", i));
        test::Spit(originals / names.back(), Drawing(i));
    }

    double tar = 1e9;
    double engdat = 1e9;
    for (int run = 0; run < 3; ++run) {
        fs::remove_all(root / "untarred");
        ForceDirectories(root / "untarred");
        tar =
            std::min(tar, bench::Seconds([&] {
                         test::ShellOutput("tar -czf files.tgz -C originals . && tar -xzf files.tgz -C untarred", root);
                     }));
        for (const std::string& name : names)
            fs::copy_file(originals / name, installation->work / name);
        fs::remove_all(root / "received");
        fs::remove_all(root / "extracted");
        int extracted = 0;
        Path message;
        const double build = bench::Seconds([&] { message = installation->Build(names); });
        const double evaluate =
            bench::Seconds([&] { extracted = Installation::Evaluate(message, root / "received", root / "extracted"); });
        std::printf("  run %d: built in %.3f s, evaluated and extracted in %.3f s\n", run + 1, build, evaluate);
        engdat = std::min(engdat, build + evaluate);
        if (extracted != kFiles)
            throw Exception(Format("%d of %d files extracted", extracted, kFiles));
        installation->edi.ProcessEvents();
        JobList().ProcessPending();
    }
    bench::ReportRatio("package of 1,000 files built and extracted vs tar and gzip", engdat, tar, 1.5);

    // One CAD file of 5 GiB, made sparse so that it costs no disk until it is compressed.
    const Path cad = installation->work / "body.stp";
    const auto cleanUp = [&] {
        for (const Path& folder : {installation->work, root / "big-in", root / "big-out", installation->partner.outDir})
            fs::remove_all(folder);
    };
    try {
        ForceDirectories(installation->work);
        test::Spit(cad, "");
        fs::resize_file(cad, kCadSize);
        const Path message = installation->Build({"body.stp"});
        const int extracted = Installation::Evaluate(message, root / "big-in", root / "big-out");
        const Path result = root / "big-out" / "body.stp";
        if (extracted != 1 || !FileExists(result) || fs::file_size(result) != kCadSize)
            throw Exception(Format("The CAD file did not come out whole (%s: %d extracted): %s", message.native(),
                                   extracted, test::ShellOutput("ls -la big-out big-in", root)));
        cleanUp();
    } catch (...) {
        cleanUp();
        throw;
    }
    bench::ReportAmount("memory, 5 GiB CAD file built into a package and extracted", bench::PeakMegabytes(), "MB", 100);
    return 0;
}

int main() {
    try {
        return Run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
