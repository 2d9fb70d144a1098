/*
 * Builds the annex in two steps for each transport: CollectPackages sorts the production numbers
 * by package, then AnnexPages writes them as a table with its own page breaks. Both read the
 * records that the enclosing ForEachGroup has made current. Lines are counted by hand, so code
 * that adds a table row must call CountLine after it.
 */
#include "edi/messages/vda/vda4912_annex.h"

#include "edi/messages/vda/vda_text.h"
#include "foundation/numbers.h"

#include <utility>

namespace qx5 {
namespace {

// The lines that WriteHead adds: six at once, then the column titles and a rule.
constexpr int kHeadLines = 8;
constexpr int kBreakAtLine = 70;

struct PackedPart {
    std::string sachNr;
    std::string prodNr;
};

struct TPackstueck {
    std::string packNr; ///< without leading zeros
    std::string liefer; ///< the delivery note's number
    std::vector<PackedPart> parts;
};

void AddParts(const VdaText& text, TPackstueck& package) {
    text.message.ForEachRecord(718, [&] {
        // The first empty field ends the list of that record.
        for (int field = 4; field <= 14 && !text.message.IsEmpty(718, field); ++field)
            package.parts.push_back({text(714, 3), text(718, field)});
    });
}

/// The packages of the current transport. Items without a package number lie in the next new package.
std::vector<TPackstueck> CollectPackages(const VdaText& text) {
    std::vector<TPackstueck> packages;
    TPackstueck pending;
    const auto addItem = [&] {
        if (text.message.IsEmpty(715, 8))
            return AddParts(text, pending);
        // Converting to a number and back drops leading zeros, so 00042 and 42 are the same
        // package.
        const std::string number = std::to_string(StrToInt64(text.message.RawText(715, 8)));
        if (const auto known = std::ranges::find(packages, number, &TPackstueck::packNr); known != packages.end())
            return AddParts(text, *known);
        // The new package takes over the parts waiting in pending, ahead of its own, and leaves
        // pending empty. It keeps the delivery note in which it first appears, even if later notes
        // add parts to it.
        packages.push_back({number, text(713, 3), std::exchange(pending.parts, {})});
        AddParts(text, packages.back());
    };
    text.message.ForEachGroup(713, [&] { text.message.ForEachGroup(714, addItem); });
    return packages;
}

/// The pages of the current transport.
class AnnexPages {
public:
    explicit AnnexPages(VdaText& text) : text_(text) {}

    void Write() {
        const std::vector<TPackstueck> packages = CollectPackages(text_);
        WriteHead();
        for (const TPackstueck& package : packages)
            WritePackage(package);
        text_.AddLines({"$$LINE_2$$", "$$ENDFRAME$$", "", Format("          $$+U$$GESAMT %d$$-U$$", packages.size())});
    }

private:
    void WriteHead() {
        text_.AddLines({"$$+B$$$$+U$$Anlage zum DFÜ-Warenbegleitschein$$-U$$$$-B$$$$AR$$Datum: " + text_(711, 7),
                        Format("$$AR$$Seite %d", ++page_), Format("$$BARCODE_2[%s]$$", text_(712, 3)),
                        "Sendungs-Nr.:" + text_(712, 3), "$$LINE_2$$", "$$FRAME_0[10,20,20,20,10]$$"});
        text_.AddCells({"$$+B$$TGTNR", "KOLLI TGTID", "BENENNUNG", "LS-NR.", "MENGE", "PROD.SERIEN-NR.$$-B$$"});
        text_.Add("$$LINE_2$$");
        lineCount_ = kHeadLines;
    }

    void WritePackage(const TPackstueck& package) {
        // The package number stands on the first row and is repeated on the first row after a page
        // break, which CountLine reports.
        bool showsNumber = true;
        for (const PackedPart& part : package.parts) {
            text_.AddCells({showsNumber ? package.packNr : "", " ", part.sachNr, package.liefer, "1", part.prodNr});
            showsNumber = CountLine();
        }
        text_.Add();
        CountLine();
    }

    /// True when that filled the page, and the next has begun.
    bool CountLine() {
        if (++lineCount_ < kBreakAtLine)
            return false;
        text_.AddLines({"$$LINE_2$$", "$$ENDFRAME$$", "$$NEWPAGE$$"});
        WriteHead();
        return true;
    }

    VdaText& text_;
    int page_ = 0;
    int lineCount_ = 0;
};

} // namespace

MessageText GetMANJIS(const TVDADataMessage& message) {
    VdaText text(message);
    message.ForEachGroup(712, [&] {
        if (!text.lines.empty())
            text.Add("$$NEWPAGE$$");
        // A new object for each transport, so the page numbers start again at 1.
        AnnexPages(text).Write();
    });
    return text.Take();
}

} // namespace qx5
