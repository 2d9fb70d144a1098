/*
 * Links screens and modules within one process: functions are called on the module's object, and
 * events are handed to its receivers, without any transport between them. Modules and user objects
 * are kept in maps under ids that count upwards, and a module's entry also lists its receivers.
 * Modules and receivers are held by address, so each has to be removed before it is destroyed. An
 * id that is not found makes a call do nothing, or return null or false.
 */
#include "common/screens/screen_direct.h"

#include "platform/text_match.h"

#include <algorithm>

namespace qx5 {

int TScreenDirect::AddObject(std::any object) {
    userObjects_[nextObject_] = std::move(object);
    return nextObject_++;
}

std::any* TScreenDirect::GetObject(int id) {
    const auto found = userObjects_.find(id);
    return found == userObjects_.end() ? nullptr : &found->second;
}

int TScreenDirect::AddModule(std::string name, TActionModule& module) {
    modules_[nextModule_] = {std::move(name), &module};
    return nextModule_++;
}

void TScreenDirect::RemoveModule(int moduleID) {
    // The entry leaves the map before its receivers are told. One that calls RemoveEventHandle in
    // answer finds no module, so the list does not change under the loop.
    if (const auto removed = modules_.extract(moduleID))
        std::ranges::for_each(removed.mapped().receivers, &IScreenEvent::InterfaceShutdown);
}

TScreenDirect::Module* TScreenDirect::Find(int module) {
    const auto found = modules_.find(module);
    return found == modules_.end() ? nullptr : &found->second;
}

void TScreenDirect::DoEvent(const TSimpleParams& params, int) {
    const Module* module = Find(params.module);
    // The loop runs over a copy of the list and looks the module up again before each call, as a
    // handler may remove it. With receivers A, B and C, if A removes B, B is skipped and C still
    // called; one added meanwhile waits for the next event.
    if (!module)
        return;
    // A receiver may end its own subscription, or another's, while it handles the event.
    for (IScreenEvent* receiver : std::vector(module->receivers))
        if ((module = Find(params.module)) && std::ranges::count(module->receivers, receiver) > 0)
            receiver->DoEvent(params);
}

void TScreenDirect::AddEventHandle(int module, IScreenEvent& receiver) {
    // A receiver added twice is called twice for an event, and each removal takes away one entry.
    if (Module* found = Find(module))
        found->receivers.push_back(&receiver);
}

void TScreenDirect::RemoveEventHandle(int module, IScreenEvent& receiver) {
    if (Module* found = Find(module))
        if (const auto first = std::ranges::find(found->receivers, &receiver); first != found->receivers.end())
            found->receivers.erase(first);
}

std::optional<int> TScreenDirect::GetModuleId(std::string_view name) {
    for (const auto& [id, module] : modules_)
        if (SameText(module.name, name))
            return id;
    return std::nullopt;
}

bool TScreenDirect::DoFunction(TSimpleParams& params) {
    const Module* module = Find(params.module);
    // Set before the call, so that the module can reach this connection from within its function.
    params.connection = this;
    return module && module->action->DoFunction(params);
}

int TScreenDirect::DoAuthentification(const std::string& username, const std::string& password) {
    // The result 0 means accepted, and is also the result when no check is set; only then do the
    // onConnect_ handlers hear of the user.
    const int result = authentification_ ? authentification_({username, password}) : 0;
    if (result == 0)
        Tell(onConnect_, username);
    return result;
}

void TScreenDirect::Tell(const std::map<int, ConnectionEvent>& handlers, const std::string& username) const {
    for (const auto& [module, handler] : handlers)
        if (handler)
            handler(ConnectionID(), username);
}

int TScreenDirect::FileDownload(int module, int cmd, Stream& stream, std::string name) {
    TSimpleParams params(module, cmd);
    params.SetStrParam(std::move(name));
    params.stream = &stream;
    // The module works on the caller's stream through a pointer and leaves its result in integer
    // slot 0, which is read after the call.
    DoFunction(params);
    return static_cast<int>(params.GetIntParam(0));
}

// In one process the module works on the caller's own stream, whichever way the data goes.
int TScreenDirect::FileUpload(int module, int cmd, Stream& stream, std::string name) {
    return FileDownload(module, cmd, stream, std::move(name));
}

} // namespace qx5
