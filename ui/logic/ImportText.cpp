// The first import dialog's logic, the word check and the keyword source.
#include "ui/logic/ImportText.h"

#include <errno.h>
#include <string.h>

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringDecoder>

#include "MapCommon/msgbox/MsgBox.h"
#include "platform/PlatFile.h"
#include "store/STTP.h"
#include "ui/logic/FilePanel.h"
#include "ui/logic/LocText.h"

namespace {

// ---- the parser as the default source ---------------------------------------

std::vector<std::u16string> readList(int count, const unsigned short *(*at)(int)) {
    std::vector<std::u16string> words;
    for (int i = 0; i < count; i++) {
        const unsigned short *word = at(i);
        // Null entries are skipped, so the result can be shorter than count. Each word is copied
        // up to its terminating zero and no longer depends on the parser's memory.
        if (word != nullptr) words.emplace_back(reinterpret_cast<const char16_t *>(word));
    }
    return words;
}

std::vector<std::u16string> parserExtracted() {
    return readList(STTP_GetNumExtractedWordsWithNumOfFreq(),
                    STTP_GetExtractedWordWithNumOfFreqsAt);
}

std::vector<std::u16string> parserUnextracted() {
    return readList(STTP_GetNumUnextractedWords(), STTP_GetUnextractedWordAt);
}

std::vector<std::u16string> parserBanded() {
    return readList(STTP_GetNumMatchedGeneralityWords(), STTP_GetMatchedGeneralityWordAt);
}

// The entries are matched to ImportTextSource by position, so their order must follow the order of
// its fields.
const ImportTextSource kParserSource = {STTP_Extract, parserExtracted,       parserUnextracted,
                                        parserBanded, STTP_UpdateGenerality, STTP_DeInit};

// Module state: the source in use (the parser's unless a test installed one).
ImportTextSource gSource = kParserSource;

bool isBlank(const std::u16string &text) {
    // Trimming removes line breaks and tabs as well as spaces, so a text of empty lines counts as
    // blank.
    return QString::fromStdU16String(text).trimmed().isEmpty();
}

// A critical alert for a file that could not be read.
void showReadError(ImportFileResult rc, const std::u16string &detail) {
    const char *reason = rc == kImportFileNoPermission
                             ? "You_do_not_have_permission_to_read_the_file"
                             : "An_error_occurred_while_reading_the_file";
    // Both markers are filled by one arg call, so a "%1" or "%2" inside the detail is not replaced
    // in turn.
    const QString informative =
        QStringLiteral("%1 %2").arg(Loc_Text(reason), QString::fromStdU16String(detail));
    MsgBox_Show(Loc_Text("Error").toUtf8().constData(), informative.toUtf8().constData(), nullptr,
                0, "OK", nullptr, nullptr);
}

}  // namespace

void ImportText_InstallSource(const ImportTextSource *source) {
    // The table is copied, so the caller's structure need not outlive the call.
    gSource = source != nullptr ? *source : kParserSource;
}

const ImportTextSource &ImportText_Source() { return gSource; }

// Each stage runs only while key is still null, so the first rule that fails decides the message.
// The length is counted in UTF-16 units, so a letter written as a surrogate pair counts as two.
bool ImportText_CheckWord(const std::u16string &word, const char **messageKey) {
    const char *key = nullptr;
    const size_t nUnits = word.size();
    auto isSpaceOrDash = [](char16_t c) { return c == u' ' || c == u'-'; };
    if (nUnits == 0) {
        key = "input_cannot_be_empty";
    } else if (nUnits >= 46) {
        key = "input_cannot_exceed_45_characters";
    }
    if (key == nullptr) {
        for (char16_t c : word) {
            // Accepts any Unicode decimal digit, not just 0 to 9. A digit beyond the basic plane
            // shows up here as two surrogates, passes, and is then refused by the letter test
            // below.
            if (QChar(c).isDigit()) {
                key = "words_cannot_contain_digits";
                break;
            }
        }
    }
    if (key == nullptr) {
        // Letters by code point, so that letters outside the basic plane
        // (written as surrogate pairs) count as letters too.
        const QString text = QString::fromStdU16String(word);
        for (char32_t c : text.toUcs4()) {
            if (!QChar::isLetter(c) && c != U' ' && c != U'-' && c != U'\'') {
                key = "input_must_only_contain_letters_dashes_or_spaces";
                break;
            }
        }
    }
    // front and back need a non-empty word, which holds here because an empty one has already set
    // key.
    if (key == nullptr && (isSpaceOrDash(word.front()) || isSpaceOrDash(word.back()))) {
        key = "first_and_last_characters_cannot_be_dashes_or_space";
    }
    // Written as i + 1 < nUnits because nUnits - 1 would wrap around for an empty word.
    for (size_t i = 0; key == nullptr && i + 1 < nUnits; i++) {
        const char16_t a = word[i], b = word[i + 1];
        // Catches a dash with a dash or space on either side, as in "a--b", "a- b" and "a -b".
        if ((a == u'-' && isSpaceOrDash(b)) || (isSpaceOrDash(a) && b == u'-')) {
            key = "first_and_last_characters_cannot_be_dashes_or_space";
        }
    }
    for (size_t i = 0; key == nullptr && i + 1 < nUnits; i++) {
        const char16_t a = word[i], b = word[i + 1];
        // Pairs with a dash were caught by the loop before, so what reaches this message is two
        // spaces in a row, as in "a  b".
        if ((a == u' ' && isSpaceOrDash(b)) || (isSpaceOrDash(a) && b == u' ')) {
            key = "dashes_and_spaces_must_be_enclosed_by_letters_on_both_sides";
        }
    }
    // For a valid word *messageKey is left as it was, so callers should go by the return value.
    if (messageKey != nullptr && key != nullptr) *messageKey = key;
    return key == nullptr;
}

// The result has at least one entry: an empty text gives one empty line. A '\r' before the '\n'
// stays on its line.
std::vector<std::u16string> ImportText_SplitLines(const std::u16string &text) {
    std::vector<std::u16string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

bool ImportText_MayBeList(const std::u16string &text) {
    for (const std::u16string &line : ImportText_SplitLines(text)) {
        // One line of 45 units is enough to rule out a list, while a text with no line break is
        // judged as a single line.
        if (line.size() > kImportListLineUnits) return false;
    }
    return true;
}

ImportFileResult ImportText_ReadFile(const std::u16string &path, std::u16string *text,
                                     std::u16string *detail) {
    if (detail != nullptr) detail->clear();
    // A failure keeps the system's reason for the alert; a folder opens but
    // fails its first read (EISDIR) and, as before, gives no reason.
    auto failed = [detail](int err) {
        if (detail != nullptr && err != EISDIR)
            *detail = QString::fromLocal8Bit(strerror(err)).toStdU16String();
        // Only these two codes count as missing permission; a file that does not exist falls under
        // the general error.
        return err == EACCES || err == EPERM ? kImportFileNoPermission : kImportFileError;
    };
    const QByteArray name = QString::fromStdU16String(path).toUtf8();
    PlatFile *file = PlatFile_Open(name.constData(), "rb");
    // errno is read directly after the failed open, before another call can change it.
    if (file == nullptr) return failed(errno);
    QByteArray bytes;
    char chunk[16384];
    for (;;) {
        // A full chunk means there may be more, so a file of exactly 16384 bytes takes a second
        // read that returns 0. A short read is either an error or the end of the file.
        const size_t got = PlatFile_Read(file, chunk, sizeof chunk);
        if (got < sizeof chunk && PlatFile_Error(file)) {
            // Saved before closing, since the close may overwrite errno.
            const int err = errno;
            PlatFile_Close(&file);
            return failed(err);
        }
        bytes.append(chunk, (qsizetype)got);
        if (got < sizeof chunk) break;
    }
    PlatFile_Close(&file);
    // Stateless makes a sequence cut off at the end of the data an error, instead of holding it
    // back for a further call. The whole file is decoded at once, so nothing would follow.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString decoded = utf8.decode(bytes);
    if (utf8.hasError()) {
        // Not UTF-8: the byte-order mark tells UTF-16 or UTF-32, and text
        // without one is taken as Latin-1, which decodes any byte.
        const std::optional<QStringConverter::Encoding> bom =
            QStringConverter::encodingForData(bytes);
        QStringDecoder other(bom.value_or(QStringConverter::Latin1),
                             QStringConverter::Flag::Stateless);
        decoded = other.decode(bytes);
        // Reached when a byte-order mark chose an encoding that the remaining bytes do not fit. No
        // system call failed here, so the detail stays empty.
        if (other.hasError()) return kImportFileError;
    }
    // Written only on success; after a failure the caller's string is unchanged.
    if (text != nullptr) *text = decoded.toStdU16String();
    return kImportFileRead;
}

bool ImportText::Paste(const std::u16string &clipboard) {
    if (clipboard.empty()) return false;
    m_text = clipboard;
    return true;
}

bool ImportText::LoadFile() {
    FilePanelRequest request;
    request.kind = kFilePanelOpen;
    request.confirmText = Loc_Text("Import");
    request.title = Loc_Text("Text_documents");
    request.suffixes = QStringList{QStringLiteral("txt")};
    const QString path = FilePanel_Run(request);
    if (path.isEmpty()) return false;
    // The file is read into a local string, so that a failed read cannot disturb the dialog's
    // text.
    std::u16string text, detail;
    const ImportFileResult rc = ImportText_ReadFile(path.toStdU16String(), &text, &detail);
    if (rc != kImportFileRead) {
        showReadError(rc, detail);
        return false;
    }
    m_text = text;
    return true;
}

bool ImportText::Accept() {
    // Tested before anything is assigned, so a refused OK leaves the source text and flags of an
    // earlier one in place.
    if (isBlank(m_text)) {
        MsgBox_Ok("input_cannot_be_empty", nullptr);
        return false;
    }
    m_sourceText = m_text;
    // The three flags are reset because the dialog can be accepted again with another kind of
    // text, and a list must not inherit the extracted flag of an earlier running text.
    m_isList = false;
    m_isConvertNeeded = false;
    m_extracted = false;
    // The question is asked only when every line is short enough. Answering no sends the text on
    // as running text.
    if (ImportText_MayBeList(m_sourceText) && MsgBox_Yes_No("ask_entry_per_line", nullptr)) {
        m_isList = true;
        // Asked for lists only, so IsConvertNeeded is true only together with IsList.
        m_isConvertNeeded = MsgBox_Yes_No("Convert_upper_case_to_lower_case", nullptr) != 0;
    }
    if (!m_isList) {
        // The extraction state lives until the word dialog ends; a new
        // extraction replaces the one of an earlier OK.
        gSource.extract(reinterpret_cast<const unsigned short *>(m_sourceText.c_str()));
        m_extracted = true;
    }
    return true;
}
