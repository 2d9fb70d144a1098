#pragma once

#include "engdat/engpart/engpart_profile.h"
#include "platform/xml/xml.h"

#include <vector>

// ENGPART profiles as the web pages show them and the job assembly reads them. The element names are fixed: the
// templates and the queries of the ENGPART module rely on them.

namespace qx5 {

/// The own profile from the file; a missing or unusable file gives the default profile (an unusable one is logged).
engpart::Absender LoadEPAbsender(const Path& fileName);
engpart::Empfaenger LoadEPEmpfaenger(const Path& fileName);

/// A document of root "absender" holding the own profile.
XmlDocument AbsenderXMLSubset(const engpart::Absender& own);
/// A document of root "empfaenger" holding the partner's profile; the own settings per own company take the
/// numbers of `own`'s companies. The partner's own settings must have been matched to `own` first.
XmlDocument EmpfaengerXMLSubset(const engpart::Empfaenger& partner, const engpart::Absender& own);

void AppendAnschrift(XmlNode parent, const std::vector<engpart::Firma3>& companies);
void AppendAnsprechpartner(XmlNode parent, const std::vector<engpart::Ansprech3>& contacts);
void AppendCADSystems(XmlNode parent, const std::vector<engpart::CADSystem3>& systems);
void AppendDataformats(XmlNode parent, const std::vector<engpart::Datenformat3>& formats);
void AppendZielAbteilung(XmlNode parent, const std::vector<engpart::ZielAbteilung>& departments);
void AppendEndEmpfaenger(XmlNode parent, const std::vector<engpart::EndEmpf3>& receivers);

} // namespace qx5
