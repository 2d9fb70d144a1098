#pragma once

#include "engdat/engpart/engpart_records.h"

#include <QObject>
#include <array>

class QButtonGroup;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QWidget;

// Controls of the partner profile dialogs that edit the ENGDAT settings of a location and the compression and
// encryption used towards the partner.

namespace qx5 {

/// A choice among radio buttons in a titled group, by index.
class RadioChoice {
public:
    RadioChoice(const char* name, const char* caption, std::initializer_list<const char*> items);
    QGroupBox* Box() const { return box_; }
    int Index() const;
    void SetIndex(int index);
    QButtonGroup& Group() const { return *group_; }

private:
    QGroupBox* box_;
    QButtonGroup* group_;
};

/// Compression method, key mode and keys.
class KompressionControls {
public:
    /// Adds them to `form`, with `besideCompression` (if any) on the compression's row.
    void Build(QFormLayout& form, QWidget* besideCompression = nullptr);
    void Show(const engpart::Kompression& kompression);
    void Store(engpart::Kompression& kompression) const;
    QComboBox& Compression() const { return *compression_; }

private:
    QComboBox* compression_ = nullptr;
    QComboBox* keyMode_ = nullptr;
    QPlainTextEdit* keys_ = nullptr;
};

/// Character set, ENGDAT version, forwarding and the five-character file ID of a location.
class EngdatSiteControls : public QObject {
public:
    EngdatSiteControls();

    /// What a dialog adds to its ENGDAT page.
    struct PageExtras {
        QWidget* beforeVersion = nullptr; ///< on the left, between the character set and the ENGDAT version
        QWidget* belowVersion = nullptr;  ///< on the left, under the ENGDAT version
        QFormLayout* above = nullptr;     ///< on the right, above the forwarding
    };
    /// The ENGDAT page: character set and version on the left; forwarding and the file ID that it uses on the right.
    QWidget* BuildPage(const PageExtras& extras);

    void Show(const engpart::Anschrift3& site);
    void Store(engpart::Anschrift3& site) const;
    /// Fills an edited file ID up to five characters with "0".
    void PadDataKey();

private:
    void EnableDataKey();

    RadioChoice font_;
    RadioChoice version_;
    RadioChoice forwarding_;
    QLineEdit* dataKey_;
    QLabel* dataKeyCaption_;
    bool dataKeyEdited_ = false;
};

/// The ENGDAT version index a location shows: its number − 1, the first when the text is no version.
int EngdatVersionIndex(const AnsiString& verEngDat);

} // namespace qx5
