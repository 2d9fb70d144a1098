#pragma once

#include "common/trace/trace_file.h"

// What each kind of line can trace. `DebugManager()` hands the writers out; one that is not active does nothing, and
// one that goes out of scope hands its text to the merged trace.

namespace qx5 {

class Certificate;

class TraceWriter {
public:
    TraceWriter() = default;
    explicit TraceWriter(std::unique_ptr<TraceFile> file) : file_(std::move(file)) {}
    TraceWriter(TraceWriter&&) = default;
    TraceWriter& operator=(TraceWriter&&) = default;
    /// A line may hold a more special writer than its own.
    virtual ~TraceWriter() = default;

    /// Lets a caller spare itself a costly text.
    bool IsActive() const { return file_ != nullptr; }

protected:
    void Write(std::string_view layer, std::string_view text, const std::vector<std::string>& details = {}) const;
    void WriteDetails(const std::vector<std::string>& details) const;
    /// Dumps data, but never the password of an SSID command that they begin with.
    void Dump(std::string_view layer, std::string_view title, BytesView data) const;

private:
    std::unique_ptr<TraceFile> file_;
};

/// The trace of any line that carries OFTP.
class OFTPTraceWriter : public TraceWriter {
public:
    using TraceWriter::TraceWriter;

    /// One whole command.
    void DataIn(BytesView command) const { Dump("OFTP", "Received", command); }
    void DataOut(BytesView command) const { Dump("OFTP", "Sent", command); }
    void ExceptionOutput(std::string_view text) const { Write("Exception", text); }
};

class ODbgTCPIP : public OFTPTraceWriter {
public:
    using OFTPTraceWriter::OFTPTraceWriter;

    void L3OutputOut(std::string_view text) const { Write("L3", text); }
};

/// The trace of an ISDN line or listener: every CAPI message, and the OFTP commands whole.
class ODbgISDN : public OFTPTraceWriter {
public:
    using OFTPTraceWriter::OFTPTraceWriter;

    /// One CAPI message, described without its data.
    void CapiOut(std::string_view text) const { Write("CAPI", text); }
};

/// The four dumps of the TLS layer are written only with `dumpRecords`.
class ODbgTLS : public ODbgTCPIP {
public:
    ODbgTLS() = default;
    ODbgTLS(std::unique_ptr<TraceFile> file, bool dumpRecords)
        : ODbgTCPIP(std::move(file)), dumpRecords_(dumpRecords) {}

    void TLSStatus(std::string_view text, const std::vector<std::string>& lines = {}) const {
        Write("TLS", text, lines);
    }
    void CertOut(const Certificate& certificate, std::string_view errorText) const;
    void RecvCrypted(BytesView data) const { DumpRecord("Received encrypted", data); }
    void SendCrypted(BytesView data) const { DumpRecord("Sent encrypted", data); }
    /// These two take whole stream buffers, so that a password can be found in them.
    void RecvDecrypted(BytesView data) const { DumpRecord("Received decrypted", data); }
    void SendDecrypted(BytesView data) const { DumpRecord("Sent decrypted", data); }

private:
    void DumpRecord(std::string_view title, BytesView data) const;

    bool dumpRecords_ = false;
};

class TAS2Debugger : public ODbgTLS {
public:
    using ODbgTLS::ODbgTLS;

    void DebugMsg(std::string_view text) const { Write("AS2", text); }
    /// The text, then all lines of the stream, whose position stays.
    void DebugData(std::string_view text, Stream& data) const;
};

} // namespace qx5
