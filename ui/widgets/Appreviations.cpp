// The abbreviation editor's logic: see Appreviations.h.
#include "ui/widgets/Appreviations.h"

#include "MapCommon/Dbg.h"
#include "MapCommon/msgbox/MsgBox.h"
#include "platform/PlatFile.h"
#include "store/TVXDictManGate.h"
#include "store/TVXDictManWords.h"
#include "ui/widgets/EditorList.h"

namespace {

// The result points into text's own buffer, so it is good only while that string lives unchanged;
// callers here pass strings that outlast the call.
const unsigned short *units(const std::u16string &text) {
    return reinterpret_cast<const unsigned short *>(text.c_str());
}

// Copies up to the terminating zero; a null pointer gives an empty string, which is how a missing
// expansion reaches the rows.
std::u16string text(const unsigned short *units) {
    return units != nullptr ? std::u16string(reinterpret_cast<const char16_t *>(units))
                            : std::u16string();
}

std::u16string trimmed(const std::u16string &typed) {
    return QString::fromStdU16String(typed).trimmed().toStdU16String();
}

// The checks of a new name shared by Add and Rename, each showing its
// message and answering false when name is refused: its length, and (for a
// name not listed yet) the vocabulary's word check.
bool checkName(const std::u16string &name) {
    // size() counts UTF-16 units, so a character stored as a surrogate pair counts twice. The name
    // must be trimmed already: 45 units pass, 46 or none are refused.
    if (name.empty() || name.size() > kAbbvMaxUnits) {
        MsgBox_Ok("abbv1", nullptr);
        return false;
    }
    return true;
}

bool checkWord(const std::u16string &name) {
    // Only the results 3 and 4 refuse the name; whatever else the vocabulary answers lets it pass.
    const int check = TVXDictMan_ValidateWord(units(name));
    if (check == 3 || check == 4) {
        MsgBox_Ok(check == 3 ? "myWord3" : "myWord2", nullptr);
        return false;
    }
    return true;
}

}  // namespace

// ---- the vocabulary side -----------------------------------------------------

void AbbvEd_Collect(std::vector<EditorRow> *rows) {
    const int n = TVXDictMan_AbbvExGetAbbvCount();
    // Rows are appended to what *rows already holds; with a null rows the loop never starts.
    for (int i = 0; rows != nullptr && i < n; ++i) {
        const unsigned short *abbreviation = TVXDictMan_AbbvExGetAbbvAt(i);
        // An entry without an abbreviation is skipped, so fewer than n rows may be added.
        if (abbreviation == nullptr) continue;
        rows->push_back({text(abbreviation), text(TVXDictMan_AbbvExGetExpAt(i))});
    }
}

int AbbvEd_Store(const std::vector<EditorRow> &rows) {
    int ok = 1;
    // The old set goes first, so what the vocabulary holds afterwards comes from rows alone. A
    // failed add only turns the answer to 0; the rows after it are still tried.
    TVXDictMan_AbbvExRemoveAll();
    for (const EditorRow &row : rows) {
        if (!TVXDictMan_AbbvExAdd(units(row.word), units(row.text))) ok = 0;
    }
    return ok;
}

// ---- the window's logic ------------------------------------------------------

AppreviationsModel::AppreviationsModel(WordListView2 *list) : m_list(list) {}

void AppreviationsModel::Fill() {
    std::vector<EditorRow> rows;
    AbbvEd_Collect(&rows);
    // A row without an expansion is passed as null rather than as a pointer to an empty string.
    // The list is refreshed once, after the last row.
    for (const EditorRow &row : rows)
        EdList_Add(m_list, row.word, row.text.empty() ? nullptr : &row.text, nullptr);
    EdList_Refresh(m_list);
    m_dirty = false;
}

std::u16string AppreviationsModel::FieldTextOf(int row) const {
    if (row < 0) return std::u16string();
    // An expansion held as "a<ENTER>b" comes back as "a", a line feed and "b". The list itself
    // keeps the token.
    return EdFile_ExpandTokens(EdList_TextAt(m_list, row), u"\n");
}

std::u16string AppreviationsModel::ExpansionTyped(const std::u16string &typed) {
    m_dirty = true;
    // Counted in UTF-16 units: 503 typed units come back as the first 500. The caller compares the
    // answer with what it sent to learn whether the field must be rewritten.
    return typed.size() > kAbbvMaxExpansionUnits ? typed.substr(0, kAbbvMaxExpansionUnits) : typed;
}

std::u16string AppreviationsModel::CounterText(const std::u16string &field) {
    return QStringLiteral("%1/%2")
        .arg(field.size())
        .arg((int)kAbbvMaxExpansionUnits)
        .toStdU16String();
}

int AppreviationsModel::Add(const std::u16string &typed) {
    const std::u16string name = trimmed(typed);
    if (!checkName(name)) return -1;
    // A listed name is reported but not refused: it skips the word check and still goes through
    // EdList_Add below, so that its row is revealed and answered.
    if (EdList_Find(m_list, name) >= 0) {
        MsgBox_Ok("abbv2", nullptr);
    } else if (!checkWord(name)) {
        return -1;
    }
    const int row = EdList_Add(m_list, name, nullptr, nullptr);
    EdList_Refresh(m_list);
    if (row >= 0) EdList_Reveal(m_list, row);
    return row;
}

bool AppreviationsModel::Rename(int row, const std::u16string &typed, int *newRow) {
    // Set before any check, so that each early return leaves the caller with the row it passed in.
    if (newRow != nullptr) *newRow = row;
    // No such row means nothing to rename, and true lets the sheet close.
    if (row < 0 || row >= EdList_Count(m_list)) return true;
    const std::u16string name = trimmed(typed);
    if (!checkName(name)) return false;
    const int listedAt = EdList_Find(m_list, name);
    // Finding the name at row itself is no clash; only another row holding it refuses the rename.
    if (listedAt >= 0 && listedAt != row) {
        MsgBox_Ok("abbv2", nullptr);
        return false;
    }
    if (listedAt < 0 && !checkWord(name)) return false;
    if (name != EdList_WordAt(m_list, row)) {
        // The expansion is copied out before its row is removed. The row is replaced rather than
        // edited, so its index may change and *newRow comes from the add.
        const std::u16string expansion = EdList_TextAt(m_list, row);
        EdList_Remove(m_list, row);
        const int added = EdList_Add(m_list, name, &expansion, nullptr);
        EdList_Refresh(m_list);
        if (added >= 0) EdList_Reveal(m_list, added);
        if (newRow != nullptr) *newRow = added;
    }
    return true;
}

bool AppreviationsModel::Delete() {
    const std::vector<int> rows = EdList_SelectedRows(m_list);
    bool removed = false;
    if (!rows.empty() && MsgBox_Yes_No("abbv4", nullptr)) {
        // Removal runs from the back of the selection: with rows 2 and 5, row 5 goes first and row
        // 2 keeps its index.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) EdList_Remove(m_list, *it);
        // A pending edit is dropped with the deleted rows, so no keep-changes question follows for
        // it.
        m_dirty = false;
        removed = true;
    }
    EdList_Refresh(m_list);
    return removed;
}

bool AppreviationsModel::Apply(const std::u16string &field) {
    const int row = EdList_Selected(m_list);
    if (row < 0) return false;
    // The tokens go into the list only; the caller's field keeps its real line breaks.
    EdList_SetText(m_list, row, EdFile_TokenizeBreaks(field));
    EdList_Refresh(m_list);
    m_dirty = false;
    return true;
}

bool AppreviationsModel::KeepChanges(const std::u16string &field) {
    if (!m_dirty) return false;
    if (MsgBox_Yes_No("abbv11", nullptr)) {
        const int row = EdList_Selected(m_list);
        if (row >= 0) EdList_SetText(m_list, row, field);
        EdList_Refresh(m_list);
    }
    // A No clears the flag too: the typed text is given up and the caller empties the field either
    // way.
    m_dirty = false;
    return true;
}

bool AppreviationsModel::CheckExpansions() const {
    // Stops at the first row without an expansion, so one message appears however many are
    // missing. An empty list passes.
    for (const EditorRow &row : Rows()) {
        if (row.text.empty()) {
            MsgBox_Ok("abbv12", "abbv13");
            return false;
        }
    }
    return true;
}

int AppreviationsModel::Import(const QString &path) {
    const PlatFileKind kind = PlatFile_Kind(path.toUtf8().constData());
    if (kind == kPlatFileNone || kind == kPlatFileFolder) {
        MsgBox_Ok(kind == kPlatFileNone ? "File1" : "File2", path.toUtf8().constData());
        return -1;
    }
    std::vector<EditorRow> pairs;
    int nLines = 0;
    const int rc = EdFile_ReadAbbv(path, &pairs, &nLines);
    // The pairs are added before rc is looked at; rc then decides only the messages and the
    // answer.
    for (const EditorRow &pair : pairs) EdList_Add(m_list, pair.word, &pair.text, nullptr);
    EdList_Refresh(m_list);
    if (rc == kAbbvNoHeader)
        Dbg1(
            "[Failed] Appreviations::IBA_onImportAbbBtn >can not find abbreviation file header!\n");
    if (rc == kAbbvWrongSignature) {
        Dbg1(
            "[Failed] Appreviations::IBA_onImportAbbBtn >wrong file signature and/or version "
            "number!\n");
        MsgBox_Ok("abbv3", nullptr);
    }
    // Also reached after the two cases above, so a missing header leaves two trace lines and no
    // message box.
    if (rc != kAbbvRead) {
        Dbg1(
            "[Failed] Appreviations::IBA_onImportAbbBtn > can not import abbreviations from the "
            "given file.\n");
        return -1;
    }
    Dbg1("Appreviations::IBA_onImportAbbBtn > %d lines imported from file '%s'.\n", nLines,
         path.toUtf8().constData());
    return (int)pairs.size();
}

int AppreviationsModel::Export(const QString &path) {
    if (path.isEmpty()) return 0;
    // Unlike Import, a path that does not exist yet is accepted, since the export may create the
    // file.
    if (PlatFile_Kind(path.toUtf8().constData()) == kPlatFileFolder) {
        MsgBox_Ok("File2", path.toUtf8().constData());
        return 0;
    }
    const std::vector<EditorRow> rows = Rows();
    if (!EdFile_WriteAbbv(path, rows)) {
        Dbg1(
            "[Failed] Appreviations::IBA_onExportAbbBtn > can not export abbreviations to "
            "file.\n");
        return 0;
    }
    Dbg1("Appreviations::IBA_onExportAbbBtn > %d items exported to file '%s'.\n", (int)rows.size(),
         path.toUtf8().constData());
    return 1;
}

bool AppreviationsModel::Ok(const std::u16string &field) {
    // Must come before the check: a Yes can supply the very expansion whose absence would refuse
    // the OK. The rows are read from the list afterwards, so they include it.
    KeepChanges(field);
    if (!CheckExpansions()) return false;
    AbbvEd_Store(Rows());
    return true;
}

std::vector<EditorRow> AppreviationsModel::Rows() const { return EdList_Rows(m_list); }
