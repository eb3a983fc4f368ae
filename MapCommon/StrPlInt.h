// Internals of the sorted string pool shared by its handle functions
// (StrPl.cpp) and the pool files and class (StringPool.cpp); other modules of
// this folder that own a pool's files may use them too. No other folder
// includes this file.
#pragma once

struct _StrPool;

// Sets the changed flag back to bChanged: a saver whose stream write cleared
// the flag restores it when the save fails, so the pool still counts as
// unsaved. Null does nothing.
void StrPl_RestoreChangeFlag(_StrPool *h, int bChanged);
