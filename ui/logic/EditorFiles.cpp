// The text files of the vocabulary editors: see EditorFiles.h.
#include "ui/logic/EditorFiles.h"

#include <QDir>

#include "MapCommon/TFIO.h"
#include "MapCommon/UCS2Fields.h"
#include "controller/agent/PFAGTServices.h"
#include "platform/PlatSafeFile.h"
#include "store/TVXDictManWords.h"
#include "ui/logic/FilePanel.h"

namespace {

// Line 1 is read into this many units (its first 62 characters).
const int kHeaderUnits = 63;
// Word-list lines are read into this many units (cut to 2047).
const int kWordListLineUnits = 2048;
// Fields read from one delimited line; one more ends the reading.
const int kMaxFields = 3;

// Capacity of a folder path, in units.
const int kFolderUnits = 255;

const char16_t kAbbvSignature[] = u"Grovinex";
const char16_t kPrncSignature[] = u"Vocalimbre";
// Stands for a line break inside an expansion, since a real one would split the entry over two
// file lines.
const char16_t kEnterToken[] = u"<ENTER>";

// The pointer looks into the string's own storage, so it must not be used after the string changes
// or goes away.
const unsigned short *units(const std::u16string &text) {
    return reinterpret_cast<const unsigned short *>(text.c_str());
}

const unsigned short *units(const QString &text) {
    return reinterpret_cast<const unsigned short *>(text.utf16());
}

std::u16string text(const unsigned short *units) {
    return units != nullptr ? std::u16string(reinterpret_cast<const char16_t *>(units))
                            : std::u16string();
}

// Replaces every occurrence of from in text by to, left to right.
std::u16string replaceAll(const std::u16string &text, const std::u16string &from,
                          const std::u16string &to) {
    std::u16string out;
    size_t start = 0;
    // The search resumes after the match in the source, so inserted text is never searched again;
    // from must not be empty, or start would not move. For "a\r\nb" and "\r\n" the match is at 1,
    // "a" and the replacement are appended, start becomes 3 and the tail "b" follows.
    for (size_t at; (at = text.find(from, start)) != std::u16string::npos; start = at + from.size())
        out.append(text, start, at - start).append(to);
    return out.append(text, start, std::u16string::npos);
}

// A text file open for reading, closed when it goes out of scope.
class Reader {
public:
    explicit Reader(const QString &path) : m_file(TFIO_OpenForRead(units(path), nullptr)) {}
    ~Reader() { TFIO_Close(&m_file); }
    bool isOpen() const { return m_file != nullptr; }
    // The next line into buffer (cut to nUnits - 1); false at the end.
    bool next(unsigned short *buffer, int nUnits, int *nStored) {
        int end = 0;
        // A failed read and the end of the file both come back as false, so callers cannot tell
        // them apart.
        if (!TFIO_ReadLine(m_file, buffer, nUnits, nStored, &end)) return false;
        return end == 0;
    }

private:
    TFIOHandle *m_file;
};

// Checks line 1 against signature, version "2.0" or "1.0". Returns the
// status codes shared by the two readers (kAbbv* equal kPrnc* up to 3).
int readHeader(Reader *reader, const char16_t *signature) {
    unsigned short line[kHeaderUnits];
    int nUnits = 0;
    if (!reader->isOpen() || !reader->next(line, kHeaderUnits, &nUnits)) return kAbbvCannotOpen;
    unsigned short *parts[2];
    int nParts = 0;
    if (!UCS2_SplitLine(line, '!', parts, 2, &nParts) || nParts != 2) return kAbbvNoHeader;
    const std::u16string version = text(parts[1]);
    if (text(parts[0]) != signature || (version != u"2.0" && version != u"1.0"))
        return kAbbvWrongSignature;
    return kAbbvRead;
}

// Writes line 1 and one line per text. 1, or 0 when the file cannot be
// created or any write fails.
int writeLines(const QString &path, const std::u16string &header,
               const std::vector<std::u16string> &lines) {
    TFIOHandle *file = TFIO_OpenForWrite(units(path), kTFIOEncodingUTF16LE);
    if (file == nullptr) return 0;
    int ok = TFIO_WriteLine(file, units(header));
    // The first failure ends the writing, but the file is closed in any case, and a close that
    // fails also counts as a failed write.
    for (size_t i = 0; ok && i < lines.size(); ++i) ok = TFIO_WriteLine(file, units(lines[i]));
    if (!TFIO_Close(&file)) ok = 0;
    return ok;
}

// Encloses the field in quotes and doubles those inside, so that commas and quotes stay part of
// the field: say "hi" becomes "say ""hi""".
void appendQuoted(std::u16string *line, const std::u16string &field) {
    line->push_back(u'"');
    for (char16_t c : field) {
        if (c == u'"') line->push_back(u'"');
        line->push_back(c);
    }
    line->push_back(u'"');
}

}  // namespace

QString EdFile_StartFolder() {
    unsigned short folder[kFolderUnits + 1];
    // The second path is asked for only when the first call fails; the home folder is the last
    // resort.
    if (PFAGT_GetVocabularyFolderPath(folder, kFolderUnits) ||
        PFAGT_GetUserDocPath(folder, kFolderUnits))
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(folder));
    return QDir::homePath();
}

QString EdFile_ChooseFile(bool save, const char *suffix) {
    FilePanelRequest request;
    request.kind = save ? kFilePanelSave : kFilePanelOpen;
    request.folder = EdFile_StartFolder();
    request.suffixes = QStringList{QString::fromLatin1(suffix)};
    request.directoriesAllowed = !save;
    return FilePanel_Run(request);
}

// ---- word lists --------------------------------------------------------------

std::string EdFile_WordListText(const std::vector<EditorRow> &rows) {
    // The whole text is built in UTF-16 and converted once, which keeps surrogate pairs together
    // although appendQuoted copies unit by unit. A row with the word cat and an empty text gives
    // "cat","" and a line feed.
    std::u16string all;
    for (const EditorRow &row : rows) {
        appendQuoted(&all, row.word);
        all.push_back(u',');
        appendQuoted(&all, row.text);
        all.push_back(u'\n');
    }
    return QString::fromStdU16String(all).toUtf8().toStdString();
}

int EdFile_WriteWordList(const QString &path, const std::string &bytes) {
    const QByteArray target = path.toUtf8();
    return PlatSafe_SaveFile(target.constData(), bytes.data(), bytes.size()) == 0 ? 1 : 0;
}

// Accepted lines are appended to what lines already holds, and those read before a failing line
// stay there when kWordListStopped is returned.
int EdFile_ReadWordList(const QString &path, std::vector<WordListLine> *lines) {
    Reader reader(path);
    if (!reader.isOpen()) return kWordListCannotOpen;
    unsigned short line[kWordListLineUnits];
    int nUnits = 0;
    while (reader.next(line, kWordListLineUnits, &nUnits)) {
        unsigned short *fields[kMaxFields];
        int nFields = 0;
        if (!UCS2_SplitLine(line, ',', fields, kMaxFields, &nFields)) return kWordListStopped;
        if (nFields < 1 || TVXDictMan_ValidateWord(fields[0]) != 0) continue;
        WordListLine accepted;
        accepted.word = text(fields[0]);
        // Tells a line with a second field, even an empty one, from a line with the word alone. A
        // third field is ignored.
        accepted.hasExample = nFields >= 2;
        if (accepted.hasExample) accepted.example = text(fields[1]);
        if (lines != nullptr) lines->push_back(accepted);
    }
    return kWordListRead;
}

// ---- abbreviations -----------------------------------------------------------

std::u16string EdFile_TokenizeBreaks(const std::u16string &expansion) {
    // The pair goes first: replacing "\r" or "\n" before it would turn one "\r\n" into two tokens.
    std::u16string out = replaceAll(expansion, u"\r\n", kEnterToken);
    out = replaceAll(out, u"\r", kEnterToken);
    return replaceAll(out, u"\n", kEnterToken);
}

std::u16string EdFile_ExpandTokens(const std::u16string &expansion,
                                   const std::u16string &replacement) {
    return replaceAll(expansion, kEnterToken, replacement);
}

int EdFile_WriteAbbv(const QString &path, const std::vector<EditorRow> &rows) {
    std::vector<std::u16string> lines;
    for (const EditorRow &row : rows) {
        // Word and expansion take one line each. EdFile_ReadAbbv depends on this alternation in
        // its two-line layout, and it holds because breaks in the expansion become tokens.
        lines.push_back(row.word);
        lines.push_back(EdFile_TokenizeBreaks(row.text));
    }
    return writeLines(path, std::u16string(kAbbvSignature) + u"!2.0", lines);
}

int EdFile_ReadAbbv(const QString &path, std::vector<EditorRow> *pairs, int *nLines) {
    if (nLines != nullptr) *nLines = 0;
    unsigned short line[kAbbvFileMaxLine + 1];
    int nUnits = 0;
    // First pass: the layout. Every body line holding a comma (or no body
    // line at all) means one pair per line.
    bool commaLayout = true;
    {
        Reader reader(path);
        const int rc = readHeader(&reader, kAbbvSignature);
        if (rc != kAbbvRead) return rc;
        // Stops at the first line without a comma, which settles the two-line layout. A line of
        // kAbbvFileMaxLine units or more also ends the pass and leaves the layout as found so far.
        while (commaLayout && reader.next(line, kAbbvFileMaxLine + 1, &nUnits) &&
               nUnits < kAbbvFileMaxLine) {
            commaLayout = text(line).find(u',') != std::u16string::npos;
        }
    }
    Reader reader(path);
    const int rc = readHeader(&reader, kAbbvSignature);
    if (rc != kAbbvRead) return rc;
    int nRead = 0;
    if (commaLayout) {
        while (reader.next(line, kAbbvFileMaxLine + 1, &nUnits) && nUnits < kAbbvFileMaxLine) {
            // Counted before the checks, so *nLines includes lines that are skipped below and, on
            // the early return, the line that failed.
            ++nRead;
            unsigned short *fields[kMaxFields];
            int nFields = 0;
            if (!UCS2_SplitLine(line, ',', fields, kMaxFields, &nFields)) {
                if (nLines != nullptr) *nLines = nRead;
                return kAbbvTooManyFields;
            }
            if (nFields != 2) continue;
            if (pairs != nullptr)
                pairs->push_back({text(fields[0]), EdFile_ExpandTokens(text(fields[1]), u"\r\n")});
        }
    } else {
        unsigned short expansion[kAbbvFileMaxLine + 1];
        int nExpansionUnits = 0;
        // An entry needs both its lines; a last word with no line after it is neither counted nor
        // stored.
        while (reader.next(line, kAbbvFileMaxLine + 1, &nUnits) && nUnits < kAbbvFileMaxLine &&
               reader.next(expansion, kAbbvFileMaxLine + 1, &nExpansionUnits) &&
               nExpansionUnits < kAbbvFileMaxLine) {
            ++nRead;
            // The lengths are those of the file's text, before tokens are expanded: "<ENTER>"
            // counts as 7 units here, though it becomes 2. A pair outside 1 to 44 and 1 to 499 is
            // skipped but stays counted.
            if (nUnits < 1 || nUnits > 44 || nExpansionUnits < 1 || nExpansionUnits > 499) continue;
            if (pairs != nullptr)
                pairs->push_back({text(line), EdFile_ExpandTokens(text(expansion), u"\r\n")});
        }
    }
    if (nLines != nullptr) *nLines = nRead;
    return kAbbvRead;
}

// ---- pronunciation exceptions ------------------------------------------------

int EdFile_WritePrnc(const QString &path, const std::vector<EditorRow> &rows) {
    std::vector<std::u16string> lines;
    for (const EditorRow &row : rows) {
        const unsigned short *fields[2] = {units(row.word), units(row.text)};
        // Quoting at most doubles a field; 3 quotes, the comma and the end.
        const int nCapacity = (int)(2 * (row.word.size() + row.text.size()) + 8);
        // Fields of 3 and 4 units give 2 * 7 + 8 = 22 units.
        std::vector<unsigned short> line(nCapacity);
        // All lines are assembled before writeLines opens the file, so a failure here leaves the
        // file at path untouched.
        if (!UCS2_AssembleLine(fields, 2, ',', line.data(), nCapacity, nullptr)) return 0;
        lines.push_back(text(line.data()));
    }
    return writeLines(path, std::u16string(kPrncSignature) + u"!2.0", lines);
}

int EdFile_ReadPrnc(const QString &path, std::vector<PrncLine> *lines, int *nLines) {
    if (nLines != nullptr) *nLines = 0;
    Reader reader(path);
    const int rc = readHeader(&reader, kPrncSignature);
    if (rc != kPrncRead) return rc;
    unsigned short line[kPrncFileLineUnits];
    int nUnits = 0, nRead = 0, status = kPrncRead;
    // A failed split ends the loop through status instead of a return, so the count below is still
    // stored, with the failing line included.
    while (status == kPrncRead && reader.next(line, kPrncFileLineUnits, &nUnits)) {
        ++nRead;
        unsigned short *fields[kMaxFields];
        int nFields = 0;
        if (!UCS2_SplitLine(line, ',', fields, kMaxFields, &nFields)) {
            status = kPrncStopped;
        } else if (nFields >= 1 && fields[0][0] != 0 && lines != nullptr) {
            PrncLine accepted;
            accepted.word = text(fields[0]);
            accepted.hasPronunciation = nFields >= 2;
            if (accepted.hasPronunciation) accepted.pronunciation = text(fields[1]);
            lines->push_back(accepted);
        }
    }
    if (nLines != nullptr) *nLines = nRead;
    return status;
}
