#pragma once

#include "edi/messages/labels/vda4902_field.h"

#include <functional>
#include <memory>
#include <vector>

namespace qx5 {

/// The level of a label in the shipment that a VDA 4913 message describes.
enum class LabelLevel { TransID, LieferID, PosID, PackID };

/// The package-label count of a delivery note or a position, for field 7.
struct TVDA4902ExtraData {
    int AnzPack = 0;
};

/// The numbers of a master package: first and last package number, and how many masters there are.
struct MasterRange {
    std::string first;
    std::string last;
    std::string count;
};

/// One VDA 4902 transport label. Labels form a tree that follows the shipment, and a label shows every field that it
/// does not define itself from its parent: the receiver, set once on the transport label, appears on every package
/// label below it.
class TVDA4902 {
public:
    static constexpr int kMaxFields = 18;

    /// A root label.
    explicit TVDA4902(bool useKLT) : useKLT_(useKLT) {}
    /// A child label of `parent`, of its kind.
    explicit TVDA4902(TVDA4902* parent) : parent_(parent), useKLT_(parent->useKLT_) {}

    /// The label's own field of that number, else its parent's; none when no label up the chain has one.
    TVDA4902Field* GetFields(int index) const;
    /// The label's own field of that number; none when it has none.
    TVDA4902Field* OwnField(int index) const;
    /// Creates an own field of that number unless the label has one, and gives it.
    TVDA4902Field& AddField(int index, int language);
    /// The same, and sets its value. This is how labels are filled.
    TVDA4902Field& AddField(int index, std::string value, int language);
    /// An inherited field of that number becomes visible again.
    void DeleteField(int index);
    /// A label beside this one, with its own fields made anew in that language from their values. Level and print
    /// flag come along; the master flag, data, arrival, titles that callers set and later bar-code changes do not.
    std::unique_ptr<TVDA4902> Clone(int language) const;

    /// Draws the frame and the fields with the label's corner at `offset`.
    void Draw(ICanvas& canvas, CanvasPoint offset);
    void PrintFrame(ICanvas& canvas) const;

    /// Level of the label in the shipment.
    LabelLevel ID() const { return id_; }
    void SetID(LabelLevel id) { id_ = id; }
    /// Master label of a group of packages.
    bool IsMaster() const { return isMaster_; }
    void SetMaster(bool master) { isMaster_ = master; }
    /// Selected for printing.
    bool Print() const { return print_; }
    void SetPrint(bool print) { print_ = print; }
    /// The package count of a delivery note or position.
    std::optional<TVDA4902ExtraData> Data() const { return data_; }
    void SetData(TVDA4902ExtraData data) { data_ = data; }
    /// The package numbers of a master template.
    const std::optional<MasterRange>& Range() const { return masterRange_; }
    void SetRange(MasterRange range) { masterRange_ = std::move(range); }
    /// Arrival date and time of a transport.
    const std::string& Arrival() const { return arrival_; }
    void SetArrival(std::string arrival) { arrival_ = std::move(arrival); }

    TVDA4902* Parent() const { return parent_; }
    bool UseKLT() const { return useKLT_; }

private:
    LabelLevel id_ = LabelLevel::TransID;
    bool isMaster_ = false;
    bool print_ = false;
    std::optional<TVDA4902ExtraData> data_;
    std::optional<MasterRange> masterRange_;
    std::string arrival_;
    std::vector<std::unique_ptr<TVDA4902Field>> created_;
    CanvasPoint offset_;
    TVDA4902* parent_ = nullptr;
    bool useKLT_;
};

/// The page formats. What they mean depends on the kind of label.
enum class TVDA4902PrintFormat { pfA5, pfA4_1, pfA4_2 };

/// The format's name for labels of that kind, translated.
std::string FormatCaption(TVDA4902PrintFormat format, bool useKLT);

/// Called with the labels drawn so far and all that are to be drawn.
using LabelProgress = std::function<void(int done, int total)>;

/// Prints the labels of the list that are selected, in list order, one, two or four to a page, on the current printer.
/// False, and no print job, when none is selected.
bool Print4902(TVDA4902PrintFormat format, const std::vector<TVDA4902*>& labels, bool useKLT, std::string_view title,
               const LabelProgress& progress = {});

} // namespace qx5
