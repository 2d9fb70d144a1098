#pragma once

#include "gui/certificates/cert_wizard_values.h"

#include <QWidget>

namespace qx5 {

/// What a page of the certificate wizard may ask of the wizard around it.
class CertWizardHost {
public:
    virtual CertWizardValues& Values() = 0;
    virtual WizardPage Page() const = 0;
    /// Shows a page.
    virtual void GoTo(WizardPage page) = 0;
    /// Goes where the values lead from `page` (`AfterPage`), or finishes.
    virtual void GoOn(WizardPage page) = 0;
    /// As the Next button does.
    virtual void Next() = 0;
    virtual void EnableNext(bool enabled) = 0;
    virtual void EnableBack(bool enabled) = 0;
    /// The chain that a server presented, its own certificate first; empty for any other way.
    virtual CertificateList& FetchedChain() = 0;

protected:
    ~CertWizardHost() = default;
};

/// Whether the wizard's Next and Back buttons may be pressed on a page as it is shown.
struct PageButtons {
    bool next = true;
    bool back = true;
};

/// A page of the certificate wizard: it fills itself as it is shown and checks what it holds on Next.
class CertWizardPage : public QWidget {
public:
    explicit CertWizardPage(CertWizardHost& host) : host_(host) {}

    virtual PageButtons Enter() = 0;
    /// Next was pressed on this page: goes on, or stays where what it holds does not do.
    virtual void Next() { host_.GoOn(host_.Page()); }

protected:
    CertWizardHost& Host() const { return host_; }
    CertWizardValues& Values() const { return host_.Values(); }

private:
    CertWizardHost& host_;
};

} // namespace qx5
