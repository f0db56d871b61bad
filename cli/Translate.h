// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tool's messages in the user's language, through gettext: the English
// text is the key, po/de.po holds the German one. LC_MESSAGES and LANGUAGE
// choose; gettext converts to the locale's character set.
//
//   StartTranslations();                    // after setlocale
//   Tr("standard input");                   // "Standardeingabe" under de_DE.UTF-8
//   Format(Tr("NUL byte at offset %s"), {"3"});
//   TrPlural("%s group", "%s groups", 2);   // "%s groups", "%s Gruppen"

#include <initializer_list>
#include <string>
#include <string_view>

namespace kelvaro::cli {

// Binds the catalog: next to the program (a build folder's locale/, or
// ../share/locale), else the installed locale folder.
void StartTranslations();

const char* Tr(const char* english);
// Marks a text for the catalog that is translated later, with Tr.
constexpr const char* TrLater(const char* english) { return english; }
const char* TrPlural(const char* one, const char* many, unsigned long count);

// format with each %s replaced by the next of args.
std::string Format(std::string_view format, std::initializer_list<std::string_view> args);

}  // namespace kelvaro::cli
