// The topic companion's side of its link with the main program (prefix
// VXIF_): the companion's port (kVLNKCompanionPort), the start-up tasks
// (launch arguments, the topic database, the window's first place), the
// database switch, the answers to the main program's requests and the posts
// to the main program's port (opened for every send).
//
// The window controller reaches the link through the engine bridge
// (OCB.h); the link reaches the window through VXIFWindowHooks. After a
// request is handled the window hook `message` runs with its id, whatever
// happened, so that the window can react (refill, show, hide, quit).
//
// Requests served (ids of controller/varnellink/VarnelLink.h): 1 search
// (reply: the word list), 3 clear, 4 vocabulary, 6 show (toolbar frame),
// 7 hide, 8 toggle, 9 visible (reply: one byte), 10 quit, 12 parameters
// (reply), 13 and 15 document counts and frequency sums of a keyword
// counter (reply). Every block is read within its length.
//
// The companion's asks (4 and 5 at start-up) wait for their reply in a
// run-loop mode of their own, so that the companion serves no request of
// the main program halfway through its start-up.
//
// Concurrency: main thread only.
#pragma once

#include <string>

#include "controller/varnellink/VarnelLink.h"

// What the link needs of the window.
struct VXIFWindowHooks {
    // A request with this id was handled.
    void (*message)(int msgId, void *userData);
    // Whether the window is shown (request 9).
    int (*isVisible)(void *userData);
    // Places the window beside the toolbar frame (x, y, width, height; top-
    // left screen coordinates) at start-up.
    void (*placeForToolbar)(double x, double y, double width, double height, void *userData);
    void *userData;
};

// The loaded database's description (language 0 until a load succeeded).
struct VXIFDBInfo {
    int language, level, dialect, maxWords, generality;
    std::u16string folder;  // the language folder of the last load attempt
};

// Creates the port and schedules the start-up tasks (50 ms later) with
// argv (copied). Refused (0, after VXIF_Deinit) when hooks->message is null
// or the port exists already or cannot be made.
int VXIF_Init(const VXIFWindowHooks *hooks, int argc, const char *const *argv);
void VXIF_Deinit();
int VXIF_IsInitialized();

// Runs the start-up tasks now (VXIF_Init schedules them).
void VXIF_DoDelayedStartupTasks();

// 1 when the main program's port can be opened.
int VXIF_IsTavixRunning();
// Posts id with block to the main program; 1 when sent.
int VXIF_PostToTavix(int id, const std::string &block);
// Asks id of the main program; 1 with the reply in *reply.
int VXIF_SendToTavix(int id, std::string *reply);
int VXIF_messageTavix(int id);
int VXIF_PostClearMsgToTavix();
// Posts 2 with the engine's seed and word list.
int VXIF_PostCurrentTopicToTavix();
// Posts 14 with seed, the comma-joined words and their count.
int VXIF_ExportToTavix(const std::u16string &seed, const std::u16string &words, int count);
// Posts 11 with text.
int VXIF_PostStrToTavixForSpeak(const std::u16string &text);

// Switches the engine to the database of info (see the .cpp); 1 on
// success. A description with language or dialect 0 clears the engine.
int VXIF_SwitchDB(const VLNKVocab &info);
const VXIFDBInfo &VXIF_CurrentDBInfo();
int VXIF_isFrench();
// The last toolbar frame of message 6 (zeros before).
void VXIF_CachedTavixToolbarRect(double xywh[4]);

// The folder of the topic databases: the machine data folder joined with
// "Tavix/Varnels/". 1, or 0 when unknown.
int VXIF_DataFolder(std::string *folder);
