/*
 * Provides one offscreen QApplication for the whole process and takes a test through the program's
 * startup and shutdown stages. The constructor registers the services and adds a partner, Start
 * opens the main protocol and runs the opening stages, and Stop runs the closing ones. Deliver
 * passes on pending messages and events so that the models are up to date before Text, Texts and
 * Child read them.
 */
#include "gui/support/gui_fixture.h"

#include "common/startup/odette_init.h"
#include "filterengine/register.h"
#include "partners/register.h"
#include "support/files.h"
#include "transferlog/main_protocol.h"
#include "transferlog/register.h"

#include <QWidget>
#include <cstdlib>

/// Under LeakSanitizer: fontconfig keeps a cache for the life of the process, which is no leak of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace qx5::test {

QApplication& TestApplication() {
    // QApplication keeps referring to argc and argv for as long as it lives, so these must be
    // static and not locals.
    static int argc = 1;
    static char name[] = "gui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        // The platform and the folders below must be in the environment before the QApplication is
        // constructed, since Qt chooses its platform plugin there.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // What the screens keep in the user's folders (the trash that Delete fills, the file dialog's history) goes
        // to a folder of this process, so that tests leave nothing in the home of whoever runs them; so does the
        // runtime folder, which Qt would otherwise make in the temporary folder and leave there.
        static const TempDir home;
        for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            qputenv(variable, QByteArray::fromStdString((home / variable).native()));
        // On Unix, constructing a QApplication sets the C locale from the environment. The old
        // name is copied, because a later setlocale may overwrite the returned buffer, and then
        // put back so that C number formats do not depend on who runs the tests.
        const std::string locale = std::setlocale(LC_ALL, nullptr);
        auto* made = new QApplication(argc, argv);
        std::setlocale(LC_ALL, locale.c_str());
        return made;
    }();
    return *application;
}

GuiTest::GuiTest() {
    TestApplication();
    Register();
    partner_ = AddOFTPPartner("Werk");
}

void GuiTest::Register() {
    RegisterFilterEngine(GetServices());
    RegisterTransferLog(GetServices());
    RegisterPartners(GetServices());
}

void GuiTest::Reopen() {
    Stop();
    Restart();
    Register();
}

GuiTest::~GuiTest() {
    Stop();
}

void GuiTest::Start() {
    QXMainProtocol().Open();
    for (const auto stage :
         {TZazadiZAInitState::oisBeforeRegLoaded, TZazadiZAInitState::oisRegLoaded, TZazadiZAInitState::oisShowMain})
        OdetteInit().ExecuteInitOrFinalzeProcs(stage);
    Deliver();
}

void GuiTest::Stop() {
    // The closing stages run only from oisShowMain up to, but not including, oisCloseMain. This
    // lets the destructor call Stop whether or not the test called Start.
    if (OdetteInit().LastInitState() < TZazadiZAInitState::oisShowMain ||
        OdetteInit().LastInitState() >= TZazadiZAInitState::oisCloseMain)
        return;
    OdetteInit().ExecuteInitOrFinalzeProcs(TZazadiZAInitState::oisCloseMain);
    // Messages raised by the closing stage are handled while the protocol is still open.
    OdetteInterface().ProcessMessages(true);
    QXMainProtocol().Close();
    OdetteInit().ExecuteInitOrFinalzeProcs(TZazadiZAInitState::oisDestroyMain);
}

void GuiTest::Deliver() {
    // Handling a message can post an event and the other way round, so one pass may leave work
    // behind. Three rounds are a fixed bound, not a wait until the queues are empty.
    for (int round = 0; round < 3; ++round) {
        OdetteInterface().ProcessMessages(true);
        ProcessEvents();
        QApplication::processEvents();
    }
}

ConnectionId GuiTest::Connect(TGPID job, const std::string& keyCode, bool incoming) {
    TOFTPParams params(TL3Type::l3tTCPIP, job, "", "127.0.0.9", incoming);
    // "Werk" is the partner that the constructor adds; the two names have to stay the same.
    if (!keyCode.empty())
        params.SetParams({.name = "Werk", .keyCode = keyCode});
    return OdetteInterface().BeginConnection(params);
}

std::string GuiTest::Text(const TreeListModel& model, const TreeRow& row) {
    std::string text;
    // An empty cell keeps its separator, so the columns stay countable: "a", an empty cell and "c"
    // give "a |  | c".
    for (int column = 0; column < 3; ++column) {
        const QString cell = model.data(model.IndexOf(row, column), Qt::DisplayRole).toString();
        text += (column ? " | " : "") + cell.toStdString();
    }
    return text;
}

std::vector<std::string> GuiTest::Texts(const TreeListModel& model, const TreeRow& parent) {
    std::vector<std::string> texts;
    for (const RowRef& child : parent.Children())
        texts.push_back(Text(model, *child));
    return texts;
}

// Looks at direct children only and returns the first whose first column matches, or null. The row
// still belongs to its parent, so the pointer must not be kept once the tree changes.
const TreeRow* GuiTest::Child(const TreeListModel& model, const TreeRow& parent, std::string_view caption) {
    for (const RowRef& child : parent.Children())
        if (model.data(model.IndexOf(*child, 0), Qt::DisplayRole).toString().toStdString() == caption)
            return child.get();
    return nullptr;
}

void SaveScreenshot(QWidget& widget, const std::string& name) {
    const char* folder = std::getenv("QX5_SCREENSHOTS");
    if (!folder)
        return;
    // Lets pending layout and paint events run first, so that the picture shows the widget's
    // current state.
    QApplication::processEvents();
    widget.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

void GuiTest::Screenshot(QWidget& widget, const std::string& name) {
    SaveScreenshot(widget, name);
}

} // namespace qx5::test
