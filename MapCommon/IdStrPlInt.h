// Internals of the id string pool shared by its handle functions
// (IdStrPl.cpp) and its class (IdStrPool.cpp). No other folder includes
// this file.
#pragma once

struct _IdStrPool;
struct _StrPool;

// The string pool inside an id pool (owned by it), for the searches that
// exist only as methods of CIdStrPool. Null for null.
_StrPool *IdStrPl_GetStringPool(_IdStrPool *h);
