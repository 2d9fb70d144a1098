#include "platform/system/signals.h"

#include "platform/error.h"
#include "platform/format.h"

#include <array>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace qx5 {

namespace {

// What signal handlers use is static, fixed in size and never freed.
int stopEvent = -1;
std::array<char, 4096> reportPath{};
std::array<char, 256> programName{};
std::array<char, 256> headline{};
std::array<char, 1024> uncaughtText{};
std::array<char, 128 * 1024> handlerStack;

template <std::size_t N>
void Store(std::array<char, N>& buffer, std::string_view text) {
    buffer[text.copy(buffer.data(), N - 1)] = '\0';
}

void SetHandler(int signal, void (*handler)(int), unsigned flags = SA_RESTART) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = static_cast<int>(flags);
    sigaction(signal, &action, nullptr);
}

void OnStopSignal(int) {
    const int error = errno;
    eventfd_write(stopEvent, 1);
    errno = error;
}

/// Writes a report with nothing but calls that are safe in a signal handler.
class ReportWriter {
public:
    void Write(std::string_view reason, std::string_view detail) {
        std::array<char, 17> thread{};
        prctl(PR_GET_NAME, thread.data());
        Text(headline.data()), Text("\n");
        Text("date/time : "), Time();
        Text("\nprogram   : "), Text(programName.data());
        Text("\nthread    : "), Text(thread.data());
        Text("\nreason    : "), Text(reason), Text(detail), Text("\n");
        std::array<void*, 64> frames{};
        backtrace_symbols_fd(frames.data(), backtrace(frames.data(), frames.size()), file_.Get());
        Text("\n");
    }

private:
    void Text(std::string_view text) {
        if (write(file_.Get(), text.data(), text.size()) < 0)
            file_.Close();
    }

    void Number(long value, std::string_view suffix) {
        std::array<char, 24> digits{};
        Text(value < 10 ? "0" : "");
        Text({digits.data(), std::to_chars(digits.begin(), digits.end(), value).ptr});
        Text(suffix);
    }

    void Time() {
        using namespace std::chrono;
        const auto now = floor<seconds>(system_clock::now());
        const year_month_day date(floor<days>(now));
        const hh_mm_ss time(now - floor<days>(now));
        Number(static_cast<int>(date.year()), "-");
        Number(static_cast<unsigned>(date.month()), "-");
        Number(static_cast<unsigned>(date.day()), " ");
        Number(time.hours().count(), ":");
        Number(time.minutes().count(), ":");
        Number(time.seconds().count(), " UTC");
    }

    FileDescriptor file_{open(reportPath.data(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600)};
};

void OnCrash(int signal) {
    ReportWriter().Write(sigdescr_np(signal), uncaughtText.data());
    raise(signal); // the default handling is back by now
}

[[noreturn]] void OnTerminate() {
    try {
        if (const auto current = std::current_exception())
            std::rethrow_exception(current);
    } catch (const std::exception& error) {
        Store(uncaughtText, std::string(", uncaught exception: ") + error.what());
    } catch (...) {
        Store(uncaughtText, ", uncaught exception");
    }
    std::abort();
}

} // namespace

StopSignals::StopSignals(std::function<void()> onStop) {
    if (stopEvent < 0 && (stopEvent = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) < 0)
        throw EOSError("eventfd");
    SetHandler(SIGPIPE, SIG_IGN);
    SetHandler(SIGXFSZ, SIG_IGN);
    SetHandler(SIGTERM, OnStopSignal);
    SetHandler(SIGINT, OnStopSignal);
    thread_ = std::jthread([onStop = std::move(onStop)](const std::stop_token& stop) {
        eventfd_t count = 0;
        while (WaitReadable(stopEvent, kWaitForever, stop) == WaitResult::Ready) {
            if (eventfd_read(stopEvent, &count) == 0)
                onStop();
        }
    });
}

StopSignals::~StopSignals() {
    SetHandler(SIGTERM, SIG_DFL);
    SetHandler(SIGINT, SIG_DFL);
}

void AppendBugReport(std::string_view reason) {
    static std::mutex writing;
    const std::lock_guard lock(writing);
    if (reportPath[0] != '\0')
        ReportWriter().Write(reason, {});
}

void InstallCrashReport(const Path& reportFile, std::string_view program) {
    Store(reportPath, std::filesystem::absolute(reportFile).native());
    Store(programName, program);
    Store(headline, Tr("A fatal error occurred in the application."));

    // The first backtrace loads a library, which a signal handler must not do.
    void* frame = nullptr;
    backtrace(&frame, 1);

    stack_t stack{};
    if (sigaltstack(nullptr, &stack) == 0 && (stack.ss_flags & SS_DISABLE)) {
        stack = {.ss_sp = handlerStack.data(), .ss_flags = 0, .ss_size = handlerStack.size()};
        sigaltstack(&stack, nullptr);
    }
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        SetHandler(signal, OnCrash, SA_ONSTACK | SA_RESETHAND);
    std::set_terminate(OnTerminate);
}

} // namespace qx5
