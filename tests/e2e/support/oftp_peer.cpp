/*
 * Drives the Python test peer as a separate process, either calling the program or listening for
 * its call, and reads the outcome from the JSON report in the peer's folder. SendThroughKills()
 * builds on this: it kills the program during calls, collects from each report what was
 * acknowledged, and checks that those files arrived.
 */
#include "e2e/support/oftp_peer.h"

#include "foundation/text.h"
#include "platform/error.h"
#include "platform/files.h"
#include "support/locations.h"
#include "support/shell.h"
#include "support/wait.h"

#include <cstdio>
#include <thread>

namespace qx5::test {

Peer::Peer(Path folder, std::string partnerId, std::string ownId)
    : folder_(std::move(folder)), partnerId_(std::move(partnerId)), ownId_(std::move(ownId)) {
    std::filesystem::create_directories(folder_);
}

CommandLine Peer::Command(const char* role, const std::string& address, const char* port) const {
    return {"/usr/bin/python3",
            SourceDir() / "tests/e2e/support/oftp_peer.py",
            role,
            address,
            port,
            "--own-id",
            ownId_,
            "--password",
            "SECRET",
            "--partner-id",
            partnerId_,
            "--partner-password",
            "SECRET",
            "--state",
            folder_ / "state",
            "--inbox",
            Inbox(),
            "--report",
            Report()};
}

int Peer::Call(const std::string& address, const CommandLine& extra, const char* port) const {
    CommandLine command = CallCommand(address, port);
    command.insert(command.end(), extra.begin(), extra.end());
    // A call without an exit code within the two minutes also compares unequal to 0, so its output
    // is printed too and the result is -1.
    const ProcessResult result = RunProcess(command, std::chrono::minutes(2));
    // The peer's own complaints, for a test that fails.
    if (result.exitCode != 0)
        std::fputs(result.output.c_str(), stderr);
    return result.exitCode.value_or(-1);
}

Peer::~Peer() {
    if (!listener_)
        return;
    try {
        // Waiting for zero time only asks whether the listener has ended. A running one gets ten
        // seconds after Terminate() before it is killed, and no exception may leave the
        // destructor, as that would end the whole test program.
        if (!listener_->Wait(std::chrono::milliseconds(0))) {
            listener_->Terminate();
            if (!listener_->Wait(std::chrono::seconds(10)))
                listener_->Kill();
        }
    } catch (const std::exception&) {
        // The process is gone already.
    }
}

int Peer::Listen(const std::string& address, const CommandLine& extra, int port) {
    CommandLine command = Command("listen", address, std::to_string(port).c_str());
    command.insert(command.end(), {"--port-file", (folder_ / "port").native()});
    command.insert(command.end(), extra.begin(), extra.end());
    listener_.emplace(command);
    // The port file tells both that the peer listens and where: for port 0 it holds the number
    // actually in use, which is what the caller needs.
    if (!WaitUntil([&] { return FileExists(folder_ / "port"); }))
        throw Exception("the peer does not listen");
    return std::stoi(Slurp(folder_ / "port"));
}

bool Peer::Reported() const {
    return FileExists(Report());
}

std::string Peer::Query(const std::string& expression) const {
    // The expression becomes part of the script, while the report's path goes in as an argument.
    // "len(r['sent'])" prints "2" and a newline for two entries, and the newline is cut off below.
    const std::string script = "import json,sys; r=json.load(open(sys.argv[1])); print(" + expression + ")";
    std::string text = ShellOutput("/usr/bin/python3 -c " + ShellQuote(script) + " " + ShellQuote(Report().native()));
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

std::set<std::string> SendThroughKills(Instance& qx5, const Peer& peer, const std::vector<Path>& files,
                                       const Path& inbox, int kills, std::mt19937& random) {
    std::set<std::string> acknowledged;
    const auto arguments = [&] {
        // Small buffers and credit 1 spread a file over many steps, so that the kills meet every one of them.
        CommandLine list{"--credit", "1", "--buffer", "512"};
        for (const Path& file : files) {
            // Evaluated anew for each call: with a, b and c to send and b acknowledged, the next
            // call offers only a and c.
            if (!acknowledged.contains(file.filename()))
                list.insert(list.end(), {"--send", file.native() + "," + file.filename().native() + ",U"});
        }
        return list;
    };
    const auto noteAcknowledged = [&] {
        if (!peer.Reported())
            return;
        // The names are joined and split at blanks, so a file name must not contain one. With
        // nothing acknowledged the text is empty, and the check for empty names keeps that out of
        // the set.
        const std::string done = peer.Query("' '.join(s['dsn'] for s in r['sent'] if s.get('outcome') == 'EFPA')");
        for (const std::string& name : SplitStrings(done, ' '))
            if (!name.empty())
                acknowledged.insert(name);
    };
    for (int round = 0; round < kills; ++round) {
        // Without this, a round whose peer leaves no report would be judged by the report of the
        // round before.
        std::filesystem::remove(peer.Report());
        CommandLine command = peer.CallCommand(qx5.Address());
        const CommandLine extra = arguments();
        command.insert(command.end(), extra.begin(), extra.end());
        Process call(command);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution(20, 400)(random)));
        qx5.Kill();
        // The peer gets time to end after losing its connection, so that its report is read after
        // the session and not during it.
        call.Wait(std::chrono::minutes(1));
        noteAcknowledged();
        if (!qx5.Start())
            throw Exception("the program did not start again:\n" + qx5.Output());
        // Checks the files of all rounds so far, not just the new ones, so a later kill that loses
        // an earlier file is noticed.
        for (const std::string& name : acknowledged) {
            if (!WaitUntil([&] { return FileExists(inbox / name); }))
                throw Exception("the acknowledged file " + name + " is lost");
        }
    }
    std::filesystem::remove(peer.Report());
    if (peer.Call(qx5.Address(), arguments()) != 0)
        throw Exception("the last call failed:\n" + qx5.Output());
    noteAcknowledged();
    return acknowledged;
}

} // namespace qx5::test
