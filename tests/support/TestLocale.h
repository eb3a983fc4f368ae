// Test support: an installed locale that differs from "C", for tests that
// prove the programs' number and collation functions ignore the locale.
#pragma once

// The name of an installed locale whose decimal point is a comma and whose
// collation is not the byte order (de_DE.UTF-8 and the like), or null when
// none is installed. Changes no locale.
const char *TestForeignLocaleName();
