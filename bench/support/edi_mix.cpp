#include "bench/support/edi_mix.h"

#include "platform/format.h"

#include <algorithm>
#include <array>
#include <random>

namespace qx5::bench {
namespace {

struct MessageKind {
    const char* type;
    const char* version;
    const char* document; ///< BGM's document name code
};

constexpr std::array<MessageKind, 5> kKinds{{{"DELFOR", "D:96A", "241"},
                                             {"DELJIT", "D:96A", "242"},
                                             {"INVOIC", "D:96A", "380"},
                                             {"ORDERS", "D:96A", "220"},
                                             {"DESADV", "D:96A", "351"}}};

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

std::string Message(const MessageKind& kind, const std::string& reference, const std::string& date, int lines,
                    std::mt19937& random) {
    std::string text = Format("UNH+%s+%s:%s:UN'BGM+%s+%s-%s+9'DTM+137:%s:102'NAD+BY+0815::92++Acme'"
                              "NAD+SE+4711::92++Bolt & Nut GmbH'",
                              reference, kind.type, kind.version, kind.document, kind.type, reference, date);
    int segments = 5;
    for (int line = 1; line <= lines; ++line) {
        text += Format("LIN+%d++PART-%05u:IN'QTY+113:%u:PCE'DTM+2:%s:102'", line, random() % 100000,
                       random() % 5000 + 1, date);
        segments += 3;
    }
    return text + Format("UNT+%d+%s'", segments + 1, reference);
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
            body += Message(kind, Format("M%07d", first + made + n), date, lines, random);
        }
        const std::string time = Format("%02u%02u", random() % 24, random() % 60);
        files.push_back({partner, Format("UNA:+.? 'UNB+UNOC:3+SENDER%d:14+RECEIVER+%s:%s+%s'%sUNZ+%d+%s'", partner,
                                         date.substr(2), time, control, body, count, control)});
        made += count;
    }
    return files;
}

} // namespace qx5::bench
