// Read manager: reads the host's text aloud through the current text
// navigator (LgkCtrl_State().g_poTextNav) and highlights each word in the
// host as it is spoken.
//
// Design. The region being read is the selection (widened to whole words)
// or the sentence at the caret. It goes to the speech engine in chunks of
// under kReadChunkUnits units that end before the word that would cross the
// limit; the unit between two chunks (the space) is skipped. The engine's
// word callback moves the host's selection to the word being spoken, its
// end callback hands over the next chunk. The user steps by word (Left,
// Right) and by sentence (Up, Down) and pauses or resumes with Space; those
// keys are hot keys only while read mode is on.
//
// Speech status (m_nSpeechStatus):
//   0 NO_BUFFER  nothing is being spoken
//   1 SPEAKING   the region is spoken chunk by chunk
//   2 PAUSING    Space asked for a pause; it falls on the next word
//   3 STEPPED    a single word was spoken on request, or the pause holds
// Space: 0 -> 1 (speaks the buffer), 1 -> 2, 3 -> 1 (resumes from the
// highlighted word), 2 -> nothing. Left, Right -> 3; Up, Down -> 0. The
// region's end -> 0, or 3 while stepping.
//
// End-of-speech callbacks. Every cancel of a busy speech, and every single
// step spoken on request, is followed by an end callback that must not hand
// over the next chunk: each counts one in m_nNumEndOfSpeechToIgnore, and
// the callback counts it down. Cancels are counted where they happen
// (CancelSpeak), so that no path that stops a speech can let its end through.
//
// Main thread only. Speech and the pasteboard are reached through the
// controller's read-call table (LgkCtrlInt.h), so tests drive them.
#pragma once

#include "MapCommon/FlexStr.h"

enum {
    kReadChunkUnits = 300,  // a chunk is shorter than this
    kReadKeySpace = 49,
    kReadKeyLeft = 123,
    kReadKeyRight = 124,
    kReadKeyDown = 125,
    kReadKeyUp = 126
};

// m_nSpeechStatus.
enum { kReadNoBuffer = 0, kReadSpeaking = 1, kReadPausing = 2, kReadStepped = 3 };
// m_nReadModeType.
enum { kReadSelection = 0, kReadSentences = 1, kReadWords = 2 };

class CReadManager {
public:
    // All fields 0.
    CReadManager();
    virtual ~CReadManager();
    CReadManager(const CReadManager &) = delete;
    CReadManager &operator=(const CReadManager &) = delete;

    // Set and clear the initialised flag; both answer 1.
    int Init();
    int DeInit();
    int IsInitialized() const;

    // Starts reading through the navigator: the selection (spoken at once)
    // or the sentence at the caret (selected; Space reads it), and registers
    // the read-mode keys and the Esc key. 1 on success; on failure nothing
    // of the keys stays registered and 0.
    int SetupFullReadMode();
    // The end of the chunk that starts at start: the sentence's end when it
    // lies under kReadChunkUnits units away, else the start of the word
    // that would cross that limit, minus one; never past limitEnd. 1, or 0
    // without a navigator, sentence or word, or when the end (limited) is
    // not after start.
    int FindReadBufferEndPoint(int limitEnd, int start, int *end);
    // Cancels speech in progress and speaks text with the receiver control
    // (read mode passes 1); the speech call's result.
    int Speak(const unsigned short *text, int control);
    // Cancels a busy speech and counts its end callback to be ignored; 1
    // when nothing was speaking, else the cancel's result.
    int CancelSpeak();

    // The read-mode keys; 1 when the key did something.
    int HandleSpaceKey();
    int HandleLeftKey();
    int HandleRightKey();
    int HandleUpKey();
    int HandleDownKey();

    // The speech engine's callbacks while read mode speaks: the spoken
    // word's start in units of the chunk, and the end of a speech.
    int OnWordHighlightChange(int charPos);
    int OnEndOfSpeechStream();

    // Resumes automatic reading from the selection with the saved type,
    // region and stay flag; 1 when a chunk is being spoken.
    int RestoreAutomaticReadMode();
    // Puts the host's selection back (the caret after the last word read or
    // stepped to, or the widened selection when it was read without
    // stepping), tells the host read mode ends, status 0, unregisters the
    // keys and gives back the Esc key. 1.
    int FinishReadMode();

    void GetStatusVariables(int *type, int *status) const;
    // Copies type, region and stay flag into the saved copy.
    void SaveAutomaticReadModeSettings();
    int IsSpeaking();
    // Takes the sentence at the selection start as the region and reads its
    // first chunk into the buffer (not spoken); 1 on success.
    int UpdateVariablesAfterDocumentRefresh();

    // Read-only views for the controller's traces and tests.
    void GetRegion(int *start, int *end) const;
    void GetBufferRange(int *start, int *end) const;
    const CFlexStr<unsigned short> &GetBuffer() const { return m_wstrBuffer; }
    int GetStayInReadMode() const { return m_bStayInReadMode; }
    int GetNumEndOfSpeechToIgnore() const { return m_nNumEndOfSpeechToIgnore; }
    // 1 from a successful SetupFullReadMode to FinishReadMode.
    int IsFullReadMode() const { return m_bFullReadMode; }

private:
    int registerKeys();
    void unregisterKeys();
    int readChunkFrom(int start);
    int takeSelectionAsBuffer();
    void saveIfAutomatic();

    int m_bInitialized;
    int m_nSpeechStatus;       // kReadNoBuffer .. kReadStepped
    int m_nReadModeType;       // kReadSelection, kReadSentences, kReadWords
    int m_nRegionStart;        // the region being read [start, end)
    int m_nRegionEnd;          //
    int m_bStayInReadMode;     // 0: read mode ends when a selection read without keys is done
    int m_nSavedReadModeType;  // the copy Space resumes from
    int m_nSavedRegionStart;   //
    int m_nSavedRegionEnd;     //
    int m_bSavedStayInReadMode;
    int m_nBufferStart;                     // the part of the region spoken last [start, end)
    int m_nBufferEnd;                       //
    CFlexStr<unsigned short> m_wstrBuffer;  // its text
    int m_nNumEndOfSpeechToIgnore;          // end callbacks still to absorb
    int m_bFullReadMode;                    // set up through the navigator: keys registered
};
