#include "e2e/support/instance.h"

#include "foundation/ini_file.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/format.h"
#include "support/locations.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace qx5::test {
namespace {

using namespace std::chrono_literals;

/// The process id tells tests apart that run side by side, and the count the instances of one test.
std::string NextAddress() {
    static int count = 0;
    const int id = getpid();
    return Format("127.%d.%d.%d", 64 + count++ % 11 * 16 + (id >> 16 & 15), id >> 8 & 255, id & 255);
}

FileDescriptor BindDatagramSocket(const Path& file) {
    FileDescriptor socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_un address{.sun_family = AF_UNIX};
    file.native().copy(address.sun_path, sizeof address.sun_path - 1);
    if (bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw EOSError("Cannot bind " + file.string());
    return socket;
}

/// Takes all that has arrived; true when that says that the start has finished.
bool TakeNotifications(const FileDescriptor& socket) {
    bool ready = false;
    std::array<char, 512> text;
    for (ssize_t size; (size = recv(socket.Get(), text.data(), text.size(), 0)) > 0;)
        ready |= std::string_view(text.data(), size).find("STATUS=Running") != std::string_view::npos;
    return ready;
}

/// True when some program listens on the OFTP port on every address, which keeps each instance from listening on
/// its own: a QX5 service installed on this machine, most often.
bool OftpPortTakenEverywhere() {
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream file(table);
        for (std::string line; std::getline(file, line);) {
            std::string slot, local, remote, state;
            std::istringstream(line) >> slot >> local >> remote >> state;
            const auto colon = local.find(':');
            if (state == "0A" && colon != std::string::npos && local.substr(colon) == ":0CE9" &&
                local.find_first_not_of('0') == colon)
                return true;
        }
    }
    return false;
}

/// No test asks the internet for a trust list, unless it has said otherwise.
void StayOffline(const Path& root) {
    const Path folder = root / "Config";
    if (FileExists(folder))
        return; // a test of a broken installation
    ForceDirectories(folder);
    TMyMemIniFile ini = TMyMemIniFile::Load(folder / "Odette.ini");
    if (!ini.Find("Security", "UseTSL"))
        ini.WriteBool("Security", "UseTSL", false);
    ini.UpdateFile();
}

} // namespace

Path ProgramFile() {
    // A bench compares another build of the program in the same run.
    if (const char* other = std::getenv("QX5_PROGRAM"); other && *other)
        return other;
    return BuildDir() / "bin/qx5";
}

Instance::Instance(const Path& root)
    : root_(root.empty() ? scratch_ / "root" : root), address_(NextAddress()),
      notifications_(BindDatagramSocket(scratch_ / "notify")) {}

bool Instance::Start(const CommandLine& arguments, const std::vector<std::string>& environment) {
    if (OftpPortTakenEverywhere())
        ADD_FAILURE() << "Another program listens on port 3305 on every address (a QX5 service installed here?), so "
                         "the instance cannot listen for OFTP calls on "
                      << address_ << ". Stop it, or let it listen on one address only (QX5_LISTEN_ADDRESS).";
    StayOffline(root_);
    TakeNotifications(notifications_);
    CommandLine command{
        "sh",        "-c", R"(unset DISPLAY; exec "$@" >"$0" 2>&1)", scratch_ / "output", ProgramFile(), "-WinSrvc",
        "-basepath", root_};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // Qt's runtime folder is the instance's own, rather than one that it leaves in the temporary folder.
    std::vector<std::string> variables{"NOTIFY_SOCKET=" + (scratch_ / "notify").string(),
                                       "QX5_LISTEN_ADDRESS=" + address_,
                                       "XDG_RUNTIME_DIR=" + (scratch_ / "runtime").string()};
    variables.insert(variables.end(), environment.begin(), environment.end());
    process_.emplace(command, ProcessOptions{.environment = std::move(variables)});
    bool ready = false;
    return WaitUntil([&] { return (ready = TakeNotifications(notifications_)) || process_->Wait(0ms); }) && ready;
}

int Instance::Stop() {
    process_->Terminate();
    return process_->Wait(60s).value_or(-1);
}

bool Instance::Ends(std::chrono::milliseconds timeout) {
    return process_ && process_->Wait(timeout).has_value();
}

void Instance::Kill() {
    if (process_) {
        process_->Kill();
        process_->Wait();
    }
}

std::string Instance::Output() const {
    return Slurp(scratch_ / "output");
}

std::string Instance::OutputAndCrashReport() const {
    const Path report = root_ / "Log/BugReport.txt";
    return Output() + (FileExists(report) ? Slurp(report) : "");
}

std::string WithoutNoOwnTlsCertificate(const std::string& output) {
    std::string kept;
    std::size_t begin = 0;
    while (begin < output.size()) {
        std::size_t end = output.find('\n', begin);
        end = end == std::string::npos ? output.size() : end + 1;
        const std::string_view line(output.data() + begin, end - begin);
        if (line.find(kNoOwnTlsCertificate) == std::string_view::npos)
            kept.append(line);
        begin = end;
    }
    return kept;
}

} // namespace qx5::test
