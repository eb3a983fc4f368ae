// Localized texts: the texts the programs show to the user (alert messages
// and details, button and window titles, hot-key labels), looked up by
// table and key at run time.
//
// Tables are files in the resources folder (PlatFolders.h), one per table
// and language:
//   <resources>/<language>.lproj/<table>.strings
// in the key-file form of PlatKeyFile.h ("key = text" lines, UTF-8, with
// backslash escapes). The main program's table is "Localizable", the input
// method's "IMLocalizable". Languages are named as in the locale variables
// without codeset and modifier: "en", "de", "pt_BR".
//
// The language is chosen once (until LocStr_Reset) from the environment,
// without touching the C locale: the entries of LANGUAGE (a colon list),
// then LC_ALL, LC_MESSAGES and LANG, each value tried first as given
// ("de_AT") and then by its language alone ("de"); the first that has a
// folder in the resources wins. "C" and "POSIX" mean English. Without a
// match the language is English ("en").
//
// Look-up order for a key: the chosen language's table, then the English
// table (a partly translated table shows English for the rest), then the
// caller's default text, then the key itself.
//
// Functions are safe on any thread.
#pragma once

// The text of key in table, UTF-8. Returns a text owned by this module
// (valid until LocStr_Reset), or defaultText when no table has the key,
// or key itself when defaultText is null too. Null only for a null key.
const char *LocStr_Get(const char *table, const char *key, const char *defaultText);

// 1 when a file of table exists in the chosen language or in English.
int LocStr_HasTable(const char *table);

// The chosen language's name ("en" when none matched), owned by this
// module and valid until LocStr_Reset.
const char *LocStr_GetLanguage();

// Forgets the chosen language and every loaded table (texts returned
// before become invalid). For tests that change the environment or the
// resources; a reset without loaded tables is harmless.
void LocStr_Reset();
