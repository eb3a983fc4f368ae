// The main program's side of the topic companion link (prefix VLIF_).
//
// The topic companion (the program Varnel) shows topic words for a seed
// text beside the toolbar and pushes them here; prediction draws on them
// while the link is engaged. This module launches the companion with the
// vocabulary description and the toolbar frame, serves its requests on the
// main program's port (kVLNKMainPort), sends it commands on its port
// (kVLNKCompanionPort, opened for every send), keeps the pushed topic words
// and marks those that begin with the word being typed. At VLIF_Init it
// installs the store's poster (generality and frequency questions,
// store/VLIF.h) and the prediction engine's topic-word source
// (prediction/TopicWordSource.h); VLIF_Deinit removes both.
//
// Requests served (ids of controller/varnellink/VarnelLink.h):
//   2 topic words: replaces the table (block read within its length)
//   3 cleared: empties the table
//   4 asks the vocabulary text; 5 asks the toolbar frame
//   6 / 7 shown / hidden: the toolbar's companion button follows
//   11 a text to speak; 14 a word list to import into a topic (through the
//   import hooks that the main program installs)
//
// Peers are processes of the same user only (the port layer drops others).
// Concurrency: main thread only; the port is served in every run-loop mode.
#pragma once

#include <string>

// The main program's dialogs for the companion's import request. Installed
// by the main program; tests install their own. Each member may be null
// (the request then stops there).
struct VLIFImportHooks {
    // Asks the user for the topic to import into, suggesting seed (may be
    // empty). 1 with the name in *topic, 0 when the user cancelled.
    int (*chooseTopic)(const std::u16string &seed, std::u16string *topic, void *userData);
    // Shows the import dialog for text (each word followed by "\n") into
    // topic. 1 when the dialog ran.
    int (*importWords)(const std::u16string &topic, const std::u16string &text, void *userData);
    void *userData;
};

// Installs hooks (copied); null removes them.
void VLIF_SetImportHooks(const VLIFImportHooks *hooks);

// Speaks the companion's texts; the default is LgkCtrl_Speak(text, 0).
// Null restores the default.
typedef int (*VLIFSpeakFn)(const unsigned short *text);
void VLIF_SetSpeaker(VLIFSpeakFn speak);

// Creates the main program's port and installs the store's poster and the
// topic-word source. 1; 0 (after VLIF_Deinit) when the port exists already
// or cannot be made.
int VLIF_Init();
// Empties the table (and tells the companion), closes the port, removes the
// poster and the source, and ends the companion: a companion launched here
// is quit and collected, another one is told to quit. Without VLIF_Init it
// tells no companion anything.
void VLIF_Deinit();
int VLIF_IsInitialized();
// 1 after the companion said it is shown (6), 0 after it said hidden (7);
// the toolbar's companion button follows the same messages.
int VLIF_IsCompanionShown();

// The companion program: the environment's TAVIX_VARNEL_PROGRAM when it is
// an absolute path, else "Varnel" beside this program. Installed
// when that program is executable and the topic data folder
// (VLIF_GetDataFolder) exists.
int VLIF_IsVarnelInstalled();
// The machine data folder joined with "Tavix/Varnels" into out (nBytes);
// 1, or 0 when unknown or too long.
int VLIF_GetDataFolder(char *out, size_t nBytes);
// 1 when the companion's port can be opened.
int VLIF_IsVarnelRuning();
// Ends a companion launched earlier, then starts the companion with
// "-tvxvocab" and the vocabulary text (left out when there is none) and
// "-tvxrect" and the toolbar frame. 1 when started; 0 when not installed or
// the start failed.
int VLIF_LaunchVarnel();
// The launched companion's process id, or 0.
int VLIF_LaunchedPid();
// Posts 8 when the companion runs, else launches it.
int VLIF_ToggleVarnel();
// Post 6 with the toolbar frame (zeros without a toolbar), 7, 10. 1 when
// sent.
int VLIF_Show();
int VLIF_Hide();
int VLIF_Quit();
// Empties the table, counters and seeds, then posts 3 (1 when sent).
int VLIF_Clear();
// Empties the table, counters and seeds, then posts 4 with the vocabulary
// text.
int VLIF_VocabChanged();
// The vocabulary text: the loaded vocabulary's language and dialect, level
// 2, settings 75 (default 200) and 76 (default 98). "" without a
// vocabulary.
std::string VLIF_GetVocabInfo();

void VLIF_SetEngageVarnel(int engaged);
int VLIF_IsVarnelEngaged();

// Asks the companion (message 12). 1 with both outputs set (null ones
// skipped); 0 when it does not run or the reply is not readable.
int VLIF_GetParameters(int *maxWords, int *generality);
// Stores the companion's parameters as settings 75 and 76 when both are
// above 0. 1 only when both were stored.
int VLIF_UpdateParamsToVocab();

// Asks the companion for the topic words of seed (message 1, reply awaited
// in the run-loop mode "com.tavix.KN") and makes them the table. An empty
// or null seed empties the table (1). 0, with the table emptied, when the
// port does not exist, the companion does not run or gives no words.
int VLIF_FeedTopicSeed(const unsigned short *seed);
// The seed of the table's words, or null when empty. Valid until the table
// changes.
const unsigned short *VLIF_GetCurrentSeeds();

// The table: count; word k (owned here, null outside), its flags
// (kTWSrcFlag*) and frequency (0 outside).
int VLIF_GetNumOfTopicWords();
const unsigned short *VLIF_GetTopicWordAt(int k);
unsigned int VLIF_GetFlagsAt(int k);
unsigned int VLIF_GetFreqAt(int k);
// Marks the words that begin with the lower-cased context (a word with an
// upper-case letter compared without regard to case); 0 for null, else 1.
int VLIF_ContextSearch(const unsigned short *context);
// 1 when word equals a table word ignoring case (onlyMatching: only marked
// words), with its frequency in *frequency (may be null; 0 first).
int VLIF_FindTopicWord(const unsigned short *word, int onlyMatching, unsigned int *frequency);
int VLIF_GetNumOfMatchingWords();
unsigned int VLIF_GetTotalMatchingFreq();

// 1 when the front process is the companion.
int VLIF_IsFrontMost();
