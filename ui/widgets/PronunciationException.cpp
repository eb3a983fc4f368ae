// The pronunciation-exception editor's logic: see PronunciationException.h.
#include "ui/widgets/PronunciationException.h"

#include "MapCommon/Dbg.h"
#include "MapCommon/msgbox/MsgBox.h"
#include "controller/speech/TVXTTS.h"
#include "platform/PlatFile.h"
#include "store/TVXDictManGate.h"
#include "store/TVXDictManWords.h"
#include "ui/widgets/EditorList.h"

namespace {

// The user-visible list of exceptions.
const int kVisible = 1;

// Carries pronunciation exceptions between the open vocabulary, the editor's word list and files.
// The PrncEd functions handle the vocabulary side, with units and text converting between UTF-16
// strings and zero-terminated 16-bit ones; a pointer from units is good only while its string
// lives unchanged. The model works on m_list, which the window owns: Fill loads it, the editing
// methods and Import change it, and Ok writes all its rows back.
const unsigned short *units(const std::u16string &text) {
    return reinterpret_cast<const unsigned short *>(text.c_str());
}

// A null pointer becomes an empty string, since constructing a string from null is not allowed.
std::u16string text(const unsigned short *units) {
    return units != nullptr ? std::u16string(reinterpret_cast<const char16_t *>(units))
                            : std::u16string();
}

}  // namespace

// ---- the vocabulary side -----------------------------------------------------

int PrncEd_Collect(std::vector<EditorRow> *rows) {
    const int n = TVXDictMan_PrncExItemCount(kVisible);
    for (int i = 0; i < n; ++i) {
        const unsigned short *word = TVXDictMan_PrncExGetWrdStrAt(i, kVisible);
        const unsigned short *pronunciation = TVXDictMan_PrncExGetPrncStrAt(i, kVisible);
        // Rows gathered before the gap stay in rows even though the answer is 0, and Fill shows
        // them.
        if (word == nullptr || pronunciation == nullptr) return 0;
        // rows may be null; the call then only checks that every position can be read.
        if (rows != nullptr) rows->push_back({text(word), text(pronunciation)});
    }
    return 1;
}

// The old exceptions go first, so the vocabulary ends up with the given rows in their order. A row
// that cannot be added makes the result 0 but does not stop the rows after it.
int PrncEd_Store(const std::vector<EditorRow> &rows) {
    int ok = 1;
    TVXDictMan_PrncExRemoveAll(kVisible);
    for (const EditorRow &row : rows) {
        if (TVXDictMan_PrncExAdd(units(row.word), units(row.text), kVisible) < 0) ok = 0;
    }
    return ok;
}

void PrncEd_Speak(const std::u16string &spoken) {
    if (!spoken.empty()) TVXTTS_SpeakWithoutPronunciationException(units(spoken));
}

// ---- the window's logic ------------------------------------------------------

PronunciationExceptionModel::PronunciationExceptionModel(WordListView2 *list) : m_list(list) {}

// Does not clear the list first, so it expects to be called on an empty one.
void PronunciationExceptionModel::Fill() {
    std::vector<EditorRow> rows;
    PrncEd_Collect(&rows);
    for (const EditorRow &row : rows) EdList_Add(m_list, row.word, &row.text, nullptr);
    EdList_Refresh(m_list);
}

int PronunciationExceptionModel::Add(const std::u16string &typed) {
    // The trip through QString is for trimmed(), which strips white space at both ends and keeps
    // it inside the word.
    const std::u16string word = QString::fromStdU16String(typed).trimmed().toStdU16String();
    const char *refusal = nullptr;
    if (word.empty()) {
        // The checks run from simple to costly and the first that fails names the message. The
        // length counts UTF-16 units: 45 pass, 46 are refused, and a character outside the basic
        // plane counts as two.
        refusal = "prnc7";
    } else if (word.size() > kPrncMaxUnits) {
        refusal = "prnc6";
    } else if (EdList_Find(m_list, word) >= 0) {
        refusal = "prnc1";
    } else {
        // Only results 3 and 4 refuse the word; any other result lets it in.
        const int check = TVXDictMan_ValidateWord(units(word));
        if (check == 3) refusal = "prnc8";
        if (check == 4) refusal = "prnc9";
    }
    if (refusal != nullptr) {
        MsgBox_Ok(refusal, nullptr);
        return -1;
    }
    // The new row has no pronunciation yet; Apply supplies it later.
    const int row = EdList_Add(m_list, word, nullptr, nullptr);
    EdList_Refresh(m_list);
    if (row >= 0) EdList_Reveal(m_list, row);
    return row;
}

int PronunciationExceptionModel::Apply(const std::u16string &field) {
    // The length is checked before the list is touched, so a refused text leaves the row as it
    // was.
    if (field.size() > kPrncMaxUnits) {
        MsgBox_Ok("prnc6", nullptr);
        return -1;
    }
    const int row = EdList_Selected(m_list);
    if (row >= 0) EdList_SetText(m_list, row, field);
    EdList_Refresh(m_list);
    if (row >= 0) EdList_Select(m_list, row);
    return row;
}

bool PronunciationExceptionModel::Delete() {
    const std::vector<int> rows = EdList_SelectedRows(m_list);
    // Removing from the end keeps the remaining indexes valid. With rows 2 and 5 selected,
    // removing 2 first would move 5 to 4. This relies on the selected rows coming in ascending
    // order.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) EdList_Remove(m_list, *it);
    EdList_Refresh(m_list);
    return !rows.empty();
}

int PronunciationExceptionModel::Import(const QString &path) {
    const PlatFileKind kind = PlatFile_Kind(path.toUtf8().constData());
    if (kind == kPlatFileNone || kind == kPlatFileFolder) {
        MsgBox_Ok(kind == kPlatFileNone ? "File1" : "File2", path.toUtf8().constData());
        return -1;
    }
    std::vector<PrncLine> lines;
    int nLines = 0;
    const int rc = EdFile_ReadPrnc(path, &lines, &nLines);
    // The lines are added before rc is examined, so whatever the reader delivered is kept even if
    // it stopped partway. A line without a pronunciation passes null rather than an empty string.
    for (const PrncLine &line : lines)
        EdList_Add(m_list, line.word, line.hasPronunciation ? &line.pronunciation : nullptr,
                   nullptr);
    EdList_Refresh(m_list);
    if (rc == kPrncNoHeader)
        Dbg1(
            "[Failed] PronunciationException::IBA_onImportPnxBtn >can not find pronunciation "
            "file header!\n");
    if (rc == kPrncWrongSignature) {
        Dbg1(
            "[Failed] PronunciationException::IBA_onImportPnxBtn >wrong file signature and/or "
            "version number!\n");
        MsgBox_Ok("pron5", nullptr);
    }
    // A read that stopped early still counts as an import; the other results besides a full read
    // answer -1.
    if (rc != kPrncRead && rc != kPrncStopped) {
        Dbg1(
            "[Failed] PronunciationException::IBA_onImportPnxBtn > can not import words from "
            "the given file.\n");
        return -1;
    }
    Dbg1("PronunciationException::IBA_onImportPnxBtn > %d lines imported from file '%s'.\n", nLines,
         path.toUtf8().constData());
    return nLines;
}

int PronunciationExceptionModel::Export(const QString &path) {
    if (path.isEmpty()) return 0;
    // Only a folder is refused. Unlike in Import, a path where nothing exists is fine, because the
    // file is about to be written.
    if (PlatFile_Kind(path.toUtf8().constData()) == kPlatFileFolder) {
        MsgBox_Ok("File2", path.toUtf8().constData());
        return 0;
    }
    const std::vector<EditorRow> rows = Rows();
    if (!EdFile_WritePrnc(path, rows)) {
        Dbg1("[Failed] PronunciationException::IBA_onExportPnxBtn > can not export to file.\n");
        return 0;
    }
    Dbg1("PronunciationException::IBA_onExportPnxBtn > %d items exported to file '%s'.\n",
         (int)rows.size(), path.toUtf8().constData());
    return 1;
}

// Storing replaces the whole visible set, which is how rows deleted from the list also leave the
// vocabulary.
void PronunciationExceptionModel::Ok() { PrncEd_Store(Rows()); }

std::vector<EditorRow> PronunciationExceptionModel::Rows() const { return EdList_Rows(m_list); }
