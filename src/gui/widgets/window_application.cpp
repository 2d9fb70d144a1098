#include "gui/widgets/window_application.h"

#include <QGuiApplication>
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qx5 {
namespace {

bool DisplayNamed(int argc, char** argv) {
    const bool platformChosen =
        std::any_of(argv + 1, argv + argc, [](const char* argument) { return !std::strcmp(argument, "-platform"); });
    return platformChosen || std::getenv("QT_QPA_PLATFORM") || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

/// Qt aborts the process when its platform cannot be set up, so a child tries it first. It ends at once either way,
/// with nothing said: what the program then says is its own.
bool ToolkitOpensDisplay(int argc, char** argv) {
    const pid_t child = fork();
    if (child < 0)
        return true; // cannot tell: the toolkit has its say
    if (child == 0) {
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString&) {
            if (type == QtFatalMsg)
                std::_Exit(EXIT_FAILURE);
        });
        alarm(20);                   // a display that never answers is none
        unsetenv("SESSION_MANAGER"); // the desktop's session is not told of a program that lives a moment
        std::vector<char*> arguments(argv, argv + argc);
        arguments.push_back(nullptr);
        int count = argc;
        new QGuiApplication(count, arguments.data());
        std::_Exit(EXIT_SUCCESS);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return true;
    return WIFEXITED(status) && WEXITSTATUS(status) == EXIT_SUCCESS;
}

} // namespace

bool DisplayPresent(int argc, char** argv) {
    return DisplayNamed(argc, argv) && ToolkitOpensDisplay(argc, argv);
}

void MakeWindowApplication(std::optional<QApplication>& application, int& argc, char** argv, const char* name) {
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    application.emplace(argc, argv);
    std::setlocale(LC_ALL, locale.c_str());
    QApplication::setApplicationName(name);
    QApplication::setOrganizationName("Velmora Software");
}

} // namespace qx5
