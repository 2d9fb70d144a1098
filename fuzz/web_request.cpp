// An input is what a browser sends the web server, taken apart by our own parsers: the request's path and
// parameters, its cookies, a form's fields through an action's filter, and a multipart body written in pieces
// of varying size into an upload folder, which must be left without a partial file whenever the body is refused.

#include "web/web_request.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "support/files.h"
#include "web/multipart_upload.h"
#include "web/request_loop.h"
#include "web/template_processor.h"

#include <cstdlib>
#include <filesystem>

namespace {

using namespace qx5;

/// The uploads' folder of the run, which goes with it.
const Path& Folder() {
    static const test::TempDir folder;
    return folder.Get();
}

void Parameters(std::string_view input) {
    const std::size_t split = input.find('\n');
    const std::string_view target = input.substr(0, split);
    const std::string_view rest = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    (void)RequestDocument(target.substr(0, target.find('?')));
    RequestParams params;
    ParseAndAddParams(target, params);
    HttpFields fields{{"Cookie", std::string(rest)}};
    for (const auto& [name, value] : ParseCookies(fields))
        params.Add(name, value);
    (void)MultipartUpload::BoundaryOf(rest);
    TActionDescriptor action({"/x"}, THandlerType::htXML, {});
    using enum TParameterContentType;
    for (const auto kind : {pd_ALL, pd_NUM, pd_HEX, pd_ALPHA, pd_ALPHANUM, pd_PASSWD, pd_ALL_NoESCFltr})
        action.AddParameter(std::string(1, static_cast<char>('a' + static_cast<int>(kind))), kind, 20);
    TRequestResponse rr;
    rr.SetReceivedParams(params);
    try {
        action.FilterActionParameters(rr);
    } catch (const EODHTTPException&) {
    }
}

void Multipart(std::string_view input) {
    if (input.empty())
        return;
    const std::size_t step = 1 + static_cast<unsigned char>(input.front()) % 64;
    input.remove_prefix(1);
    bool refused = false;
    {
        MultipartUpload upload("b", Folder());
        try {
            for (std::size_t at = 0; at < input.size(); at += step)
                upload.Write(input.substr(at, step));
            upload.Finish();
        } catch (const EODHTTPException&) {
            refused = true;
        }
    }
    for (const FileInfo& file : ListFolder(Folder(), "*", {.files = true, .folders = false, .internalNames = true})) {
        if (refused && IsHiddenTempName(Folder() / file.name))
            __builtin_trap(); // a partial upload stayed behind
        DeleteFile(Folder() / file.name);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    Parameters(input);
    Multipart(input);
    return 0;
}
