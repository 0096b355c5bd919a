// VSNerrno.h - the German texts for the system's error numbers, one place for
// the window and the command line.
#pragma once

#include <string>

namespace vestrane {

// The reason a system call failed with error, in German, without a final
// full stop ("Zugriff verweigert"). A number without a text of its own is
// named with its symbol ("Systemfehler EPROTO (71)").
std::string ErrnoText(int error);

}  // namespace vestrane
