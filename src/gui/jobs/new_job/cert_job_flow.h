#pragma once

#include "gui/jobs/new_job/cert_job_rules.h"
#include "gui/jobs/new_job/job_step_sequence.h"

#include <QPushButton>
#include <QTreeWidget>

namespace qx5 {

class PdxJobFlow;

/// The certificate jobs: the kind of job first, then the partner, the own certificates to send and perhaps the one
/// they replace; the contact data go on in `PdxJobFlow`. A revoke starts at the certificates and has no partner.
class CertJobFlow final : public JobFlow, public PartnerStepNeighbours {
public:
    CertJobFlow(JobWizardFrame& frame, NewJobContext& context, JobStepSequence& sequence, PdxJobFlow& contactData);

    /// Shows the page of the kinds of job.
    void Start();
    /// Takes the named partner for a job of `kind`, without the partner step; false when it cannot have one, which
    /// has been said.
    bool TakeGivenPartner(const std::string& keyCode, CertJobType kind);
    /// Shows the list of own certificates; `fill` lists them afresh, which clears the ticks.
    void ShowCertificates(bool fill);
    /// The job as the pages are left; null when none was made, which has been reported.
    JobPtr CreateJob();
    /// The replacement jobs of a revoke as the pages are left; false when none was made.
    bool CreateRevokeJobs(std::vector<JobPtr>& jobs) const;

    std::string PartnerDescription() const override;
    void PartnerChosen() override;
    void BeforePartner() override;
    void Next(NewJobStep shown) override;
    void Back(NewJobStep shown) override;

    CertJobType CertKind() const { return kind_; }
    void SetKind(CertJobType kind) { kind_ = kind; }
    /// The buttons of the job-kind page: deliver, request, contact data.
    std::vector<QPushButton*> CertKindButtons() const { return kindButtons_; }
    /// Group rows per own Odette ID, with a checkable row per certificate.
    QTreeWidget& Certificates() { return *certificates_; }
    QTreeWidget& OldCertificates() { return *oldCertificates_; }

private:
    void BuildKindPage();
    void ChooseKind(CertJobType kind);
    void ShowKinds();
    void ShowOldCertificates();
    void CertificatesNext();
    void OldCertificatesNext();
    void Fill(QTreeWidget& list);
    /// The ticked certificates of a list, in list order.
    std::vector<OwnCertChoice> Ticked(const QTreeWidget& list) const;
    CertJobValues Values() const;

    JobWizardFrame& frame_;
    NewJobContext& context_;
    JobStepSequence& sequence_;
    PdxJobFlow& contactData_;
    CertJobType kind_ = CertJobType::cjtDeliver;
    std::vector<QPushButton*> kindButtons_;
    QTreeWidget* certificates_;
    QTreeWidget* oldCertificates_;
    std::vector<OwnCertChoice> listed_; ///< what the rows of both lists stand for, by their index in it
    bool oldCertSelected_ = false;
};

} // namespace qx5
