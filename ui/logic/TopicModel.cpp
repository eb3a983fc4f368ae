// Editable copies of the vocabulary's topics (see TopicModel.h).
#include "ui/logic/TopicModel.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <functional>

#include "MapCommon/Dbg.h"
#include "store/TVXDictManTopics.h"
#include "store/TVXDictManWords.h"
#include "store/Topic.h"

// Carries topics out of the store into plain copies and carries the edits back. A snapshot reads
// names and member texts, a map keyed by name is built from it for editing, and the apply step
// sorts the entries by their flags into refills, removals and additions. The link from a copy to
// its topic is originalIndex, a position in the store's array, so nothing else may shift that
// array between snapshot and apply. Ordering by name goes through one locale-aware comparison.
static QString qstr(const std::u16string &s) {
    return QString::fromUtf16(s.data(), (qsizetype)s.size());
}

// Names that differ only in case compare equal here, yet they are separate keys in TopicInfo. A
// result of 0 therefore does not mean the same entry.
int TopicModel_CompareNames(const std::u16string &a, const std::u16string &b) {
    // Made per call: the user's locale may change while the program runs,
    // and the lists compared here are short.
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    int rc = collator.compare(qstr(a), qstr(b));
    return rc < 0 ? -1 : rc > 0 ? 1 : 0;
}

static void sortByName(std::vector<std::u16string> &names) {
    // Stable, so names that compare equal keep the map's order: "Art" stays ahead of "art".
    std::stable_sort(names.begin(), names.end(),
                     [](const std::u16string &a, const std::u16string &b) {
                         return TopicModel_CompareNames(a, b) < 0;
                     });
}

std::vector<TopicModel> TopicModel_Snapshot() {
    std::vector<TopicModel> models;
    CTopicArray *topics = TVXDictMan_GetTopicArray();
    if (topics == nullptr) return models;
    for (int n = 0; n < topics->GetSize(); ++n) {
        CTopic *topic = topics->GetTopicAt(n);
        if (topic == nullptr) continue;
        const unsigned short *name = topic->GetName().GetBufferPtr();
        if (name == nullptr || name[0] == 0) continue;
        TopicModel model;
        model.name = std::u16string((const char16_t *)name);
        // The store's position, not the place in models: if topic 1 of three has no name, the two
        // models carry 0 and 2. The sort below moves whole models, so each keeps its index.
        model.originalIndex = n;
        for (int w = 0; w < topic->GetSize(); ++w) {
            CTopicWord *member = topic->GetTopicWordAt(w);
            if (member == nullptr || member->GetWordId() == 0) continue;
            const unsigned short *text =
                TVXDictMan_GetString(TVXDictMan_GetPosOfId(member->GetWordId()));
            if (text == nullptr || text[0] == 0) continue;
            model.wordsInTopic.emplace_back((const char16_t *)text);
        }
        models.push_back(std::move(model));
    }
    std::stable_sort(models.begin(), models.end(), [](const TopicModel &a, const TopicModel &b) {
        return TopicModel_CompareNames(a.name, b.name) < 0;
    });
    return models;
}

TopicInfo TopicModel_MakeInfo(const std::vector<TopicModel> &models) {
    TopicInfo info;
    for (const TopicModel &m : models) info[m.name] = m;
    return info;
}

std::vector<std::u16string> TopicModel_LiveNames(const TopicInfo &info) {
    std::vector<std::u16string> names;
    for (const auto &entry : info)
        if (!entry.second.isDeleted) names.push_back(entry.first);
    sortByName(names);
    return names;
}

// Gives topic the words of model: each is found in the dictionaries or
// added to the user dictionary, optionally loses its spelling flag, and
// becomes a member unless it is one already.
static void fillTopic(CTopic *topic, const TopicModel &model, bool clearSpelling) {
    for (const std::u16string &word : model.wordsInTopic) {
        if (word.empty()) continue;
        const unsigned short *text = (const unsigned short *)word.c_str();
        DictPosition pos = kNoDictPosition;
        if (!TVXDictMan_FindWord(text, &pos, 1, 1, 1) || pos == kNoDictPosition) {
            int existed = 0;
            pos = kNoDictPosition;
            if (!TVXDictMan_AddWord(text, &pos, &existed) || pos == kNoDictPosition) continue;
        }
        // A user word with the spelling mark is not in the vocabulary, so clearing the mark also
        // makes such a word a vocabulary word.
        if (clearSpelling && TVXDictMan_IsSpelling(pos)) TVXDictMan_SetIsSpelling(pos, 0);
        unsigned id = TVXDictMan_GetIdOfPos(pos);
        if (id == 0) continue;
        // The check keeps a word listed twice, or two entries resolving to one id, from becoming
        // two members.
        if (topic->FindTopicWord(id) == nullptr) topic->AddNewTopicWord(id);
    }
}

void TopicModel_Apply(const TopicInfo &info) {
    std::vector<int> deleted;
    std::vector<const TopicModel *> added, modified;
    for (const auto &entry : info) {
        const TopicModel &m = entry.second;
        // The index test matters for a topic added and then deleted while editing: it has
        // isDeleted set, isNew false and index -1, so it matches no branch and the store is left
        // alone.
        if (m.isDeleted && !m.isNew && m.originalIndex >= 0)
            deleted.push_back(m.originalIndex);
        else if (m.isNew && !m.isDeleted)
            added.push_back(&m);
        else if (m.isModified && !m.isDeleted && !m.isNew && m.originalIndex >= 0)
            modified.push_back(&m);
    }

    // Refilled first, while the original indexes still name their topics.
    for (const TopicModel *m : modified) {
        CTopic *topic = TVXDictMan_GetTopicArray() != nullptr
                            ? TVXDictMan_GetTopicArray()->GetTopicAt(m->originalIndex)
                            : nullptr;
        if (topic == nullptr) continue;
        // Emptied first, so words dropped in the editor disappear and the members follow the order
        // of the model's list.
        topic->RemoveAllTopicWords();
        fillTopic(topic, *m, true);
    }

    // From the highest index down, so that each removal leaves the lower
    // indexes valid.
    std::sort(deleted.begin(), deleted.end(), std::greater<int>());
    // Duplicates are neighbours after the sort, as unique needs: 4, 4, 2, 1 becomes 4, 2, 1. A
    // second 4 would remove the topic that had slid into that place.
    deleted.erase(std::unique(deleted.begin(), deleted.end()), deleted.end());
    for (int index : deleted) {
        // Skips rather than stops, because the smaller indexes that follow may still be valid.
        if (index >= TVXDictMan_GetTopicCount()) continue;
        TVXDictMan_RemoveTopicAt(index);
        Dbg1("DELETE\n");
    }

    for (const TopicModel *m : added) {
        int index = TVXDictMan_AddNewTopic((const unsigned short *)m->name.c_str());
        CTopic *topic = index >= 0 ? TVXDictMan_GetTopicArray()->GetTopicAt(index) : nullptr;
        if (topic == nullptr) continue;
        fillTopic(topic, *m, false);
    }
}
