/*
 * Builds the German plain text of a transport instruction as a list of lines. GetMessageText
 * creates one IftminText per call and runs its four sections in the order of the printout; each
 * appends to the same lines_, which TakeLines hands over at the end. Where a segment group
 * repeats, a section first moves the model to an occurrence and then reads fields relative to the
 * group. AddField and AddCode write the single lines and pass over empty fields. The sections
 * share indent_, which keeps its value from one to the next until it is set again.
 */
#include "edi/edifact/iftmin_message_type.h"

#include "edi/edifact/edifact_text.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "platform/format.h"

namespace qx5 {
namespace {

// Lines the colon up with those of the fixed labels "Versanddatum" and "Erstellungsdatum" in
// AddHeader.
constexpr int kHeaderWidth = 30;
// Includes the indent of two blanks, as AddField fits indent and label together.
constexpr int kSenderWidth = 32;

/// The words in which the departure and the destination differ.
struct PlaceTitles {
    const char* heading;
    const char* placeCoded;
    const char* placeText;
    const char* pointCoded;
    const char* pointText;
    const char* stationCountry;
};

class IftminText {
public:
    IftminText(IDataModel& model, std::string_view separator) : model_(model), separator_(separator) {}

    void AddHeader();
    void AddTransport();
    void AddSender();
    void AddPositions();
    // Moves the lines out, so it has to be the last call on the object.
    std::vector<std::string> TakeLines() { return std::move(lines_); }

private:
    void AddPlace(Node* group, const PlaceTitles& titles);
    /// Writes the field at `path` below `parent`, if it has a value, under `title` or else its own name.
    bool AddField(Node* parent, AnsiView path, const std::string& title = {}, int width = 0);
    /// The same for a code, followed by the field that names its list or agency.
    void AddCode(Node* parent, AnsiView path, const std::string& title, AnsiView listPath, int width = 0);
    void Add(std::initializer_list<std::string> lines) { lines_.insert(lines_.end(), lines); }
    AnsiString Value(AnsiView path) { return model_.GetFieldDataAsStr(model_.GetNode(path)); }
    std::string LookedUp(Node* parent, AnsiView path) {
        return ToUtf8(CodeTextOrValue(model_, model_.GetNode(path, parent)));
    }

    IDataModel& model_;
    const std::string separator_;
    std::string indent_;
    std::vector<std::string> lines_;
};

void IftminText::AddHeader() {
    const auto codeText = [this](AnsiView path) { return model_.LookUpFieldData(model_.GetNode(path)); };
    const std::string title = Format("%s - %s%s", codeText("UNB|UNH|BGM|C002|1001"), codeText("UNB|UNH|BGM|1225"),
                                     Value("UNB|0035") == "1" ? "  *** TEST ***" : "");
    Add({separator_, title, separator_, ""});
    AddField(nullptr, "UNB|UNH|BGM|C106|1004", "Nachrichtenübertragungsnummer");

    // Date and time are joined before the length is judged: "20240315" and "1430" give 12
    // characters, "240315" and "1430" give 10. Every length but 12 is parsed with the short
    // picture.
    const AnsiString sent = Value("UNB|S004|0017") + Value("UNB|S004|0019");
    const std::string_view sentPicture = sent.size() == 12 ? "YYYYMMDDhhmm" : "YYMMDDhhmm"; // syntax 4 has the century
    // Only format code 204 is parsed; for another or an empty code the fixed text takes the place
    // of the date.
    const std::string created =
        Value("UNB|UNH|DTM|C507|2379") == "204"
            ? DateTimeToStr(StrToDateTimeFmtLenient("YYYYMMDDhhmmss", Value("UNB|UNH|DTM|C507|2380")))
            : "Unkown DTM format qualifier";
    Add({"Versanddatum                  : " + DateTimeToStr(StrToDateTimeFmtLenient(sentPicture, sent)),
         "Erstellungsdatum              : " + created});

    AddField(nullptr, "UNB|S002|0004", "Nachrichtensender", kHeaderWidth);
    AddField(nullptr, "UNB|S002|0007");
    AddField(nullptr, "UNB|S003|0010", "Nachrichtenempfänger", kHeaderWidth);
    AddField(nullptr, "UNB|S003|0007");
    Add({""});
    AddField(nullptr, "UNB|UNH|CNT|C270|6066", "Anzahl der Fahrzeuge der Sendung");
    Add({separator_});
}

void IftminText::AddTransport() {
    Node* transport = model_.GetNode("UNB|UNH|Segment group 8");
    indent_ = "  ";
    AddField(transport, "TDT|8028", "Transportidentifikation");
    AddField(transport, "TDT|C220|8067", "Transportart");
    // The heading appears only when the composite has data, and its fields are set one step
    // further in.
    if (Node* means = model_.GetNode("TDT|C222", transport); !model_.GetFieldDataIsEmpty(means)) {
        Add({indent_ + "Transportmittel"});
        indent_ = "    ";
        AddCode(means, "8213", "Identifikationsnummer, codiert", "3055");
        AddField(means, "8212", "Identifikationsnummer, Freitext");
        indent_ = "  ";
    }
    // The position alone counts: the first occurrence is the departure, the second the
    // destination, and further ones are not shown. No qualifier is checked, so the order in the
    // message decides the headings.
    Node* places = model_.GetNode("Segment group 9", transport);
    if (model_.GetNodeDataFirst(places, Level::subTree))
        AddPlace(places, {"Voraussichtlicher Abgangsort:", "Abgangsort, codiert", "Abgangsort, Klartext",
                          "Beladestelle, codiert", "Beladestelle, Klartext", "Versandbahnhof, Land (codiert, ISO)"});
    if (model_.GetNodeDataNext(places, Level::subTree))
        AddPlace(places, {"Voraussichtlicher Zielort:", "Zielort, codiert", "Zielort, Klartext",
                          "Abladestelle, codiert", "Abladestelle, Klartext", "Empfangsbahnhof, Land (codiert, ISO)"});
    Add({separator_});
}

// Reads the current occurrence of `group`, so the caller must have moved the model to it. The
// heading is written even when every field below it is empty.
void IftminText::AddPlace(Node* group, const PlaceTitles& titles) {
    Add({titles.heading});
    AddCode(group, "LOC|C517|3225", titles.placeCoded, "LOC|C517|3055");
    AddField(group, "LOC|C517|3224", titles.placeText);
    AddCode(group, "LOC|C519|3223", titles.pointCoded, "LOC|C519|3055");
    AddField(group, "LOC|C519|3222", titles.pointText);
    AddField(group, "LOC|C553|3233", titles.stationCountry);
}

void IftminText::AddSender() {
    Node* sender = model_.GetNode("UNB|UNH|Segment group 11");
    // Only the first occurrence is used. Without one the sender block is left out, but the heading
    // of the positions still follows.
    if (model_.GetNodeDataFirst(sender, Level::subTree)) {
        Add({"Absender der Fahrzeuge:"});
        indent_ = "  ";
        AddCode(sender, "NAD|C082|3039", "Absender der Fahrzeuge, codiert", "NAD|C082|1131", kSenderWidth);
        // The second line of the name is written only below a first one.
        if (AddField(sender, "NAD|C080|3036#1", "Name", kSenderWidth))
            AddField(sender, "NAD|C080|3036#2", "Name (2. Zeile)", kSenderWidth);
        AddField(sender, "NAD|C059|3042#1", "Straße und Hausnummer", kSenderWidth);
        AddField(sender, "NAD|C059|3042#2", "Postfachnummer", kSenderWidth);
        AddField(sender, "NAD|3164", "Ort", kSenderWidth);
        AddField(sender, "NAD|3251", "Postleitzahl", kSenderWidth);
        AddField(sender, "NAD|3207", "Land (codiert, ISO)", kSenderWidth);
    }
    Add({separator_, "  ** Sendungspositionen **", separator_});
}

void IftminText::AddPositions() {
    Node* item = model_.GetNode("UNB|UNH|Segment group 18");
    for (bool more = model_.GetNodeDataFirst(item, Level::both); more;
         more = model_.GetNodeDataNext(item, Level::both)) {
        // The item number stands at the margin. The reset is needed because the previous pass, or
        // an earlier section, has left an indent behind.
        indent_.clear();
        AddField(item, "GID|1496", "Sendungposition");
        indent_ = "  ";
        AddCode(item, "LOC|C517|3225", "Zielort, Nachfolgeknoten (codiert)", "LOC|C517|1131");
        // The text of the qualifier serves as the label of the reference. If it is empty, AddField
        // falls back on the long name of the field.
        AddField(item, "Segment group 22|RFF|C506|1154", LookedUp(item, "Segment group 22|RFF|C506|1153"));
        AddField(item, "Segment group 23|GIN|C208|7402", LookedUp(item, "Segment group 23|GIN|7405"));
    }
    Add({separator_, separator_, "  ** ENDE **"});
}

// The result tells whether a line was written, so that callers can make another line depend on it.
// With a width the label, indent included, is fitted to it before the colon; with 0 the colon
// follows the label and one blank.
bool IftminText::AddField(Node* parent, AnsiView path, const std::string& title, int width) {
    Node* field = model_.GetNode(path, parent);
    if (model_.GetFieldDataIsEmpty(field))
        return false;
    const std::string label = indent_ + (title.empty() ? ToUtf8(model_.GetNodeLongName(field)) : title);
    Add({(width > 0 ? FitString(label, width) : label + ' ') + ": " + LookedUp(parent, path)});
    return true;
}

// The line for the list or agency is left out together with an empty code. It gets no title, so it
// carries the field's long name, and no fixed width.
void IftminText::AddCode(Node* parent, AnsiView path, const std::string& title, AnsiView listPath, int width) {
    if (AddField(parent, path, title, width))
        AddField(parent, listPath);
}

} // namespace

std::vector<std::string> TMessageEDIFACT_IFTMIN::GetMessageText(IDataModel& model, std::string_view separator) {
    IftminText text(model, separator);
    // Has to come first, because it relies on the initially empty indent_ and does not set it.
    text.AddHeader();
    text.AddTransport();
    text.AddSender();
    text.AddPositions();
    return text.TakeLines();
}

} // namespace qx5
