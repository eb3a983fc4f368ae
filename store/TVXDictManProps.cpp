// Vocabulary manager: the open vocabulary's properties (its language and
// dialect, the user dictionary's descriptions and template flag, the
// settings list). See TVXDictManProps.h; the module state is declared in
// TVXDictManInt.h and defined in TVXDictManFile.cpp, which sets the language
// and dialect codes at load.

#include "store/TVXDictManProps.h"
#include "MapCommon/PList.h"
#include "store/TVXDict.h"
#include "store/TVXDictManInt.h"
#include "store/TVXDiskMan.h"

int TVXDictMan_IsTemplateFile(const unsigned short *path) {
    int bTemplate = 0;
    if (path == nullptr) return 0;
    if (TVXDiskMan_ReadDictInfo(path, &bTemplate, nullptr, nullptr, -1, nullptr, -1, nullptr, -1) !=
        0) {
        return 0;
    }
    return bTemplate;
}

int TVXDictMan_IsTemplate() {
    return TVXDictMan_IsLoadedInt() ? TVXDict_IsTemplate(g_hUserDict) : 0;
}

int TVXDictMan_SetTemplate(int bTemplate) {
    return TVXDictMan_IsLoadedInt() ? TVXDict_SetIsTemplate(g_hUserDict, bTemplate) : 0;
}

const unsigned short *TVXDictMan_GetLanguage() { return TVXDict_GetLanguage(g_hUserDict); }

int TVXDictMan_GetLangAndDialectCodes(int *dialect) {
    if (dialect != nullptr) *dialect = g_nDialect;
    return g_nLanguage;
}

int TVXDictMan_IsEnglish() { return g_nLanguage == kTVXDictLangEnglish; }
int TVXDictMan_IsFrench() { return g_nLanguage == kTVXDictLangFrench; }
int TVXDictMan_IsSpanish() { return g_nLanguage == kTVXDictLangSpanish; }
int TVXDictMan_IsGerman() { return g_nLanguage == kTVXDictLangGerman; }

const unsigned short *TVXDictMan_GetShortDesc() { return TVXDict_GetShortDesc(g_hUserDict); }
const unsigned short *TVXDictMan_GetLongDesc() { return TVXDict_GetLongDesc(g_hUserDict); }
const unsigned short *TVXDictMan_GetTimeStamp() { return TVXDict_GetTimeStamp(g_hUserDict); }
int TVXDictMan_GetRevisionNum() { return TVXDict_GetRevisionNum(g_hUserDict); }

PListInfo *TVXDictMan_GetPropertyListHandle() { return g_hPList; }

int TVXDictMan_SetPropertyListHandle(PListInfo *list) {
    if (!TVXDictMan_IsLoadedInt()) return 0;
    if (list != g_hPList) {
        PLST_DisposePropertyListHandle(&g_hPList);
        g_hPList = list;
    }
    return list != nullptr;
}
