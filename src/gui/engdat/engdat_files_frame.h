#pragma once

#include "engdat/engdat_types.h"

#include <QGridLayout>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QPlainTextEdit;

namespace qx5 {

class TEngDatSetAbstract;

/// How a file field is edited.
enum class EngFieldType { edit, memo };

struct EngFieldDescription {
    std::string caption; ///< translated
    EngFieldType type;
};

/// The caption and editor of a file field, for indexes 0 to 28.
std::optional<EngFieldDescription> EngFieldInfo(int index);

/// One file description of a set: an editor per field that the set's version has.
class TfrEngdatFiles : public QWidget {
public:
    explicit TfrEngdatFiles(QWidget* parent = nullptr);
    ~TfrEngdatFiles() override;

    /// Binds the set and builds the editors of the version; `VUnknown` takes the set's. Version 0 builds nothing.
    void InitFrame(TEngDatSetAbstract* eng, TEngDatVersion version);
    /// Binds another set, keeping what the editors hold.
    void Rebind(TEngDatSetAbstract* eng) { engdat = eng; }
    /// Fills the editors from the description with this sequence number.
    void LoadFile(int seqNum);
    /// Writes the editors back into the description last loaded.
    void SaveFile();
    /// Rebuilds for the set's version when it has changed, and shows the template description.
    void VersionChange();

    TEngDatVersion LastVersion() const { return lastVersion; }
    int FieldCount() const { return static_cast<int>(scrList.size()); }

private:
    struct FieldEditor;

    void Rebuild();

    std::vector<std::unique_ptr<FieldEditor>> scrList;
    int seq = 0;
    TEngDatVersion lastVersion = TEngDatVersion::EngDatNotActive;
    TEngDatSetAbstract* engdat = nullptr; ///< borrowed
    QWidget* rows_;
    QGridLayout* GridPanel1;
};

} // namespace qx5
