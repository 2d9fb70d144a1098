/*
 * Gives tests typed access to the pages of a certificate wizard through a thin wrapper that looks
 * a page up anew on each call. Fields and SetFields treat the subject and alternative names pages
 * as one form, exchanged as a single CertFields value. The wrapper only refers to its wizard and
 * must not outlive it.
 */
#pragma once

#include "gui/certificates/cert_alt_names_page.h"
#include "gui/certificates/cert_data_source_page.h"
#include "gui/certificates/cert_fetch_page.h"
#include "gui/certificates/cert_identification_page.h"
#include "gui/certificates/cert_key_page.h"
#include "gui/certificates/cert_method_page.h"
#include "gui/certificates/cert_preview_page.h"
#include "gui/certificates/cert_store_page.h"
#include "gui/certificates/cert_subject_page.h"
#include "gui/certificates/cert_text_page.h"
#include "gui/certificates/cert_usage_page.h"
#include "gui/certificates/cert_wizard.h"

namespace qx5::test {

/// The pages of the certificate wizard, as the tests drive them.
struct CertWizardPages {
    // Being a reference, it lets the const methods below hand out pages that can be changed.
    TfmSelectCertWizard& wizard;

    // The page class and the WizardPage value must belong together, here and in the accessors
    // below.
    CertMethodPage& Methods() const { return wizard.PageOf<CertMethodPage>(WizardPage::tshSelectMethod); }
    CertStorePage& Store() const { return wizard.PageOf<CertStorePage>(WizardPage::tshSelectFromStore); }
    CertTextPage& Text() const { return wizard.PageOf<CertTextPage>(WizardPage::tshCreateFromText); }
    CertFetchPage& Fetch() const { return wizard.PageOf<CertFetchPage>(WizardPage::tshGetDirect); }
    CertIdentificationPage& Identification() const {
        return wizard.PageOf<CertIdentificationPage>(WizardPage::tshCommonNameIssuer);
    }
    CertPreviewPage& Preview() const { return wizard.PageOf<CertPreviewPage>(WizardPage::tshCertPreview); }
    CertUsagePage& Usages() const { return wizard.PageOf<CertUsagePage>(WizardPage::tshUsages); }
    CertDataSourcePage& DataSource() const {
        return wizard.PageOf<CertDataSourcePage>(WizardPage::tshNewDataOrFromExistingCert);
    }
    CertSubjectPage& Subject() const { return wizard.PageOf<CertSubjectPage>(WizardPage::tshSelectFields); }
    CertAltNamesPage& AltNames() const { return wizard.PageOf<CertAltNamesPage>(WizardPage::tshAlternativeSubject); }
    CertKeyPage& Key() const { return wizard.PageOf<CertKeyPage>(WizardPage::tshSelectAlgorithm); }

    /// The name fields of a new certificate or request, as its subject and alternative names pages hold them.
    CertFields Fields() const {
        CertFields fields;
        // Both pages read into the same object, so neither may reset what the other has filled in.
        Subject().Read(fields);
        AltNames().Read(fields);
        return fields;
    }
    // Hands the whole value to both pages, so a caller who wants to change one field starts from
    // what Fields() returns.
    void SetFields(const CertFields& fields) const {
        Subject().Show(fields);
        AltNames().Show(fields);
    }
};

// Takes a non-const reference, so the compiler refuses a temporary wizard that would leave the
// wrapper dangling.
inline CertWizardPages Pages(TfmSelectCertWizard& wizard) {
    return {wizard};
}

} // namespace qx5::test
