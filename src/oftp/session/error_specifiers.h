#pragma once

// What kind of failure an external error of a session is. Remote clients receive these keys as they stand and tell
// the failures apart by them (the message box, for one, says nothing more of a session whose line broke), so they
// are keys and not texts: they stay in German and are never translated.

namespace qx5::oftp {

inline constexpr char kConnectionBroke[] = "Abbruch Verbindung";
inline constexpr char kSessionEnded[] = "Abbruch Sitzung";
inline constexpr char kLocalError[] = "Lokaler Fehler";
/// The file is booked for another attempt.
inline constexpr char kRetry[] = "Wiederholung";

} // namespace qx5::oftp
