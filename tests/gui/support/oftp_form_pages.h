/*
 * Gives tests typed access to the pages of one OFTP partner form: `Pages` wraps the form, and each
 * accessor asks it for a page by type and key at the moment of the call.
 */
#pragma once

#include "gui/partners/oftp_file_page.h"
#include "gui/partners/oftp_fix_names_page.h"
#include "gui/partners/oftp_general_page.h"
#include "gui/partners/oftp_partner_form.h"
#include "gui/partners/oftp_security_page.h"
#include "gui/partners/oftp_special_page.h"

namespace qx5::test {

/// The pages of the OFTP partner form, as the tests drive them.
struct OftpFormPages {
    // Borrowed, not owned: the form must outlive this value and the page references taken through
    // it.
    TfmAdressEdit& form;

    OftpGeneralPage& General() const { return form.PageOf<OftpGeneralPage>("general"); }
    OftpFilePage& File() const { return form.PageOf<OftpFilePage>("file"); }
    OftpSpecialPage& Special() const { return form.PageOf<OftpSpecialPage>("special"); }
    OftpSecurityPage& Security() const { return form.PageOf<OftpSecurityPage>("security"); }
    OftpFixNamesPage& FixNames() const { return form.PageOf<OftpFixNamesPage>("fixnames"); }
};

inline OftpFormPages Pages(TfmAdressEdit& form) {
    return {form};
}

} // namespace qx5::test
