// Vocabulary manager: the vocabulary's topics as the rest of the program
// sees them. See TVXDictManTopics.h.
//
// Design. The topic array (Topic.h) holds the lists and the current index;
// this file keeps the in-topic mark (kTVXDictFlagInTopic) of the
// dictionaries' items in step with them: while a topic is current, exactly
// the items of its word ids that a dictionary holds carry the mark (the
// callers that add a word to the current topic set its mark themselves).
// Making another topic current therefore clears every mark first and then
// marks the new topic's words. The marks are temporary flags: they are
// never stored, and every load starts with no topic current and no mark.
// The file keeps no state of its own.
#include "store/TVXDictManTopics.h"
#include "MapCommon/Dbg.h"
#include "store/TVXDict.h"
#include "store/TVXDictManInt.h"
#include "store/TVXDictManWords.h"
#include "store/Topic.h"

#include <new>

// Sets or clears the in-topic mark of the item of id, when a dictionary
// holds it; 1 when it did.
static int markId(unsigned id, int bOn) {
    TVXDictInfo *dict = TVXDictMan_DictOfId(id);
    int index = -1;
    if (dict == nullptr || !TVXDict_FindItemByID(dict, &index, id) || index < 0) return 0;
    return TVXDict_SetItemToCurTopic(dict, index, bOn);
}

// ---------------------------------------------------------------------------
// Listing

CTopicArray *TVXDictMan_GetTopicArray() { return g_poTopicArray; }

int TVXDictMan_GetTopicCount() { return g_poTopicArray != nullptr ? g_poTopicArray->GetSize() : 0; }

const unsigned short *TVXDictMan_GetTopicNameAt(int i) {
    if (g_poTopicArray == nullptr) return nullptr;
    CTopic *topic = g_poTopicArray->GetTopicAt(i);
    return topic != nullptr ? (const unsigned short *)topic->GetName() : nullptr;
}

int TVXDictMan_FindTopicIndex(const unsigned short *name) {
    if (g_poTopicArray == nullptr || name == nullptr) return -1;
    CTopic *topic = g_poTopicArray->FindTopic(name);
    if (topic == nullptr) return -1;
    for (int i = 0; i < g_poTopicArray->GetSize(); ++i)
        if (g_poTopicArray->GetTopicAt(i) == topic) return i;
    return -1;
}

int TVXDictMan_GetCurrentTopicIndex() {
    return g_poTopicArray != nullptr ? g_poTopicArray->GetCurTopicIndex() : -1;
}

const unsigned short *TVXDictMan_GetCurrentTopicName() {
    if (g_poTopicArray == nullptr) return nullptr;
    CTopic *topic = g_poTopicArray->GetCurTopic();
    return topic != nullptr ? (const unsigned short *)topic->GetName() : nullptr;
}

int TVXDictMan_GetWordCountInCurrentTopic() {
    if (g_poTopicArray == nullptr) return -1;
    CTopic *topic = g_poTopicArray->GetCurTopic();
    return topic != nullptr ? topic->GetSize() : -1;
}

// ---------------------------------------------------------------------------
// The current topic

int TVXDictMan_SetCurrentTopicAt(int i) {
    if (g_poTopicArray == nullptr || i >= g_poTopicArray->GetSize()) return 0;
    if (i == g_poTopicArray->GetCurTopicIndex()) return 1;
    TVXDictMan_ClearCurTopicAll();
    CTopic *topic = g_poTopicArray->GetTopicAt(i);
    if (topic != nullptr && g_hMainDict != nullptr && g_hUserDict != nullptr) {
        // Ids that no dictionary holds stay in the topic and mark nothing.
        for (int w = 0; w < topic->GetSize(); ++w) markId(topic->GetTopicWordAt(w)->GetWordId(), 1);
    }
    return g_poTopicArray->SetCurTopic(i);
}

int TVXDictMan_SetCurrentTopicByName(const unsigned short *name) {
    int i = TVXDictMan_FindTopicIndex(name);
    return i >= 0 ? TVXDictMan_SetCurrentTopicAt(i) : 0;
}

int TVXDictMan_ClearCurTopicAll() {
    if (g_hMainDict != nullptr) TVXDict_ClearCurTopicOfAllItems(g_hMainDict);
    if (g_hUserDict != nullptr) TVXDict_ClearCurTopicOfAllItems(g_hUserDict);
    if (g_poTopicArray != nullptr) g_poTopicArray->SetCurTopic(-1);
    return TVXDictMan_IsLoadedInt();
}

int TVXDictMan_SetIsCurTopic(DictPosition pos, int bOn) {
    if (!TVXDictMan_IsLoadedInt() || g_poTopicArray->GetCurTopic() == nullptr) return 0;
    if (pos == kNoDictPosition) return 0;
    TVXDictInfo *dict = (pos & TVXDICTMAN_USER_POS_BIT) != 0 ? g_hUserDict : g_hMainDict;
    return TVXDict_SetItemToCurTopic(dict, (int)(pos & ~TVXDICTMAN_USER_POS_BIT), bOn);
}

// ---------------------------------------------------------------------------
// Adding and removing topics

int TVXDictMan_AddNewTopic(const unsigned short *name) {
    if (name == nullptr) return -1;
    if (g_poTopicArray == nullptr) {
        g_poTopicArray = new (std::nothrow) CTopicArray();
        if (g_poTopicArray == nullptr) return -1;
    }
    return g_poTopicArray->AddNewTopic(name);
}

int TVXDictMan_RemoveTopicAt(int i) {
    if (g_poTopicArray == nullptr || i < 0 || i >= g_poTopicArray->GetSize()) return 0;
    if (i == g_poTopicArray->GetCurTopicIndex()) TVXDictMan_ClearCurTopicAll();
    return g_poTopicArray->DeleteTopic(i);
}

int TVXDictMan_RemoveAllTopics() {
    if (g_poTopicArray == nullptr) return 0;
    TVXDictMan_ClearCurTopicAll();
    g_poTopicArray->ClearAll();
    return 1;
}

// ---------------------------------------------------------------------------
// Words of the current topic

int TVXDictMan_AddWordToCurrentTopic(unsigned id) {
    if (id == 0 || g_poTopicArray == nullptr) return 0;
    CTopic *topic = g_poTopicArray->GetCurTopic();
    if (topic == nullptr) return 0;
    if (topic->FindTopicWord(id) != nullptr) return 1;
    return topic->AddNewTopicWord(id);
}

int TVXDictMan_RemoveWordFromCurrentTopic(unsigned id) {
    if (g_poTopicArray == nullptr) return 0;
    CTopic *topic = g_poTopicArray->GetCurTopic();
    if (topic == nullptr || !topic->RemoveTopicWord(id)) return 0;
    markId(id, 0);
    return 1;
}

int TVXDictMan_RemoveAllWordsFromCurrentTopic() {
    if (g_poTopicArray == nullptr) return 0;
    CTopic *topic = g_poTopicArray->GetCurTopic();
    if (topic == nullptr) return 0;
    topic->RemoveAllTopicWords();
    if (g_hMainDict != nullptr) TVXDict_ClearCurTopicOfAllItems(g_hMainDict);
    if (g_hUserDict != nullptr) TVXDict_ClearCurTopicOfAllItems(g_hUserDict);
    return 1;
}
