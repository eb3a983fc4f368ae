// Vocabulary topics: the topic classes and the TOPICS stream. See Topic.h.
#include "store/Topic.h"

#include <new>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStream.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/Dbg.h"

// Bytes of one word id in the stream.
enum { kTopicWordIdBytes = 4 };

// ---------------------------------------------------------------------------
// CTopicWord

CTopicWord::~CTopicWord() {}

// ---------------------------------------------------------------------------
// CTopic

CTopic::CTopic(const unsigned short *name) : m_strName(name), m_bChanged(0) {}

// The base array holds bare pointers and does not free them, so the words are deleted here while
// the array still exists.
CTopic::~CTopic() {
    for (int i = 0; i < m_nArraySize; ++i) delete m_pData[i];
}

CTopicWord *CTopic::GetTopicWordAt(int i) const {
    if (i < 0 || i >= m_nArraySize) return nullptr;
    return static_cast<CTopicWord *>(m_pData[i]);
}

// A linear search from the front. Ids compare as unsigned, so a user word with id -5 is sought as
// 4294967291; callers must pass the same 32-bit pattern.
CTopicWord *CTopic::FindTopicWord(unsigned int id) const {
    for (int i = 0; i < m_nArraySize; ++i) {
        CTopicWord *word = static_cast<CTopicWord *>(m_pData[i]);
        if (word->GetWordId() == id) return word;
    }
    return nullptr;
}

int CTopic::AddNewTopicWord(unsigned int id) {
    CTopicWord *word = new (std::nothrow) CTopicWord(id);
    if (word == nullptr) return 0;
    if (Add(word) < 0) {
        // A negative index means the array did not take the pointer, so the word still belongs to
        // this method and would leak otherwise.
        delete word;
        return 0;
    }
    m_bChanged = 1;
    return 1;
}

int CTopic::RemoveTopicWord(unsigned int id) {
    for (int i = 0; i < m_nArraySize; ++i) {
        CTopicWord *word = static_cast<CTopicWord *>(m_pData[i]);
        if (word->GetWordId() != id) continue;
        // RemoveAt only closes the gap, so the pointer fetched above is what still reaches the
        // object for the delete. The loop ends here, so the shifted indexes do no harm; a second
        // member with the same id stays.
        RemoveAt(i);
        delete word;
        m_bChanged = 1;
        return 1;
    }
    return 0;
}

void CTopic::RemoveAllTopicWords() {
    if (m_nArraySize == 0) return;
    for (int i = 0; i < m_nArraySize; ++i) delete m_pData[i];
    // Must follow the deletes: once the array is emptied, nothing points to the words any more.
    RemoveAll();
    m_bChanged = 1;
}

// ---------------------------------------------------------------------------
// CTopicArray

CTopicArray::CTopicArray() : m_nCurTopic(-1), m_bChanged(0) {}

CTopicArray::~CTopicArray() {
    // Deleting a topic runs ~CTopic, which deletes that topic's words in turn.
    for (int i = 0; i < m_nArraySize; ++i) delete m_pData[i];
}

int CTopicArray::AddNewTopic(const unsigned short *name) {
    CTopic *topic = new (std::nothrow) CTopic(name);
    if (topic == nullptr) return -1;
    int index = Add(topic);
    if (index < 0) {
        delete topic;
        return -1;
    }
    // The new topic's own flag stays clear; its arrival is recorded only at array level, and
    // IsChanged looks at both levels.
    m_bChanged = 1;
    return index;
}

CTopic *CTopicArray::GetTopicAt(int i) const {
    if (i < 0 || i >= m_nArraySize) return nullptr;
    return static_cast<CTopic *>(m_pData[i]);
}

CTopic *CTopicArray::FindTopic(const unsigned short *name) const {
    if (name == nullptr) return nullptr;
    for (int i = 0; i < m_nArraySize; ++i) {
        CTopic *topic = static_cast<CTopic *>(m_pData[i]);
        if (topic->GetName().CompareNoCase(name) == 0) return topic;
    }
    return nullptr;
}

// With no current topic the index is -1, which GetTopicAt rejects, so no separate test is needed.
CTopic *CTopicArray::GetCurTopic() const { return GetTopicAt(m_nCurTopic); }

int CTopicArray::SetCurTopic(int i) {
    if (i >= m_nArraySize) {
        Dbg1("CTopicArray::SetCurTopic> illegal topicnum: %d\n", i);
        return 0;
    }
    // The changed flag is left alone because the current index is not part of the TOPICS stream,
    // so choosing a topic gives nothing to save.
    m_nCurTopic = i < 0 ? -1 : i;
    return 1;
}

int CTopicArray::DeleteTopic(int i) {
    if (i < 0 || i >= m_nArraySize) return 0;
    // Taken before RemoveAt, after which slot i holds the following topic or lies past the end.
    // With current index 3, deleting topic 1 makes it 2, deleting topic 3 makes it -1 and deleting
    // topic 5 leaves it at 3.
    CClassObject *topic = m_pData[i];
    RemoveAt(i);
    delete topic;
    // The index keeps naming the same topic, whose words carry the in-topic
    // marks; left alone it would name the topic that followed.
    if (i == m_nCurTopic)
        m_nCurTopic = -1;
    else if (i < m_nCurTopic)
        --m_nCurTopic;
    m_bChanged = 1;
    return 1;
}

void CTopicArray::ClearAll() {
    if (m_nArraySize > 0) {
        for (int i = 0; i < m_nArraySize; ++i) delete m_pData[i];
        RemoveAll();
        m_bChanged = 1;
    }
    m_nCurTopic = -1;
}

// A topic does not tell the array when its words change, so the array's flag alone would miss such
// edits and each topic has to be asked.
int CTopicArray::IsChanged() const {
    if (m_bChanged) return 1;
    for (int i = 0; i < m_nArraySize; ++i)
        if (static_cast<CTopic *>(m_pData[i])->IsChanged()) return 1;
    return 0;
}

int CTopicArray::ClearChangeFlag() {
    m_bChanged = 0;
    for (int i = 0; i < m_nArraySize; ++i) static_cast<CTopic *>(m_pData[i])->ClearChangeFlag();
    return 1;
}

// ---------------------------------------------------------------------------
// TOPICS stream

// Reads the topics after the array has been cleared; *nTopics receives the
// count read from the stream. 1, or 0 at the first damage (what was read
// stays).
static int readTopics(CFSStreamBuffer &buffer, CTopicArray *array, unsigned int *nTopics) {
    // The count is read before the array is cleared, so a stream too short to hold it leaves the
    // caller's topics untouched.
    if (!buffer.ReadDWord(nTopics)) return 0;
    array->ClearAll();
    // Every topic takes at least its name's header and its word count, so a
    // count the stream cannot hold ends at the first short read.
    for (unsigned int t = 0; t < *nTopics; ++t) {
        CFlexStr<unsigned short> strName;
        if (!buffer.ReadCFlexStringW(strName)) return 0;
        int index = array->AddNewTopic(strName);
        if (index < 0) return 0;
        CTopic *topic = array->GetTopicAt(index);
        unsigned int nWords = 0;
        if (!buffer.ReadDWord(&nWords)) return 0;
        // The product is taken in 64 bits: a damaged count of 0x40000001 would wrap to 4 bytes in
        // 32 bits and pass. Checking first also keeps a false count from allocating words until
        // the data runs out.
        if ((unsigned long long)nWords * kTopicWordIdBytes > buffer.GetUnreadSize()) return 0;
        for (unsigned int w = 0; w < nWords; ++w) {
            int id = 0;
            if (!buffer.ReadInt(&id) || !topic->AddNewTopicWord((unsigned int)id)) return 0;
        }
        // AddNewTopicWord set the flag for each word read, though loading is no user change.
        topic->ClearChangeFlag();
    }
    return 1;
}

int Topic_ReadTopicsStream(CFSFile *file, const char *name, CTopicArray *array) {
    int ok = 0;
    unsigned int nTopics = 0;
    CFSStream *stream = nullptr;
    if (file != nullptr && name != nullptr && array != nullptr &&
        file->OpenStreamA(&stream, name)) {
        {
            // The inner block destroys the buffer before the stream it reads from is closed.
            CFSStreamBuffer buffer(stream);
            ok = buffer.SetStoring(0) && readTopics(buffer, array, &nTopics);
        }
        // A failed close makes the whole read fail even though the array is already filled; the
        // array's changed flag is then not cleared.
        if (!file->CloseStream(stream)) ok = 0;
    }
    if (!ok) {
        Dbg1("[Failed] Topic_ReadTopicsStream: Problem reading Topic stream\n");
        return 0;
    }
    array->ClearChangeFlag();
    Dbg1("Topic_ReadTopicsStream: %d topics has been read.\n", (int)nTopics);
    return 1;
}

// Writes the topics; 0 or the first failing write's code.
static int writeTopics(CFSStreamBuffer &buffer, CTopicArray *array) {
    int rc = buffer.WriteInt(array->GetSize());
    // Testing rc in both loop conditions stops the writing at the first error and hands that code
    // back unchanged.
    for (int t = 0; rc == kCFSOk && t < array->GetSize(); ++t) {
        CTopic *topic = array->GetTopicAt(t);
        rc = buffer.WriteCFlexStringW(topic->GetName());
        if (rc == kCFSOk) rc = buffer.WriteInt(topic->GetSize());
        for (int w = 0; rc == kCFSOk && w < topic->GetSize(); ++w)
            rc = buffer.WriteInt((int)topic->GetTopicWordAt(w)->GetWordId());
    }
    return rc;
}

int Topic_AppendTopicsStream(CFSFile *file, const char *name, CTopicArray *array) {
    // Preset so that a null file or name, which skips the block below, ends as a failure.
    int rc = kCFSErrWrite;
    CFSStream *stream = nullptr;
    if (file != nullptr && name != nullptr) {
        rc = file->AppendNewStreamA(&stream, name, 0);
        if (rc == kCFSOk) {
            CFSStreamBuffer buffer(stream);
            if (!buffer.SetStoring(1)) rc = kCFSErrWrite;
            if (rc == kCFSOk && array == nullptr) {
                Dbg1("Topic_AppendTopicsStream: warning: no topic array to save.\n");
                // A count of zero is a complete stream, which readTopics accepts as a vocabulary
                // without topics.
                rc = buffer.WriteInt(0);
            } else if (rc == kCFSOk) {
                rc = writeTopics(buffer, array);
            }
            // Flushed explicitly so that an error in writing out the buffered bytes reaches rc.
            if (rc == kCFSOk) rc = buffer.FlushBuffer();
            // DetachStream stands first in the condition so that it runs after a failure too; its
            // own failure counts only when nothing failed earlier, which keeps the first error
            // code.
            if (!buffer.DetachStream() && rc == kCFSOk) rc = kCFSErrWrite;
        }
        // The close is likewise attempted whatever rc says, provided the stream was opened, and
        // cannot replace an earlier code.
        if (stream != nullptr && stream->IsOpened() && !file->CloseStream(stream) && rc == kCFSOk)
            rc = kCFSErrWrite;
        if (rc == kCFSOk && stream == nullptr) rc = kCFSErrWrite;
    }
    if (rc != kCFSOk) {
        Dbg1("[Failed] Topic_AppendTopicsStream: can not append '%s' stream!\n",
             name != nullptr ? name : "");
        return rc;
    }
    // The flags are cleared only once the whole stream is written, so a
    // failed save still reports the topics as changed.
    if (array != nullptr) array->ClearChangeFlag();
    return kCFSOk;
}
