#pragma once

#include "common/events/odette_interface.h"
#include "common/support/core_fixture.h"
#include "gui/widgets/tree_list_model.h"
#include "partners/support/test_partner.h"

#include <QApplication>

namespace qx5::test {

/// The one application object of the tests, on the offscreen platform.
QApplication& TestApplication();

/// Saves a picture of the widget as `name`.png when QX5_SCREENSHOTS names a folder, for fixtures of every kind.
void SaveScreenshot(QWidget& widget, const std::string& name);

/// The core services, the transfer protocol and the partner table; the screens' start-up modules run with `Start`.
class GuiTest : public CoreTest {
protected:
    GuiTest();
    ~GuiTest() override;

    /// Runs the stages of the start, and delivers what they have queued.
    void Start();
    /// Runs the stages of the stop.
    void Stop();
    /// Stops, ends every service and registers them again on the same data root, as a new start of the program would.
    void Reopen();
    /// Delivers engine events, log hooks and main-loop calls.
    void Deliver();

    /// An outgoing connection of `job` to the partner.
    ConnectionId Connect(TGPID job, const std::string& keyCode, bool incoming = false);

    /// "caption | info | details" of each child, by the model's texts.
    static std::vector<std::string> Texts(const TreeListModel& model, const TreeRow& parent);
    static std::string Text(const TreeListModel& model, const TreeRow& row);
    /// The child whose caption is `caption`.
    static const TreeRow* Child(const TreeListModel& model, const TreeRow& parent, std::string_view caption);

    /// Where screenshots go when QX5_SCREENSHOTS names a folder.
    static void Screenshot(QWidget& widget, const std::string& name);

    TestPartner partner_;

private:
    void Register();
};

} // namespace qx5::test
