// Vocabulary manager, the open vocabulary's properties (prefix TVXDictMan_,
// defined in TVXDictManProps.cpp): its language and dialect, the user
// dictionary's descriptions, revision and template flag, and the user's
// settings list saved with the vocabulary.
//
// Language codes (kTVXDictLang..., TVXDict.h) and dialect codes, set at load
// from the user dictionary's language name (ignoring case):
//   "USEnglish" 1/1, "CdnEnglish" 1/2, "UKEnglish" 1/3, "CdnFrench" 2/4
//   when the main dictionary's name contains "2016" else 2/5, "EurFrench"
//   2/6 with "2016" else 2/7; "SpanishA" 3, "German" 4 and any other name
//   0 leave the dialect code as it was.
//
// Concurrency: main thread only.
#pragma once

struct PListInfo;

// The template flag of the vocabulary file at path (0 when unreadable) /
// of the loaded user dictionary (0 when none); the setter: 1, or 0 when
// nothing is loaded.
int TVXDictMan_IsTemplateFile(const unsigned short *path);
int TVXDictMan_IsTemplate();
int TVXDictMan_SetTemplate(int bTemplate);
// The user dictionary's language name (owned by it), or null.
const unsigned short *TVXDictMan_GetLanguage();
// The language code; *dialect (may be null) receives the dialect code.
int TVXDictMan_GetLangAndDialectCodes(int *dialect);
// Language code 1, 2, 3, 4.
int TVXDictMan_IsEnglish();
int TVXDictMan_IsFrench();
int TVXDictMan_IsSpanish();
int TVXDictMan_IsGerman();
// The user dictionary's fields (owned by it), null / 0 without one.
const unsigned short *TVXDictMan_GetShortDesc();
const unsigned short *TVXDictMan_GetLongDesc();
const unsigned short *TVXDictMan_GetTimeStamp();
int TVXDictMan_GetRevisionNum();
// The settings list (owned by the module), or null.
PListInfo *TVXDictMan_GetPropertyListHandle();
// When loaded and list differs from the current one: disposes of the
// current list and takes ownership of list. Returns 1 when loaded and list
// is not null, else 0 (a list not taken stays the caller's).
int TVXDictMan_SetPropertyListHandle(PListInfo *list);
