// Topic companion queries: see VLIF.h.
#include "store/VLIF.h"

#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/Dbg.h"
#include "MapCommon/KVT.h"
#include "store/WdXtr.h"

// Module state.
static struct {
    VLIFPostFn post;  // the installed poster, or null (no companion)
    void *userData;   // the poster's user data
} s_vlif = {};

void VLIF_InstallPoster(VLIFPostFn post, void *userData) {
    s_vlif.post = post;
    s_vlif.userData = post != nullptr ? userData : nullptr;
}

// True when answer holds exactly the words of request, none with a
// negative value. A reply with other words would leave the caller's old
// values (occurrence counts) standing in for the companion's.
static bool replyMatches(const KWCounter &request, const KWCounter &answer) {
    _KVTable *hRequest = request.GetKVTableHandle();
    _KVTable *hAnswer = answer.GetKVTableHandle();
    const int nWords = KVT_GetItemCount(hRequest);
    if (KVT_GetItemCount(hAnswer) != nWords) return false;
    for (int i = 0; i < nWords; ++i) {
        const int *value =
            static_cast<const int *>(KVT_GetValueForKey(hAnswer, KVT_GetKeyAt(hRequest, i)));
        if (value == nullptr || *value < 0) return false;
    }
    return true;
}

// One exchange of message messageId for counter.
static int queryWordValues(int messageId, CKVTable<int> *counter) {
    if (counter == nullptr) return 0;
    KWCounter *words = dynamic_cast<KWCounter *>(counter);
    if (words == nullptr) {
        Dbg1(
            "[Failed] VLIF_QueryWordValues > failed to convert the given KWCHandle into "
            "KWCounter*.\n");
        return 0;
    }
    CFSStreamBuffer out;
    if (words->Serialize(out) != 0) {
        Dbg1("[Failed] VLIF_QueryWordValues > could not serialise the words.\n");
        return 0;
    }
    const char *bytes = static_cast<const char *>(out.GetBufferPtr());
    std::string request(bytes != nullptr ? bytes : "", bytes != nullptr ? out.GetLength() : 0);
    if (s_vlif.post == nullptr) {
        Dbg1("VLIF_PostToVarnel: Varnel is not runing.\n");
        Dbg1("[Failed] VLIF_QueryWordValues > the topic companion is not available.\n");
        return 0;
    }
    std::string reply;
    if (!s_vlif.post(messageId, request, &reply, s_vlif.userData)) {
        Dbg1("[Failed] VLIF_QueryWordValues > no reply to message %d.\n", messageId);
        return 0;
    }
    // An empty reply carries no values: the counter would keep the caller's
    // own numbers, which are not the companion's.
    if (reply.empty() || reply.size() > (size_t)kVLIFMaxReplyBytes) {
        Dbg1("[Failed] VLIF_QueryWordValues > reply of %d bytes to message %d.\n",
             (int)reply.size(), messageId);
        return 0;
    }
    CFSStreamBuffer in;
    void *block = in.BeginBufferSession((int)reply.size());
    if (block == nullptr) {
        Dbg1("[Failed] VLIF_QueryWordValues > no memory for the reply.\n");
        return 0;
    }
    memcpy(block, reply.data(), reply.size());
    KWCounter answer;
    if (!in.EndBufferSession((int)reply.size()) || !answer.Deserialize(in) ||
        !replyMatches(*words, answer)) {
        Dbg1("[Failed] VLIF_QueryWordValues > unreadable or mismatched reply to message %d.\n",
             messageId);
        return 0;
    }
    *words = answer;
    return 1;
}

int VLIF_QueryGeneralities(CKVTable<int> *counter) {
    return queryWordValues(kVLIFMsgGeneralities, counter);
}

int VLIF_QueryFrequencies(CKVTable<int> *counter) {
    return queryWordValues(kVLIFMsgFrequencies, counter);
}
