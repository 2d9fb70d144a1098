#include "gui/print/windowless_qt.h"

#include <QGuiApplication>
#include <clocale>
#include <future>
#include <string>

namespace qx5 {
namespace {

void RunApplication(std::promise<void> ready) {
    std::string words[] = {"qx5", "-platform", "offscreen"};
    char* argv[] = {words[0].data(), words[1].data(), words[2].data(), nullptr};
    int argc = std::size(words);
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    const QGuiApplication application(argc, argv);
    std::setlocale(LC_ALL, locale.c_str()); // Qt has taken the environment's
    ready.set_value();
    QGuiApplication::exec();
}

} // namespace

WindowlessQt::WindowlessQt() {
    std::promise<void> ready;
    const std::future<void> started = ready.get_future();
    thread_ = std::jthread(RunApplication, std::move(ready));
    started.wait();
}

WindowlessQt::~WindowlessQt() {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(); }, Qt::QueuedConnection);
}

} // namespace qx5
