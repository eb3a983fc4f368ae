// My Words, the window's logic: see MyWordsMain.h.
#include "ui/widgets/MyWordsMain.h"

#include "MapCommon/Dbg.h"
#include "MapCommon/msgbox/MsgBox.h"
#include "platform/PlatFile.h"
#include "store/TVXDict.h"
#include "store/TVXDictManFile.h"
#include "store/TVXDictManWords.h"
#include "ui/logic/LocText.h"
#include "ui/widgets/EditorList.h"

namespace {

// Gives a view of the string's own buffer, ended by a zero unit. The pointer holds only while that
// string lives unchanged, so it is passed straight into a call and not kept.
const unsigned short *units(const std::u16string &text) {
    return reinterpret_cast<const unsigned short *>(text.c_str());
}

// Copies up to the zero unit into an owned string. A null pointer becomes an empty string, which
// lets callers treat "no example" and "empty example" alike.
std::u16string text(const unsigned short *units) {
    return units != nullptr ? std::u16string(reinterpret_cast<const char16_t *>(units))
                            : std::u16string();
}

// Looks word up in both dictionaries as the editors do: found when the
// lookup ran, answered non-zero and gave a position.
int findWord(const std::u16string &word, DictPosition *pos) {
    *pos = kNoDictPosition;
    // A zero result also resets the position, so a caller never sees a position left over from a
    // lookup that failed.
    const int rc = TVXDictMan_FindWord(units(word), pos, 1, 1, 1);
    if (rc == 0) *pos = kNoDictPosition;
    return rc;
}

// Strips white space at both ends only: "  ice cream " becomes "ice cream", with the inner space
// kept.
std::u16string trimmed(const std::u16string &typed) {
    return QString::fromStdU16String(typed).trimmed().toStdU16String();
}

// The vocabulary manager's call-out shape over MWCtrl_UpdateProgress.
void progressCallOut(unsigned long percent, const void *box) {
    MWCtrl_UpdateProgress((int)percent, box);
}

}  // namespace

// ---- the vocabulary side -----------------------------------------------------

int MWCtrl_CollectVocabulary(std::vector<EditorRow> *rows) {
    TVXDictInfo *main = TVXDictMan_GetMainDict();
    TVXDictInfo *user = TVXDictMan_GetUserDict();
    if (main == nullptr || user == nullptr || rows == nullptr) {
        Dbg1("exportMainVocabularyToUI: Invalid handle\n");
        return 0;
    }
    // Ids first: reading a word never disturbs the walk.
    const int nMaxItems = TVXDict_GetItemCount(main) + TVXDict_GetItemCount(user);
    std::vector<unsigned> ids;
    ids.reserve(nMaxItems);
    OrdinalContext ctx;
    TVXDictMan_ResetOrdinalContext(&ctx, kTVXDictFlagInVocab, kTVXDictFlagInVocab);
    // The position is taken before the test for an empty context, so an item handed out by the
    // step that empties the context is still kept. The count only bounds the walk: with 3 main and
    // 2 user items it stops after 6 steps at the latest, even if the context never reports empty.
    for (int n = 0; n <= nMaxItems; ++n) {
        DictPosition pos = kNoDictPosition;
        TVXDictMan_GetNextOrdinalItem(&pos, &ctx);
        if (pos != kNoDictPosition) ids.push_back(TVXDictMan_GetIdOfPos(pos));
        if (TVXDictMan_IsEmptyOrdinalContext(&ctx)) break;
    }
    // A vocabulary with no marked words counts as success, with rows left as they were.
    if (ids.empty()) {
        Dbg1("exportMainVocabularyToUI: Failed to get ordinal item or invalid position\n");
        return 1;
    }
    for (unsigned id : ids) {
        const unsigned short *word = TVXDictMan_GetString(TVXDictMan_GetPosOfId(id));
        if (word == nullptr || word[0] == 0) {
            Dbg1("exportMainVocabularyToUI: Failed to find word string for ID: %u\n", id);
            return 0;
        }
        // Both texts are copied into the row, so it does not depend on the dictionary's buffers. A
        // missing example becomes an empty text.
        rows->push_back({text(word), text(TVXDictMan_GetExampleForID(id))});
    }
    return 1;
}

int MWCtrl_StoreWords(const std::vector<EditorRow> &rows,
                      const std::vector<std::u16string> &removed) {
    int status = 1;
    for (const EditorRow &row : rows) {
        // A skipped row leaves status as it was, so a list made only of skipped rows still counts
        // as stored and goes on to the removals.
        if (row.word.empty() || row.word.size() > kMyWordsMaxUnits) continue;
        DictPosition pos = kNoDictPosition;
        const int found = findWord(row.word, &pos);
        if (found != 0 && pos != kNoDictPosition) {
            status = found;
            // A word already in the vocabulary keeps its marks untouched. One known only outside
            // it loses its spelling mark, if it has one, before it is marked as in the vocabulary.
            if (!TVXDictMan_IsInCurVocab(pos)) {
                if (TVXDictMan_IsSpelling(pos)) TVXDictMan_SetIsSpelling(pos, 0);
                TVXDictMan_SetIsCurVocab(pos, 1);
            }
        } else {
            int isNew = 0;
            pos = kNoDictPosition;
            status = TVXDictMan_AddWord(units(row.word), &pos, &isNew);
            if (status != 0 && pos != kNoDictPosition) TVXDictMan_SetIsCurVocab(pos, 1);
        }
        const unsigned id = TVXDictMan_GetIdOfPos(pos);
        if (id == 0) continue;
        // No example on either side is no difference: storing an empty
        // entry would only mark the vocabulary changed.
        const unsigned short *stored = TVXDictMan_GetExampleForID(id);
        // A null stored example compares equal to an empty row text, so nothing is written then.
        // An empty row text against a stored example does differ, and the empty text is written
        // over it.
        if (text(stored) != row.text) status = TVXDictMan_SetExampleToID(units(row.text), id);
    }
    if (!rows.empty() && status == 0) return 0;
    // Removals run after the rows, so a word standing in both lists would end up out of the
    // vocabulary.
    for (const std::u16string &word : removed) {
        if (word.empty() || word.size() > kMyWordsMaxUnits) continue;
        DictPosition pos = kNoDictPosition;
        if (findWord(word, &pos) == 0 || pos == kNoDictPosition) continue;
        // The mark is taken off whichever dictionary holds the word; only a word outside the main
        // dictionary is then removed altogether.
        TVXDictMan_SetIsCurVocab(pos, 0);
        if (!TVXDictMan_IsInMainDict(pos)) status = TVXDictMan_Remove(pos);
    }
    if (!removed.empty() && status == 0) Dbg1("Error in saving words\n");
    return 1;
}

int MWCtrl_UpdateProgress(int percent, const void *box) {
    if (box == nullptr) return 0;
    // The call-out passes its context as const void, so the cast restores the box type that the
    // message box call takes.
    MsgBox_ProgressBoxSetPercent((MsgBoxProgress *)box, percent);
    return 1;
}

// ---- the window's logic ------------------------------------------------------

MyWordsModel::MyWordsModel(WordListView2 *list) : m_list(list) {}

// The collecting result is not consulted: rows read before a failure are still listed. The list is
// refreshed once, after the last row, and adding stops at the first row the list refuses.
void MyWordsModel::Fill() {
    std::vector<EditorRow> rows;
    MWCtrl_CollectVocabulary(&rows);
    for (const EditorRow &row : rows) {
        if (EdList_Add(m_list, row.word, row.text.empty() ? nullptr : &row.text, nullptr) < 0)
            break;
    }
    EdList_Refresh(m_list);
    m_exampleDirty = false;
}

int MyWordsModel::Add(const std::u16string &typed) {
    const std::u16string word = trimmed(typed);
    // The length is measured after trimming and in UTF-16 units: 100 units pass, 101 are refused.
    // The "100" put into the message is a literal and must change together with kMyWordsMaxUnits.
    if (word.empty() || word.size() > kMyWordsMaxUnits) {
        const QString message =
            Loc_Text("myWord6").replace(QStringLiteral("%d"), QStringLiteral("100"));
        MsgBox_Ok(message.toUtf8().constData(), nullptr);
        return kMyWordsAddRejected;
    }
    // A listed word only brings a message and goes on to EdList_Add for its row. Validation is for
    // words not yet listed, and just the results 3 and 4 refuse one.
    if (EdList_Find(m_list, word) >= 0) {
        MsgBox_Ok("myWord4", nullptr);
    } else {
        const int check = TVXDictMan_ValidateWord(units(word));
        if (check == 3 || check == 4) {
            MsgBox_Ok(check == 3 ? "myWord3" : "myWord2", nullptr);
            return kMyWordsAddRejected;
        }
    }
    const int row = EdList_Add(m_list, word, nullptr, nullptr);
    EdList_Refresh(m_list);
    if (row >= 0) EdList_Reveal(m_list, row);
    return row >= 0 ? row : kMyWordsAddRejected;
}

// Splits off the leading "#" that Apply puts in front: "#big, large" gives the field "big, large"
// and sets synonyms. Since synonyms is not written for a plain example, the caller must set it to
// false beforehand.
void MyWordsModel::ExampleOf(int row, std::u16string *field, bool *synonyms) const {
    const std::u16string stored = row >= 0 ? EdList_TextAt(m_list, row) : std::u16string();
    if (!stored.empty() && stored[0] == u'#') {
        *synonyms = true;
        *field = stored.substr(1);
    } else {
        *field = stored;
    }
}

bool MyWordsModel::ShowRow(int row, std::u16string *field, bool *synonyms) {
    // A repeated selection of the same row leaves the outputs unwritten, so text being typed in
    // the example field is not replaced by the stored one.
    if (row == m_previousRow) {
        Dbg1(" selection did not change. skipping tableViewSelectionDidChange\n");
        return false;
    }
    m_previousRow = row;
    ExampleOf(row, field, synonyms);
    return true;
}

void MyWordsModel::Apply(const std::u16string &field, bool synonyms) {
    if (m_exampleDirty) {
        const int row = EdList_Selected(m_list);
        std::u16string stored = field;
        if (synonyms) {
            Dbg1("Synonyms button is ON\n");
            stored = u"#" + field;
        }
        // Without a selected row the flag stays set, so the edit remains pending instead of being
        // lost.
        if (row >= 0) {
            EdList_SetText(m_list, row, stored);
            EdList_Refresh(m_list);
            m_exampleDirty = false;
        }
    }
    restoreSelectedRow();
}

void MyWordsModel::restoreSelectedRow() {
    // The remembered row may lie beyond the end once the list has become shorter, hence the check
    // against the count.
    if (EdList_Selected(m_list) < 0 && m_previousRow >= 0 && m_previousRow < EdList_Count(m_list))
        EdList_Select(m_list, m_previousRow);
}

int MyWordsModel::NewWordEdited(const std::u16string &typed, const std::u16string &field,
                                bool synonyms) {
    if (m_exampleDirty) {
        if (MsgBox_Yes_No("UnappliedUsage", "Apply?")) Apply(field, synonyms);
        // Cleared after either answer, so a No drops the pending edit and the question does not
        // return with the next letter typed.
        m_exampleDirty = false;
    }
    if (typed.empty()) return EdList_Selected(m_list);
    return EdList_Search(m_list, typed);
}

void MyWordsModel::Delete() {
    const int row = EdList_Selected(m_list);
    if (row >= 0) EdList_Remove(m_list, row);
    // The pending text belonged to the deleted row; with the flag left set, a later Apply or OK
    // would store it with whichever row is selected then.
    m_exampleDirty = false;
    EdList_Refresh(m_list);
}

bool MyWordsModel::Ok(const std::u16string &field, bool synonyms) {
    // The pending example must reach the list before Rows() reads it, or it would be missing from
    // what is stored.
    if (m_exampleDirty) Apply(field, synonyms);
    return MWCtrl_StoreWords(Rows(), EdList_Removed(m_list)) == 1;
}

std::vector<EditorRow> MyWordsModel::Rows() const { return EdList_Rows(m_list); }

int MyWordsModel::Export(const QString &path) {
    if (path.isEmpty()) return 0;
    if (PlatFile_Kind(path.toUtf8().constData()) == kPlatFileFolder) {
        MsgBox_Ok("File2", path.toUtf8().constData());
        return 0;
    }
    // Writes the list as it stands in the window, including changes that OK has not yet stored.
    if (!EdFile_WriteWordList(path, EdFile_WordListText(Rows()))) {
        Dbg1("[Failed] MyWordsMain::IBA_onExportBtn > the word list could not be written.\n");
        return 0;
    }
    return 1;
}

int MyWordsModel::Import(const QString &path, int mode) {
    const PlatFileKind kind = PlatFile_Kind(path.toUtf8().constData());
    const char *refusal = kind == kPlatFileNone     ? "File1"
                          : kind == kPlatFileFolder ? "File2"
                                                    : nullptr;
    std::vector<WordListLine> lines;
    // The file is read only when its kind gave no refusal. Only kWordListCannotOpen refuses here;
    // after other results the import goes on with the lines that were read.
    if (refusal == nullptr && EdFile_ReadWordList(path, &lines) == kWordListCannotOpen)
        refusal = "File25";
    if (refusal != nullptr) {
        MsgBox_Ok(refusal, path.toUtf8().constData());
        return 0;
    }
    MsgBoxProgress *box = MsgBox_ProgressBoxCreate(0);
    MsgBox_ProgressBoxShow(box);
    // The call-out holds the box pointer, so it is set after the box exists and taken back before
    // the box is disposed of.
    TVXDictMan_SetProgressCallOut(progressCallOut, box);
    // Clearing waits until the file has been read, so a refused import leaves the list whole.
    if (mode == kMyWordsWordsAndExamples) EdList_Clear(m_list);
    int shown = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        const WordListLine &line = lines[i];
        const std::u16string *example = line.hasExample ? &line.example : nullptr;
        if (mode == kMyWordsExamplesOnly) {
            const int row = EdList_Find(m_list, line.word);
            if (row >= 0 && example != nullptr) EdList_SetText(m_list, row, *example);
        } else if (mode == kMyWordsWordsOnly) {
            // A new word brings its example along if the line has one; a word already listed keeps
            // its own.
            if (EdList_Find(m_list, line.word) < 0) EdList_Add(m_list, line.word, example, nullptr);
        } else {
            EdList_Add(m_list, line.word, example, nullptr);
        }
        // The box is updated only when the whole percentage changes. With 250 lines, the first
        // gives 0 and is shown because shown starts at -1, the second gives 0 again and is
        // skipped, and the third gives 1. The division cannot meet zero, as the loop does not run
        // without lines.
        const int percent = (int)((i + 1) * 100 / lines.size());
        if (percent != shown) MWCtrl_UpdateProgress(shown = percent, box);
    }
    EdList_Refresh(m_list);
    TVXDictMan_SetProgressCallOut(nullptr, nullptr);
    MsgBox_ProgressBoxDispose(&box);
    return 1;
}
