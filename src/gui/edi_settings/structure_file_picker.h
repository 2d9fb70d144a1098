#pragma once

#include "common/settings/setting.h"
#include "edi/model/msg_infos.h"
#include "platform/enum_set.h"
#include "platform/files.h"

#include <QDialog>
#include <vector>

class QLabel;
class QListView;
class QModelIndex;
class QStackedWidget;
class QStandardItemModel;
class QToolButton;
class QTreeView;

namespace qx5 {

/// The kinds of structure file that the picker offers.
enum class TFileType {
    aftStdMsgs,   ///< base messages (.msg) of every class but flat files
    aftSubSets,   ///< .mss
    aftFlatFiles, ///< flat-file structures (.msg)
    aftConv,      ///< converters (.cnv)
};
using TFileTypes = EnumSet<TFileType>;

/// 0 icons, 1 list, 2 report.
inline constexpr Setting<int> kPickerViewStyle{"GUI|Dialogs|Msgs", 0, TSettingMode::smUser};

/// A file that the picker lists.
struct StructureFileEntry {
    Path path;
    TMsgInfos infos;
    SystemTime modified;
};

/// The files of "$MSGS$" of those kinds, by name. Subsets and converters exclude each other (subsets win); a converter
/// is listed only when it maps to `targetId` and from `sourceId`, where they are given. Unreadable files are left out.
std::vector<StructureFileEntry> ListStructureFiles(TFileTypes kinds, std::string_view targetId = {},
                                                   std::string_view sourceId = {});

/// Whether a subset or converter with this header fits the wanted target and source types.
bool FitsTypes(const TMsgInfos& infos, std::string_view targetId, std::string_view sourceId);

/// Lets the operator choose a structure, subset or converter file of "$MSGS$", with its class and description.
class TF_New final : public QDialog {
public:
    explicit TF_New(QWidget* parent = nullptr);
    ~TF_New() override;

    /// Lists the files and shows the dialog; after OK `FileName` is the chosen file.
    int ShowModal(TFileTypes fileTypes, std::string_view targetId = {}, std::string_view sourceId = {});
    /// Lists the files without showing the dialog.
    void Fill(TFileTypes fileTypes, std::string_view targetId = {}, std::string_view sourceId = {});

    const Path& FileName() const { return fileName_; }

    QStandardItemModel& Messages() const { return *model_; }
    /// Selects the row and shows its details.
    void Select(int row);
    QString MsgClassText() const;
    QString MsgInfoText() const;
    int ViewStyle() const;
    void SetViewStyle(int style);

    void accept() override;

private:
    void ShowDetails(const QModelIndex& index);

    QStandardItemModel* model_;
    QStackedWidget* views_;
    QListView* listView_;
    QTreeView* reportView_;
    QToolButton* styleButtons_[3];
    QLabel* Lb_MsgClass;
    QLabel* Lb_MsgInfo;
    std::vector<Path> FNames;
    Path fileName_;
};

} // namespace qx5
