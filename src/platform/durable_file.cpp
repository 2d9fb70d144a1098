#include "platform/durable_file.h"

#include "platform/files.h"
#include "platform/format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

namespace qx5 {

DurableFile::DurableFile(Path target, FileRights rights) try
    : TFileStreamEx(HiddenTempName(target.parent_path()), FileMode::CreateNew, rights), target_(target) {
    TakeOverRights(rights);
} catch (const EFCreateError& error) {
    throw EFCreateError(Format(Tr("Cannot create file \"%s\"."), target), error.Code());
}

DurableFile::DurableFile(Path target, const Path& spare)
    : TFileStreamEx(spare, FileMode::ReadWrite), target_(std::move(target)) {
    if (spare.parent_path() != target_.parent_path())
        throw std::logic_error("A spare must stand in the folder of its target, so that its rename is atomic.");
    // Someone else's file under the name would leave its bytes behind the ones written.
    struct stat made;
    if (fstat(Handle(), &made) != 0 || !S_ISREG(made.st_mode) || made.st_size != 0 || made.st_nlink != 1)
        throw EFOpenError(Format(Tr("Cannot open file \"%s\"."), spare), EINVAL);
    TakeOverRights(FileRights::Normal);
}

void DurableFile::TakeOverRights(FileRights rights) {
    struct stat old;
    if (stat(target_.c_str(), &old) != 0)
        return;
    if (rights == FileRights::Normal)
        fchmod(Handle(), old.st_mode & 0777);
    // A tool that runs with raised rights must not take the file from its owner.
    if (geteuid() == 0)
        std::ignore = fchown(Handle(), old.st_uid, old.st_gid);
}

DurableFile::~DurableFile() {
    if (!committed_)
        unlink(FileName().c_str());
}

void DurableFile::Commit() {
    Commit(FolderSync::Now);
}

void DurableFile::Commit(FolderSync sync) {
    Sync();
    MoveFileReplacing(FileName(), target_, sync);
    committed_ = true;
}

Path DurableFile::Release() {
    committed_ = true;
    return FileName();
}

bool DurableFile::CommitNoReplace(const Path& name) {
    Sync();
    committed_ = MoveFileNoReplace(FileName(), name);
    if (committed_)
        target_ = name;
    return committed_;
}

void WriteFileDurably(const Path& file, BytesView data, FileRights rights) {
    DurableFile output(file, rights);
    output.Write(data);
    output.Commit();
}

void AppendDurably(const Path& file, BytesView data) {
    // Without O_CREAT: a new file would need its folder synced too.
    const FileDescriptor fd(open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    struct stat status {};
    if (!fd || fstat(fd.Get(), &status) != 0)
        ThrowFileError(TrNoop("Cannot write to \"%s\""), file);
    int error = 0;
    for (std::size_t done = 0; done < data.size() && error == 0;) {
        const ssize_t count = write(fd.Get(), data.data() + done, data.size() - done);
        if (count > 0)
            done += static_cast<std::size_t>(count);
        else if (count == 0)
            error = EIO;
        else if (errno != EINTR)
            error = errno;
    }
    if (error == 0 && fdatasync(fd.Get()) == 0)
        return;
    if (error == 0)
        error = errno;
    // What the file held stays whole: a later append must not go behind a part of this one.
    std::ignore = ftruncate(fd.Get(), status.st_size);
    errno = error;
    ThrowFileError(TrNoop("Cannot write to \"%s\""), file);
}

} // namespace qx5
