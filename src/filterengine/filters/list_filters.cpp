#include "filterengine/filters/list_filters.h"

#include "foundation/mem_file_stream.h"
#include "foundation/text.h"

#include <algorithm>

namespace qx5 {
namespace {

using enum TFilterResult;
using enum TFilterState;

/// The list itself is not copied: that would take ever longer, the more files it has.
PinItemPtr ItemForFile(const TPinItem& list, const TMetaData& files, std::size_t index) {
    PinItemPtr item = CreatePinItem(files.GetValues(index));
    for (const auto& [name, entry] : list.metaData) {
        if (&entry != &files)
            item->metaData.GetByName(name) = entry;
    }
    item->metaData.AddMetaData(files.GetSubDatas(index));
    item->gpid = StringToGPIDDef(item->metaData.GetValue("GPID"), 0);
    item->metaData.DeleteData("GPID");
    return item;
}

bool StaysInItsFolder(const std::string& memberName) {
    const Path name = ReplaceAll(memberName, "\\", "/");
    return !name.empty() && name.is_relative() && std::ranges::find(name, Path("..")) == name.end();
}

} // namespace

TFilterResult TFilter_ForEachFile::Execute() {
    const TMetaData* files = GetInputItem().metaData.Find(kFilesMetaData);
    if (State() == fsTerminated) {
        next_ = 0;
        count_ = files ? files->GetCount() : 0;
        SysWatch().ProgressInit(static_cast<std::int64_t>(count_));
    }
    if (!files || next_ >= files->GetCount()) {
        SysWatch().Error(Tr("Missing ForEachFile meta data"));
        return frError;
    }
    const PinItemPtr item = ItemForFile(GetInputItem(), *files, next_++);
    SetOutputItem(0, item);
    {
        const auto operation = SysWatch().BeginOperation("NEXTFILE", {}, item->gpid);
        SysWatch().Status(Format(Tr("Processing file \"%s\""), item->fileName));
    }
    SysWatch().Progress();
    SetState(fsSuspended);
    return frOK;
}

void TFilter_ForEachFile::FreePinItem(TOutputPin& sender, bool terminate) {
    sender.Release();
    if (&sender != &GetOutputPins()[0])
        return;
    if (!terminate && GetInputPins().GetReady() && next_ < count_)
        return SetState(fsReady);

    SetState(fsTerminated);
    if (terminate)
        GetInputPins().SignalFree(true);
    else
        PassThrough(0, 1);
    const auto operation = BeginOwnOperation();
    SysWatch().ProgressMax();
}

TFilterResult TFilter_FileCollector::DoExecute(const PinItemPtr&) {
    const bool collected = GetInputPins()[0].IsReady();
    if (collected)
        Collect();
    // Freeing the last item of a loop is what brings the trigger.
    if (!GetInputPins()[1].IsReady())
        return collected ? frBreak : frPreconditionFailed;
    PassList();
    return frOK;
}

void TFilter_FileCollector::Collect() {
    const auto operation = SysWatch().BeginOperation("COLLECT");
    const TPinItem& item = GetInputItem(0);
    fileNames_.push_back(item.fileName);
    metaData_.push_back(item.metaData);
    if (item.gpid != 0)
        metaData_.back().SetValue("GPID", GPIDToString(item.gpid));
    GetInputPins()[0].SignalFree();
}

void TFilter_FileCollector::PassList() {
    const auto operation = SysWatch().BeginOperation("COLLECT_PASS");
    GetInputPins()[1].SignalFree();
    const TMetaDataList common = IntersectMetaData(metaData_);
    PinItemPtr list = CreatePinItem();
    list->metaData = common;
    list->metaData.DeleteData(kFilesMetaData);
    for (std::size_t i = 0; i < fileNames_.size(); ++i) {
        metaData_[i].SubstractMetaData(common);
        list->metaData.GetByName(kFilesMetaData).Add(fileNames_[i], std::move(metaData_[i]));
    }
    SetOutputItem(0, std::move(list));
    EndRun();
}

void TFilter_FileCollector::EndRun() {
    fileNames_.clear();
    metaData_.clear();
}

TFilterResult TFilter_UnTar::Execute() {
    try {
        if (State() == fsTerminated && !IsTarArchive(InputData())) {
            SysWatch().Status(Format(Tr("\"%s\" is not a tar file."), GetInputItem().fileName));
        } else if (State() == fsTerminated) {
            if (!NamesAreSafe())
                return frError;
            reader_.emplace([this]() -> Stream& { return InputData(); });
        }
        if (reader_ && PassNextMember()) {
            SetState(fsSuspended);
            return frOK;
        }
    } catch (const ETarError& error) {
        SysWatch().Error(error.what());
        EndRun();
        return frError;
    }
    EndRun();
    PassThrough(0, 1);
    return frOK;
}

bool TFilter_UnTar::NamesAreSafe() {
    TarReader reader([this]() -> Stream& { return InputData(); });
    while (const auto member = reader.Next()) {
        if (!StaysInItsFolder(member->name)) {
            SysWatch().ErrorFmt(Tr("The tar archive is refused: the name \"%s\" leads out of its folder."),
                                member->name);
            return false;
        }
    }
    return true;
}

bool TFilter_UnTar::PassNextMember() {
    while (const auto member = reader_->Next()) {
        if (member->kind == TarMember::Kind::Other)
            SysWatch().ErrorFmt(Tr("\"%s\" in the tar archive is no regular file and is skipped."), member->name);
        if (member->kind != TarMember::Kind::File)
            continue;
        auto data = std::make_unique<TMemFileStream>(member->size);
        // The holes of a sparse member come without a read of the input.
        while (CopyStream(*reader_, *data, 64 * kStreamBlockSize) > 0)
            CheckCancelled();
        TPinItem& item = PassCopy();
        item.SetStream(std::move(data));
        item.fileName = member->name;
        return true;
    }
    return false;
}

void TFilter_UnTar::FreePinItem(TOutputPin& sender, bool terminate) {
    sender.Release();
    if (&sender != &GetOutputPins()[0])
        return;
    if (terminate) {
        EndRun();
        GetInputPins().SignalFree(true);
    } else if (reader_) {
        SetState(fsReady);
    }
}

void TFilter_UnTar::EndRun() {
    reader_.reset();
    SetState(fsTerminated);
}

} // namespace qx5
