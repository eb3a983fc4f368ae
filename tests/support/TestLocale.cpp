/*
 * Tries candidate locales in order, switching only the calling thread's locale for each probe and
 * putting it back before the verdict is used.
 */
#include "tests/support/TestLocale.h"

#include <locale.h>

#include <cstring>

const char *TestForeignLocaleName() {
    static const char *const kNames[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8",
                                         "de_DE",       "fr_FR",      "nl_NL.UTF-8", "es_ES.UTF-8"};
    for (const char *name : kNames) {
        locale_t loc = newlocale(LC_ALL_MASK, name, (locale_t)0);
        if (loc == (locale_t)0) continue;
        locale_t previous = uselocale(loc);
        // By bytes "B" (0x42) sorts before "a" (0x61), so a negative strcoll shows collation by
        // language.
        bool foreign = strcmp(localeconv()->decimal_point, ",") == 0 && strcoll("a", "B") < 0;
        uselocale(previous);
        freelocale(loc);
        if (foreign) return name;
    }
    return nullptr;
}
