/*
 * Passes the own station's contact data on to partners, either as a readable sheet or as a PDX
 * file. ExportContactData runs the wizard and branches on its mode: plain text goes to the viewer
 * with the result of ContactSheetText, anything else fills a communication setup and saves it as
 * XML. The sheet describes client 0, while the file uses the SSID and SFID chosen in the wizard.
 */
#include "gui/contact/contact_commands.h"

#include "common/dialogs/my_windows.h"
#include "common/settings/own_station_info.h"
#include "foundation/text.h"
#include "gui/contact/contact_export_wizard.h"
#include "gui/options/page_helpers.h"
#include "gui/widgets/text_viewer.h"
#include "oftp/setup/own_comm_setup.h"
#include "partners/setup/comm_setup.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/format.h"
#include "security/certdb/cert_db.h"
#include "security/certdb/cert_usage.h"

#include <QApplication>
#include <QCursor>

namespace qx5 {
namespace {

// Both ports are printed as fixed values; the sheet does not look up which ports are configured.
constexpr int kOFTPPort = 3305;
constexpr int kOFTP2Port = 6619;

// Collects the sheet line by line. Value and Plain drop blank values, so missing data leaves no
// gap, whereas Line without an argument makes an intended empty line.
class Sheet {
public:
    void Line(const std::string& text = {}) { lines_.push_back(text); }
    /// A labelled line, written only when there is a value.
    void Value(const std::string& label, const std::string& value) {
        if (!Trim(value).empty())
            Line(Format(Tr(label.c_str()) + ": %s", value));
    }
    void Plain(const std::string& value) {
        if (!Trim(value).empty())
            Line(value);
    }
    void Pem(const Certificate& certificate) {
        // PEM text ends with a line break, which would otherwise add an empty line to the sheet.
        for (const std::string& line : SplitStrings(certificate.ToPem(), '\n'))
            if (!line.empty())
                Line(line);
    }
    std::string Text() const { return JoinStrings(lines_, std::string_view("\n")); }

private:
    std::vector<std::string> lines_;
};

std::string First(const std::vector<std::string>& values) {
    return values.empty() ? std::string() : values.front();
}

} // namespace

std::string ContactSheetText() {
    Sheet sheet;
    sheet.Line(Tr("OFTP/OFTP2 Contact sheet"));
    sheet.Line(std::string(50, '-'));
    sheet.Line();
    sheet.Line("***** " + Tr("Before sending this data to your partner(s):"));
    sheet.Line("***** " + Tr("Please verify and, if necessary, correct/add missing data."));
    sheet.Line();
    const TMandant own = MandantManager().GetMandant(0);
    // A client without station information gets an empty record, and the address lines below then
    // disappear.
    const TStationInformation info = own.stationInfo.value_or(TStationInformation{});
    sheet.Plain(info.companyName);
    for (const std::string& line : info.addressLines)
        sheet.Plain(line);
    // Trimmed so that a missing postcode or city leaves no stray space; if both are missing the
    // line is dropped.
    sheet.Plain(Trim(info.zipCode + " " + info.city));
    sheet.Plain(info.country);
    sheet.Line();
    sheet.Line(Tr("Contact:"));
    if (!info.contacts.empty()) {
        const TContactInformation& contact = info.contacts.front();
        sheet.Plain(contact.name);
        sheet.Value("Phone", First(contact.phone));
        sheet.Value("Email", First(contact.email));
    }
    sheet.Line();
    sheet.Value("SSID", Trim(ToUtf8(TOwnStationInfo::GetOwnOdetteID())));
    sheet.Line(Tr("SFID same as SSID"));
    // The underscores leave room to fill in the value by hand, as with the IP address below.
    sheet.Line(Format(Tr("OFTP password  : %s"), std::string(10, '_')));
    const std::string isdn = TOwnStationInfo::GetNumberClear();
    if (!Trim(isdn).empty())
        sheet.Line(Format("%s    : %s", Tr("ISDN number"), isdn));
    sheet.Line(Format(Tr("OFTP IP address: %s (not for OFTP2!)"), std::string(10, '_')));
    sheet.Line(Format(Tr("OFTP port      : %d"), kOFTPPort));

    const auto tls = CertDB().GetOwnCert(0, TCertUsage::cuOFTP2_TLS, cert_item::kOftp2, Now());
    const auto authentication = CertDB().GetOwnCert(0, TCertUsage::cuOFTP2_Authentication, cert_item::kOftp2, Now());
    // A certificate that serves both purposes is printed once, under a joint heading.
    const bool same = tls && authentication && *tls == *authentication;
    if (tls) {
        // The domain is the common name of the TLS certificate, so without that certificate
        // neither domain nor port appears.
        sheet.Line(Format(Tr("OFTP2 domain   : %s"), tls->Subject().CommonName()));
        sheet.Line(Format(Tr("OFTP2 port     : %d"), kOFTP2Port));
        sheet.Line();
        sheet.Line(same ? Tr("TLS and OFTP2 certificate:") : Tr("TLS certificate:"));
        sheet.Pem(*tls);
    }
    // Also reached without a TLS certificate, because `same` is false then.
    if (authentication && !same) {
        sheet.Line();
        sheet.Line(Tr("OFTP2 certificate:"));
        sheet.Pem(*authentication);
    }
    return sheet.Text();
}

void ShowContactSheet(QWidget* owner) {
    TextViewer viewer(owner);
    viewer.setWindowTitle(Q(Tr("OFTP/OFTP2 Contact sheet")));
    viewer.SetText(ContactSheetText());
    viewer.exec();
}

// `run` can take the place of showing the wizard and must return QDialog::Accepted for the export
// to go on; an empty function means the normal dialog.
void ExportContactData(QWidget* owner, const std::function<int(ContactExportWizard&)>& run) {
    ContactExportWizard wizard(owner);
    if ((run ? run(wizard) : wizard.exec()) != QDialog::Accepted)
        return;
    if (wizard.SelectMode() == ContactExportMode::scdPlainText)
        return ShowContactSheet(owner);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        TOFTPCommSetup setup;
        TL3TypeSet transports;
        if (wizard.GetTCP())
            transports.insert(TL3Type::l3tTCPIP);
        if (wizard.GetTLS())
            transports.insert(TL3Type::l3tTLS);
        // A returned reason means failure and ends the export before any file is written.
        if (const auto reason = TOwnCommSetup().InitWithReason(setup, {.ownSSIDIdx = wizard.GetSSIDIdx(),
                                                                       .ownSFIDIdx = wizard.GetSFIDIdx(),
                                                                       .transports = transports,
                                                                       .validFrom = Now()})) {
            // Each way out restores the cursor exactly once, and before a message appears, so the
            // wait cursor does not stay over the error dialog.
            QApplication::restoreOverrideCursor();
            return MyWin().ShowError(Tr("Error  while creating partner XML from global preferences.") + "\r\n" +
                                     *reason);
        }
        setup.AddSession().password = ToAnsi(wizard.GetPassword());
        setup.SaveToXML(wizard.FileName());
    } catch (const std::exception& error) {
        // Any standard exception since the wait cursor was set ends here, not just one from
        // writing the file.
        QApplication::restoreOverrideCursor();
        return MyWin().ShowError(
            Format(Tr("The PDX file \"%s\" could not be saved: %s"), wizard.FileName(), error.what()));
    }
    QApplication::restoreOverrideCursor();
}

} // namespace qx5
