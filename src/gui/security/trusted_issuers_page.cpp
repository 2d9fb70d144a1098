/*
 * Builds the options page that lists trusted issuers in two groups, the operator's own
 * certificates and the shipped ones, to view, add and delete them. The database holds the state:
 * rows keep references only, and adding or deleting writes to it at once and then rebuilds the
 * tree. Deleting is limited to the operator's group. AddTrustedIssuer is not tied to the page, so
 * its checks apply to other callers as well.
 */
#include "gui/security/trusted_issuers_page.h"

#include "common/dialogs/my_windows.h"
#include "foundation/dates.h"
#include "gui/certificates/cert_preview_dialog.h"
#include "gui/certificates/cert_wizard.h"
#include "gui/options/page_helpers.h"
#include "gui/security/security_page_parts.h"
#include "gui/widgets/tree_list_view.h"
#include "platform/format.h"

#include <QToolBar>
#include <QVBoxLayout>

namespace qx5 {
namespace {

/// A certificate row of the trusted-issuer page.
struct IssuerRowData final : RowData {
    // Enough to find the certificate again: ViewCert loads the full one by it, and DeleteCert
    // removes by it.
    TCertReference reference;
};

class SecurityCertsPage final : public OptionPage {
public:
    SecurityCertsPage() : view_(new TreeListView(model_)) {
        model_.SetHeaders({Tr("Valid from"), Tr("Valid to")});
        FitColumns(*view_);
        view_->setAccessibleName(Q(Tr("Trusted issuer CA and Root certificates")));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view_);
        delete_ = new QAction(Icon(Ico::remove), Q(Tr("Delete certificate")), this);
        delete_->setToolTip(delete_->text());
        connect(delete_, &QAction::triggered, this, [this] { DeleteCert(); });
        addCert_ = new QAction(Icon(Ico::add), Q(Tr("Add certificate")), this);
        addCert_->setToolTip(addCert_->text());
        connect(addCert_, &QAction::triggered, this, [this] { AddCert(); });
        viewCert_ = new QAction(Icon(Ico::certificate), Q(Tr("View certificate")), this);
        viewCert_->setToolTip(viewCert_->text());
        connect(viewCert_, &QAction::triggered, this, [this] { ViewCert(); });
        connect(view_, &QTreeView::doubleClicked, this, [this] { ViewCert(); });
        view_->setContextMenuPolicy(Qt::ActionsContextMenu);
        view_->addActions({addCert_, Separator(this), viewCert_, Separator(this), delete_});
        connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateActions(); });
        // Saving has nothing to do, as AddCert and DeleteCert have already written to the
        // database; the sheet shows no save button either.
        Bind({.load = [this] { UpdateList(); }, .save = [](auto&) {}});
        UpdateActions();
    }

    void BeforeShow(QToolBar& bar) override {
        for (QAction* action : {Separator(this), addCert_, viewCert_, delete_})
            AddToolButton(bar, *action);
        UpdateActions();
    }

private:
    static bool ByCaption(const TreeRow& a, const TreeRow& b) {
        return CompareText(a.Content().caption, b.Content().caption) < 0;
    }

    void UpdateList() {
        // Cleared before the database is looked up, so that without one the page is empty rather
        // than out of date.
        model_.RemoveChildren(model_.Root());
        TCertDB* database = FindCertDB();
        if (!database)
            return;
        // Adds a heading with the certificates of one store below it. The heading's row is
        // returned because UpdateActions needs the user group's to tell what may be deleted.
        const auto group = [&](const char* caption, TCertDBStore store) {
            const RowRef row = model_.Add(
                model_.Root(),
                {.caption = Tr(caption), .image = Ico::certificate, .span = 3, .painter = RowPainter::header});
            model_.SetOrder(*row, ByCaption);
            model_.SetExpanded(*row, true);
            for (const TCertReference& reference : database->GetCertRefsFromStore(store)) {
                auto data = std::make_shared<IssuerRowData>();
                data->reference = reference;
                model_.Add(*row, {.caption = reference.GetCommonName(),
                                  .texts = {DateTimeToStr(reference.validFrom), DateTimeToStr(reference.validTo)},
                                  .image = Ico::certificate,
                                  .data = data});
            }
            view_->Expand(*row);
            return row;
        };
        user_ = group(TrNoop("User defined issuer certificates"), TCertDBStore::csUserCA);
        internal_ = group(TrNoop("!QX5 default issuer certificates"), TCertDBStore::csDefaultCA);
    }

    const TreeRow* Selected() const { return model_.RowAt(view_->currentIndex()); }

    void UpdateActions() {
        const TreeRow* row = Selected();
        // A heading hangs below the root and a shipped certificate below internal_, so comparing
        // the parent with user_ leaves only the operator's own certificates deletable.
        delete_->setEnabled(row && user_ && row->Parent() == user_.get());
        viewCert_->setEnabled(row != nullptr);
    }

    void AddCert() {
        TfmSelectCertWizard wizard(this);
        wizard.Values().mode = TSelectCertMode::smoCAOnly;
        wizard.Values().selectMethods = {TSelectCertMethod::scmFile, TSelectCertMethod::scmWinStore};
        if (wizard.exec() != QDialog::Accepted || !wizard.Values().cert)
            return;
        // The result is not needed: a refusal was either shown to the operator or was the
        // operator's own answer, and the list is rebuilt in both cases.
        AddTrustedIssuer(*wizard.Values().cert);
        UpdateList();
        UpdateActions();
    }

    void ViewCert() {
        const TreeRow* row = Selected();
        // The headings are added without data, so a double click on one ends here.
        const auto* data = row ? row->Data<IssuerRowData>() : nullptr;
        if (!data)
            return;
        if (const std::optional<Certificate> certificate = CertDB().GetCert(data->reference))
            CertificatePreviewDialog::Execute(*certificate, true, this);
    }

    void DeleteCert() {
        // Brings the action's state up to date, as the check below relies on it: enabled means a
        // row of the user group, and those rows carry the IssuerRowData read afterwards.
        UpdateActions();
        const TreeRow* row = Selected();
        if (!delete_->isEnabled() || !row)
            return;
        // Copied before the question, so that the deletion does not depend on the row while the
        // dialog is open.
        const TCertReference reference = row->Data<IssuerRowData>()->reference;
        if (MyWin().MessageDialog({.title = Tr("Delete certificate?"),
                                   .text = Tr("Delete certificate from store?"),
                                   .buttons = {TModalResult::mrYes, TModalResult::mrNo},
                                   .type = TMsgDlgType::mtConfirmation}) == TModalResult::mrYes)
            CertDB().DeleteCertificate(reference);
        UpdateList();
        UpdateActions();
    }

    // Must stay declared before view_: members are built in this order, and the view's constructor
    // takes the model.
    TreeListModel model_;
    TreeListView* view_;
    QAction* delete_;
    QAction* addCert_;
    QAction* viewCert_;
    RowRef user_;
    RowRef internal_;
};

} // namespace

bool AddTrustedIssuer(const Certificate& certificate) {
    TCertDB& database = CertDB();
    // The user store comes first, so a certificate that is in both stores is refused here without
    // the question below.
    if (database.IsCertificatePresent(certificate, TCertDBStore::csUserCA)) {
        MyWin().ShowMessage(Tr("The selected certificate is already present in the user defined certificates."));
        return false;
    }
    // The dialog appears only for a certificate among the defaults, and any result but mrYes then
    // adds nothing.
    if (database.IsCertificatePresent(certificate, TCertDBStore::csDefaultCA) &&
        MyWin().MessageDialog(
            {.title = Tr("Certificate already in default certificates"),
             .text = Tr("The selected certificate is already present in the default certificates. Add certificate "
                        "anyway?"),
             .buttons = {TModalResult::mrYes, TModalResult::mrNo},
             .type = TMsgDlgType::mtConfirmation}) != TModalResult::mrYes)
        return false;
    // The private key, if the certificate came with one, is not passed to the store.
    database.AddCertificate(certificate.WithoutKey(), TCertDBStore::csUserCA);
    return true;
}

OptionSheet SecurityCertsOptionSheet() {
    return {.id = "SecCerts",
            .parentId = "SecMain",
            .caption = [] { return Tr("Trusted issuer CA and Root certificates"); },
            .treeCaption = [] { return Tr("Trusted issuers"); },
            .image = Ico::certificate,
            .showSaveButton = false,
            .createFrame = [] { return std::make_unique<SecurityCertsPage>(); }};
}

} // namespace qx5
