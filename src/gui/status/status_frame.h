#pragma once

#include "gui/status/live_view.h"
#include "gui/status/oplog_view.h"
#include "gui/status/protocol_view.h"
#include "gui/widgets/tree_list_view.h"

#include <QTimer>
#include <QWidget>
#include <memory>

namespace qx5 {

/// The "Status" page: open connections, the transfer protocol by partner and by time, general and EDI messages.
/// It lives from the start-up modules "STATUSGUI_LIVE" and "STATUSGUI" on, which `RegisterStartup` adds.
class StatusFrame final : public QWidget {
public:
    explicit StatusFrame(QWidget* parent = nullptr);
    ~StatusFrame() override;

    void RegisterStartup();

    void InitFrame();
    /// The live rows and the operation log.
    void InitLive();
    /// The transfer protocol, with the replay of the last days.
    void InitProtocol();
    void RemoveFrame();
    void Retranslate();
    /// Once a second: closed connections go after a while, old messages once a day.
    void CleanUp();

    TreeListModel& Model() { return model_; }
    TreeListView& View() { return *view_; }
    StatusRows& Rows() { return rows_; }
    ProtocolView& Protocol() { return protocol_; }

    /// The update notice's button.
    std::function<void()> onShowUpdate;
    /// Tells the start's progress display what the frame is doing while the program starts.
    std::function<void(const std::string&)> onStartProgress;

private:
    void PurgeOldMessages();

    TreeListModel model_;
    TreeListView* view_;
    bool viewHadFocus_ = false; ///< before a replay disabled it
    StatusRows rows_{model_};
    LiveView live_{rows_};
    ProtocolView protocol_{rows_};
    OpLogView oplog_{rows_};
    QTimer cleanUp_;
    DateTime today_;
    bool closing_ = true;
    /// The start-up stages outlive the frame; their calls look here first.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

} // namespace qx5
