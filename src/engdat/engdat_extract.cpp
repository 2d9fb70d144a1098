/*
 * Takes a package's data files out to their target: it reduces the partner's original name to a
 * file name, decides on decompression, moves or inflates the data and unpacks tar archives. Data
 * written here goes through a `DurableFile`, so it appears under its name when complete; with a
 * batch, that step is left to the batch's owner. `UnpackIfTarArchive` reopens the extracted file
 * by name, so the file must already bear it.
 */
#include "engdat/engdat_extract.h"
#include "engdat/engdat_types.h"

#include "common/oplog/sys_watch.h"
#include "foundation/text.h"
#include "platform/archive/tar_reader.h"
#include "platform/compression.h"
#include "platform/durable_batch.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/format.h"

#include <filesystem>

namespace qx5 {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCopyBlock = 64 * 1024;

// The status is taken without following links, so a symbolic link gives false, as do a folder and
// a missing file. The error code keeps the test from throwing.
bool IsRegularFile(const Path& file) {
    std::error_code error;
    return fs::is_regular_file(fs::symlink_status(file, error));
}

// Compares the two bytes that open every gzip file; a shorter file or one that cannot be opened
// gives false.
bool StartsLikeGzip(const Path& file) {
    try {
        TFileStreamEx input(file);
        std::array<char, 2> head{};
        return input.ReadSome(head) == 2 && head[0] == '\x1f' && head[1] == '\x8b';
    } catch (const EOSError&) {
        return false;
    }
}

void CopyAll(Source& from, Sink& to) {
    std::vector<char> buffer(kCopyBlock);
    while (const std::size_t read = from.ReadSome(buffer))
        to.Write(BytesView(buffer.data(), read));
}

/// A member's name as folders below the target, or none when it would lead anywhere else.
std::optional<Path> MemberPath(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\')
        return std::nullopt;
    Path path;
    // Empty and "." parts are dropped, so "./a//b" becomes a/b. A name made of nothing else, such
    // as "./", ends as none.
    for (const std::string& part : SplitStrings(std::string(name), '/')) {
        if (part.empty() || part == ".")
            continue;
        if (!IsSafeFileName(part) || part.find('\\') != part.npos)
            return std::nullopt;
        path /= part;
    }
    if (path.empty())
        return std::nullopt;
    return path;
}

} // namespace

std::string ReducedOriginalName(std::string_view originalName) {
    // Both separators count, whatever system the partner uses: "C:\data\part.model" is cut to
    // "part.model". A name that ends in a separator gives an empty result.
    const std::size_t slash = originalName.find_last_of("/\\");
    const std::string last(Trim(slash == originalName.npos ? originalName : originalName.substr(slash + 1)));
    if (last.empty() || last == "." || last == "..")
        return {};
    return SafeFileName(last);
}

// A description's own entry decides. If it is blank, the first description's gzip applies, but
// just to data that starts like gzip, so plain files in the same package are moved unchanged.
bool DescribedAsGzip(std::string_view compression, bool firstIsGzip, const Path& data) {
    if (!Trim(compression).empty())
        return IsGzipMethod(compression);
    return firstIsGzip && StartsLikeGzip(data);
}

bool ExtractDataFile(const Path& source, const Path& target, bool decompress, DurableBatch* batch) {
    if (!IsRegularFile(source))
        return false;
    if (!decompress) {
        // The received data is on the disk already: only the names change.
        if (!batch)
            return MoveFileNoReplace(source, target);
        if (!MoveFileNoReplace(source, target, FolderSync::ByCaller))
            return false;
        // The move changed the entries of both folders, so both are noted for the batch's sync.
        batch->FolderChanged(source.parent_path());
        batch->FolderChanged(target.parent_path());
        return true;
    }
    // Unlike the move above, decompression leaves the source file in place.
    TFileStreamEx input(source);
    InflateSource inflated(input, CompressionFormat::Auto);
    // Written beside the target under a hidden name: a failure leaves no part of it behind.
    DurableFile output(target);
    try {
        CopyAll(inflated, output);
    } catch (const ECompressionError& error) {
        SysWatch().Error(Format(Tr("The data of \"%s\" cannot be decompressed: %s"), source.native(), error.what()));
        throw EDecompressionFailed(error.what());
    }
    if (batch)
        batch->Add(output);
    else
        output.Commit();
    return true;
}

bool UnpackTarArchive(const Path& archive, const Path& folder, const TarUnpackEvents& events) {
    TFileStreamEx input(archive);
    // The reader fetches its data through `input`, which must therefore outlive it. Members come
    // in archive order, and `CopyAll(reader, ...)` below copies the current one.
    TarReader reader([&input]() -> Stream& { return input; });
    while (const std::optional<TarMember> member = reader.Next()) {
        const std::optional<Path> relative = MemberPath(member->name);
        if (!relative || member->kind == TarMember::Kind::Other) {
            SysWatch().Warning(
                Format(Tr("The tar archive's entry \"%s\" is not unpacked: it would not be a file or folder inside "
                          "\"%s\"."),
                       member->name, folder.native()));
            continue;
        }
        const Path target = folder / *relative;
        if (member->kind == TarMember::Kind::Folder) {
            try {
                ForceDirectories(target);
            } catch (const EOSError& error) {
                const std::string message =
                    Format(Tr("Error creating directory \"%s\": %s"), target.native(), error.what());
                SysWatch().Error(message);
                // Without a handler, or when it answers true, unpacking goes on with the next
                // member.
                if (events.onError && !events.onError(message))
                    return false;
            }
            continue;
        }
        // Links are not followed here either, so even a dangling link counts as a taken name.
        if (events.onTaken && fs::exists(fs::symlink_status(target))) {
            // Where it goes instead is the caller's choice, also outside the archive's folder.
            const std::optional<Path> chosen = events.onTaken(target);
            if (!chosen)
                return false;
            ForceDirectories(chosen->parent_path());
            DurableFile output(*chosen);
            CopyAll(reader, output);
            output.Commit();
            continue;
        }
        ForceDirectories(target.parent_path());
        DurableFile output(target);
        CopyAll(reader, output);
        // The content is written once and just the naming is retried: if "a.txt" is taken,
        // "a.txt.0" is tried, then "a.txt.1". The file already there is kept.
        if (!output.CommitNoReplace()) {
            bool written = false;
            for (int number = 0; !written; ++number)
                written = output.CommitNoReplace(Path(target.native() + "." + std::to_string(number)));
        }
    }
    return true;
}

bool UnpackIfTarArchive(const Path& extracted, const TarUnpackEvents& events) {
    {
        // The inner block closes the file before it is renamed.
        TFileStreamEx data(extracted);
        if (!IsTarArchive(data))
            return false;
    }
    // Beside the files that come out of it, under a name that replaces nothing.
    const Path archive = MoveFileToFreeName(extracted, Path(extracted.native() + ".tar"));
    // False means cancelled here, and the archive stays under its ".tar" name. The rename also
    // freed the original name for a member that bears it.
    if (!UnpackTarArchive(archive, extracted.parent_path(), events))
        return false;
    DeleteFile(archive);
    return true;
}

} // namespace qx5
