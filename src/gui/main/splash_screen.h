#pragma once

#include "common/events/odette_interface.h"
#include "common/subscription.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QProgressBar;

namespace qx5 {

/// What the operator sees while the program starts on a desktop: the steps of the start, the log's messages and the
/// progress of a long step. It goes when the transfer side is up.
class SplashScreen final : public QWidget {
public:
    SplashScreen();
    ~SplashScreen() override;

    void SetProgressText(const std::string& text);
    void MaxProgress();
    /// Shows the progress of the operations whose path matches `pattern`.
    void RegisterProgressHook(std::string_view pattern);

    std::string ProgressText() const;
    std::vector<std::string> Messages() const;

private:
    void AddMessage(const std::string& text);
    void Repaint();

    QLabel* progressText_;
    QProgressBar* progress_;
    QPlainTextEdit* messages_;
    ModuleRegistration module_;
    std::vector<Subscription> hooks_;
};

} // namespace qx5
