// Editable copies of the vocabulary's topics, and applying the edits made to
// them in one pass.
//
// Design. The topic editor, the import dialogs and the topic-companion
// import work on a working dictionary (TopicInfo): topic name (exact,
// case-sensitive) to a TopicModel, the editable copy of one topic. Nothing
// touches the vocabulary while the dictionary is edited; TopicModel_Apply
// then carries every edit into the store at once (and Cancel simply drops
// the dictionary). Entries are never removed while editing: a deleted topic
// keeps its entry with isDeleted set, so that it can be revived and so that
// the apply step can delete it from the vocabulary.
//
// Flag transitions while editing:
//   snapshot                         all flags false, originalIndex = index
//   added under a new name           isNew, originalIndex -1, no words
//   added under a deleted entry      revived: isModified, isNew and
//                                    isDeleted false, no words, index kept
//   deleted                          isDeleted, isNew false
//   word list changed                isModified
//
// Main thread only (the store is).
#pragma once

#include <map>
#include <string>
#include <vector>

// The editable copy of one topic. A new one has no words, all flags false
// and originalIndex -1.
struct TopicModel {
    std::u16string name;                       // the topic's name; its key in TopicInfo
    std::vector<std::u16string> wordsInTopic;  // the words as the editor holds them
    bool isNew = false;                        // made while editing, not yet in the vocabulary
    bool isDeleted = false;                    // marked for deletion
    bool isModified = false;                   // the word list changed while editing
    int originalIndex = -1;                    // index in the vocabulary's topic array, -1: none
};

// The working dictionary: exact topic name to its editable copy.
typedef std::map<std::u16string, TopicModel> TopicInfo;

// Compares two names ignoring case in the user's locale: < 0, 0 or > 0.
int TopicModel_CompareNames(const std::u16string &a, const std::u16string &b);

// The snapshot of the loaded vocabulary's topics: one model per topic with a
// non-empty name, holding the texts of its members in order (members with
// id 0 or without text left out), all flags false, originalIndex its index;
// sorted by TopicModel_CompareNames. Empty without a vocabulary.
std::vector<TopicModel> TopicModel_Snapshot();

// The working dictionary of a snapshot: each model under its name, a later
// model with the same name replacing an earlier one.
TopicInfo TopicModel_MakeInfo(const std::vector<TopicModel> &models);

// The names of the entries that are not deleted, sorted by
// TopicModel_CompareNames.
std::vector<std::u16string> TopicModel_LiveNames(const TopicInfo &info);

// Applies the edits of a working dictionary to the loaded vocabulary:
// first every modified topic (isModified, not new, not deleted, index >= 0)
// is emptied and refilled from its words, each word found or added to the
// user dictionary and losing its spelling flag; then the deleted topics
// (isDeleted, not new, index >= 0) are removed from the highest index down,
// so that each removal leaves the lower indexes valid; then each new topic
// (isNew, not deleted) is appended and filled (its words keep their
// spelling flag). Every other entry is ignored. Indexes that no longer
// resolve and words that can be neither found nor added are skipped. The
// store marks what changes, so the vocabulary counts as changed afterwards.
void TopicModel_Apply(const TopicInfo &info);
