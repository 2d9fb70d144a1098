#include "gui/widgets/window_application.h"

#include <clocale>
#include <cstdlib>
#include <string>

namespace qx5 {

bool DisplayPresent() {
    return std::getenv("QT_QPA_PLATFORM") || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

void MakeWindowApplication(std::optional<QApplication>& application, int& argc, char** argv, const char* name) {
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    application.emplace(argc, argv);
    std::setlocale(LC_ALL, locale.c_str());
    QApplication::setApplicationName(name);
    QApplication::setOrganizationName("Velmora Software");
}

} // namespace qx5
