/*
 * Reads a delivery message into labels and a choice tree of the same shape. ReadData handles each
 * transport, AddLieferscheine its delivery notes, AddLEs and ReadPosition their positions, and
 * ReadPackage the packages below them. Each level sets only the fields that belong to it and hands
 * its label down as the parent, so lower labels inherit the rest. labels_ owns the labels, and the
 * tree points into it. The returned flags tell whether any package was accepted.
 */
#include "edi/messages/labels/vda4902_reader.h"

#include "edi/messages/vda/vda_prefs.h"
#include "foundation/text.h"
#include "platform/error.h"
#include "platform/format.h"

#include <charconv>

namespace qx5 {
namespace {

constexpr int kTransportImage = 0;
constexpr int kDeliveryImage = 1;

/// The consignee's address as its code list gives it, or the code itself.
std::vector<std::string> AddressParts(const TVDADataMessage& message) {
    std::vector<std::string> parts = message.DecodedItems(711, 3);
    if (parts.empty()) {
        const std::string code = message.FieldAsStr(711, 3);
        if (!code.empty())
            parts.push_back(code);
    }
    return parts;
}

// An identity outside the address list gives a default record instead of an error.
TVDAPrefs_Adress OwnAddress(int identity) {
    return identity >= 0 && identity < VDAPrf().GetAdrCount() ? VDAPrf().GetAdr(identity) : TVDAPrefs_Adress();
}

} // namespace

// Language 1 is English; every other value gives German.
std::string Label4902Reader::Say(const char* german, const char* english) const {
    return options_.language == 1 ? english : german;
}

// The label is owned by pointer, so the returned reference stays valid while the list grows. Child
// labels and tree entries rely on that.
TVDA4902& Label4902Reader::Add(std::unique_ptr<TVDA4902> label) {
    return *labels_.emplace_back(std::move(label));
}

bool Label4902Reader::ReadData() {
    bool made = false;
    msg_.ForEachGroup(712, [&] {
        LabelChoice& choice = tree_.AddChild(TrEdi("Transport"), kTransportImage);
        auto transport = std::make_unique<TVDA4902>(klt_);
        transport->SetID(LabelLevel::TransID);
        transport->SetArrival(Value(712, 18) + ' ' + Value(712, 19));
        choice.label = transport.get();
        TVDA4902& node = Add(std::move(transport));
        SetReceiver(node);
        if (!klt_) {
            node.AddField(7, std::to_string(msg_.FieldAsInt(712, 12).value_or(0)), options_.language);
            const TVDAPrefs_Adress own = OwnAddress(options_.identity);
            node.AddField(4, own.adrShort, options_.language);
            node.AddField(17, own.name1 + ", " + own.str + ", " + own.plzOrt, options_.language);
            // Created without a value, only so that the label has a field of this number.
            node.AddField(18, options_.language);
        }
        // The call comes first, or a transport after the first successful one would not be read.
        made = AddLieferscheine(node, choice) || made;
    });
    return made;
}

// Chooses the address lines by how many parts there are. With five parts and the long form, field
// 1 shows parts 0, 1 and 3 and field 2 shows 2 and 4. Otherwise one name and part 3 are shown, and
// an address of two parts gives one line.
void Label4902Reader::SetReceiver(TVDA4902& transport) {
    const std::vector<std::string> parts = AddressParts(msg_);
    // A part that the address lacks counts as empty.
    const auto part = [&](std::size_t i) { return i < parts.size() ? parts[i] : std::string(); };
    const bool name1 = options_.kltAddressName1;
    const int language = options_.language;
    const std::size_t count = parts.size();
    if (count >= 5 && options_.longAdr && !klt_) {
        transport.AddField(1, part(0) + '\r' + part(1) + '\r' + part(3), language);
        transport.AddField(2, part(2) + '\r' + part(4), language)
            .SetTitle(Say("(2) Fortsetzung Warenempfänger", "(2) Cosignee (contd.)"));
    } else if (count >= 5) {
        transport.AddField(1, (name1 ? part(0) : part(1)) + '\r' + part(3), language);
    } else if (count >= 3) {
        // With three or four parts the option for the first name counts for KLT labels only;
        // others show part 1.
        transport.AddField(1, (klt_ && name1 ? part(0) : part(1)) + '\r' + part(3), language);
    } else if (count == 2) {
        transport.AddField(1, klt_ && name1 ? part(0) : part(1), language);
    } else {
        transport.AddField(1, part(0), language);
    }
}

bool Label4902Reader::AddLieferscheine(TVDA4902& transport, LabelChoice& choice) {
    bool made = false;
    const int language = options_.language;
    msg_.ForEachGroup(713, [&] {
        LabelChoice& deliveryChoice = choice.AddChild(Value(713, 3), kDeliveryImage);
        auto delivery = std::make_unique<TVDA4902>(&transport);
        delivery->SetID(LabelLevel::LieferID);
        delivery->AddField(3, Value(713, 3), language);
        delivery->AddField(13, "D" + msg_.RawText(713, 4), language);
        // With long addresses on standard labels field 2 is left to the transport, where it may
        // continue the receiver's address; an own field here would hide that.
        if (!options_.longAdr || klt_) {
            if (options_.verbrOrt) {
                delivery->AddField(2, Value(713, 17), language)
                    .SetTitle(Say("(2) Verbraucherort - Verwendungsschlüssel",
                                  "(2) Point of Internal Consumption - Use code"));
            } else {
                const std::string store = Value(713, 15);
                // A "12" with the store "A" gives "12-A"; without a store there is no dash.
                delivery->AddField(2, Value(713, 5) + (store.empty() ? "" : "-" + store), language);
            }
        }
        const std::string supplier = Value(713, 16);
        // Without a supplier in the delivery note, the one from the message's 711 record is used.
        delivery->AddField(12, supplier.empty() ? Value(711, 4) : supplier, language);
        deliveryChoice.label = delivery.get();
        made = AddLEs(Add(std::move(delivery)), deliveryChoice) || made;
    });
    return made;
}

bool Label4902Reader::AddLEs(TVDA4902& delivery, LabelChoice& choice) {
    bool made = false;
    int total = 0;
    msg_.ForEachGroup(714, [&] {
        // ReadPosition adds the position's label before any package, so this index is where that
        // label will be. Adding something ahead of it there would break the total.
        const std::size_t before = labels_.size();
        made = ReadPosition(delivery, choice) || made;
        if (before < labels_.size())
            total += labels_[before]->Data().value_or(TVDA4902ExtraData()).AnzPack;
    });
    delivery.SetData(TVDA4902ExtraData{total});
    return made;
}

bool Label4902Reader::ReadPosition(TVDA4902& delivery, LabelChoice& choice) {
    const int language = options_.language;
    auto owned = std::make_unique<TVDA4902>(&delivery);
    owned->SetID(LabelLevel::PosID);
    TVDA4902& node = Add(std::move(owned));
    const std::string article = Value(714, 3);
    node.AddField(8, article, language);
    node.AddField(10, Value(714, 3, Decode::orRaw), language);
    Position position{.node = &node, .deliveryChoice = &choice, .articleWeight = tables_.ArticleWeight(article)};
    // When the option is off, field 11 starts empty here and SetPackageArticle puts the
    // packaging's code in front of it on each package.
    if (options_.sachNrL) {
        node.AddField(11, Value(714, 4), language);
    } else {
        TVDA4902Field& field = node.AddField(11, "", language);
        field.SetTitle(Say("(11) Sachnummer Kunde\r für Packmittel", "(11) Article code (cust.)\r for package"));
        field.SetBarcodeID("B");
    }
    if (const std::string second = Value(714, 16); !second.empty()) {
        // Both branches above have created the position's own field 11, so the lookup finds it.
        TVDA4902Field& field = *node.OwnField(11);
        field.SetValue(field.Value() + '\r' + second);
        field.SetBarcode(false);
    }
    node.AddField(16, Value(714, 14), language);
    if (Value(714, 21).find('T') != std::string::npos)
        node.AddField(14, Value(716, 3), language);
    if (const std::string use = Value(714, 15); (!options_.longAdr || klt_) && (use == "M" || use == "Y")) {
        // Reads the delivery note's value through the parent chain and writes an own field, so
        // "12-A" becomes "12-A-M" for this position while the other positions keep "12-A".
        const TVDA4902Field* seen = node.GetFields(2);
        TVDA4902Field& field = node.AddField(2, (seen ? seen->Value() : "") + "-" + use, language);
        if (options_.verbrOrt)
            field.SetTitle(
                Say("(2) Verbraucherort - Verwendungsschlüssel", "(2) Point of Internal Consumption - Use code"));
    }
    const std::string unit = Value(714, 7);
    // Pieces are shown without a unit; other units carry a leading space because AddSingles
    // appends them directly to the number.
    position.unit = unit == "ST" ? "" : " " + Value(714, 7, Decode::orRaw);
    const bool made = ReadPackage(position);
    // Read after ReadPackage, which raises the count for every single and every master: 10 singles
    // on 3 masters add 13. Mixed units do not count.
    node.SetData(TVDA4902ExtraData{position.countPos});
    return made;
}

// Blank text counts as 0. Otherwise the whole trimmed text must be a number that fits: "12a", "+5"
// and values too large for 64 bits throw, while "-5" is accepted. The second argument serves only
// the error message.
std::int64_t Label4902Reader::IntegerOf(std::string_view text, std::string_view what) const {
    const std::string trimmed = Trim(std::string(text));
    if (trimmed.empty())
        return 0;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    if (error != std::errc() || end != trimmed.data() + trimmed.size())
        throw EConvertError(Format(TrEdi("%s \"%s\" is not a whole number."), what, trimmed));
    return value;
}

} // namespace qx5
