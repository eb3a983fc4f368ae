// The My Topics panel's logic and the topic operations that every topic
// dialog shares: the search and definition addresses and their opening, the
// words a Search or Copy takes from the selected rows, and the panel's
// name-to-index table.
//
// Addresses. A search or definition lookup opens the public search page
// kMyTopicsSearchBase with the query keys "safe" = "active" and "q" = the
// query text. Every query value is percent-encoded strictly: each byte of
// its UTF-8 form outside the unreserved characters (letters, digits, "-",
// ".", "_", "~") becomes %XX, so "&", "=", "+", "%", "#" and spaces in a
// word stay inside the value and cannot add keys or end the query. Only
// https addresses are ever opened.
//
// The opener is the user's browser (PlatLaunch_OpenAddress); tests install their
// own (MyTopics_SetUrlOpener). Main thread only.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class WordList;

// The search page every lookup opens.
inline constexpr const char *kMyTopicsSearchBase = "https://www.google.com/search";

// Search and Copy take words from rows 0 to this bound less one only.
inline constexpr int64_t kMyTopicsSearchRows = 10;

// Longest word (UTF-16 units, terminator excluded) that Define, Copy,
// Search and speaking read from a row.
inline constexpr int kMyTopicsWordUnits = 255;

// The search page's address for a query text: the base, "?safe=active&q="
// and the strictly encoded text.
QString MyTopics_SearchAddress(const QString &query);

// The definition query for word in the vocabulary's language (code as
// TVXDictMan_GetLangAndDialectCodes gives it): "définir:" for 2 (French),
// "definir:" for 3 (Spanish), "definieren:" for 4 (German), "define:" for
// any other, followed directly by the word.
QString MyTopics_DefinitionQuery(const QString &word, int languageCode);

// The web search query: each word in double quotation marks followed by
// one space, then the topic name in double quotation marks.
QString MyTopics_TopicQuery(const std::vector<QString> &words, const QString &topicName);

// Opens the definition page of word for the loaded vocabulary's language.
// False when nothing was opened.
bool MyTopics_FindDefinitionOf(const QString &word);
// Opens the web search of words within the topic. False when nothing was
// opened.
bool MyTopics_SearchOnTheInternet(const std::vector<QString> &words, const QString &topicName);

// Opens address through the opener; false for an address that is not a
// valid https address (nothing is opened then) or when the opener fails.
bool MyTopics_OpenAddress(const QString &address);

// Replaces the opener (empty: the user's browser again). Meant for tests.
void MyTopics_SetUrlOpener(std::function<bool(const QString &)> opener);

// The words of the selected rows that Search takes: in ascending row order,
// stopping at the first selected row of index kMyTopicsSearchRows or more.
std::vector<QString> MyTopics_SearchWords(const WordList &list, const std::set<int64_t> &rows);

// The text Copy puts on the clipboard: the word of each selected row in
// ascending order followed by "\n" (rows whose word cannot be read add
// nothing).
QString MyTopics_CopyText(const WordList &list, const std::set<int64_t> &rows);

// Reads the word of row (at most kMyTopicsWordUnits units); empty when
// there is none.
QString MyTopics_WordAt(const WordList &list, int64_t row);

// The panel's combo-box contents: each topic name of the vocabulary's topic
// array with its index (a later topic of the same name replacing the
// earlier index), and the names sorted as TopicModel_CompareNames sorts.
struct MyTopicsNames {
    std::map<std::u16string, int> indexOf;
    std::vector<std::u16string> sorted;
};
MyTopicsNames MyTopics_Names();

// Lists the words of topic index into list: list is emptied; members are
// added in order until one with id 0, which ends the listing. False when
// there is no such topic (the list is emptied all the same).
bool MyTopics_ListTopic(WordList &list, int index);
