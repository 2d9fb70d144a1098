#pragma once

#include "common/transfer/transport.h"

#include <QLabel>
#include <QStatusBar>
#include <array>
#include <functional>

namespace qx5 {

/// The window's foot: each line type with the state of its listener, and a graph of the channels in use over the
/// last two minutes, and the program's version.
class LineStatusBar final : public QStatusBar {
public:
    static constexpr std::size_t kHistory = 128;

    explicit LineStatusBar(QWidget* parent = nullptr);

    /// Where the listener states come from.
    std::function<TListenState(TL3Type type)> listenState;

    /// A connection has begun or ended.
    void ConnectionBegun();
    void ConnectionEnded();
    /// Once a second: the graph moves on by one place.
    void Tick();
    void SetChannelMaximum(int maximum) { channelMaximum_ = maximum; }

private:
    class Listeners;
    class Graph;

    void ShowHint(const char* pattern);

    Listeners* listeners_;
    Graph* graph_;
    QLabel* version_;                     ///< the program's version, always in sight
    std::array<int, kHistory> history_{}; ///< newest first
    int openConnections_ = 0;
    int channelMaximum_ = 0;
};

} // namespace qx5
