// The topic editor's logic (see EditTopics.h).
#include "ui/logic/EditTopics.h"

#include <algorithm>

#include "MapCommon/Dbg.h"
#include "MapCommon/msgbox/MsgBox.h"
#include "controller/agent/PFAGTServices.h"
#include "platform/PlatFile.h"
#include "platform/PlatSafeFile.h"
#include "ui/logic/FilePanel.h"
#include "ui/logic/MyTopics.h"
#include "ui/logic/TopicText.h"
#include "ui/logic/WordList.h"

static QString qstr(const std::u16string &s) {
    return QString::fromUtf16(s.data(), (qsizetype)s.size());
}

static std::u16string ustr(const QString &s) {
    return std::u16string((const char16_t *)s.utf16(), (size_t)s.size());
}

static struct {
    EditTopicsImporter importer;  // the Import button's chain; empty: none
} s_edit;

void EditTopics_SetImporter(EditTopicsImporter importer) { s_edit.importer = std::move(importer); }

EditTopics::EditTopics(WordList &list) : m_list(list) {}

// Replaces m_info and can only switch the controls off. The combo box and the list stay as they
// are until Appear or UpdateCombo runs, and UpdateCombo sets the controls again.
bool EditTopics::Load() {
    m_info = TopicModel_MakeInfo(TopicModel_Snapshot());
    if (m_info.empty()) m_controlsEnabled = false;
    return m_info.empty();
}

// Carries the list's dirty flag over to the entry of m_current. It has to run before m_current
// changes or showTopic refills the list, because after that the flag no longer speaks for the old
// topic.
void EditTopics::markShownModified() {
    if (!m_current || !m_list.IsDirty()) return;
    auto it = m_info.find(*m_current);
    if (it != m_info.end()) it->second.isModified = true;
}

void EditTopics::showTopic(const std::optional<std::u16string> &name) {
    m_list.Clear();
    if (!name || name->empty()) return;
    auto it = m_info.find(*name);
    if (it != m_info.end())
        for (const std::u16string &word : it->second.wordsInTopic) m_list.AddWord(qstr(word));
    m_list.RefreshUI();
    // Filling the list is not an edit, so the flag is reset; otherwise merely viewing a topic
    // could mark it modified on the next switch.
    m_list.SetIsDirty(false);
}

void EditTopics::ChooseTopic(const std::optional<std::u16string> &name) {
    markShownModified();
    m_current = name;
    showTopic(name);
}

void EditTopics::UpdateCombo(const std::optional<std::u16string> &name) {
    m_combo = TopicModel_LiveNames(m_info);
    if (m_combo.empty()) {
        m_comboSelection = -1;
        m_controlsEnabled = false;
        // The old topic's edits are kept before the list is emptied.
        ChooseTopic(std::nullopt);
        return;
    }
    m_controlsEnabled = true;
    // Index 0 is the fallback: with names A, B, C, asking for B gives 1, while an empty, absent or
    // unlisted name gives 0.
    int index = 0;
    if (name && !name->empty()) {
        auto it = std::find(m_combo.begin(), m_combo.end(), *name);
        if (it != m_combo.end()) index = (int)(it - m_combo.begin());
    }
    m_comboSelection = index;
    ChooseTopic(m_combo[(size_t)index]);
}

void EditTopics::Appear() {
    // Every entry is listed here (deleted ones cannot exist yet), as the
    // combo box is filled before any edit.
    UpdateCombo(m_current);
}

void EditTopics::TopicAdded(const std::optional<std::u16string> &name) { UpdateCombo(name); }

// Deleting only sets flags: the entry stays in m_info so that Ok can hand the deletion to
// TopicModel_Apply. UpdateCombo then moves to the first name still live.
bool EditTopics::DeleteTopic() {
    if (!m_current || m_comboSelection < 0) return false;
    auto it = m_info.find(*m_current);
    if (it == m_info.end()) return false;
    // Answer 0 stands for the first button, "Delete"; any other answer keeps the topic.
    if (MsgBox_ShowWithKeys("delete_topic", "topics3", nullptr, 0, "Delete", "Cancel", nullptr) !=
        0)
        return false;
    it->second.isDeleted = true;
    it->second.isNew = false;
    UpdateCombo(std::nullopt);
    return true;
}

// A word goes into both the entry and the list, which must stay in step: the entry is what Ok
// applies and showTopic reads, the list is what duplicates are checked against and what Export
// writes. isModified is not set here but by markShownModified, from the list's dirty flag.
EditTopicsAddWord EditTopics::AddWord(const QString &text) {
    const QString word = text.trimmed();
    if (!TopicText_Validate(word)) return kEditTopicsWordInvalid;
    if (m_list.HasWord(word, true)) {
        MsgBox_ShowWithKeys("This_word_is_used_already", nullptr, nullptr, 0, "OK", nullptr,
                            nullptr);
        return kEditTopicsWordListed;
    }
    // end() stands for both cases, no topic shown and a name without an entry, so the one test
    // below covers them.
    auto it = m_current ? m_info.find(*m_current) : m_info.end();
    if (it == m_info.end()) {
        Dbg1(" Tried to add word, but topic '%S' does not exist.\n",
             m_current ? (const unsigned short *)m_current->c_str() : (const unsigned short *)u"");
        return kEditTopicsNoTopic;
    }
    it->second.wordsInTopic.push_back(ustr(word));
    m_list.AddWord(word);
    m_list.RefreshUI();
    return kEditTopicsWordAdded;
}

void EditTopics::DeleteWords(const std::set<int64_t> &rows) {
    if (rows.empty()) return;
    auto it = m_current ? m_info.find(*m_current) : m_info.end();
    // From the highest row down, so that each removal leaves the lower rows
    // where they were.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        const QString word = MyTopics_WordAt(m_list, *row);
        // A row without a word, or whose word has already gone from the list, is skipped.
        if (word.isEmpty() || !m_list.HasWord(word, true)) continue;
        m_list.RemoveWord(word);
        Dbg1("deleted -- row: %lu\n", (unsigned long)*row);
        if (it != m_info.end()) {
            std::vector<std::u16string> &words = it->second.wordsInTopic;
            // Every exact match goes, not just the first: deleting "a" from a, b, a leaves b.
            words.erase(std::remove(words.begin(), words.end(), ustr(word)), words.end());
        }
    }
    m_list.RefreshUI();
}

bool EditTopics::Search(const std::set<int64_t> &rows) const {
    if (!m_current || m_comboSelection < 0) return false;
    return MyTopics_SearchOnTheInternet(MyTopics_SearchWords(m_list, rows), qstr(*m_current));
}

bool EditTopics::Define(const std::set<int64_t> &rows) const {
    if (rows.empty()) return false;
    // The set is ordered, so this is the lowest selected row: 2 for rows 7, 2 and 4.
    const QString word = MyTopics_WordAt(m_list, *rows.begin());
    if (word.isEmpty()) return false;
    return MyTopics_FindDefinitionOf(word);
}

bool EditTopics::Import() {
    if (!s_edit.importer || !m_current) return false;
    auto it = m_info.find(*m_current);
    // The importer changes the entry in place, so its false answer must mean that the words are as
    // before; nothing is marked or shown afresh then.
    if (it == m_info.end() || !s_edit.importer(it->second)) return false;
    // Shown afresh (which marks the list clean), so the change is recorded
    // on the entry itself.
    it->second.isModified = true;
    showTopic(m_current);
    return true;
}

QString EditTopics::ExportPath(const QString &chosen) {
    const QString suffix = FilePanel_Suffix(chosen);
    QString stem = chosen;
    // The extra 1 takes the dot: "words.csv" loses 4 characters and becomes "words.txt", while
    // "words" just gains the ending.
    if (!suffix.isEmpty()) stem.chop(suffix.size() + 1);
    return stem + QStringLiteral(".txt");
}

// Reads the list rather than the entry, so the order is the one on show; an empty list gives no
// bytes.
QByteArray EditTopics::ExportText() const {
    QByteArray bytes;
    for (int64_t i = 0; i < m_list.NumberOfWords(); ++i) {
        bytes += m_list.WordAtIndex(i).toUtf8();
        bytes += '\n';
    }
    return bytes;
}

static QString exportFolder() {
    unsigned short buffer[256] = {0};
    if (PFAGT_GetVocabularyFolderPath(buffer, 256) && buffer[0] != 0)
        return QString::fromUtf16((const char16_t *)buffer);
    buffer[0] = 0;
    if (PFAGT_GetUserDocPath(buffer, 256)) return QString::fromUtf16((const char16_t *)buffer);
    return QString();
}

EditTopicsExport EditTopics::Export() {
    FilePanelRequest request;
    request.kind = kFilePanelSave;
    request.folder = exportFolder();
    request.suffixes = QStringList{QStringLiteral("txt")};
    const QString chosen = FilePanel_Run(request);
    if (chosen.isEmpty()) return kEditTopicsExportCancelled;
    if (PlatFile_Kind(chosen.toUtf8().constData()) == kPlatFileFolder) {
        MsgBox_Ok("File2", nullptr);
        return kEditTopicsExportFolder;
    }
    const QString target = ExportPath(chosen);
    // The changed name can belong to another existing item: choosing "a.csv" leads to "a.txt",
    // which the folder check above did not look at.
    const PlatFileKind targetKind = PlatFile_Kind(target.toUtf8().constData());
    if (target != chosen) {
        if (targetKind == kPlatFileFolder) {
            MsgBox_Ok("File2", nullptr);
            return kEditTopicsExportFolder;
        }
        // The panel confirmed replacing the chosen file only: replacing
        // the file of the changed name needs its own yes.
        if (targetKind != kPlatFileNone &&
            !MsgBox_Yes_No("topics_export_replace", target.toUtf8().constData()))
            return kEditTopicsExportCancelled;
    }
    const QByteArray bytes = ExportText();
    if (PlatSafe_SaveFile(target.toUtf8().constData(), bytes.constData(), (size_t)bytes.size()) !=
        0) {
        MsgBox_Ok("topics_export_failed", target.toUtf8().constData());
        return kEditTopicsExportFailed;
    }
    return kEditTopicsExported;
}

void EditTopics::Ok() {
    // The topic on show has not been through ChooseTopic since its last edits, so they are
    // recorded before the dictionary is applied.
    markShownModified();
    TopicModel_Apply(m_info);
    Dbg1("End of OnOk button\n");
}
