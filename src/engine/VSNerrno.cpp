// VSNerrno.cpp - German texts for errno values.
#include "engine/VSNerrno.h"

#include <cerrno>
#include <cstring>

namespace vestrane {

// Maps the error number it is given to a fixed German text and does not read errno itself, so a
// caller can save the number before further calls overwrite it. Related numbers share one text,
// and a number outside the list falls back to its symbol and value, so the result is never empty.
std::string ErrnoText(int error) {
  switch (error) {
    case ENOENT:
      return "Datei oder Ordner nicht gefunden";
    case EACCES:
    case EPERM:
      return "Zugriff verweigert";
    case EISDIR:
      return "Der Pfad ist ein Ordner";
    case ENOTDIR:
      return "Ein Teil des Pfades ist kein Ordner";
    // An exhausted quota reads like a full disk, even if the disk itself still has room.
    case ENOSPC:
    case EDQUOT:
      return "Kein freier Speicherplatz mehr";
    case EROFS:
      return "Das Dateisystem ist schreibgeschützt";
    case EFBIG:
      return "Die Datei ist zu groß";
    case ENAMETOOLONG:
      return "Der Dateiname ist zu lang";
    case ELOOP:
      return "Zu viele symbolische Verknüpfungen";
    case EMFILE:
    case ENFILE:
      return "Zu viele offene Dateien";
    case ENOMEM:
      return "Nicht genügend Arbeitsspeicher";
    case EIO:
      return "Ein-/Ausgabefehler";
    case EBUSY:
      return "Die Datei wird gerade verwendet";
    case ETXTBSY:
      return "Die Datei wird gerade ausgeführt";
    case EBADF:
      return "Der Deskriptor ist nicht geöffnet";
    // On Linux EWOULDBLOCK is the same number, so a label for it here would not compile.
    case EAGAIN:
      return "Die Ressource ist vorübergehend nicht verfügbar (zu viele Prozesse oder Threads?)";
    case EPIPE:
      return "Der Empfänger hat die Verbindung geschlossen";
    case ENXIO:
    case ENODEV:
      return "Kein solches Gerät";
    case ECONNREFUSED:
      return "Die Verbindung wurde abgelehnt";
    case EEXIST:
      return "Die Datei existiert bereits";
    case EXDEV:
      return "Ziel auf einem anderen Dateisystem";
    case EMLINK:
      return "Zu viele Verknüpfungen";
    case EINVAL:
      return "Ungültiges Argument";
    case EINTR:
      return "Durch ein Signal unterbrochen";
    case EOPNOTSUPP:
      return "Vom Dateisystem nicht unterstützt";
    default: {
#if defined(__GLIBC__)
      // A GNU extension, hence the guard; it gives null for a number it does not know.
      const char* name = ::strerrorname_np(error);
#else
      const char* name = nullptr;
#endif
      // The parentheses keep the choice apart from the prefix, since + binds tighter than ?:. With
      // no name, 9999 becomes "Systemfehler 9999".
      return "Systemfehler " +
             (name != nullptr ? std::string(name) + " (" + std::to_string(error) + ")" : std::to_string(error));
    }
  }
}

}  // namespace vestrane
