/*
 * Finds an embedded file of a PDF by its name and writes its decoded data to a sink.
 * SavePdfAttachment loads the whole PDF into memory, opens it, walks the name tree and saves the
 * first match. The qpdf C interface records errors instead of throwing, so Check turns a recorded
 * one into EPdfError; after a match in FindAttachment this happens in Save.
 */
#include "platform/archive/pdf.h"

#include "platform/scope_exit.h"

#include <cstdlib>
#include <optional>
#include <qpdf/qpdf-c.h> // the C++ headers of version 11.3 do not compile with clang as C++20
#include <set>

namespace qx5 {
namespace {

/// An open PDF. Whatever is asked of a missing or unfit object gives a null object.
class Document {
public:
    using Wanted = std::function<bool(const std::string& name)>;

    Document() {
        qpdf_silence_errors(pdf_);
        qpdf_set_suppress_warnings(pdf_, QPDF_TRUE);
    }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    ~Document() { qpdf_cleanup(&pdf_); }

    /// `data` must outlive the document.
    void Open(BytesView data) {
        qpdf_read_memory(pdf_, "PDF document", data.data(), data.size(), nullptr);
        Check();
    }

    /// Searches the name tree of embedded files (ISO 32000-1, 7.9.6 and 7.11.4), and gives the file's stream.
    std::optional<qpdf_oh> FindAttachment(const Wanted& wanted) {
        std::vector<qpdf_oh> pending = {Key(Key(qpdf_get_root(pdf_), "/Names"), "/EmbeddedFiles")};
        std::set<int> seen; // a damaged tree may be a loop
        // Direct objects have the ID 0 and cannot be told apart, so they pass; the others pass
        // once.
        const auto firstVisit = [&](qpdf_oh object) {
            const int id = qpdf_oh_get_object_id(pdf_, object);
            return id == 0 || seen.insert(id).second;
        };
        while (!pending.empty()) {
            const qpdf_oh node = pending.back();
            pending.pop_back();
            if (!firstVisit(node))
                continue;
            const std::vector<qpdf_oh> entries = Items(Key(node, "/Names"));
            // The array alternates names and file descriptions, so the descriptions are at 1, 3, 5
            // and so on; a name left over at the end is ignored.
            for (std::size_t i = 1; i < entries.size(); i += 2) {
                if (wanted(qpdf_oh_get_utf8_value(pdf_, Preferred(entries[i]))))
                    return Preferred(Key(entries[i], "/EF"));
            }
            if (const qpdf_oh list = Key(node, "/Kids"); firstVisit(list)) {
                const std::vector<qpdf_oh> kids = Items(list);
                // Pushed in reverse because the stack gives back the last one first, which keeps
                // the order of the tree.
                pending.insert(pending.end(), kids.rbegin(), kids.rend());
            }
        }
        // An error met on the way must not pass for a document without the attachment.
        Check();
        return std::nullopt;
    }

    void Save(qpdf_oh stream, Sink& target) {
        QPDF_BOOL decoded = QPDF_FALSE;
        unsigned char* data = nullptr;
        std::size_t size = 0;
        // The library allocates the buffer with malloc and leaves it to the caller; the guard
        // stands before Check, which may throw.
        const ScopeExit release([&] { std::free(data); });
        qpdf_oh_get_stream_data(pdf_, stream, qpdf_dl_specialized, &decoded, &data, &size);
        Check();
        // Filters beyond this decoding level, such as lossy image compression, leave the data
        // undecoded. An empty stream is accepted either way.
        if (!decoded && size > 0)
            throw EPdfError("The attachment of the PDF document cannot be decoded.");
        target.Write({reinterpret_cast<const char*>(data), size});
    }

private:
    void Check() {
        if (qpdf_has_error(pdf_))
            throw EPdfError(qpdf_get_error_full_text(pdf_, qpdf_get_error(pdf_)));
    }

    qpdf_oh Key(qpdf_oh dictionary, const char* key) { return qpdf_oh_get_key_if_dict(pdf_, dictionary, key); }

    /// The Unicode entry of a file's description, or else the plain one.
    qpdf_oh Preferred(qpdf_oh dictionary) {
        const qpdf_oh unicode = Key(dictionary, "/UF");
        return qpdf_oh_is_null(pdf_, unicode) ? Key(dictionary, "/F") : unicode;
    }

    std::vector<qpdf_oh> Items(qpdf_oh array) {
        std::vector<qpdf_oh> items;
        const int count = qpdf_oh_is_array(pdf_, array) ? qpdf_oh_get_array_n_items(pdf_, array) : 0;
        for (int i = 0; i < count; ++i)
            items.push_back(qpdf_oh_get_array_item(pdf_, array, i));
        return items;
    }

    qpdf_data pdf_ = qpdf_init();
};

} // namespace

bool SavePdfAttachment(Stream& pdf, const std::function<bool(const std::string& name)>& wanted, Sink& target) {
    pdf.Seek(0);
    const Bytes data = pdf.ReadAll();
    // Declared after the data, so it is destroyed first and does not outlive the bytes it reads
    // from.
    Document document;
    document.Open(data);
    const std::optional<qpdf_oh> attachment = document.FindAttachment(wanted);
    if (attachment)
        document.Save(*attachment, target);
    return attachment.has_value();
}

} // namespace qx5
