#pragma once

#include "engdat/engdat_types.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace qx5 {

class TEngDatFieldGroup;
class TEngDatSetAbstract;
class TfrEngdatFiles;

/// The edits of one contact, each bound to a contact field.
class TfrEngContact : public QWidget {
public:
    struct Row {
        const char* name;
        const char* caption; ///< empty for a further line of the row above
        int field;
    };
    TfrEngContact(const std::vector<Row>& rows, QWidget* parent = nullptr);

    QLineEdit* Edit(int field) const;
    /// The fields of the frame, in its order.
    const std::vector<int>& Fields() const { return fields_; }
    /// Shows or hides the row of a field together with its caption.
    void ShowField(int field, bool visible);

private:
    std::vector<int> fields_;
    std::vector<QLineEdit*> edits_;
    std::vector<QLabel*> labels_;
};

/// The header and naming options of versions 1 and 2.
class TfrEngEnhancedV1V2 : public QWidget {
public:
    explicit TfrEngEnhancedV1V2(QWidget* parent = nullptr);

    QComboBox ComboBox_V1V2A_AbsenderID;
    QWidget GridPanel4;
    QLineEdit Edit_V1V2a_AbsenderPartnervorgabe;
    QLineEdit Edit_V1V2A_RuecksendeAdr;
    QComboBox ComboBox_V1V2A_EmpfaengerID;
    QWidget GridPanel5;
    QLineEdit Edit_V1V2a_EmpfaengerPartnervorgabe;
    QLineEdit Edit_V1V2a_WeiterleitungsAdr;
    QComboBox ComboBox_V1V2A_CharEncoding;
    QComboBox ComboBox_V1V2A_Compression;
    QLineEdit Edit_V1V2A_FreieStellen;
    QComboBox ComboBox_V1V2A_Stempel;
    QLabel Label_GaliaStartwert;
    QLineEdit Edit_V1V2A_GaliaStartwert;
    std::vector<QLabel*> sections; ///< the section captions

    void SenderIDChange();
    void ReceiverIDChange();
    void StempelChange();
};

/// Edits a set of ENGDAT settings: version, contacts, header and naming options, and optionally the template file
/// description. The set is borrowed, and every save writes through to it.
class TfrEngdatEdit : public QWidget {
public:
    explicit TfrEngdatEdit(QWidget* parent = nullptr);

    void InitFrame(bool showFiles);
    void SetEngDatSet(TEngDatSetAbstract* aEngDat);
    /// Binds another set, such as the same settings under a new key, without showing anything anew. The next save
    /// writes every field.
    void ReplaceEngDatSet(TEngDatSetAbstract* aEngDat);
    TEngDatSetAbstract* EngDatSet() const { return EngDat; }

    void LoadData();
    void SaveData();
    /// Hides the version choice, where the version is given, as in a send job.
    void HideHeader() { Panel_EngDatHead.setVisible(false); }

    QComboBox* ComboBox_EngDatVersion;

private:
    void BuildV1V2();
    void BuildV3();
    void LoadEngdatV0();
    void LoadEngdatV1();
    void LoadEngdatV2();
    void LoadEngdatV3();
    void SaveEngDatV1();
    void SaveEngDatV2();
    void SaveEngdatV3();
    void ComboBox_EngDatVersionChange();
    void ComboBox_V3_StempelChange();

    static void LoadContact(const TfrEngContact& frame, const TEngDatFieldGroup& contact, bool withRouting);
    /// Writes a field whose text differs from the set's, or every field after a change of version or set.
    void Put(TEngDatFieldGroup& group, int index, const std::string& text);
    void SaveContact(const TfrEngContact& frame, TEngDatFieldGroup& contact, const std::function<bool(int)>& which);
    /// "Time stamp" or Galia numbering with its prefix, and the user part of the file name.
    void LoadNaming(QComboBox& stamp, QLineEdit& start, QLineEdit& userPart);
    void SaveNaming(const QComboBox& stamp, const QLineEdit& start, const QLineEdit& userPart);

    TEngDatSetAbstract* EngDat = nullptr; ///< borrowed
    bool fShowFiles = false;
    TEngDatVersion loadedVersion_ = TEngDatVersion::VUnknown;
    bool writeAll_ = false;
    bool senderWritten_ = false;
    std::string shownUserPart_; ///< what the user filename edit showed after loading

    QWidget Panel_EngDatHead;
    QStackedWidget PageControl1;
    QWidget TabSheet_EngDatV1V2;
    QWidget TabSheet_EngDatV3;
    QTabWidget PageControl_EngV1V2;
    QTabWidget PageControl_EngV3;
    TfrEngContact* frSDEV1;
    TfrEngContact* frRDEV1;
    TfrEngEnhancedV1V2* frEngEnhancedV1V21;
    TfrEngdatFiles* frEngdatFiles1;
    TfrEngContact* frSDEV3;
    TfrEngContact* frRDEV3;
    TfrEngdatFiles* frEngdatFiles2;
    QWidget* detailsV3_;
    QLineEdit Edit_V3a_CharSet;
    QLineEdit Edit_V3a_Language;
    QComboBox ComboBox_V3a_FileCompression;
    QLineEdit Edit_V3_FreieStellen;
    QComboBox ComboBox_V3_Stempel;
    QLabel Label_V3_GaliaStartwert;
    QLineEdit Edit_V3_GaliaStartwert;
    std::vector<QLabel*> sectionsV3_;
};

} // namespace qx5
