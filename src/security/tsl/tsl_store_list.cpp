/*
 * Keeps the configured trust lists in an XML file and refreshes them on a worker thread. `Load`
 * fills the list from the file and makes sure that an Odette entry exists; `Update` hands a
 * snapshot of the stores to the worker, which posts its completion back to the main thread, where
 * the list is saved and the handlers run. `mutex_` guards only the vector of stores, so loops go
 * over the copy from `Stores` and hold no lock while they work. `updating_` stays set from
 * `Update` until the posted completion runs, which keeps updates from overlapping.
 */
#include "security/tsl/tsl_store_list.h"

#include "common/errors/fault_report.h"
#include "common/oplog/sys_watch.h"
#include "foundation/dates.h"
#include "foundation/xml_helpers.h"
#include "platform/files.h"
#include "platform/main_loop.h"
#include "platform/xml/xml_parse_error.h"

namespace qx5 {
namespace {

using enum TTSLProcessingState;

constexpr std::string_view kTimeFormat = "YYYY-MM-DD hh:mm:ss";
constexpr std::string_view kOdetteClass = "OdetteTSL";
constexpr std::chrono::seconds kFirstDownloadsTime(15);

bool IsOdette(const TTSLStoreList::StorePtr& store) {
    return dynamic_cast<const TCertOdetteTSLStore*>(store.get());
}

// For an Odette item the stored uri is ignored, as that store is built without one. A missing or
// unreadable date becomes the zero that stands for unknown. An exception from the constructor
// passes to `LoadFromFile` and ends the reading there.
TTSLStoreList::StorePtr ReadStore(XmlNode item) {
    const TTSLStoreList::StorePtr store = GetAttribute("class", item) == kOdetteClass
                                              ? std::make_shared<TCertOdetteTSLStore>()
                                              : std::make_shared<TCertTSLStore>(GetChildValue("uri", item));
    store->ChangeInfo([&](TSLInfo& info) {
        info.lastUpdate = StrToDateTimeFmt(kTimeFormat, GetChildValue("lastupdate", item)).value_or(DateTime());
        info.displayName = GetChildValue("name", item);
    });
    return store;
}

} // namespace

void TTSLStoreList::Load() {
    for (const StorePtr& store : Stores())
        Delete(store);
    // A missing file is no damage. When the second of three items fails, the first stays in the
    // list, the file is moved aside, and the `Save` below writes a new one from what was read.
    const bool damaged = FileExists(file_) && !LoadFromFile();
    if (damaged)
        MoveDamagedFileAside(file_);
    const bool lacksOdette = std::ranges::none_of(Stores(), IsOdette);
    if (lacksOdette) {
        const StorePtr odette = std::make_shared<TCertOdetteTSLStore>();
        odette->ChangeInfo([](TSLInfo& info) { info.displayName = "Odette OFTP2 TSL"; });
        Add(odette);
    }
    if (damaged || lacksOdette)
        Save();
}

bool TTSLStoreList::LoadFromFile() {
    // Declared outside the `try` because the parse error's description needs the text as well.
    Bytes text;
    try {
        text = ReadFile(file_);
        const XmlDocument document = XmlDocument::Parse(text);
        for (const XmlNode item : document.SelectNodes("//qx5/tsllist/items/item"))
            Add(ReadStore(item));
        return true;
    } catch (const EXmlParseError& error) {
        SysWatch().Error(error.Describe(Tr("XML parse error in line %d at %d: %s (%s)"), text));
    } catch (const Exception& error) {
        SysWatch().ErrorFmt(Tr("Error loading TSL list: %s"), error.what());
    }
    return false;
}

void TTSLStoreList::Save() const {
    XmlDocument document;
    const XmlNode items = ForceXPath("qx5/tsllist/items", document);
    for (const StorePtr& store : Stores()) {
        const XmlNode item = items.AppendElement("item");
        if (IsOdette(store))
            item.SetAttribute("class", kOdetteClass);
        // Status and next issue date are not written, so after a start the status is `tsUnknown`
        // and `UpdateStore` loads the list instead of calling it still valid.
        item.AppendTextElement("lastupdate", DateTimeToStrFmt(kTimeFormat, store->Info().lastUpdate));
        item.AppendTextElement("name", store->GetName());
        item.AppendTextElement("uri", store->GetURI());
    }
    ForceDirectories(file_.parent_path());
    SaveXMLFormatted(document, file_);
}

TTSLStoreList::StoreList TTSLStoreList::Stores() const {
    const std::lock_guard lock(mutex_);
    return stores_;
}

TTSLStoreList::StorePtr TTSLStoreList::Add(const std::string& uri) {
    const StorePtr store = std::make_shared<TCertTSLStore>(uri);
    Add(store);
    return store;
}

void TTSLStoreList::Add(StorePtr store) {
    const std::lock_guard lock(mutex_);
    stores_.push_back(std::move(store));
}

void TTSLStoreList::Delete(const StorePtr& store) {
    const std::lock_guard lock(mutex_);
    std::erase(stores_, store);
}

void TTSLStoreList::Update(TSLUpdate update) {
    // The gate is asked first, so that a stopped list does not leave `updating_` set. The exchange
    // tests and sets in one step.
    if (alive_->IsClosed() || updating_.exchange(true))
        return;
    // The same snapshot is marked busy and worked on. A store added later waits for the next
    // update, and a deleted one lives until the worker drops its pointer.
    const StoreList stores = Stores();
    for (const StorePtr& store : stores)
        store->ChangeInfo([](TSLInfo& info) {
            info.procState = tpsBusy;
            info.lastError = {};
        });
    // Assigning joins the previous thread, which has nothing left to do: its last act was to post
    // the call that cleared `updating_`.
    worker_ = std::jthread([this, stores, update](std::stop_token stop) {
        Work(stores, update, stop);
        // The lambda holds the gate by its own shared pointer, so the gate can still be asked when
        // the list is gone; `this` is used only inside `Pass`.
        MainThread().Post([this, alive = alive_] { alive->Pass([this] { WorkThreadTerminated(); }); });
    });
}

void TTSLStoreList::Stop() {
    // Closed before the join, so that a completion posted meanwhile finds the gate shut. Assigning
    // an empty thread then requests the stop and waits, after which the worker no longer touches
    // the members.
    alive_->Close();
    worker_ = {};
}

// The function-level `try` matters because an exception that leaves a thread's function terminates
// the program. After a caught one the completion is still posted.
void TTSLStoreList::Work(const StoreList& stores, TSLUpdate update, std::stop_token stop) const try {
    const OperationScope linked = SysWatch().LinkParallelOp(database_.Operation());
    const OperationScope init = update.isInit ? SysWatch().BeginOperation("INITSECURITY") : OperationScope();
    TSLLoadOptions options{.forceDownload = update.forceDownload, .stop = stop};
    // One point in time for all lists, not a span for each: if the first takes 12 of the 15
    // seconds, the others share the remaining 3.
    if (update.isInit)
        options.downloadDeadline = SteadyNow() + kFirstDownloadsTime;
    for (auto store = stores.rbegin(); store != stores.rend() && !stop.stop_requested(); ++store)
        UpdateStore(**store, update.isInit, options);
} catch (const std::exception& error) {
    LogFault(error, FaultText(error));
}

void TTSLStoreList::UpdateStore(TCertTSLStore& store, bool isInit, const TSLLoadOptions& options) const {
    const OperationScope operation = SysWatch().BeginOperation("UPDATETSL");
    operation->SetKeepLastError();
    const TSLInfo before = store.Info();
    // A list that was refused is tried again, whatever date it claims for its next issue.
    bool ready =
        !isInit && !options.forceDownload && before.status == TTSLStatus::tsLoaded && Now() <= before.nextUpdate;
    if (ready) {
        SysWatch().Hint(Format(Tr("TSL \"%s\" still valid."), store.GetName()), kDetail);
    } else {
        SysWatch().Status(Format(isInit ? Tr("Loading TSL \"%s\".") : Tr("Updating TSL \"%s\"."), store.GetName()));
        ready = store.LoadCertificates(database_, options);
    }
    // `LoadCertificates` returns only a bool, so the reason for a failure is taken from the log
    // operation. After a success the list's error is cleared, even if something was logged on the
    // way.
    const std::optional<TSWMessageData> error = operation->LastError();
    store.ChangeInfo([&](TSLInfo& info) {
        info.procState = ready ? tpsReady : tpsError;
        info.lastError = !ready && error ? TSLError::Of(error->msgText, store.GetURI()) : TSLError{};
    });
}

void TTSLStoreList::WorkThreadTerminated() {
    // Cleared before the handlers run, so that a handler can start the next update.
    updating_ = false;
    try {
        Save();
    } catch (const Exception& error) {
        // The handlers must run all the same: the listeners wait for them.
        SysWatch().ErrorFmt(Tr("Error saving TSL list: %s"), error.what());
    }
    onFinished_.ForEach([](const auto&) { return true; }, [](const auto& handler) { handler(); });
}

} // namespace qx5
