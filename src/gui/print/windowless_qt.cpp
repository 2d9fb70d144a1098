/*
 * Starts Qt for use without windows and then restores the C locale that was set before, which Qt's
 * start changes.
 */
#include "gui/print/windowless_qt.h"

#include <QGuiApplication>
#include <clocale>
#include <string>

namespace qx5 {

WindowlessQt::WindowlessQt() {
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    application_ = std::make_unique<QGuiApplication>(argc_, argv_.data());
    std::setlocale(LC_ALL, locale.c_str()); // Qt has taken the environment's
}

WindowlessQt::~WindowlessQt() = default;

} // namespace qx5
