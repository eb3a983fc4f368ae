// Editable copies of the vocabulary's topics (see TopicModel.h).
#include "ui/TopicModel.h"

// Keys topics by name and lists the names not marked deleted. Names compare by UTF-16 unit, so "Z"
// comes before "a".
int TopicModel_CompareNames(const std::u16string &a, const std::u16string &b) {
    return a.compare(b);
}

std::vector<TopicModel> TopicModel_Snapshot() { return {}; }

TopicInfo TopicModel_MakeInfo(const std::vector<TopicModel> &models) {
    TopicInfo info;
    // When two models share a name, the later one replaces the earlier.
    for (const TopicModel &m : models) info[m.name] = m;
    return info;
}

std::vector<std::u16string> TopicModel_LiveNames(const TopicInfo &info) {
    std::vector<std::u16string> names;
    for (const auto &entry : info)
        if (!entry.second.isDeleted) names.push_back(entry.first);
    return names;
}

void TopicModel_Apply(const TopicInfo &) {}
