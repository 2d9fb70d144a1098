#pragma once

#include "common/partners/partner_db.h"

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

namespace qx5 {

class TfrPartnerEditPage;

/// One problem that a page found in its input, with the control to put the focus on, if any.
struct EditProblem {
    std::string text; ///< translated
    QWidget* control = nullptr;
};
using EditProblems = std::vector<EditProblem>;

/// What the pages of one dialog share, so that one page can follow another's settings. A partner type that needs it
/// registers a class derived from this; the dialog makes one, empty, for each run.
struct TPartnerSharedData {
    virtual ~TPartnerSharedData() = default;
};

/// A change that one page announces to the others of its dialog.
struct TPartnerChange {
    virtual ~TPartnerChange() = default;
};

/// The first line of the partner's notes, which the notes page and a main page that shows it keep alike.
struct TFirstLineChanged final : TPartnerChange {
    explicit TFirstLineChanged(std::string line) : firstLine(std::move(line)) {}
    std::string firstLine;
};

/// What a page asks of the dialog that holds it.
class PartnerEditPageHost {
public:
    /// Tells every other page of the change.
    virtual void NotifyChanges(TfrPartnerEditPage& sender, std::unique_ptr<TPartnerChange> change) = 0;
    virtual TPartnerSharedData* SharedData() const = 0;

protected:
    ~PartnerEditPageHost() = default;
};

/// A page of the partner edit dialog. The dialog calls, in this order: `InitPage` once it is placed, then
/// `UpdateSharedData`; for an existing partner `LoadFromDB` and `UpdateSharedData` again; `BeforeShow` whenever the
/// operator switches to it; `ValidateInput` when it is left, shown and on OK; and after OK `SaveToDB`, by which time
/// the shared data is gone.
class TfrPartnerEditPage : public QWidget {
public:
    explicit TfrPartnerEditPage(QWidget* parent = nullptr);

    virtual void BeforeShow() {}
    virtual void InitPage(bool /*isNewPartner*/) {}
    /// Fills the controls from the record.
    virtual void LoadFromDB(TPartnerDB& partner) = 0;
    /// Another page of the dialog announced a change.
    virtual void OnChangeNotification(TfrPartnerEditPage& /*sender*/, const TPartnerChange& /*change*/) {}
    /// Writes the controls into the record; saving the record is the caller's.
    virtual void SaveToDB(TPartnerDB& partner) = 0;
    /// The page's caption in the page list, translated.
    virtual std::string TreeTitle() const = 0;
    /// Copies what other pages depend on into the shared data.
    virtual void UpdateSharedData() {}
    /// Appends one entry per problem. Errors keep the dialog open; warnings are only shown.
    virtual void ValidateInput(EditProblems& /*errors*/, EditProblems& /*warnings*/) {}

    bool firstView = true; ///< until it has been shown once, or OK was pressed
    PartnerEditPageHost* parentDialog = nullptr;

    /// The dialog's shared data as the type registered it; null when it has none of that class.
    template <typename T>
    T* GetSharedData() const {
        return dynamic_cast<T*>(SharedData());
    }

protected:
    /// Hands the change to the dialog, which tells the other pages.
    void NotifyChanges(std::unique_ptr<TPartnerChange> change);
    /// Sets the enabled state of the page and of everything on it.
    void DisableAll() { SetAllEnabled(false); }
    void EnableAll() { SetAllEnabled(true); }

private:
    TPartnerSharedData* SharedData() const;
    void SetAllEnabled(bool enabled);
};

} // namespace qx5
