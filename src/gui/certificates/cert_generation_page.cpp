/*
 * Runs a key generation and polls it twice a second until it is done. Start creates the
 * KeyGeneration, Poll passes the finished one to the done_ callback, and Cancel or the destructor
 * ends it without calling back.
 */
#include "gui/certificates/cert_generation_page.h"

#include "gui/widgets/qt_text.h"
#include "platform/format.h"
#include "platform/pki/certificate_builder.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace qx5 {

CertGenerationPage::CertGenerationPage(CertWizardHost& host, std::function<void(std::unique_ptr<KeyGeneration>)> done)
    : CertWizardPage(host), done_(std::move(done)), progress_(new QProgressBar), timer_(new QTimer(this)) {
    // With a tick every 500 ms the bar fills in ten seconds and then starts again at 0.
    progress_->setRange(0, 20);
    progress_->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Q(Tr("Generating certificate. This may take some time."))));
    layout->addWidget(progress_);
    layout->addStretch();
    timer_->setInterval(500);
    connect(timer_, &QTimer::timeout, this, [this] { Poll(); });
}

CertGenerationPage::~CertGenerationPage() {
    Cancel();
}

void CertGenerationPage::Start(int bits, std::chrono::seconds limit) {
    generation_ = std::make_unique<KeyGeneration>(bits, limit);
    progress_->setValue(0);
    timer_->start();
}

void CertGenerationPage::Poll() {
    if (!generation_)
        return;
    if (!generation_->Done()) {
        // It shows activity, not progress: nobody knows how long the search for primes takes.
        progress_->setValue(progress_->value() >= progress_->maximum() ? 0 : progress_->value() + 1);
        return;
    }
    // The timer stops before the callback, so a Start called from within done_ keeps its own timer
    // running. The move leaves generation_ empty, and a later Poll returns at once.
    timer_->stop();
    done_(std::move(generation_));
}

// Also works when nothing is running, as on destruction after a finished key.
void CertGenerationPage::Cancel() {
    timer_->stop();
    if (generation_)
        generation_->Cancel();
    generation_.reset();
}

} // namespace qx5
