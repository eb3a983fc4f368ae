// The topic editor's logic: the working dictionary of the vocabulary's
// topics (TopicModel.h), the topic shown in the word list, adding and
// deleting topics and words, Search and Define of the selected words, the
// export of the shown topic as text, and OK, which applies every edit in one
// pass (TopicModel_Apply). Nothing touches the vocabulary before OK; Cancel
// drops the dictionary.
//
// Design. EditTopics works on a WordList (ui/logic/WordList.h) that its window
// owns and shows; the window's combo box shows ComboNames() with
// ComboSelection() selected and calls ChooseTopic when the user chooses an
// entry. Alerts and panels go through MsgBox and FilePanel, so tests answer
// them by script.
//
// Export writes the shown words, each followed by "\n", in UTF-8 to a file
// with extension "txt", atomically (a temporary file renamed over the
// target). A file chosen with another extension is written beside it with
// "txt" instead; when that file exists already and is not the one chosen,
// the user is asked before it is replaced, so an export never overwrites a
// file the user did not choose.
//
// Main thread only.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/logic/TopicModel.h"

class WordList;

// The import chain of the editor's Import button: given the shown topic's
// entry, it replaces the entry's words with the import's result and answers
// true, or answers false when the user cancelled (nothing changed).
typedef std::function<bool(TopicModel &topic)> EditTopicsImporter;
// Installs the import chain (empty: Import does nothing). The import
// dialogs install theirs; tests install their own.
void EditTopics_SetImporter(EditTopicsImporter importer);

// What adding a word did.
enum EditTopicsAddWord {
    kEditTopicsWordAdded = 0,
    kEditTopicsWordInvalid,  // refused by the topic-text check (its alert shown)
    kEditTopicsWordListed,   // the list holds it (case-sensitive): "This_word_is_used_already"
    kEditTopicsNoTopic,      // no topic is shown
};

// What an export did.
enum EditTopicsExport {
    kEditTopicsExported = 0,
    kEditTopicsExportCancelled,  // no panel answer, or replacing refused
    kEditTopicsExportFolder,     // the path names a folder: alert "File2"
    kEditTopicsExportFailed,     // the write failed: alert "topics_export_failed"
};

class EditTopics {
public:
    // Over list, which must outlive the editor.
    explicit EditTopics(WordList &list);

    // Builds the working dictionary from the vocabulary's topics. True when
    // it holds none (the window then disables the topic controls and opens
    // the add-topic prompt by itself).
    bool Load();

    TopicInfo &Info() { return m_info; }
    const TopicInfo &Info() const { return m_info; }
    // The topic shown; nothing when none.
    const std::optional<std::u16string> &CurrentTopic() const { return m_current; }
    void SetCurrentTopic(const std::optional<std::u16string> &name) { m_current = name; }

    // The combo box: names of the live topics in order, the selected entry
    // (-1 for none), and whether the controls that need a topic are on.
    const std::vector<std::u16string> &ComboNames() const { return m_combo; }
    int ComboSelection() const { return m_comboSelection; }
    bool TopicControlsEnabled() const { return m_controlsEnabled; }

    // The user chose combo entry name (nothing: the selection emptied): the
    // old topic is marked modified when the list was changed, then name is
    // shown.
    void ChooseTopic(const std::optional<std::u16string> &name);
    // Refills the combo box with the live names and selects name (nothing,
    // empty or not listed: the first entry), which shows it; with no live
    // topic the list is emptied and the topic controls are disabled.
    void UpdateCombo(const std::optional<std::u16string> &name);
    // The window as it first appears: every entry listed, the current topic
    // (else the first) selected.
    void Appear();

    // After the add-topic prompt: shows the accepted name (nothing after
    // Cancel: the first entry).
    void TopicAdded(const std::optional<std::u16string> &name);
    // Deletes the shown topic after asking ("delete_topic"); false when
    // there is none or the user kept it.
    bool DeleteTopic();

    // Adds the word text (trimmed) to the shown topic.
    EditTopicsAddWord AddWord(const QString &text);
    // Deletes the words of rows from the list and from the shown topic.
    void DeleteWords(const std::set<int64_t> &rows);
    // Search (rows 0 to 9, with the shown topic's name) and Define (the
    // first row's word). False when nothing was opened.
    bool Search(const std::set<int64_t> &rows) const;
    bool Define(const std::set<int64_t> &rows) const;

    // Import into the shown topic through the installed chain; on success
    // the entry is marked modified and the list shows its new words.
    bool Import();

    // Exports the shown words (see above).
    EditTopicsExport Export();
    // The export's file for a chosen path: its extension replaced by "txt".
    static QString ExportPath(const QString &chosen);
    // The export's bytes: each word in list order followed by "\n", UTF-8.
    QByteArray ExportText() const;

    // OK: marks the shown topic modified when its list changed, then
    // applies the dictionary to the vocabulary.
    void Ok();

private:
    void showTopic(const std::optional<std::u16string> &name);
    void markShownModified();

    WordList &m_list;
    TopicInfo m_info;
    std::optional<std::u16string> m_current;
    std::vector<std::u16string> m_combo;
    int m_comboSelection = -1;
    bool m_controlsEnabled = true;
};
