#pragma once

#include "jobs/support/jobs_fixture.h"
#include "web/server/web_server.h"

#include <functional>
#include <map>

namespace qx5::test {

/// An answer as it came over the socket.
struct RawAnswer {
    int status = 0;
    std::string head; ///< the status line and the fields, as sent
    std::string body;

    /// The first value of the field, whatever its case; empty when there is none.
    std::string Field(std::string_view name) const;
};

/// A connection to the test's address from the loopback address `source`.
FileDescriptor ConnectFrom(const std::string& source, int port);

/// Sends `request` as it stands and reads until the server closes the connection; from `source` when given, a
/// loopback address of the caller's own, else from the test's address.
RawAnswer Exchange(int port, std::string_view request, const std::string& source = {});

/// A browser of sorts: keeps the session cookie and follows nothing by itself. Once logged in it sends the session's
/// token with every request, as the forms of the pages do.
class WebClient {
public:
    /// Calls from `source` when given (see `Exchange`).
    explicit WebClient(int port, std::string source = {}) : port_(port), source_(std::move(source)) {}

    RawAnswer Get(std::string_view target, const std::vector<std::string>& fields = {});
    RawAnswer Post(std::string_view target, std::string_view form);
    RawAnswer PostMultipart(std::string_view target, std::string_view boundary, std::string_view body);
    /// Logs in; false unless the answer sends the browser on.
    bool Login(std::string_view user, std::string_view password);
    const std::string& SessionCookie() const { return cookie_; }
    void SetCookie(std::string cookie) { cookie_ = std::move(cookie); }
    const std::string& Token() const { return token_; }
    /// Sends the requests of a page of another site: no token, or the one given.
    void SetToken(std::string token) { token_ = std::move(token); }

private:
    RawAnswer Send(std::string request);
    std::string WithToken(std::string_view target) const;
    int port_;
    std::string source_;
    std::string cookie_;
    std::string token_;
};

/// Users, partners and a running web server on this test's loopback address, with the shipped templates.
/// "ann" sees every partner and may delete; "lim" sees only "First", through the group "limited".
class WebTest : public JobsTest {
protected:
    /// `adjustTemplates`, when given, changes a copy of the shipped templates that the server then uses.
    explicit WebTest(const std::function<void(const Path& templates)>& adjustTemplates = {});
    ~WebTest() override;

    int Port() const { return server_->Port(); }
    TODHTTPServer& Server() { return *server_; }
    WebClient Client() const { return WebClient(Port()); }
    /// Logged in as that user with the password "pw word".
    WebClient LoggedIn(std::string_view user);
    /// The failures that the server's listener is to meet.
    ListenerFaults& Faults() { return *faults_; }

    TestPartner first_;
    TestPartner second_;

private:
    std::shared_ptr<ListenerFaults> faults_ = std::make_shared<ListenerFaults>();
    std::unique_ptr<TODHTTPServer> server_;
};

} // namespace qx5::test
