#pragma once

#include "gui/certificates/cert_wizard_page.h"

#include <functional>
#include <memory>

class QProgressBar;
class QTimer;

namespace qx5 {

class KeyGeneration;

/// Shows activity while a key is made on a thread of its own; a timer asks after it, and the wizard is told the
/// finished generation, which holds the key or the error.
class CertGenerationPage final : public CertWizardPage {
public:
    CertGenerationPage(CertWizardHost& host, std::function<void(std::unique_ptr<KeyGeneration>)> done);
    ~CertGenerationPage() override;

    PageButtons Enter() override { return {false, false}; }
    void Next() override {}
    void Start(int bits, std::chrono::seconds limit);
    /// Whether the key has been made; then hands the generation over. The timer calls it.
    void Poll();
    /// Stops a generation under way; nothing is handed over.
    void Cancel();

private:
    std::function<void(std::unique_ptr<KeyGeneration>)> done_;
    std::unique_ptr<KeyGeneration> generation_;
    QProgressBar* progress_;
    QTimer* timer_;
};

} // namespace qx5
