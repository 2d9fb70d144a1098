/*
 * Runs a real HTTP server for the web tests and talks to it over plain sockets. The WebTest
 * constructor sets up users, groups, two partners and the settings, then starts the server on the
 * loopback address. A WebClient writes its requests by hand, sends each through Exchange on a new
 * connection and keeps the session cookie and the token between them, as a browser would. Exchange
 * returns the answer split into status, head and body, with chunks already joined.
 */
#include "web/support/web_fixture.h"

#include "common/startup/odette_init.h"
#include "platform/format.h"
#include "platform/net/blocking_tcp.h"
#include "platform/text_match.h"
#include "remote/message_hub.h"
#include "support/locations.h"
#include "users/remote_user_db.h"
#include "web/web_settings.h"

#include <arpa/inet.h>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <system_error>

namespace qx5::test {
namespace {

using std::chrono_literals::operator""s;

} // namespace

std::string RawAnswer::Field(std::string_view name) const {
    // The search starts at the end of the status line, which is no field. In each round `at`
    // stands on the line break before a field; the last field has none after it, so `end` becomes
    // npos and the loop stops. The first field of the name wins.
    std::size_t at = head.find("\r\n");
    while (at != std::string::npos && at + 2 < head.size()) {
        const std::size_t end = head.find("\r\n", at + 2);
        const std::string line = head.substr(at + 2, end - at - 2);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos && SameText(line.substr(0, colon), name))
            return line.substr(line.find_first_not_of(' ', colon + 1));
        at = end;
    }
    return {};
}

// Connects from a chosen local address, so that the server sees this address as the client's. Both
// addresses must be dotted numbers, as inet_pton resolves no names.
FileDescriptor ConnectFrom(const std::string& source, int port) {
    FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const auto address = [](const std::string& dotted, int portNumber) {
        sockaddr_in result{};
        result.sin_family = AF_INET;
        result.sin_port = htons(static_cast<std::uint16_t>(portNumber));
        if (inet_pton(AF_INET, dotted.c_str(), &result.sin_addr) != 1)
            throw std::invalid_argument("not a dotted address: " + dotted);
        return result;
    };
    // Port 0 lets the system choose a free source port.
    const sockaddr_in from = address(source, 0);
    const sockaddr_in to = address(LoopbackAddress(), port);
    // The bind has to come before the connect, which would otherwise pick the source address
    // itself.
    if (!socket || ::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0)
        throw std::system_error(errno, std::generic_category(), "connect from " + source);
    return socket;
}

// Sends the request and reads until the server closes the connection or recv fails. An empty
// source leaves the choice of the local address to the system.
RawAnswer Exchange(int port, std::string_view request, const std::string& source) {
    const FileDescriptor socket = source.empty() ? ConnectTcp(LoopbackAddress(), port, 10s) : ConnectFrom(source, port);
    std::size_t sent = 0;
    while (sent < request.size()) {
        // MSG_NOSIGNAL turns a connection closed by the server into an error instead of a signal
        // that would end the test program. The loop then just stops, since the server may have
        // answered before it read the whole request, and that answer is still to be read.
        const ssize_t now = ::send(socket.Get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (now <= 0)
            break;
        sent += static_cast<std::size_t>(now);
    }
    std::string all;
    char buffer[65536];
    while (true) {
        const ssize_t got = ::recv(socket.Get(), buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        all.append(buffer, static_cast<std::size_t>(got));
    }
    RawAnswer answer;
    // An interim "100 Continue" stands before the answer proper.
    std::size_t start = 0;
    while (all.compare(start, 12, "HTTP/1.1 100") == 0)
        start = all.find("\r\n\r\n", start) + 4;
    const std::size_t headEnd = all.find("\r\n\r\n", start);
    // Without a blank line everything received counts as head and the body stays empty.
    answer.head = all.substr(start, headEnd == std::string::npos ? std::string::npos : headEnd - start);
    if (headEnd != std::string::npos)
        answer.body = all.substr(headEnd + 4);
    // In "HTTP/1.1 200 OK" the status takes the three characters from position 9. A shorter head
    // leaves the status at its initial value.
    if (answer.head.size() > 12)
        answer.status = std::stoi(answer.head.substr(9, 3));
    if (SameText(answer.Field("Transfer-Encoding"), "chunked")) {
        std::string body;
        std::size_t at = 0;
        while (at < answer.body.size()) {
            const std::size_t lineEnd = answer.body.find("\r\n", at);
            // The size is hexadecimal. For "5\r\nhello\r\n0\r\n" the line ends at 1, the data
            // starts at 3 and the next size stands at 1 + 2 + 5 + 2 = 10, where the 0 ends the
            // loop.
            const std::size_t size = std::stoul(answer.body.substr(at, lineEnd - at), nullptr, 16);
            if (size == 0)
                break;
            body += answer.body.substr(lineEnd + 2, size);
            at = lineEnd + 2 + size + 2;
        }
        answer.body = body;
    }
    return answer;
}

RawAnswer WebClient::Send(std::string request) {
    RawAnswer answer = Exchange(port_, request, source_);
    const std::string cookie = answer.Field("Set-Cookie");
    // A cookie with an expiry date does not replace the one held. Only "name=value" is kept, as
    // the attributes after the semicolon are not sent back.
    if (cookie.starts_with("!QX5HTTPClientSessionID=") && cookie.find("Expires") == std::string::npos)
        cookie_ = cookie.substr(0, cookie.find(';'));
    return answer;
}

std::string WebClient::WithToken(std::string_view target) const {
    // Before a login there is no token, and the target goes out unchanged. Afterwards it is added
    // to the address of every request, also of a POST.
    if (token_.empty())
        return std::string(target);
    return std::string(target) + (target.find('?') == std::string_view::npos ? "?" : "&") + "token=" + token_;
}

RawAnswer WebClient::Get(std::string_view target, const std::vector<std::string>& fields) {
    std::string request = "GET " + WithToken(target) + " HTTP/1.1\r\nHost: qx5\r\n";
    if (!cookie_.empty())
        request += "Cookie: " + cookie_ + "\r\n";
    for (const std::string& field : fields)
        request += field + "\r\n";
    return Send(request + "\r\n");
}

// The form has to be encoded by the caller. Its length is given in bytes and must be exact,
// because the server relies on it to find the end of the body.
RawAnswer WebClient::Post(std::string_view target, std::string_view form) {
    std::string request = "POST " + WithToken(target) +
                          " HTTP/1.1\r\nHost: qx5\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                          "Content-Length: " +
                          std::to_string(form.size()) + "\r\n";
    if (!cookie_.empty())
        request += "Cookie: " + cookie_ + "\r\n";
    return Send(request + "\r\n" + std::string(form));
}

// The body is sent as it is, so its delimiters must already use the given boundary.
RawAnswer WebClient::PostMultipart(std::string_view target, std::string_view boundary, std::string_view body) {
    std::string request =
        "POST " + WithToken(target) +
        " HTTP/1.1\r\nHost: qx5\r\nContent-Type: multipart/form-data; boundary=" + std::string(boundary) +
        "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    if (!cookie_.empty())
        request += "Cookie: " + cookie_ + "\r\n";
    return Send(request + "\r\n" + std::string(body));
}

bool WebClient::Login(std::string_view user, std::string_view password) {
    // Fetches the session cookie first, so that the login belongs to a session. User and password
    // go into the form unencoded, which leaves the encoding of special characters to the caller.
    Get("/");
    token_.clear();
    const RawAnswer answer = Post("/user/login", "user=" + std::string(user) + "&pass=" + std::string(password));
    // Only the redirect to the greeting page counts as success; a refused login shows its form
    // again with status 200.
    if (answer.status != 302 || answer.Field("Location") != "/user/greeting")
        return false;
    // The token stands in the pages' forms and links, the logout link of the menu among them.
    const std::string page = Get("/user/greeting").body;
    const std::size_t at = page.find("token=");
    // Takes the letters and digits after "token=", which is 6 characters long, up to the first
    // other character, such as a quote or an ampersand. If the page holds no token, the login
    // still succeeds and requests go out without one.
    if (at != std::string::npos)
        token_ = page.substr(
            at + 6,
            page.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", at + 6) - at - 6);
    return true;
}

WebTest::WebTest(const std::function<void(const Path& templates)>& adjustTemplates) {
    BindCatalogues(BuildDir() / "share/qx5/locale"); // for the pages in German
    RegisterUsers(GetServices());
    RegisterMessageHub(GetServices());
    EXPECT_TRUE(OdetteInit().InitModule("REMOTEUSER"));
    DefineWebSettings();
    TRemoteUserDB& users = *RemoteUserDB();
    // The groups are saved before the users, which are added to them by name below.
    TRemoteUserGroup limited = users.CreateNewGroup("limited");
    limited.SetRight(GroupRight::LimitedPartners, true);
    limited.Save();
    TRemoteUserGroup deleters = users.CreateNewGroup("deleters");
    deleters.SetRight(GroupRight::RightsDelete, true);
    deleters.Save();
    // "ann" and "lim" differ only in the group "limited", so a test can compare the same request
    // with and without that restriction.
    for (const auto& [name, group] : {std::pair{"ann", ""}, std::pair{"lim", "limited"}}) {
        TRemoteUser user = users.CreateNewUser(name);
        user.SetPassword("pw word");
        user.Save();
        user.AddToGroup(kHTTPUsers);
        user.AddToGroup("deleters");
        if (*group)
            user.AddToGroup(group);
        user.Save();
    }
    // Only the first partner names the group "limited"; the second is there to be out of reach for
    // "lim".
    first_ = AddOFTPPartner("First", [](TOFTPPartnerEdit& partner) { partner.SetUserGroups("limited"); });
    second_ = AddOFTPPartner("Second");
    Settings().Set(kHttpActive, true);
    // With port 0 the system picks a free one, so tests can run side by side.
    Settings().Set(kHttpPort, 0);
    THTTPServerConfig config;
    config.httpBaseDir = SourceDir() / "data/http";
    // A test that changes templates gets its own copy below the root folder, and the source tree
    // stays as it is. The change has to be made before the server starts.
    if (adjustTemplates) {
        std::filesystem::copy(config.httpBaseDir, Root() / "http", std::filesystem::copy_options::recursive);
        config.httpBaseDir = Root() / "http";
        adjustTemplates(config.TemplateDir());
    }
    config.tempDirRoot = Root() / "webtemp";
    config.listenAddress = LoopbackAddress();
    config.faults = faults_;
    server_ = std::make_unique<TODHTTPServer>(config);
    server_->Start();
    EXPECT_TRUE(server_->Running());
}

WebTest::~WebTest() {
    // The server is stopped first, while the partners and services that its requests use still
    // exist.
    server_.reset();
}

WebClient WebTest::LoggedIn(std::string_view user) {
    WebClient client = Client();
    // Login does not encode, so the space of the password is already written as %20. A failed
    // login is reported, but the client is returned all the same.
    EXPECT_TRUE(client.Login(user, "pw%20word"));
    return client;
}

} // namespace qx5::test
