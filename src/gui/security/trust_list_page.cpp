/*
 * Shows the trust lists of the certificate database as a tree and lets the operator add, delete,
 * update and inspect them. The store list holds the real state: UpdateTSLList compares the rows
 * with it, and DescribeTsl turns each list into the texts and image of its row. Rows carry
 * TslRowData, from which the actions learn what is selected, and UpdateActions decides what may be
 * done with it. When an update finishes, a subscribed handler refreshes the rows and then the
 * actions. Adding and deleting are saved at once, so the page has nothing left to save.
 */
#include "gui/security/trust_list_page.h"

#include "common/dialogs/my_windows.h"
#include "common/settings/settings.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "gui/certificates/cert_preview_dialog.h"
#include "gui/certificates/cert_preview_rows.h"
#include "gui/options/page_helpers.h"
#include "gui/security/security_page_parts.h"
#include "gui/widgets/tree_list_view.h"
#include "platform/format.h"
#include "platform/text_match.h"
#include "security/validation/security_settings.h"

#include <QInputDialog>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace qx5 {
namespace {

// A list that has never been updated has a zero time and shows "-" instead of a meaningless date.
std::string UpdateTime(DateTime time) {
    return time.IsZero() ? std::string("-") : DateTimeToStrFmt(Tr("MM/DD/YYYY hh:mm"), time);
}

/// A row of the trust-list page: a list, or one of its certificates.
struct TslRowData final : RowData {
    // Set for certificate rows too, so that a certificate can be fetched from its list by index.
    TTSLStoreList::StorePtr store;
    int certIndex = -1; ///< -1 for the list's own row
};

// The tree page. The actions are created once and shared by the context menu and the tool bar, so
// enabling or disabling one affects both places.
class SecuritySourcesPage final : public OptionPage {
public:
    SecuritySourcesPage() : view_(new TreeListView(model_)) {
        model_.SetHeaders({Tr("Last update"), Tr("Next update")});
        model_.SetOrder(model_.Root(), ByCaption);
        FitColumns(*view_);
        view_->setAccessibleName(Q(Tr("Trusted Service Status Lists")));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view_);

        add_ = Action(Ico::add, Tr("Add TSL"), Tr("Add TSL"), [this] { AddTsl(); });
        delete_ = Action(Ico::remove, Tr("Delete"), Tr("Delete selected"), [this] { DeleteTsl(); });
        update_ = Action(Ico::refresh, Tr("Update TSLs"), Tr("Update TSLs"), [] {
            if (TTSLStoreList* list = TslList())
                list->Update({.forceDownload = true});
        });
        viewCert_ = Action(Ico::certificate, Tr("View certificate"), Tr("View certificate"), [this] { ViewCert(); });
        viewSigner_ = Action(Ico::certificate, Tr("View signer certificate"), Tr("View signer certificate"),
                             [this] { ViewSigner(); });
        view_->setContextMenuPolicy(Qt::ActionsContextMenu);
        view_->addActions({add_, update_, Separator(this), viewCert_, viewSigner_, Separator(this), delete_});
        // A double click opens only certificate rows; on other rows it keeps the tree's own
        // meaning.
        connect(view_, &QTreeView::doubleClicked, this, [this] {
            if (const TslRowData* selected = Selected(); selected && selected->certIndex >= 0)
                ViewCert();
        });
        // This belongs to the view's present selection model. Giving the view another model later
        // would replace that and cut the connection.
        connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateActions(); });

        // Loading fills the tree from the store list; saving is empty because AddTsl and DeleteTsl
        // write their changes themselves.
        Bind({.load = [this] { UpdateTSLList(); }, .save = [](auto&) {}});
        if (TTSLStoreList* list = TslList())
            // The handler runs on the main thread, and only while the page exists.
            finished_ = list->AddOnUpdateFinishedHandler([this] {
                UpdateTSLList();
                UpdateActions();
            });
        UpdateActions();
    }

    // The enabled states are worked out anew on each showing, since update_ depends on a setting
    // that is changed on another page.
    void BeforeShow(QToolBar& bar) override {
        for (QAction* action : {Separator(this), add_, delete_, viewCert_, Separator(this), update_})
            AddToolButton(bar, *action);
        UpdateActions();
    }

    TreeListModel& Model() { return model_; }

private:
    static bool ByCaption(const TreeRow& a, const TreeRow& b) {
        return CompareText(a.Content().caption, b.Content().caption) < 0;
    }

    QAction* Action(Ico image, const std::string& caption, const std::string& hint, std::function<void()> run) {
        auto* action = new QAction(Icon(image), Q(caption), this);
        action->setToolTip(Q(hint));
        connect(action, &QAction::triggered, this, std::move(run));
        return action;
    }

    // Gives null without a current row, and also for the error line and the "Certificates" group,
    // which are added without row data. The pointer belongs to the row and ends with it, so do not
    // keep it across a refresh of the tree.
    const TslRowData* Selected() const {
        const TreeRow* row = model_.RowAt(view_->currentIndex());
        return row ? row->Data<TslRowData>() : nullptr;
    }

    void UpdateActions() {
        const TslRowData* selected = Selected();
        // Checks for the store as well, so the expressions below may use it once this is true.
        const bool listRow = selected && selected->certIndex < 0 && selected->store;
        // A list can be deleted unless it is a TCertOdetteTSLStore or is being processed at the
        // moment.
        delete_->setEnabled(listRow && !dynamic_cast<const TCertOdetteTSLStore*>(selected->store.get()) &&
                            selected->store->Info().procState != TTSLProcessingState::tpsBusy);
        update_->setEnabled(Settings().Get(kUseTSL));
        viewCert_->setEnabled(selected && selected->certIndex >= 0);
        viewSigner_->setEnabled(listRow && selected->store->Info().sigCert.has_value());
    }

    std::optional<Certificate> SelectedCertificate() const {
        const TslRowData* selected = Selected();
        if (!selected || selected->certIndex < 0 || !selected->store)
            return std::nullopt;
        const CertificateList certificates = selected->store->Certificates();
        const auto index = static_cast<std::size_t>(selected->certIndex);
        // The list may have changed since the row was built, so the index is checked again: index
        // 5 in a list that now has 4 certificates gives none.
        return index < certificates.size() ? std::optional(certificates[index]) : std::nullopt;
    }

    void ViewCert() {
        if (const std::optional<Certificate> certificate = SelectedCertificate())
            CertificatePreviewDialog::Execute(*certificate, true, this);
    }

    /// The list's signer may join the trusted issuers, once the operator has seen it and it holds up.
    void ViewSigner() {
        const TslRowData* selected = Selected();
        if (!selected || selected->certIndex >= 0 || !selected->store)
            return;
        // A copy, because the dialogs below run an event loop in which a finished update can
        // replace rows and the list's information.
        const std::optional<Certificate> signer = selected->store->Info().sigCert;
        if (!signer)
            return;
        // A signer that may not sign certificates is of no use as an issuer, so it is only shown
        // and not offered for saving.
        if (!signer->Has(KeyUsage::CertificateSigning)) {
            CertificatePreviewDialog::Execute(*signer, true, this);
            return;
        }
        // Both a refusal and a certificate that cannot be displayed end here, as neither is mrYes.
        if (CertificatePreviewDialog::QueryCertificate(*signer, Tr("Save certificate"), this) != TModalResult::mrYes)
            return;
        if (MayTrustSigner(*signer))
            CertDB().AddCertificate(*signer, TCertDBStore::csUserCA);
        else
            MyWin().ShowError(Tr("Certificate is not valid."));
    }

    // Compares the store pointers and not the names, so two lists with the same name keep their
    // own rows. Only top-level rows are searched, since lists are not nested.
    TreeRow* FindListItem(const TTSLStoreList::StorePtr& store) {
        for (const RowRef& row : model_.Root().Children())
            if (const auto* data = row->Data<TslRowData>(); data && data->certIndex < 0 && data->store == store)
                return row.get();
        return nullptr;
    }

    // Brings the rows into line with the store list instead of rebuilding the tree, so the row of
    // a list that stays is kept. Rows are removed first, then added or updated.
    void UpdateTSLList() {
        TTSLStoreList* list = TslList();
        if (!list)
            return;
        const TTSLStoreList::StoreList stores = list->Stores();
        // Rows of lists that are gone go too.
        std::vector<TreeRow*> gone;
        // The rows are collected first and removed afterwards, since removing them here would
        // change the sequence being walked.
        for (const RowRef& row : model_.Root().Children())
            if (const auto* data = row->Data<TslRowData>();
                data && std::ranges::find(stores, data->store) == stores.end())
                gone.push_back(row.get());
        for (TreeRow* row : gone)
            model_.Remove(*row);
        for (const TTSLStoreList::StorePtr& store : stores) {
            TreeRow* row = FindListItem(store);
            if (!row) {
                auto data = std::make_shared<TslRowData>();
                data->store = store;
                const RowRef added = model_.Add(model_.Root(), {.caption = store->GetName(), .data = data});
                // Only a new row is set to expanded; an existing one keeps the state it has.
                model_.SetExpanded(*added, true);
                row = added.get();
            }
            UpdateItem(*row, *store);
        }
        // The view is told last, when the rows have their children again.
        for (const RowRef& row : model_.Root().Children())
            if (row->Expanded())
                view_->Expand(*row);
    }

    void UpdateItem(TreeRow& row, const TTSLStoreList::StorePtr::element_type& store) {
        const CertificateList certificates = store.Certificates();
        const TslRowText text = DescribeTsl(store.Info(), store.GetName(), certificates, Settings().Get(kUseTSL));
        model_.Update(row, [&](RowContent& content) {
            content.caption = text.caption;
            content.image = text.image;
            content.texts = {text.lastUpdate, text.nextUpdate};
        });
        // The children are rebuilt on every update, so a selected certificate row does not survive
        // it. Callers therefore run UpdateActions afterwards.
        model_.RemoveChildren(row);
        // The error takes the width of all three columns and stands above the certificates, which
        // may still be there from an earlier download.
        if (!text.error.empty())
            model_.Add(row, {.caption = text.error, .span = 3, .painter = RowPainter::multiLine});
        if (text.issuers.empty())
            return;
        const RowRef group = model_.Add(row, {.caption = Tr("Certificates"), .image = Ico::certificate});
        model_.SetOrder(*group, ByCaption);
        model_.SetExpanded(*group, true);
        const auto* listData = row.Data<TslRowData>();
        // DescribeTsl adds one issuer per certificate in the same order, so i is also the index in
        // the list's certificates. Sorting affects only the display: with "Z" at 0 and "A" at 1,
        // "A" is shown first and still carries 1.
        for (std::size_t i = 0; i < text.issuers.size(); ++i) {
            auto data = std::make_shared<TslRowData>();
            data->store = listData->store;
            data->certIndex = static_cast<int>(i);
            // The first text is left empty because a certificate has no last update; its end of
            // validity stands in the "Next update" column.
            model_.Add(*group, {.caption = text.issuers[i].name,
                                .texts = {"", text.issuers[i].validTo},
                                .image = Ico::certificate,
                                .data = data});
        }
        view_->Expand(*group);
    }

    void AddTsl() {
        bool accepted = false;
        const std::string entered =
            Trim(QInputDialog::getText(this, Q(Tr("Enter TSL URL")),
                                       Q(Tr("Enter the full URL (including \"http://\" or \"https://\") of the TSL "
                                            "you want to add.")),
                                       QLineEdit::Normal, {}, &accepted)
                     .toStdString());
        if (!accepted)
            return;
        // Surrounding spaces are already trimmed, so a pasted address does not fail over them.
        if (!IsTslAddress(entered)) {
            MyWin().ShowError(Format(Tr("\"%s\" is not a valid URL. Please enter a valid URL including \"http://\" or "
                                        "\"https://\"."),
                                     entered));
            return;
        }
        TTSLStoreList* list = TslList();
        if (!list)
            return;
        try {
            // If adding or saving throws, the message is shown and no update is started.
            list->Add(entered);
            list->Save();
        } catch (const std::exception& error) {
            MyWin().ShowError(error.what());
            return;
        }
        list->Update({});
        // The row appears at once, and the finished handler fills in the rest when the update is
        // done.
        UpdateTSLList();
        UpdateActions();
    }

    void DeleteTsl() {
        // A list may have become busy since the last selection change, so the delete action's
        // state is refreshed before it is relied on below.
        UpdateActions();
        const TslRowData* selected = Selected();
        TTSLStoreList* list = TslList();
        if (!delete_->isEnabled() || !selected || !list)
            return;
        if (MyWin().MessageDialog({.title = Tr("Delete entry?"),
                                   .text = Tr("Do you really want to delete the selected TSL?"),
                                   .buttons = {TModalResult::mrYes, TModalResult::mrNo},
                                   .type = TMsgDlgType::mtConfirmation}) != TModalResult::mrYes)
            return;
        const TTSLStoreList::StorePtr store = selected->store;
        list->Delete(store);
        list->Save();
        CertDB().Trust().UpdateValidator();
        // The row is looked up anew, as it may have gone in the meantime.
        if (TreeRow* row = FindListItem(store))
            model_.Remove(*row);
        UpdateActions();
    }

    // Declared before view_, whose initializer takes it.
    TreeListModel model_;
    TreeListView* view_;
    QAction* add_;
    QAction* delete_;
    QAction* update_;
    QAction* viewCert_;
    QAction* viewSigner_;
    // The last member, so it is destroyed first, while the model that its handler uses still
    // exists.
    Subscription finished_;
};

} // namespace

bool MayTrustSigner(const Certificate& certificate) {
    // A self-signed certificate has no other issuer to be checked against, so it does not go
    // through the validation; every other one must come out as cvOk.
    if (certificate.IsSelfSigned())
        return true;
    return CertDB().Trust().Validate(certificate).detail == TValidityDetail::cvOk;
}

bool IsTslAddress(const std::string& text) {
    const QUrl url(Q(text), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

// Works only from its arguments and touches no widget, so the row's content can be tested without
// the page.
TslRowText DescribeTsl(const TSLInfo& info, const std::string& name, const CertificateList& certificates,
                       bool tslsInUse) {
    using enum TTSLProcessingState;
    TslRowText text{
        .caption = name, .lastUpdate = UpdateTime(info.lastUpdate), .nextUpdate = UpdateTime(info.nextUpdate)};
    switch (info.procState) {
    // A list that is not ready yet looks active while trust lists are in use and switched off
    // otherwise; the setting does not affect the image of the other states.
    case tpsNotReady: text.image = tslsInUse ? Ico::active : Ico::trustListOff; break;
    case tpsBusy: text.image = Ico::active; break;
    case tpsReady: text.image = Ico::trustList; break;
    case tpsError: text.image = Ico::error; break;
    }
    text.error = info.lastError.Shown();
    // The order must stay that of the given certificates, because the page uses the position as
    // the certificate's index.
    for (const Certificate& certificate : certificates)
        text.issuers.push_back(
            {IssuedName(certificate.Subject()), DateTimeToStr(DateTime::FromSystem(certificate.NotAfter()))});
    return text;
}

// The parentId is the id of the sheet from SecurityOptionSheet, so the two must change together.
// There is no save button, as the page's changes take effect at once.
OptionSheet SecuritySourcesOptionSheet() {
    return {.id = "SecTSL",
            .parentId = "SecMain",
            .caption = [] { return Tr("Trusted Service Status Lists"); },
            .treeCaption = [] { return Tr("TSLs"); },
            .image = Ico::trustList,
            .showSaveButton = false,
            .createFrame = [] { return std::make_unique<SecuritySourcesPage>(); }};
}

} // namespace qx5
