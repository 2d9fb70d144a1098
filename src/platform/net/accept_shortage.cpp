#include "platform/net/accept_shortage.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qx5 {
namespace {

FileDescriptor OpenReserve() {
    return FileDescriptor(::open("/dev/null", O_RDONLY | O_CLOEXEC));
}

} // namespace

AcceptShortage::AcceptShortage() : reserve_(OpenReserve()) {}

bool AcceptShortage::IsShortage(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

void AcceptShortage::Pause() {
    unreported_ = true;
    pauseEnd_ = SteadyNow() + kPause;
}

void AcceptShortage::TurnAway(int listenSocket) {
    Pause();
    if (!reserve_)
        reserve_ = OpenReserve();
    if (!reserve_)
        return;
    reserve_.Close();
    const int caller = ::accept4(listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
    if (caller >= 0)
        ::close(caller);
    reserve_ = OpenReserve();
}

Milliseconds AcceptShortage::PauseLeft() const {
    const auto left = std::chrono::duration_cast<Milliseconds>(pauseEnd_ - SteadyNow());
    return std::max(left, Milliseconds(0));
}

bool AcceptShortage::DueForReport() {
    const SteadyTime now = SteadyNow();
    if (!unreported_ || (reported_ && now - lastReport_ < kReportInterval))
        return false;
    unreported_ = false;
    reported_ = true;
    lastReport_ = now;
    return true;
}

} // namespace qx5
