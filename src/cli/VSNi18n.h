// VSNi18n.h - the command line's messages in the user's language: written in
// English in the code, German from the catalogue under a German locale, through
// gettext (text domain "vestrane-cli"). The window stays German.
//
// Conventions for a message: the English text is the msgid, a whole sentence
// with its final full stop; values go in as %1, %2, ... (a translation may
// reorder them); quoted values through Quoted(); the "vestrane-cli: " prefix
// is added where the message is written, never part of the text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vestrane {
class ETextFile;
struct TStrengthEstimate;
struct TUnmappable;
}  // namespace vestrane

namespace vestrane::cli {

inline constexpr char kTextDomain[] = "vestrane-cli";

// Takes the language from the environment (LC_ALL, LC_MESSAGES, LANG,
// LANGUAGE) and the catalogues from localeFolder; without one, from the
// installed place relative to the program's folder.
void InitMessages(const char* localeFolder = nullptr);

// The message in the user's language.
const char* Tr(const char* english);
// The same with %1, %2, ... replaced by the arguments, in any order the
// translation puts them.
std::string Tr(const char* english, std::initializer_list<std::string_view> args);
// One of two forms by the count n (ngettext), with %1, ... replaced.
std::string TrPlural(const char* one, const char* many, unsigned long n, std::initializer_list<std::string_view> args);

// Text in quotes as the language writes them: 'text' or „text“.
std::string Quoted(std::string_view text);

// The reason a system call failed, in the user's language, without a final
// full stop.
std::string ErrnoReason(int error);

// A German text of the engine (a message the window shows as well) in the
// user's language: through the catalogue when the engine's text is known,
// else unchanged.
std::string SharedText(std::string_view german);

// The message of a file that could not be read or written.
std::string FileErrorText(const ETextFile& error);

// "Line 3, column 7: the character 'Ω' (U+03A9) does not exist in
// Windows-1252.", or that the text there is not valid UTF-8.
std::string UnusableCharacterText(std::uint64_t line, std::uint64_t column, const TUnmappable& where);

// "about 3 minutes": the time a passphrase withstands guessing.
std::string CrackTimeWords(double seconds);
// The warning for a weak passphrase: the estimate and the rate it assumes.
std::string WeakPassphraseText(const TStrengthEstimate& estimate);

}  // namespace vestrane::cli

// Marks a string for the catalogue where it is translated later.
#define N_(text) text
