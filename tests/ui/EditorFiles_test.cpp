// Tests of ui/logic/EditorFiles.cpp: the exact bytes of the word-list,
// abbreviation and pronunciation files, tables of what the readers accept,
// skip and stop at, and the writes read back.
#include "ui/logic/EditorFiles.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <functional>
#include <string>
#include <vector>

#include "platform/PlatFile.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestSizeLimit.h"

namespace {

// UTF-16 little-endian bytes of text, with the byte-order mark.
std::string utf16le(const std::u16string &text) {
    // The mark FF FE announces the byte order. Each unit then goes out low byte first, so U+00E9
    // becomes E9 00.
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes.push_back((char)(c & 0xFF));
        bytes.push_back((char)(c >> 8));
    }
    return bytes;
}

std::string readBytes(const std::string &path) { return TestReadFile(path); }

// Comparing UTF-8 strings lets a failed check print readable text instead of UTF-16 units.
std::string narrow(const std::u16string &text) {
    return QString::fromStdU16String(text).toUtf8().toStdString();
}

// The bar is written for every row, so an empty text shows as "[word|]".
std::string describe(const std::vector<EditorRow> &rows) {
    std::string out;
    for (const EditorRow &row : rows) out += "[" + narrow(row.word) + "|" + narrow(row.text) + "]";
    return out;
}

// The bar appears only when the line had a second field: "plum" gives "[plum]" but "fig," gives
// "[fig|]". An empty example string alone would not show that difference.
std::string describe(const std::vector<WordListLine> &lines) {
    std::string out;
    for (const WordListLine &line : lines)
        out += "[" + narrow(line.word) + (line.hasExample ? "|" + narrow(line.example) : "") + "]";
    return out;
}

// Keeps the same distinction for pronunciations: "plain" gives "[plain]" and "Nguyen," gives
// "[Nguyen|]".
std::string describe(const std::vector<PrncLine> &lines) {
    std::string out;
    for (const PrncLine &line : lines)
        out += "[" + narrow(line.word) +
               (line.hasPronunciation ? "|" + narrow(line.pronunciation) : "") + "]";
    return out;
}

// Gives each test its own temporary folder, so file names can be reused between tests, and ends
// each test with no injected fault set.
class EditorFiles : public ::testing::Test {
protected:
    // Runs even when a failed ASSERT ends a test between injecting a fault and clearing it.
    void TearDown() override { PlatFile_ClearFaults(); }
    QString file(const char *name) const { return QString::fromStdString(m_folder.file(name)); }
    // Writes bytes to name and returns its path.
    QString make(const char *name, const std::string &bytes) {
        // This has to be an EXPECT, because an ASSERT does not compile in a function that returns
        // a value.
        EXPECT_TRUE(TestWriteFile(m_folder.file(name), bytes));
        return file(name);
    }
    TestTempFolder m_folder;
};

// ---- word lists --------------------------------------------------------------

TEST_F(EditorFiles, WordListBytesQuoteEveryFieldAndEndEachLineWithLF) {
    // Each field is quoted, even an empty one, and a quote inside a field is doubled. No rows give
    // an empty text, not a lone line end.
    const struct {
        std::vector<EditorRow> rows;
        std::string bytes;
    } cases[] = {
        {{}, ""},
        {{{u"apple", u"an apple a day"}}, "\"apple\",\"an apple a day\"\n"},
        {{{u"zebra", u""}}, "\"zebra\",\"\"\n"},
        {{{u"say", u"he said \"hi\""}, {u"pear", u"a, b"}},
         "\"say\",\"he said \"\"hi\"\"\"\n\"pear\",\"a, b\"\n"},
        {{{u"caf\u00e9", u"#cr\u00e8me,lait"}}, "\"caf\xC3\xA9\",\"#cr\xC3\xA8me,lait\"\n"},
    };
    // All cases write the same out.csv, so a write must replace the former contents completely.
    // The "zebra" line is shorter than the "apple" line before it, and leftover bytes would show.
    for (const auto &c : cases) {
        EXPECT_EQ(EdFile_WordListText(c.rows), c.bytes) << describe(c.rows);
        ASSERT_EQ(EdFile_WriteWordList(file("out.csv"), EdFile_WordListText(c.rows)), 1);
        EXPECT_EQ(readBytes(m_folder.file("out.csv")), c.bytes) << "no byte-order mark";
    }
}

TEST_F(EditorFiles, WordListReaderAcceptsSkipsAndStops) {
    // Exceeds the limit of 2047 units per line. "w," takes 2 of them, so 2045 x remain. The rest
    // of the line is dropped and not taken for a new line, so "next,n" is still read as usual.
    const std::string longExample(3000, 'x');
    // Bad lines are treated in two ways. One whose word fails the check (a digit, a leading dash,
    // a trailing space, no text, 46 characters) is skipped and the status stays kWordListRead. One
    // with four fields ends the reading with kWordListStopped: "one,a" is kept and "three,c" is
    // not reached.
    const struct {
        const char *what;
        std::string bytes;
        int status;
        std::string lines;
    } cases[] = {
        {"unquoted fields", "apple,red fruit\nplum\nfig,\n", kWordListRead,
         "[apple|red fruit][plum][fig|]"},
        {"quotes, commas and doubled quotes", "\"pear\",\"sweet, \"\"ripe\"\"\"\n", kWordListRead,
         "[pear|sweet, \"ripe\"]"},
        {"third field ignored", "kiwi,green,ignored", kWordListRead, "[kiwi|green]"},
        {"four fields end the reading", "one,a\ntwo,b,c,d\nthree,c\n", kWordListStopped, "[one|a]"},
        {"a comma inside quotes is no field", "\"a,b\",\"c,d\",e\nlast,x\n", kWordListRead,
         "[a,b|c,d][last|x]"},
        {"the word check skips lines",
         "r2d2,digit\n-dash,delimiter\n\"tail \",space\n\nok,kept\n" + std::string(46, 'w') +
             ",long\n",
         kWordListRead, "[ok|kept]"},
        {"CR LF and CR line ends", "a,x\r\nb,y\rc,z", kWordListRead, "[a|x][b|y][c|z]"},
        {"UTF-16 with mark", utf16le(u"caf\u00e9,cr\u00e8me\r\nthe,end"), kWordListRead,
         "[caf\xC3\xA9|cr\xC3\xA8me][the|end]"},
        {"UTF-8 with mark", "\xEF\xBB\xBFword,ex", kWordListRead, "[word|ex]"},
        {"a long line is cut to 2047 units", "w," + longExample + "\nnext,n\n", kWordListRead,
         "[w|" + std::string(2045, 'x') + "][next|n]"},
    };
    for (const auto &c : cases) {
        std::vector<WordListLine> lines;
        EXPECT_EQ(EdFile_ReadWordList(make("in.csv", c.bytes), &lines), c.status) << c.what;
        // The lines are compared for a stopped reading too, because what was read before the stop
        // is still handed over.
        EXPECT_EQ(describe(lines), c.lines) << c.what;
    }
    std::vector<WordListLine> lines;
    EXPECT_EQ(EdFile_ReadWordList(file("missing.csv"), &lines), kWordListCannotOpen);
    EXPECT_TRUE(lines.empty());
}

TEST_F(EditorFiles, WordListWrittenThenReadGivesTheRowsBack) {
    // The rows cover what quoting must protect: inner quotes and commas. "bee" comes back with an
    // empty example rather than without one, since the writer puts out the second field even when
    // it is empty.
    const std::vector<EditorRow> rows = {
        {u"apple", u"an \"apple\", a day"}, {u"bee", u""}, {u"zebra", u"#horse,donkey"}};
    ASSERT_EQ(EdFile_WriteWordList(file("r.csv"), EdFile_WordListText(rows)), 1);
    std::vector<WordListLine> lines;
    ASSERT_EQ(EdFile_ReadWordList(file("r.csv"), &lines), kWordListRead);
    EXPECT_EQ(describe(lines), "[apple|an \"apple\", a day][bee|][zebra|#horse,donkey]");
}

TEST_F(EditorFiles, AFailedWordListWriteLeavesTheOldFileWhole) {
    const QString path = make("keep.csv", "old contents\n");
    // New contents go to a side file that is renamed over the old one, and each row makes one
    // stage of that fail. Whichever stage it is, the writer must return 0 and the old file must
    // keep its bytes.
    const struct {
        PlatFileOp op;
        const char *what;
    } faults[] = {{kPlatFileOpWrite, "write"},
                  {kPlatFileOpSync, "sync"},
                  {kPlatFileOpClose, "close"},
                  {kPlatFileOpRename, "rename"},
                  {kPlatFileOpCreateSide, "side file"}};
    for (const auto &f : faults) {
        PlatFile_InjectFault(f.op, 1, ENOSPC);
        EXPECT_EQ(EdFile_WriteWordList(path, "\"new\",\"\"\n"), 0) << f.what;
        // Cleared before the checks, so that reading back meets no fault and the next round has
        // only its own.
        PlatFile_ClearFaults();
        EXPECT_EQ(readBytes(m_folder.file("keep.csv")), "old contents\n") << f.what;
        EXPECT_EQ(QDir(QString::fromStdString(m_folder.path())).entryList(QDir::Files).size(), 1)
            << f.what << ": no side file is left";
    }
    // The same call succeeds without a fault, which shows that the failures above came from the
    // injected errors.
    EXPECT_EQ(EdFile_WriteWordList(path, "\"new\",\"\"\n"), 1);
    EXPECT_EQ(readBytes(m_folder.file("keep.csv")), "\"new\",\"\"\n");
}

// ---- abbreviations -----------------------------------------------------------

TEST_F(EditorFiles, AbbreviationFileIsWrittenExactly) {
    // CR LF counts as one break, and so does a CR or an LF alone, so the address gets three
    // tokens. A literal <ENTER> in a text is written unchanged and looks like a break to the
    // reader.
    const std::vector<EditorRow> rows = {
        {u"asap", u"as soon as possible"},
        {u"addr", u"1 Main St\r\nSpringfield\rUK\nEarth"},
        {u"sig", u"<ENTER>kept"},
    };
    ASSERT_EQ(EdFile_WriteAbbv(file("a.abb"), rows), 1);
    // Word and text stand on alternate lines after the header. CR LF separates the lines and does
    // not follow the last one.
    EXPECT_EQ(readBytes(m_folder.file("a.abb")),
              utf16le(u"Grovinex!2.0\r\nasap\r\nas soon as possible\r\naddr\r\n"
                      u"1 Main St<ENTER>Springfield<ENTER>UK<ENTER>Earth\r\nsig\r\n<ENTER>kept"));

    ASSERT_EQ(EdFile_WriteAbbv(file("empty.abb"), {}), 1);
    EXPECT_EQ(readBytes(m_folder.file("empty.abb")), utf16le(u"Grovinex!2.0"));
}

TEST_F(EditorFiles, AbbreviationReaderChecksTheHeader) {
    // The header must split at "!" into exactly two parts, or the status is kAbbvNoHeader;
    // "Grovinex!2.0!x" has three. With two parts, the name is compared with regard to case, and
    // versions 1.0 and 2.0 are accepted while 3.0 is not.
    const struct {
        std::u16string header;
        int status;
    } cases[] = {
        {u"Grovinex!2.0", kAbbvRead},           {u"Grovinex!1.0", kAbbvRead},
        {u"Grovinex!3.0", kAbbvWrongSignature}, {u"Vocalimbre!2.0", kAbbvWrongSignature},
        {u"grovinex!2.0", kAbbvWrongSignature}, {u"Grovinex2.0", kAbbvNoHeader},
        {u"Grovinex!2.0!x", kAbbvNoHeader},
    };
    for (const auto &c : cases) {
        std::vector<EditorRow> pairs;
        // The same body follows each header, so one pair shows that the body was read, and no pair
        // that the header stopped the reader.
        EXPECT_EQ(EdFile_ReadAbbv(make("h.abb", utf16le(c.header + u"\r\na,b")), &pairs, nullptr),
                  c.status)
            << narrow(c.header);
        EXPECT_EQ(pairs.size(), c.status == kAbbvRead ? 1u : 0u) << narrow(c.header);
    }
    // An empty file gets the same status as a missing one. Both result pointers may be null here.
    EXPECT_EQ(EdFile_ReadAbbv(make("e.abb", ""), nullptr, nullptr), kAbbvCannotOpen);
    EXPECT_EQ(EdFile_ReadAbbv(file("missing.abb"), nullptr, nullptr), kAbbvCannotOpen);
}

TEST_F(EditorFiles, AbbreviationBodyLayouts) {
    const std::u16string longLine(1024, u'y');
    // The whole body decides the layout. If every line holds a comma, each line is a pair; one
    // line without a comma makes the lines alternate between abbreviation and text. So "as soon,
    // please" stays whole, because "asap" above it has no comma.
    const struct {
        const char *what;
        std::u16string body;
        int status;
        std::string pairs;
        int nLines;
    } cases[] = {
        {"every line holds a comma: one pair per line",
         u"asap,as soon<ENTER>as can be\r\n\"x,y\"\r\ntri,ple,t\r\nok,\"a, b\"", kAbbvRead,
         "[asap|as soon\r\nas can be][ok|a, b]", 4},
        {"no body line at all", u"", kAbbvRead, "", 0},
        {"one line without a comma: line pairs",
         u"asap\r\nas soon, please\r\nbrb\r\nbe right<ENTER>back", kAbbvRead,
         "[asap|as soon, please][brb|be right\r\nback]", 2},
        {"an odd last abbreviation is ignored", u"ty\r\nthank you\r\nodd", kAbbvRead,
         "[ty|thank you]", 1},
        {"line-pair limits: 44 and 499 characters",
         std::u16string(44, u'a') + u"\r\nx\r\n" + std::u16string(45, u'b') + u"\r\nx\r\n" +
             u"e\r\n\r\nlong\r\n" + std::u16string(499, u'z') + u"\r\nlonger\r\n" +
             std::u16string(500, u'z'),
         kAbbvRead, "[" + std::string(44, 'a') + "|x][long|" + std::string(499, 'z') + "]", 5},
        {"more than three fields ends the import", u"a,1\r\nb,2,3,4\r\nc,3", kAbbvTooManyFields,
         "[a|1]", 2},
        {"a line of 1024 characters ends comma reading", u"a,1\r\n" + longLine + u",\r\nb,2",
         kAbbvRead, "[a|1]", 1},
        {"a line of 1024 characters ends pair reading", u"a\r\n1\r\n" + longLine + u"\r\nb\r\n2",
         kAbbvRead, "[a|1]", 1},
    };
    // Dropped entries are counted too. The first case counts 4 lines and keeps 2, as "x,y" in
    // quotes is one field and "tri,ple,t" is three. The limits case counts 5 pairs and keeps 2:
    // the abbreviation of 45 characters, the empty text and the text of 500 are dropped. A line of
    // four fields is counted before it ends the import, but an overlong line is not, and it leaves
    // the status at kAbbvRead.
    for (const auto &c : cases) {
        std::vector<EditorRow> pairs;
        // Starting at -1 makes a count that was not written differ from a true count of 0.
        int nLines = -1;
        EXPECT_EQ(
            EdFile_ReadAbbv(make("b.abb", utf16le(u"Grovinex!2.0\r\n" + c.body)), &pairs, &nLines),
            c.status)
            << c.what;
        EXPECT_EQ(describe(pairs), c.pairs) << c.what;
        EXPECT_EQ(nLines, c.nLines) << c.what;
    }
    // Any encoding the text reader detects.
    std::vector<EditorRow> pairs;
    // This file has no byte-order mark and ends its lines with LF alone.
    EXPECT_EQ(EdFile_ReadAbbv(make("u8.abb", "Grovinex!1.0\nbtw,by the way\n"), &pairs, nullptr),
              kAbbvRead);
    EXPECT_EQ(describe(pairs), "[btw|by the way]");
}

TEST_F(EditorFiles, AbbreviationsWrittenThenReadComeBackWithCRLFBreaks) {
    // The kind of break is not kept: LF and CR LF both become <ENTER> in the file, and the token
    // is read back as CR LF. The comma in "hello, there" does not split that text, because the
    // line "addr" has no comma and so the line-pair layout applies.
    const std::vector<EditorRow> rows = {{u"addr", u"1 Main St\nSpringfield"},
                                         {u"hi", u"hello, there"},
                                         {u"sig", u"Kind regards\r\nAl"}};
    ASSERT_EQ(EdFile_WriteAbbv(file("r.abb"), rows), 1);
    std::vector<EditorRow> pairs;
    int nLines = 0;
    ASSERT_EQ(EdFile_ReadAbbv(file("r.abb"), &pairs, &nLines), kAbbvRead);
    EXPECT_EQ(describe(pairs),
              "[addr|1 Main St\r\nSpringfield][hi|hello, there][sig|Kind "
              "regards\r\nAl]");
    EXPECT_EQ(nLines, 3);
}

TEST_F(EditorFiles, BreakTokensBothWays) {
    // Only a CR directly followed by an LF is joined into one break. "\n\r\n\r" is therefore taken
    // as LF, CR LF, CR and gives three tokens, while "\n\r" gives two.
    const struct {
        std::u16string text, tokens;
    } cases[] = {
        {u"a\r\nb", u"a<ENTER>b"},
        {u"a\rb\nc", u"a<ENTER>b<ENTER>c"},
        {u"\n\r\n\r", u"<ENTER><ENTER><ENTER>"},
        {u"\n\r", u"<ENTER><ENTER>"},
        {u"plain", u"plain"},
        {u"", u""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(narrow(EdFile_TokenizeBreaks(c.text)), narrow(c.tokens));
    }
    // The second argument is the break that replaces each complete token. The cut-off "<ENTER" at
    // the end is not a token and stays as text.
    EXPECT_EQ(narrow(EdFile_ExpandTokens(u"<ENTER>a<ENTER><ENTER>b<ENTER", u"\n")),
              "\na\n\nb<ENTER");
}

// ---- pronunciation exceptions ------------------------------------------------

TEST_F(EditorFiles, PronunciationFileIsWrittenExactly) {
    // Unlike in the word list, a field is quoted only when it needs it: for a comma, a quote, or a
    // space at either end. An empty pronunciation still gets its comma, so "Nguyen" is written as
    // "Nguyen,".
    const std::vector<EditorRow> rows = {
        {u"Tavix", u"tah vix"}, {u"Nguyen", u""},         {u"a,b", u"say \"x\""},
        {u" sp", u"y "},        {u"caf\u00e9", u"kafay"},
    };
    ASSERT_EQ(EdFile_WritePrnc(file("p.pnx"), rows), 1);
    EXPECT_EQ(readBytes(m_folder.file("p.pnx")),
              utf16le(u"Vocalimbre!2.0\r\nTavix,tah vix\r\nNguyen,\r\n\"a,b\",\"say \"\"x\"\"\"\r\n"
                      u"\" sp\",\"y \"\r\ncaf\u00e9,kafay"));
}

TEST_F(EditorFiles, PronunciationReaderTable) {
    // The count covers the lines reached after the header, kept or not: ",orphan", the blank line
    // and "a,b,c" make 3, though only the last has a word. "c,d,e,f" is counted before it stops
    // the reading, hence 2. A word of 60 characters passes here, while the word-list reader skips
    // one of 46.
    const struct {
        const char *what;
        std::u16string content;
        int status;
        std::string lines;
        int nLines;
    } cases[] = {
        {"version 2.0", u"Vocalimbre!2.0\r\nTavix,tah vix\r\nNguyen,\r\nplain", kPrncRead,
         "[Tavix|tah vix][Nguyen|][plain]", 3},
        {"version 1.0", u"Vocalimbre!1.0\r\nx,y", kPrncRead, "[x|y]", 1},
        {"version 3.0", u"Vocalimbre!3.0\r\nx,y", kPrncWrongSignature, "", 0},
        {"other signature", u"Grovinex!2.0\r\nx,y", kPrncWrongSignature, "", 0},
        {"no separator", u"Vocalimbre 2.0\r\nx,y", kPrncNoHeader, "", 0},
        {"empty word and third field", u"Vocalimbre!2.0\r\n,orphan\r\n\r\na,b,c", kPrncRead,
         "[a|b]", 3},
        {"four fields stop", u"Vocalimbre!2.0\r\na,b\r\nc,d,e,f\r\ng,h", kPrncStopped, "[a|b]", 2},
        {"no length limits", u"Vocalimbre!2.0\r\n" + std::u16string(60, u'w') + u",x", kPrncRead,
         "[" + std::string(60, 'w') + "|x]", 1},
        {"lines cut to 2047 units",
         u"Vocalimbre!2.0\r\nw," + std::u16string(3000, u'p') + u"\r\nz,1", kPrncRead,
         "[w|" + std::string(2045, 'p') + "][z|1]", 2},
    };
    for (const auto &c : cases) {
        std::vector<PrncLine> lines;
        int nLines = -1;
        EXPECT_EQ(EdFile_ReadPrnc(make("p.pnx", utf16le(c.content)), &lines, &nLines), c.status)
            << c.what;
        EXPECT_EQ(describe(lines), c.lines) << c.what;
        EXPECT_EQ(nLines, c.nLines) << c.what;
    }
    // Both result pointers may be null when there is nothing to read, and an empty file counts as
    // one that cannot be opened.
    EXPECT_EQ(EdFile_ReadPrnc(file("missing.pnx"), nullptr, nullptr), kPrncCannotOpen);
    EXPECT_EQ(EdFile_ReadPrnc(make("empty.pnx", ""), nullptr, nullptr), kPrncCannotOpen);
}

TEST_F(EditorFiles, PronunciationsWrittenThenReadComeBack) {
    // The spaces in " lead" and "trail " are part of the fields: the writer quotes them and the
    // reader must not trim them.
    const std::vector<EditorRow> rows = {
        {u"a,b", u"say \"x\", twice"}, {u"Nguyen", u""}, {u" lead", u"trail "}};
    ASSERT_EQ(EdFile_WritePrnc(file("r.pnx"), rows), 1);
    std::vector<PrncLine> lines;
    ASSERT_EQ(EdFile_ReadPrnc(file("r.pnx"), &lines, nullptr), kPrncRead);
    EXPECT_EQ(describe(lines), "[a,b|say \"x\", twice][Nguyen|][ lead|trail ]");
}

// Every writer of the editors' files: a new file is private to the user, a
// link planted at the name is replaced (never written through), and an
// export cut short by a full disk at any byte keeps the previous export.
TEST_F(EditorFiles, WritersReplaceLinksMakePrivateFilesAndKeepThePreviousOnAFullDisk) {
    // With this mask a mode of 0666 would come out as 0644, so a result of 0600 has to be the
    // writer's doing.
    TestUmask mask(022);
    const std::vector<EditorRow> rows = {{u"asap", u"as soon as possible"}, {u"brb", u"be back"}};
    // A common signature lets one loop put all three writers through the same checks. The word
    // list needs a wrapper because its writer takes finished text and not rows.
    const struct {
        const char *what;
        std::function<int(const QString &, const std::vector<EditorRow> &)> write;
    } writers[] = {
        {"word list",
         [](const QString &p, const std::vector<EditorRow> &r) {
             return EdFile_WriteWordList(p, EdFile_WordListText(r));
         }},
        {"abbreviations", EdFile_WriteAbbv},
        {"pronunciations", EdFile_WritePrnc},
    };
    ASSERT_TRUE(TestWriteFile(m_folder.file("victim"), "precious"));
    for (const auto &w : writers) {
        SCOPED_TRACE(w.what);
        const std::string path = m_folder.file((std::string(w.what) + ".out").c_str());
        const QString qpath = QString::fromStdString(path);
        // Writes the earlier export, whose bytes are kept in previous as the measure for each
        // failed save below.
        ASSERT_EQ(1, w.write(qpath, {{u"old", u"row"}}));
        EXPECT_EQ(0600, TestFileMode(path)) << "a new file";
        const std::string previous = readBytes(path);

        // Limits on the file size play the part of the full disk. The first lambda saves, and the
        // second judges the folder after a try, given a size n and whether the save succeeded.
        TestSizeLimitRun run = TestSaveUnderSizeLimits(
            100000, [&] { return w.write(qpath, rows) == 1; },
            [&](long long n, bool saved) -> std::string {
                // Complaints add up in one string, and an empty one means the try was in order: no
                // save files left over, n bytes after a success, and the previous bytes after a
                // failure.
                std::string wrong;
                if (!TestSaveFilesIn(m_folder.path()).empty()) wrong += "files left behind; ";
                if (saved && (long long)readBytes(path).size() != n) wrong += "not whole; ";
                if (!saved && readBytes(path) != previous) wrong += "previous export changed; ";
                return wrong;
            });
        ASSERT_TRUE(run.ran);
        EXPECT_EQ("", run.complaints);
        // A writer that failed under each limit would raise no complaint above, so at least one
        // success is required.
        EXPECT_GT(run.nSaved, 0);

        // The name must be free first, since symlink fails where a file already exists.
        ASSERT_EQ(0, unlink(path.c_str()));
        ASSERT_EQ(0, symlink(m_folder.file("victim").c_str(), path.c_str()));
        ASSERT_EQ(1, w.write(qpath, rows));
        struct stat st;
        // lstat reports on the name itself, so a link that was kept would not pass as a regular
        // file.
        ASSERT_EQ(0, lstat(path.c_str(), &st));
        EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link itself is replaced";
        EXPECT_EQ(0600u, st.st_mode & 07777);
        // Had a writer followed the link, its bytes would have landed in this file.
        EXPECT_EQ("precious", readBytes(m_folder.file("victim")));
    }
}

TEST_F(EditorFiles, WritersReportAFileThatCannotBeMade) {
    // The writers do not create missing parent folders; they return 0.
    const QString inMissingFolder = file("no/such/folder/x");
    EXPECT_EQ(EdFile_WriteAbbv(inMissingFolder, {{u"a", u"b"}}), 0);
    EXPECT_EQ(EdFile_WritePrnc(inMissingFolder, {{u"a", u"b"}}), 0);
    EXPECT_EQ(EdFile_WriteWordList(inMissingFolder, "x"), 0);
    // A failing write while the lines go out.
    PlatFile_InjectFault(kPlatFileOpWrite, 1, ENOSPC);
    // Here the folder exists and only the writing fails, a different way to the same result of 0.
    EXPECT_EQ(EdFile_WriteAbbv(file("full.abb"), {{u"a", u"b"}}), 0);
    PlatFile_ClearFaults();
}

}  // namespace
