// Topic companion queries (prefix VLIF_): how many documents of the topic
// database contain each word of a keyword counter, and how often the words
// occur in them.
//
// The link to the companion program belongs above the store. It answers by
// installing a poster (VLIF_InstallPoster) that carries one request to the
// companion and brings back its reply; tests install their own. Without a
// poster the companion is not available and every query fails.
//
// Wire form: the request is the counter's serialised key-value table
// (KVTable.h, host byte order), sent as message 13 (document counts) or 15
// (summed in-document frequencies). The reply has the same form and must
// hold exactly the request's words, each with a value of at least 0.
//
// Concurrency: main thread only.
#pragma once

#include <string>

#include "MapCommon/KVTable.h"

enum {
    kVLIFMsgGeneralities = 13,  // document counts
    kVLIFMsgFrequencies = 15,   // summed in-document frequencies
    kVLIFMaxReplyBytes = 16 << 20
};

// Carries request (message messageId) to the companion and fills *reply
// (empty before the call) with its answer. 1 when a reply arrived (it may
// be empty); 0 when the companion is not running, the post failed or timed
// out. Must not throw.
typedef int (*VLIFPostFn)(int messageId, const std::string &request, std::string *reply,
                          void *userData);

// Installs post with its user data (not owned); null removes the poster,
// and the companion is then not available.
void VLIF_InstallPoster(VLIFPostFn post, void *userData);

// Replaces the values of counter (which must be a KWCounter) by the
// companion's document counts / frequency sums for its words. 1 on success.
// 0, with the counter unchanged and a "[Failed] " trace line, for a null
// counter or one of another type, a failed serialisation, no companion, a
// failed post, and an empty, unreadable or mismatched reply (other words,
// a missing word, a negative value, an oversized reply).
int VLIF_QueryGeneralities(CKVTable<int> *counter);
int VLIF_QueryFrequencies(CKVTable<int> *counter);
