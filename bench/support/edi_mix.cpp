#include "bench/support/edi_mix.h"

#include "common/support/log_recorder.h"
#include "edi/model/data_message.h"
#include "edi/model/definition_files.h"
#include "edi/model/model_params.h"
#include "platform/format.h"
#include "platform/stream.h"

#include <algorithm>
#include <array>
#include <random>

namespace qx5::bench {
namespace {

/// What a message type needs between the parties and the lines, and after the lines, to be one.
struct MessageKind {
    const char* type;
    const char* document; ///< BGM's document name code
    const char* beforeLines;
    const char* afterLines;
};

// Each in the order of its type's segments: the delivery plan puts its lines in a section of their own (UNS) behind
// the ship-to party, the just-in-time call in a sequence (SEQ), the despatch advice in a consignment (CPS); the plan,
// the order and the invoice end their lines with the summary's section, and the invoice's summary holds its total.
constexpr std::array<MessageKind, 5> kKinds{{{"DELFOR", "241", "UNS+D'NAD+ST+PLANT%d::92'", "UNS+S'"},
                                             {"DELJIT", "242", "SEQ++%d'", ""},
                                             {"INVOIC", "380", "", "UNS+S'MOA+77:%d.%02d'"},
                                             {"ORDERS", "220", "", "UNS+S'"},
                                             {"DESADV", "351", "CPS+%d'", ""}}};

constexpr std::array<const char*, 6> kBuyers{"Acme",       "Nordwerk AG", "Fahrzeugbau Ost",
                                             "Rheinmotor", "Axel & Co",   "Kolben?+Ring KG"};

/// "20260314" for the day `day` of the year before the bench's dates end.
std::string Date(int day) {
    static constexpr std::array<int, 12> kMonthDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 0;
    while (day >= kMonthDays[month]) {
        day -= kMonthDays[month];
        ++month;
    }
    return Format("2026%02d%02d", month + 1, day + 1);
}

/// The segments that `text` holds, each ended by an unescaped "'".
int Segments(const std::string& text) {
    int segments = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '?')
            ++at;
        else if (text[at] == '\'')
            ++segments;
    }
    return segments;
}

/// The message numbered `number`. Its sequence and total come from its number, not from `random`, so that the
/// files' sizes and counts keep their draws.
std::string Message(const MessageKind& kind, int partner, int number, const std::string& date, int lines,
                    std::mt19937& random) {
    const std::string reference = Format("M%07d", number);
    std::string text = Format("UNH+%s+%s:D:96A:UN'BGM+%s+%s-%s+9'DTM+137:%s:102'NAD+BY+%04d::92++%s'"
                              "NAD+SE+4711::92++Bolt & Nut GmbH'",
                              reference, kind.type, kind.document, kind.type, reference, date, 815 + partner,
                              kBuyers[static_cast<std::size_t>(partner) % kBuyers.size()]);
    text += Format(kind.beforeLines, 1 + number % 9);
    for (int line = 1; line <= lines; ++line)
        text += Format("LIN+%d++PART-%05u:IN'QTY+113:%u:PCE'DTM+2:%s:102'", line, random() % 100000,
                       random() % 5000 + 1, date);
    text += Format(kind.afterLines, number * 7919 % 90000 + 10, number * 31 % 100);
    return text + Format("UNT+%d+%s'", Segments(text) + 1, reference);
}

/// Most files hold one message, some a few, a few many: 70 %, 20 % up to 10, 8 % up to 100, 2 % up to 400.
int MessagesInFile(std::mt19937& random) {
    const unsigned draw = random() % 100;
    if (draw < 70)
        return 1;
    if (draw < 90)
        return 2 + static_cast<int>(random() % 9);
    if (draw < 98)
        return 11 + static_cast<int>(random() % 90);
    return 101 + static_cast<int>(random() % 300);
}

} // namespace

std::vector<EdiFile> VariedInterchanges(int messages, int partners, int first) {
    std::mt19937 random(4711 + first);
    std::vector<EdiFile> files;
    int made = 0;
    while (made < messages) {
        const int count = std::min(MessagesInFile(random), messages - made);
        const int partner = static_cast<int>(random() % static_cast<unsigned>(partners));
        const MessageKind& kind = kKinds[random() % kKinds.size()];
        const std::string date = Date(static_cast<int>(random() % 365));
        const std::string control = Format("C%07d", first + made);
        std::string body;
        for (int n = 0; n < count; ++n) {
            // Lines per message: mostly few, now and then a long one.
            const int lines =
                random() % 10 == 0 ? 20 + static_cast<int>(random() % 180) : 1 + static_cast<int>(random() % 8);
            body += Message(kind, partner, first + made + n, date, lines, random);
        }
        const std::string time = Format("%02u%02u", random() % 24, random() % 60);
        files.push_back({partner, kind.type,
                         Format("UNA:+.? 'UNB+UNOC:3+SENDER%d:14+RECEIVER+%s:%s+%s'%sUNZ+%d+%s'", partner,
                                date.substr(2), time, control, body, count, control)});
        made += count;
    }
    return files;
}

void CheckEvaluates(const std::vector<EdiFile>& files) {
    const test::LogRecorder log;
    for (std::size_t number = 0; number < files.size(); ++number) {
        const EdiFile& file = files[number];
        MemoryStream stream{Bytes(file.bytes)};
        const bool read =
            CreateDataMsg(StructurePath(file.type + "_D96A.msg"), ReadingParams(false)).DataModel().ReadData(stream);
        const std::vector<std::string> reports =
            log.Texts({TSWMessageType::smtError, TSWMessageType::smtWarning, TSWMessageType::smtHint});
        if (!read || !reports.empty())
            throw Exception(Format("File %zu of the varied mix (%s) does not evaluate: %s", number, file.type,
                                   reports.empty() ? std::string("no reason given") : reports.front()));
    }
}

} // namespace qx5::bench
