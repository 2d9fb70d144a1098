#pragma once

#include "edi/messages/labels/label_choices.h"
#include "edi/messages/labels/label_tables.h"
#include "edi/messages/labels/vda4902_label.h"
#include "edi/messages/vda/vda_data_message.h"

namespace qx5 {

/// How the labels of a message are to be filled, from the settings of the type.
struct Label4902Options {
    bool longAdr = false;   ///< the consignee's address over fields 1 and 2
    bool verbrOrt = false;  ///< field 2 shows the point of consumption
    bool sachNrL = true;    ///< field 11 shows the supplier's item number
    int language = 0;       ///< 1 English, else German
    bool packageNo = false; ///< packages without a package number are left out
    bool kltAddressName1 = false;
    int identity = 0;
};

/// Turns a VDA 4913 message into the tree of its labels: a transport label for each transport, below it one for each
/// delivery note, below that one for each position, and below the positions the package labels, single, master and
/// mixed. Only package labels are printed; the others carry the fields that the labels below them share.
class Label4902Reader {
public:
    Label4902Reader(const TVDADataMessage& message, Label4902Options options, bool useKLT, LabelChoice& tree)
        : msg_(message), options_(options), klt_(useKLT), tree_(tree) {}

    /// True when it made at least one package label. Throws for data that the labels cannot be made from.
    bool ReadData();

    std::vector<std::unique_ptr<TVDA4902>>& Labels() { return labels_; }

private:
    struct Single {
        std::int64_t remaining;
        double quantity;
        double packageWeight;
    };

    /// The state of one position while its packages are read.
    struct Position {
        TVDA4902* node = nullptr;
        LabelChoice* deliveryChoice = nullptr;
        std::string unit;
        double articleWeight = 0;
        int countPos = 0;
        std::int64_t packCount = 0;
        bool open = false; ///< after a master or mixed record
        std::unique_ptr<TVDA4902> master;
        int masterWeight = 0;
        std::vector<Single> singles;
        LabelChoice* loadUnit = nullptr;
        bool gkgexists = false;
        std::string pstring;
        std::int64_t pvon = 0;
        std::int64_t pbis = 0;
    };

    std::string Value(int record, int field, Decode decode = Decode::no) const {
        return msg_.FieldAsStr(record, field, decode);
    }
    TVDA4902& Add(std::unique_ptr<TVDA4902> label);
    std::string Say(const char* german, const char* english) const;

    void ReadTransport();
    void SetReceiver(TVDA4902& transport);
    bool AddLieferscheine(TVDA4902& transport, LabelChoice& choice);
    bool AddLEs(TVDA4902& delivery, LabelChoice& choice);
    bool ReadPosition(TVDA4902& delivery, LabelChoice& choice);

    bool ReadPackage(Position& position);
    bool AddSingles(Position& position);
    bool AddMasterOrMixed(Position& position, const std::string& kind);
    void SetPackageArticle(TVDA4902& package);
    void AddEnclosedWeight(const Position& position, const TVDA4902& package, int gross);
    void SetCurrentPackNumbers(Position& position, const std::string& first, const std::string& last,
                               const std::string& count) const;
    void FillMaster(Position& position);
    void SinglesOntoMaster(Position& position, TVDA4902& master, std::int64_t maxSingle);
    std::int64_t IntegerOf(std::string_view text, std::string_view what) const;

    const TVDADataMessage& msg_;
    const Label4902Options options_;
    const bool klt_;
    LabelChoice& tree_;
    LabelTables tables_;
    std::vector<std::unique_ptr<TVDA4902>> labels_;
};

} // namespace qx5
