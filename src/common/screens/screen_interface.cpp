#include "common/screens/screen_interface.h"

#include "common/screens/screen_direct.h"
#include "platform/services.h"

namespace qx5 {

void IScreenDoAction::SimpleProc(int module, int cmd) {
    TSimpleParams params(module, cmd);
    DoFunction(params);
}

void IScreenDoAction::StrProc(int module, int cmd, std::string text) {
    TSimpleParams params(module, cmd);
    params.SetStrParam(std::move(text));
    DoFunction(params);
}

ISystemGetAction& iSysAction() {
    return Service<TScreenDirect>();
}

ISystemDoEvent& iSysEvent() {
    return Service<TScreenDirect>();
}

IScreenGetEvent& iScrEvent() {
    return Service<TScreenDirect>();
}

IScreenDoAction& iScrAction() {
    return Service<TScreenDirect>();
}

} // namespace qx5
