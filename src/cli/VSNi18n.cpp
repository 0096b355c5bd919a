// VSNi18n.cpp - gettext for the command line.
#include "cli/VSNi18n.h"

#include <libintl.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>

#include "engine/VSNcp1252.h"
#include "engine/VSNengine.h"
#include "engine/VSNplausible.h"
#include "engine/VSNselftest.h"
#include "engine/VSNtextfile.h"
#include "engine/strength/VSNstrength.h"

namespace vestrane::cli {
namespace {

// Where the catalogues lie relative to the program's folder once installed
// (CMAKE_INSTALL_BINDIR to CMAKE_INSTALL_LOCALEDIR); the build tree keeps them
// in the same place relative to the program.
constexpr char kLocaleFromProgram[] = VESTRANE_LOCALE_FROM_BINDIR;

// Takes the folder from the /proc/self/exe link, so it does not depend on the working directory or
// on how the program was called: /usr/bin/tool gives /usr/bin. The result has no trailing slash,
// and it is empty when the link cannot be read.
std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  // readlink writes no terminating zero, so the length it returns is the only valid end of the
  // path.
  const std::string_view exe(path, static_cast<std::size_t>(n));
  return std::string(exe.substr(0, exe.rfind('/')));
}

// Fills %1 to %9 in one pass over the template. Inserted arguments are not scanned again, so a
// file name containing "%2" comes out as it is. Only one digit is read: "%10" is the first
// argument followed by a 0. A percent sign without a digit from 1 to 9 after it is copied
// literally.
std::string Substitute(std::string_view text, std::initializer_list<std::string_view> args) {
  std::string result;
  result.reserve(text.size() + 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      const std::size_t k = static_cast<std::size_t>(text[i + 1] - '1');
      // A placeholder without a matching argument vanishes from the output: "%3" with two
      // arguments leaves nothing.
      if (k < args.size()) result.append(*(args.begin() + k));
      ++i;
    } else {
      result += text[i];
    }
  }
  return result;
}

// English is the catalogue key, not the final wording; ErrnoReason translates it at the time of
// use, because a constexpr table is fixed before any locale is set.
struct TErrnoText {
  int Error;
  const char* English;
};
// The same numbers ErrnoText words in German; the catalogue holds its texts.
constexpr TErrnoText kErrnoTexts[] = {
    {ENOENT, N_("No such file or folder")},
    {EACCES, N_("Permission denied")},
    {EPERM, N_("Permission denied")},
    {EISDIR, N_("The path is a folder")},
    {ENOTDIR, N_("A part of the path is not a folder")},
    {ENOSPC, N_("No space left")},
    {EDQUOT, N_("No space left")},
    {EROFS, N_("The file system is read-only")},
    {EFBIG, N_("The file is too large")},
    {ENAMETOOLONG, N_("The file name is too long")},
    {ELOOP, N_("Too many symbolic links")},
    {EMFILE, N_("Too many open files")},
    {ENFILE, N_("Too many open files")},
    {ENOMEM, N_("Not enough memory")},
    {EIO, N_("Input/output error")},
    {EBUSY, N_("The file is in use")},
    {ETXTBSY, N_("The file is being executed")},
    {EBADF, N_("The descriptor is not open")},
    {EAGAIN, N_("The resource is temporarily unavailable (too many processes or threads?)")},
    {EPIPE, N_("The receiver closed the connection")},
    {ENXIO, N_("No such device")},
    {ENODEV, N_("No such device")},
    {ECONNREFUSED, N_("The connection was refused")},
    {EEXIST, N_("The file already exists")},
    {EXDEV, N_("Target on another file system")},
    {EMLINK, N_("Too many links")},
    {EINVAL, N_("Invalid argument")},
    {EINTR, N_("Interrupted by a signal")},
    {EOPNOTSUPP, N_("Not supported by the file system")},
};

// German is compared as a whole with the engine's text, so an entry matches only while it uses the
// same constant the engine reports.
struct TSharedText {
  std::string_view German;
  const char* English;
};
// The engine's fixed German texts that reach the command line.
constexpr TSharedText kSharedTexts[] = {
    {kMsgNoPassphrase, N_("The text is encrypted WITHOUT A PASSPHRASE!!!")},
    {kMsgUnknownAlgorithm, N_("No known algorithm!")},
    {kMsgImplausibleText,
     N_("The decrypted text does not look like text - probably a wrong passphrase or a wrong algorithm.")},
    {kReasonDanglingLink, N_("The symbolic link points to nothing")},
    {kReasonForeignLink, N_("The symbolic link belongs to another user and lies in a folder everyone may write to")},
    {kReasonReadOnlyDescriptor, N_("The descriptor is open for reading only")},
    {kReasonWriteProtected, N_("The file is write-protected; --force replaces it all the same")},
    {kReasonNoFile, N_("The target is neither a regular file nor a character device, a FIFO or a socket")},
};

}  // namespace

// Has to run before the first Tr: until setlocale is called the program is in the C locale, where
// gettext hands back the English text. A null localeFolder selects the folder relative to the
// program.
void InitMessages(const char* localeFolder) {
  // Only the messages follow the user's locale: numbers, character classes
  // and the text's bytes stay as the C locale has them, and the catalogue's
  // texts come as UTF-8, as the program has always written them.
  std::setlocale(LC_MESSAGES, "");
  const std::string folder = localeFolder != nullptr ? localeFolder : ProgramFolder() + "/" + kLocaleFromProgram;
  ::bindtextdomain(kTextDomain, folder.c_str());
  ::bind_textdomain_codeset(kTextDomain, "UTF-8");
}

// Without a translation dgettext returns the pointer it was given, so the English text doubles as
// key and fallback.
const char* Tr(const char* english) {
  return ::dgettext(kTextDomain, english);
}

// The template is looked up before the arguments go in, since the catalogue knows it only with its
// placeholders. A translation may therefore put %2 before %1.
std::string Tr(const char* english, std::initializer_list<std::string_view> args) {
  return Substitute(Tr(english), args);
}

// n only chooses the plural form; the number the reader sees has to be passed in args as well.
std::string TrPlural(const char* one, const char* many, unsigned long n, std::initializer_list<std::string_view> args) {
  return Substitute(::dngettext(kTextDomain, one, many, n), args);
}

std::string Quoted(std::string_view text) {
  // TRANSLATORS: a name or value in quotes.
  return Tr(N_("'%1'"), {text});
}

std::string ErrnoReason(int error) {
  for (const TErrnoText& t : kErrnoTexts) {
    if (t.Error == error) return Tr(t.English);
  }
  // strerrorname_np gives null for a number it does not know; the text then carries the number
  // alone.
  const char* name = ::strerrorname_np(error);
  const std::string number = std::to_string(error);
  // TRANSLATORS: %1 is the error's symbol and number, "EPROTO (71)", or the number alone.
  return Tr(N_("System error %1"), {name != nullptr ? std::string(name) + " (" + number + ")" : number});
}

// Translates by exact match; a text that is not recognised is returned in German rather than lost.
std::string SharedText(std::string_view german) {
  for (const TSharedText& t : kSharedTexts) {
    if (t.German == german) return Tr(t.English);
  }
  // The self-test's failure names the class that failed.
  constexpr std::string_view kBefore = "Der Selbsttest von ";
  if (german.rfind(kBefore, 0) == 0) {
    const std::string_view rest = german.substr(kBefore.size());
    const std::string className(rest.substr(0, rest.find(' ')));
    // The message is rebuilt from the extracted name and compared in full, so a text that merely
    // begins the same way is not replaced by the self-test sentence.
    if (SelfTestFailureMessage(className) == german) {
      return Tr(N_("The self-test of %1 failed. Vestrane does not encrypt or decrypt with this program."), {className});
    }
  }
  return std::string(german);
}

std::string UnusableCharacterText(std::uint64_t line, std::uint64_t column, const TUnmappable& where) {
  const std::string lineText = std::to_string(line), columnText = std::to_string(column);
  // Tested first because malformed bytes have no character that could be named in the second
  // message.
  if (where.Malformed) {
    return Tr(N_("Line %1, column %2: this is not valid UTF-8."), {lineText, columnText});
  }
  return Tr(N_("Line %1, column %2: the character %3 (%4) does not exist in Windows-1252."),
            {lineText, columnText, Quoted(Utf8Of(where.Character)), CodePointName(where.Character)});
}

std::string FileErrorText(const ETextFile& error) {
  // An error number of 0 means that no system call's errno is given; the reason is then one of the
  // engine's German texts and goes through SharedText.
  const std::string reason = error.Error() != 0 ? ErrnoReason(error.Error()) : SharedText(error.Reason());
  const std::string path = Quoted(error.Path().string());
  // The folder case takes precedence, whether or not Saving is set.
  if (error.InFolder()) return Tr(N_("No file can be created in the folder %1: %2."), {path, reason});
  return error.Saving() ? Tr(N_("The file %1 could not be saved: %2."), {path, reason})
                        : Tr(N_("The file %1 could not be read: %2."), {path, reason});
}

std::string CrackTimeWords(double seconds) {
  const TCrackTime time = RoundCrackTime(seconds);
  if (time.Kind == TCrackTime::LessThanASecond) return Tr(N_("less than a second"));
  if (time.Kind == TCrackTime::MoreThan1000Years) return Tr(N_("more than 1000 years"));
  char count[32];
  std::snprintf(count, sizeof count, "%.0f", time.Count);
  // The cast cuts off decimals while "%.0f" rounds, so the plural form and the printed digits
  // agree as long as Count is whole.
  const auto n = static_cast<unsigned long>(time.Count);
  // Each unit has its own pair of complete phrases, because languages inflect the unit differently
  // and could not build it from parts.
  switch (time.Unit) {
    case TCrackTime::Seconds:
      return TrPlural("about %1 second", "about %1 seconds", n, {count});
    case TCrackTime::Minutes:
      return TrPlural("about %1 minute", "about %1 minutes", n, {count});
    case TCrackTime::Hours:
      return TrPlural("about %1 hour", "about %1 hours", n, {count});
    case TCrackTime::Days:
      return TrPlural("about %1 day", "about %1 days", n, {count});
    case TCrackTime::Months:
      return TrPlural("about %1 month", "about %1 months", n, {count});
    case TCrackTime::Years:
      break;
  }
  return TrPlural("about %1 year", "about %1 years", n, {count});
}

std::string WeakPassphraseText(const TStrengthEstimate& estimate) {
  // The duration arrives already translated and is inserted as a finished phrase.
  return Tr(N_("Warning: the passphrase is weak. An attacker with a graphics card (10^10 guesses a second) "
               "guesses it in %1."),
            {CrackTimeWords(estimate.Seconds)});
}

}  // namespace vestrane::cli
