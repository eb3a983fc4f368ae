// Logic controller: what each typed character does. It keeps the typing
// context in step with the host, feeds the state machine, echoes letters,
// words and sentences, learns from every completed word (frequencies, new
// words, word pairs), expands abbreviations, and moves a punctuation mark
// typed after a chosen prediction against the word, capitalising the next
// letter after a sentence mark. It also holds the controller's speech entry
// points, through which every part of the program speaks.
//
// Characters that the program types itself (an insertion is in progress)
// only update the typing context: no echo, no learning, no prediction.
//
// The two corrections (auto-capitalisation and auto-punctuation) wait
// kLgkCorrectionWaitMs on the main thread before they type, so that the
// host has taken the user's character before the correction deletes it.
// While one may follow the next key, the input method is told so
// (SyncCorrectionArms): it holds the user's keys after that key until the
// correction is typed, so that no key lands before it or inside it. After
// a sentence mark's correction, which types the spaces itself, a Space the
// user types next is dropped by the input method rather than doubled.
#include <chrono>
#include <cstring>
#include <thread>

#include "MapCommon/Dbg.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Map.h"
#include "controller/LgkCtrl.h"
#include "controller/LgkCtrlInt.h"
#include "controller/lockmode/KXR.h"
#include "controller/speech/TVXTTS.h"
#include "host/TNF.h"
#include "host/TVXHotKeys.h"
#include "host/navigator/TextNavigator.h"
#include "prediction/ConMan.h"
#include "prediction/PRDC.h"
#include "store/BigramManager.h"
#include "store/TVXDictManGate.h"
#include "store/TVXDictManLearn.h"
#include "store/TVXDictManProps.h"
#include "store/TVXDictManWords.h"

namespace {

// Units of the buffers that hold previous words, the completed word and its
// delimiter (as the typing context hands them out).
const int kWordTextUnits = 500;

// Speech calls: the facade unless a test installed its own.
LgkCtrlSpeechCalls g_speech = {};
bool g_speechInstalled = false;

unsigned char speakThrough(const unsigned short *text) {
    if (!g_speechInstalled) return TVXTTS_Speak(text);
    return g_speech.speak != nullptr ? g_speech.speak(text) : 0;
}

unsigned char cancelThrough() {
    if (!g_speechInstalled) return TVXTTS_CancelSpeak();
    return g_speech.cancel != nullptr ? g_speech.cancel() : 0;
}

unsigned char pauseThrough() {
    if (!g_speechInstalled) return TVXTTS_PauseSpeak();
    return g_speech.pause != nullptr ? g_speech.pause() : 0;
}

void waitBeforeCorrection() {
    std::this_thread::sleep_for(std::chrono::milliseconds(kLgkCorrectionWaitMs));
}

// Speaks the previous sentence of the typing context (read back from the
// host when it began before the context).
void speakPreviousSentence() {
    unsigned short sentence[kLgkSentenceUnits + 1] = {0};
    if (GetPreviousSentence(sentence) && sentence[0] != 0) LgkCtrl_Speak(sentence, 0);
}

// The sentence echo after a keystroke or an insertion; abbreviationBefore
// is the previous keystroke's abbreviation flag ("Mr." ends no sentence).
void echoSentence(int abbreviationBefore) {
    const LgkCtrlState &s = LgkCtrl_State();
    if (!s.g_bEchoSentences) return;
    if (s.g_nAutoPunctNumSpaces == 2) {
        if (ConMan_IsDblSpaceCompleteSentence()) speakPreviousSentence();
    } else if (s.g_nAutoPunctNumSpaces == 1) {
        if (ConMan_IsCompleteSentence() && !abbreviationBefore) speakPreviousSentence();
    }
}

// The text of nUnits units before the caret through a navigator made for
// the occasion: from max(document start, selection end - nUnits) to the
// selection end. 1 with text filled, 0 without a navigator or when a query
// fails.
int getTextInFrontOfCaret(CFlexStr<unsigned short> &text, int nUnits) {
    CTextNavigatorW *nav = TNF_CreateTextNavigatorForCurrentFocus();
    if (nav == nullptr) return 0;
    int ok = 0;
    int docStart = 0, docEnd = 0, selStart = 0, selEnd = 0;
    if (nav->GetDocumentLimits(&docStart, &docEnd) && nav->GetHighlightRange(&selStart, &selEnd)) {
        // Never before the document start: a start outside the document
        // makes the read fail.
        int start = selEnd - nUnits;
        if (start < docStart) start = docStart;
        ok = nav->GetDocumentText(text, start, selEnd);
    }
    TNF_DisposeTextNavigator(nav);
    return ok;
}

// Lower-case copy (into lower) and the form of word to add as a new word:
// the word as typed when it is at least two units long and only its first
// unit has a lower case ("Paris"); the lower-case copy otherwise ("PARIS",
// "iPhone", "word").
const unsigned short *newWordForm(const unsigned short *word, unsigned short *lower, int capacity) {
    lower[0] = 0;
    if (!UCS2_wcscpylen(lower, capacity, word)) return lower;
    UCS2_StrLwr(lower);
    int nUnits = (int)UCS2_StrLen(word);
    if (nUnits < 2 || lower[0] == word[0]) return lower;
    for (int i = 1; i < nUnits; ++i) {
        if (lower[i] != word[i]) return lower;
    }
    return word;
}

}  // namespace

void LgkCtrl_SetSpeechCalls(const LgkCtrlSpeechCalls *calls) {
    g_speechInstalled = calls != nullptr;
    g_speech = calls != nullptr ? *calls : LgkCtrlSpeechCalls{};
}

// ---- Speech -------------------------------------------------------------------

int LgkCtrl_Speak(const unsigned short *text, int control) {
    LgkCtrlState &s = LgkCtrl_State();
    if (!s.g_bSpeechEnabled || s.g_bInPasswordMode) return 1;
    if (text == nullptr) return 0;
    s.g_nHighlightControl = control;
    // Single letters the voices read as words of their own.
    static const unsigned short kA[] = {'a', 0};
    static const unsigned short kI[] = {'i', 0};
    const unsigned short *spoken = text;
    if (text[0] == 0x00E0 && text[1] == 0) spoken = kA;
    if (text[0] == 'y' && text[1] == 0 && TVXDictMan_IsFrench()) spoken = kI;
    int rc = speakThrough(spoken);
    // After the hand-over: a voice slow to take the text shows in the time
    // of this line.
    Dbg2("Speak> \"%lS\" rc=%d\n", spoken, rc);
    return rc;
}

int LgkCtrl_CancelSpeech() { return LgkCtrl_State().g_bSpeechEnabled ? cancelThrough() : 1; }

int LgkCtrl_PauseSpeech() { return pauseThrough(); }

int IsPunctuation(unsigned short ch) {
    // Listed as 28 units with the double quote twice: 27 distinct ones.
    static const char kMarks[] = "\"$%#@^+.,;:/?[]{}\\|()*&!\n\t\r";
    return ch != 0 && ch < 0x80 && std::strchr(kMarks, (char)ch) != nullptr;
}

int IsAlphabetic(unsigned short ch) {
    return ch != 0 && !UCS2Map_IsWordDelimiter(ch) && !UCS2Map_IsNumber(ch);
}

// ---- One keystroke ------------------------------------------------------------

int LgkCtrl_NewKeystroke(unsigned ch) {
    LgkCtrlState &s = LgkCtrl_State();
    const int abbreviationBefore = s.g_bValidAbbreviation;
    s.g_bValidAbbreviation = 0;
    Dbg2("Event> NewKeystroke: %d\n", (int)ch);
    if (!s.g_bIsInitialized) return 0;
    const unsigned short unit = (unsigned short)(ch & 0xFFFF);

    // A real keystroke ends the Esc undo offer.
    if (!s.g_bInSendString && s.g_bWaitingForUndo) {
        s.g_bWaitingForUndo = 0;
        TVXHK_EnableEscHotKey(0);
    }

    // The user's key came before the context detection that follows an
    // insertion: the insertion's follow-up (speaking the chosen word,
    // learning it) runs now, on the context its own keys left, or it would
    // run later on a context that no longer ends with that word and be lost.
    if (!s.g_bInSendString && s.g_bLastInputWasSendString) {
        s.g_bLastInputWasSendString = 0;
        InsertionFollowUp();
    }

    unsigned short previous = 0;
    if (!ConMan_GetLastCharacterInBuffer(&previous)) previous = 0;
    ConMan_NewCharacter(unit);

    // The program's own keys only update the typing context.
    if (s.g_bInSendString) return s.g_bIsInitialized;

    s.g_oSelectionInfo.bValid = 0;
    ArmCaretCheck(0);
    CheckCurrentState(kLgkEventKeystroke, unit, 0);
    DbgOutputContext();
    Dbg2("NewKeystroke> CompleteSentence=%d\n", ConMan_IsCompleteSentence());

    if (s.g_bEchoLetters && IsAlphabetic(unit)) {
        const unsigned short letter[2] = {unit, 0};
        LgkCtrl_Speak(letter, 0);
    }

    const int completeWord = ConMan_IsCompleteWord();
    if (completeWord) {
        s.g_oSelectionInfo.bReplaceExistingWord = 0;
        LgkCtrl_WordComplete();

        if (s.g_bUseAbbex) CheckAbbreviationExpansions();
        unsigned short word[kConManWordBufferUnits] = {0};
        unsigned short delimiter = 0;
        ConMan_GetPreviousWord(word, &delimiter);
        if (word[0] != 0 && s.g_bEchoWords && !s.g_bSendingExpansion) {
            // The part after the word's last space; all of it when it holds
            // none or only a leading one.
            int lastSpace = -1;
            for (int i = 0; word[i] != 0; ++i) {
                if (word[i] == ' ') lastSpace = i;
            }
            LgkCtrl_Speak(lastSpace <= 0 ? word : word + lastSpace + 1, 0);
        }
        if (delimiter == '.' && word[0] != 0) {
            // "Mr." as a vocabulary entry: the full stop ends no sentence.
            unsigned short withStop[kConManWordBufferUnits + 1] = {0};
            static const unsigned short kStop[] = {'.', 0};
            UCS2_StrCpy(withStop, word);
            UCS2_StrCat(withStop, kStop);
            DictPosition position = kNoDictPosition;
            s.g_bValidAbbreviation =
                TVXDictMan_FindBest(withStop, &position, 1, 1, 0) && position != kNoDictPosition;
        }
    }

    echoSentence(abbreviationBefore);

    Dbg2("g_bWordPredictionActive=%d g_bCanPredict=%d\n", s.g_bWordPredictionActive,
         s.g_bCanPredict);
    // With a navigator the prediction follows the context detection.
    if (s.g_bWordPredictionActive && s.g_bCanPredict && s.g_poTextNav == nullptr) Predict();

    // A character without a capital form stays as typed: retyping it would
    // change nothing.
    if (s.g_bWaitingToAutoCap && unit != 8 && UCS2_ToUpper(unit) != unit) {
        waitBeforeCorrection();
        const unsigned short text[3] = {8, UCS2_ToUpper(unit), 0};
        LgkCtrl_SendString(text);
    }
    s.g_bWaitingToAutoCap = 0;
    int dropNextSpace = 0;

    if (s.g_bWaitingForPunct) {
        s.g_bWaitingForPunct = 0;
        if (UCS2Map_IsPunctuaction(unit) && UCS2Map_IsWhiteSpace(previous)) {
            // The chosen word was typed with a space after it; the mark
            // takes that space's place.
            waitBeforeCorrection();
            unsigned short text[6] = {8, 8, unit, 0, 0, 0};
            int nUnits = 3;
            const bool closesNothing =
                unit == '\'' || unit == '-' || unit == '/' || unit == '@' || unit == '\\';
            if (!closesNothing) {
                text[nUnits++] = ' ';
                if (unit == '.' || unit == '!' || unit == '?') {
                    if (s.g_bUseAutoPunct && s.g_nAutoPunctNumSpaces == 2) text[nUnits++] = ' ';
                    if (s.g_bDoAutoCaps) s.g_bWaitingToAutoCap = 1;
                }
            }
            text[nUnits] = 0;
            if (LgkCtrl_SendString(text) && !closesNothing) dropNextSpace = 1;
        }
    }
    SyncCorrectionArms(dropNextSpace);
    return s.g_bIsInitialized;
}

void SyncCorrectionArms(int dropNextSpace) {
    const LgkCtrlState &s = LgkCtrl_State();
    LgkCtrl_SetCorrectionArms(s.g_bWaitingForPunct || s.g_bWaitingToAutoCap, dropNextSpace);
}

int LgkCtrl_NewBackspace() { return LgkCtrl_NewKeystroke(8); }

int LgkCtrl_SimulateKeystrokeForLearnFunction(unsigned ch) {
    ConMan_NewCharacter((unsigned short)(ch & 0xFFFF));
    if (ConMan_IsCompleteWord()) LgkCtrl_WordComplete();
    return 1;
}

// ---- Learning -----------------------------------------------------------------

int LgkCtrl_WordComplete() {
    const LgkCtrlState &s = LgkCtrl_State();

    unsigned short previousWords[kWordTextUnits] = {0};
    unsigned short previous[kWordTextUnits] = {0};
    unsigned previousId = 0;
    if (ConMan_GetLongestPossiblePrevWordString(1, previousWords, kWordTextUnits) &&
        previousWords[0] != 0) {
        const unsigned short *phrase = nullptr;
        unsigned id = 0;
        if (PRDC_FindLongestPhraseInDictionary(previousWords, &phrase, &id) && phrase != nullptr) {
            UCS2_wcscpylen(previous, kWordTextUnits, phrase);
            previousId = id;
        }
        Dbg2("LgkCtrl_WordComplete> PrevWord found: \"%lS\"\n", previous);
    }

    unsigned short word[kWordTextUnits] = {0};
    ConMan_GetStringContainingBlocks(1, 1, word, kWordTextUnits);
    Dbg2("LgkCtrl_WordComplete> new word found: \"%lS\"\n", word);
    unsigned wordId = 0;
    DictPosition position = kNoDictPosition;
    if (TVXDictMan_FindBest(word, &position, 1, 1, 0) && position != kNoDictPosition) {
        wordId = TVXDictMan_GetIdOfPos(position);
    }

    unsigned short delimiter[kWordTextUnits] = {0};
    ConMan_GetStringContainingBlocks(2, 2, delimiter, kWordTextUnits);
    Dbg2("LgkCtrl_WordComplete> delimiter: \"%lS\"\n", delimiter);

    return LgkCtrl_Adapt(previousId, previous, delimiter, wordId, word, s.g_bAddNewWords,
                         s.g_bLearnCombinations);
}

int LgkCtrl_Adapt(unsigned prevId, const unsigned short *prevWord, const unsigned short *delimiter,
                  unsigned curId, const unsigned short *curWord, int addNew,
                  int learnCombinations) {
    static const unsigned short kEmpty[] = {0};
    Dbg2(
        "*******LgkCtrl_Adapt> dwPrevWordID=%d cwszPrevWord=\"%lS\" cwszDelimiter=\"%lS\" "
        "dwCurWordID=%d cwszCurWord=\"%lS\" bAddNew=%d bLearnCombinations=%d\n",
        (int)prevId, prevWord ? prevWord : kEmpty, delimiter ? delimiter : kEmpty, (int)curId,
        curWord ? curWord : kEmpty, addNew, learnCombinations);
    if (curWord == nullptr) return 0;

    int result = 1;
    int adapted = 0;
    if (curId != 0) {
        const DictPosition p = TVXDictMan_GetPosOfId(curId);
        if (TVXDictMan_IsInCurVocab(p)) {
            adapted = TVXDictMan_GetBaseFreq(p) != 0;
        } else if (addNew && TVXDictMan_GetBaseFreq(p) != 0) {
            result = TVXDictMan_SetIsCurVocab(p, 1);
            adapted = 1;
        }
        if (adapted && !TVXDictMan_IsFiller(p)) {
            Dbg2("Unigram adaptation: %d\n", (int)curId);
            result = TVXDictMan_IncrementUserFreq(p);
        }
    } else if (addNew && KXR_IsAllowed(1) && TVXDictMan_AbbvExFind(curWord, 1) < 0) {
        unsigned short lower[kWordTextUnits];
        const unsigned short *form = newWordForm(curWord, lower, kWordTextUnits);
        if (lower[0] != 0 && TVXDictMan_ValidateWord(lower) == 0) {
            DictPosition position = kNoDictPosition;
            int existed = 0;
            if (!TVXDictMan_AddWord(form, &position, &existed)) return 0;
            // A new word stays a spelling word and is not adapted further.
            return TVXDictMan_SetIsSpelling(position, 1);
        }
    }

    if (learnCombinations && result && adapted && prevWord != nullptr && prevWord[0] != 0 &&
        delimiter != nullptr && delimiter[0] == ' ' && delimiter[1] == 0 && prevId != 0 &&
        curId != 0 && !TVXDictMan_IsSpelling(TVXDictMan_GetPosOfId(prevId)) &&
        !TVXDictMan_IsSpelling(TVXDictMan_GetPosOfId(curId))) {
        Dbg5("BigramAdaptation beginning: (%d,%d) (%lS,%lS)\n", (int)prevId, (int)curId, prevWord,
             curWord);
        if (TVXDictMan_GetBigramAdaptationManager() != nullptr)
            TVXDictMan_GetBigramAdaptationManager()->Adapt(prevId, curId);
    }
    return result;
}

// ---- Abbreviations ------------------------------------------------------------

void CheckAbbreviationExpansions() {
    LgkCtrlState &s = LgkCtrl_State();
    unsigned short word[kConManWordBufferUnits] = {0};
    unsigned short delimiter = 0;
    const int nUnits = ConMan_GetPreviousWord(word, &delimiter);
    if (nUnits <= 0 || delimiter != ' ') return;
    const int index = TVXDictMan_AbbvExFind(word, 1);
    if (index < 0) return;
    const unsigned short *expansion = TVXDictMan_AbbvExGetExpAt(index);
    if (expansion == nullptr || expansion[0] == 0) return;

    // The abbreviation and the space the user typed go; the expansion and
    // that space come back, so the next word does not run into it.
    CFlexStr<unsigned short> text;
    AppendKeyToken(text, "<bksp>", nUnits + 1);
    AppendKeyText(text, expansion);
    int expansionUnits = (int)UCS2_StrLen(expansion);
    if (!UCS2Map_IsWhiteSpace(expansion[expansionUnits - 1])) {
        text += (unsigned short)' ';
        ++expansionUnits;
    }
    s.g_bSendingExpansion = 1;
    s.g_nExpansionLength = 0;
    if (LgkCtrl_SendString(text)) {
        s.g_nExpansionLength = expansionUnits;
    } else if (!s.g_bInSendString) {
        // Nothing started, so no end will clear the mark.
        s.g_bSendingExpansion = 0;
    }
}

// ---- Sentences ----------------------------------------------------------------

int GetPreviousSentence(unsigned short *out) {
    Dbg2("Called GetPreviousSentence\n");
    if (out == nullptr) return 0;
    int found = 0;
    if (ConMan_GetPreviousSentence(out, kLgkSentenceUnits, &found) <= 0) return 0;
    if (found) return 1;

    // The sentence began before the typing context: rebuild the context
    // from the host and take the sentence again.
    CFlexStr<unsigned short> before;
    if (!getTextInFrontOfCaret(before, kLgkSentenceUnits) || before.IsEmpty()) return 1;
    ConMan_Clear();
    ConMan_BeginBatchBuffering();
    for (int i = 0; i < before.GetLength(); ++i) ConMan_NewCharacter(before.GetAt(i));
    ConMan_EndBatchBuffering();
    unsigned short again[kLgkSentenceUnits + 1] = {0};
    if (ConMan_GetPreviousSentence(again, kLgkSentenceUnits, &found) > 0) UCS2_StrCpy(out, again);
    return 1;
}

// ---- After an insertion -------------------------------------------------------

void InsertionFollowUp() {
    LgkCtrlState &s = LgkCtrl_State();
    const int completeWord = ConMan_IsCompleteWord();
    if (s.g_bEchoWords && completeWord && !s.g_wstrSelectedWord.IsEmpty()) {
        Dbg2("Starting Speak: \"%lS\"\n", (const unsigned short *)s.g_wstrSelectedWord);
        LgkCtrl_Speak(s.g_wstrSelectedWord, 0);
        Dbg2("Returned from Speak\n");
    }
    // The chosen word is spoken once: a later insertion (a correction, an
    // expansion, an undo) must not speak it again.
    s.g_wstrSelectedWord.Empty();
    if (completeWord) LgkCtrl_WordComplete();
    echoSentence(0);
}
