// The import dialogs' logic: the word check, the text dialog's OK and file
// reading, and the word dialog's lists, filters, moves, deletions, undo,
// topics and ending, over a keyword source the tests control and the small
// vocabulary of the store's fixture.
#include "ui/logic/ImportText.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MapCommon/msgbox/MsgBoxScript.h"
#include "platform/PlatFile.h"
#include "store/STTP.h"
#include "store/TVXDictManFile.h"
#include "tests/store/TVXDictManFixture.h"
#include "tests/store/TestVocabParts.h"
#include "tests/support/TestChild.h"
#include "ui/logic/FilePanel.h"
#include "ui/logic/ImportTextExtended.h"
#include "ui/widgets/Localizable.h"

namespace {

typedef std::vector<std::u16string> Words;

QString q(const std::u16string &text) { return QString::fromStdU16String(text); }

std::string narrow(const std::u16string &text) {
    return QString::fromStdU16String(text).toStdString();
}

// Joins with one space, added only once something has been written: an empty word in the middle
// leaves two spaces in a row, while an empty first word leaves no trace. Tests where empty entries
// matter therefore check the count as well.
std::string join(const Words &words) {
    std::string out;
    for (const std::u16string &w : words) out += (out.empty() ? "" : " ") + narrow(w);
    return out;
}

// Looks each word up in the list as it stands now and keeps the order of words, not of rows. Row
// numbers shift as soon as words are moved, deleted or refiltered, so the tests call this right
// inside the Move or Delete that uses the rows.
std::vector<int64_t> rowsOf(const WordList &list, const Words &words) {
    std::vector<int64_t> rows;
    for (const std::u16string &w : words) rows.push_back(list.FindWord(q(w), true));
    return rows;
}

// ---- the keyword source of the tests ----------------------------------------------

// Keywords with their document counts, in extraction order; the bands are
// those of the parser (level 1 the most general).
struct FakeSource {
    // The order matters: the full list and each band are built by walking this vector, so a limit
    // on the number of words cuts from its end.
    std::vector<std::pair<std::u16string, int>> keywords;
    Words other;
    // Holds the outcome of the last level call and is empty until one is made; the getter in
    // kFakeSource just hands it out.
    Words band;
    std::u16string extractedText;
    // Counts calls until a test sets it back. SetUp resets it once per test, so loops over several
    // cases must zero it themselves.
    int extractCount = 0;
    int deInitCount = 0;
};
// Global because the functions in kFakeSource capture nothing and have no other way to reach the
// test's data. Every fixture that installs the fake source assigns a fresh FakeSource in SetUp, so
// that no keywords or counts leak from one test into the next.
FakeSource gFake;

// The bands share their borders: 2000 documents fall in levels 1 and 2, 1200 in 2 and 3, 400 in 3
// and 4, 50 in 4 and 5. Level 3 has no case of its own and is handled by the default, as is any
// unknown level. The counts used by makeKeywords avoid the borders: 500 lies in level 3 alone and
// 5000 in level 1 alone.
bool inBand(int level, int documents) {
    switch (level) {
        case 1:
            return documents >= 2000;
        case 2:
            return documents >= 1200 && documents <= 2000;
        case 4:
            return documents >= 50 && documents <= 400;
        case 5:
            return documents <= 50;
        default:
            return documents >= 400 && documents <= 1200;
    }
}

// The entries are positional: extract a text, list all keywords, list the other words, list the
// current band, choose the band's level, release the state. The band is computed when the level is
// chosen, so the level call has to come before the band is read.
const ImportTextSource kFakeSource = {
    [](const unsigned short *text) {
        // The interface passes UTF-16 units as unsigned short, which are viewed here as char16_t.
        // The assignment copies up to the terminating zero, so the recorded text stays usable
        // after the caller's buffer is gone.
        gFake.extractedText = reinterpret_cast<const char16_t *>(text);
        gFake.extractCount++;
        return 1;
    },
    [] {
        Words words;
        for (const auto &k : gFake.keywords) words.push_back(k.first);
        return words;
    },
    [] { return gFake.other; },
    [] { return gFake.band; },
    [](int level) {
        // Without the clear, a second level would add its words to those of the first instead of
        // replacing them.
        gFake.band.clear();
        for (const auto &k : gFake.keywords) {
            if (inBand(level, k.second)) gFake.band.push_back(k.first);
        }
    },
    [] { gFake.deInitCount++; },
};

// n keywords "kw000", "kw001", ...; every third one in the middle band
// (document count 500), the others very general (5000).
void makeKeywords(int n) {
    // The middle band gets the indexes 0, 3, 6 and so on. With n = 80 the last is 78, which makes
    // 27 words; with n = 75 the last is 72, which makes 25. Expected counts in the tests come from
    // this rule, so changing the step or the document counts changes them too.
    gFake.keywords.clear();
    for (int i = 0; i < n; i++) {
        char name[16];
        // Padding to three digits makes alphabetical order equal numeric order up to 999, so the
        // sorted lists of the dialog can be predicted from the index.
        snprintf(name, sizeof name, "kw%03d", i);
        gFake.keywords.emplace_back(QString::fromLatin1(name).toStdU16String(),
                                    i % 3 == 0 ? 500 : 5000);
    }
}

// Each number is the index of the button that answers the next alert, in the order in which the
// alerts come. Installing a script also starts a new record of asked alerts, so tests call this
// right before the step whose alerts they count.
void script(std::initializer_list<int> buttons) {
    std::vector<MsgBoxScriptAnswer> answers;
    for (int b : buttons) answers.push_back({b, nullptr});
    MsgBoxScript_Install(answers.data(), static_cast<int>(answers.size()), -1);
}

// The messages of the alerts asked since the script was installed.
std::vector<std::string> askedMessages() {
    std::vector<std::string> out;
    for (const MsgBoxAsked &a : MsgBoxScript_Asked()) out.push_back(a.message);
    return out;
}

// Expected messages are fetched by key from the same string table the dialogs use, so the tests
// check which message is shown and do not depend on its wording.
std::string text(const char *key) { return Loc_Text(key).toStdString(); }

// Runs the dialogs over gFake without loading a vocabulary. Each test fills gFake first, then
// makes a dialog and calls Appear, which fills the lists.
class ImportTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        gFake = FakeSource();
        ImportText_InstallSource(&kFakeSource);
        script({});
        WordListView_SetLanguage(reinterpret_cast<const unsigned short *>(u"USEnglish"));
    }
    void TearDown() override {
        // A null source puts the store's own parser back in place, which the parser tests further
        // down rely on.
        ImportText_InstallSource(nullptr);
        MsgBoxScript_Remove();
        FilePanel_RemoveScript();
    }

    // A word dialog over running text in language (1 English), receiving
    // into "Pets" (words dog, cat) beside "Birds" (no words).
    static std::unique_ptr<ImportTextExtended> textDialog(int language = 1) {
        // The caller gets a dialog that has not appeared yet, so that it can still change the
        // keywords or the topics. The topic's words are given as dog, cat on purpose: the chosen
        // list shows them sorted as cat, dog, and row 1 is therefore dog.
        ImportTextSetup setup;
        setup.passedString = u"some running text";
        setup.currentTopic = u"Pets";
        setup.topicsArray = {u"Birds", u"Pets"};
        setup.topicInfo[u"Pets"].name = u"Pets";
        setup.topicInfo[u"Pets"].wordsInTopic = {u"dog", u"cat"};
        setup.topicInfo[u"Pets"].originalIndex = 0;
        setup.topicInfo[u"Birds"].name = u"Birds";
        setup.topicInfo[u"Birds"].originalIndex = 1;
        auto dialog = std::make_unique<ImportTextExtended>(setup);
        // Set by hand because no vocabulary is loaded here to read it from, and before Appear
        // because the filters the dialog starts with depend on it.
        dialog->SetLanguage(language);
        return dialog;
    }

    // The highlighted words of the chosen list, in order.
    static std::string hilited(const ImportTextExtended &dialog) {
        Words words;
        for (int64_t row = 0; row < dialog.Chosen().NumberOfWords(); row++) {
            if (dialog.Chosen().IsRowHilited(row)) {
                words.push_back(dialog.Chosen().WordAtIndex(row).toStdU16String());
            }
        }
        return join(words);
    }
};

// ---- the word check -----------------------------------------------------------------

TEST(ImportTextCheck, RulesInOrder) {
    // The longest word accepted. Adding one more letter gives 46 and the length message, so the
    // pair of cases pins the limit from both sides.
    const std::u16string units45(45, u'a');
    // Where a word breaks two rules, the expected key shows which is tested first. The message
    // about first and last characters also covers a dash next to a dash or a space inside the
    // word, as in "well -being"; two spaces in a row, as in "ice  cream", get the message about
    // enclosing letters.
    struct Case {
        std::u16string word;
        const char *key;  // null: valid
    } cases[] = {
        {u"o'clock", nullptr},
        {u"well-being", nullptr},
        {u"ice cream", nullptr},
        {u"caf\u00e9", nullptr},
        {u"\U0001D49Cbc", nullptr},  // a letter outside the basic plane
        {units45, nullptr},
        {u"", "input_cannot_be_empty"},
        {units45 + u"a", "input_cannot_exceed_45_characters"},
        {u"b4", "words_cannot_contain_digits"},
        {u"-4", "words_cannot_contain_digits"},  // the digit rule comes first
        {u"a_b", "input_must_only_contain_letters_dashes_or_spaces"},
        {u"a.", "input_must_only_contain_letters_dashes_or_spaces"},
        {u"-well", "first_and_last_characters_cannot_be_dashes_or_space"},
        {u"well-", "first_and_last_characters_cannot_be_dashes_or_space"},
        {u" well", "first_and_last_characters_cannot_be_dashes_or_space"},
        {u"well--being", "first_and_last_characters_cannot_be_dashes_or_space"},
        {u"well - being", "first_and_last_characters_cannot_be_dashes_or_space"},
        {u"well -being", "first_and_last_characters_cannot_be_dashes_or_space"},
        {u"ice  cream", "dashes_and_spaces_must_be_enclosed_by_letters_on_both_sides"},
    };
    for (const Case &c : cases) {
        // The marker shows whether the out parameter was written: a valid word must leave it
        // alone, and a refused one must replace it with its key.
        const char *key = "untouched";
        EXPECT_EQ(c.key == nullptr, ImportText_CheckWord(c.word, &key)) << narrow(c.word);
        EXPECT_STREQ(c.key != nullptr ? c.key : "untouched", key) << narrow(c.word);
    }
    EXPECT_FALSE(ImportText_CheckWord(u"x1"));  // no message asked for
}

TEST(ImportTextCheck, ListLinesAndSplitting) {
    // The empty line is kept as an entry of its own, giving a, an empty word and b. The joined
    // text shows it as a double space and the next check counts the three entries.
    EXPECT_EQ("a  b", join(ImportText_SplitLines(u"a\n\nb")));
    EXPECT_EQ(3u, ImportText_SplitLines(u"a\n\nb").size());
    // A closing line break yields a last, empty entry, so one word with a break after it counts as
    // two.
    EXPECT_EQ(2u, ImportText_SplitLines(u"a\n").size());
    // A text may be a list when its lines are short: 44 units pass, 45 do not. The next check puts
    // the long line second, to show that the lines after the first are looked at too.
    EXPECT_TRUE(ImportText_MayBeList(std::u16string(44, u'a') + u"\nb"));
    EXPECT_FALSE(ImportText_MayBeList(u"b\n" + std::u16string(45, u'a')));
}

// ---- the text dialog ---------------------------------------------------------------

TEST_F(ImportTextTest, OkSettlesTheKindOfText) {
    // At 45 units this line is just too long for a list entry, so the dialog takes the text as
    // running text without asking.
    const std::u16string longLine(45, u'w');
    // The first question decides between a list and running text, and the second, about lower
    // case, follows only after a Yes. The number of answers thus equals the number of questions in
    // the accepted cases; the blank text has no answer prepared, since its alert merely refuses
    // it.
    struct Case {
        const char *name;
        std::u16string text;
        std::vector<int> answers;  // Yes 0, No 1
        bool accepted, isList, convert, extracted;
        std::vector<const char *> asked;
    } cases[] = {
        {"blank", u" \n\t ", {}, false, false, false, false, {"input_cannot_be_empty"}},
        {"list lower-cased",
         u"Apple\npear",
         {0, 0},
         true,
         true,
         true,
         false,
         {"ask_entry_per_line", "Convert_upper_case_to_lower_case"}},
        {"list as typed",
         u"Apple\npear",
         {0, 1},
         true,
         true,
         false,
         false,
         {"ask_entry_per_line", "Convert_upper_case_to_lower_case"}},
        {"short lines, running text",
         u"Apple\npear",
         {1},
         true,
         false,
         false,
         true,
         {"ask_entry_per_line"}},
        {"one long line", u"a\n" + longLine, {}, true, false, false, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gFake.extractCount = 0;
        // Repeats what script does because the answers are in a vector here, which cannot be
        // passed as an initializer list.
        std::vector<MsgBoxScriptAnswer> answers;
        for (int b : c.answers) answers.push_back({b, nullptr});
        MsgBoxScript_Install(answers.data(), static_cast<int>(answers.size()), -1);
        ImportText dialog;
        dialog.SetText(c.text);
        EXPECT_EQ(c.accepted, dialog.Accept());
        std::vector<std::string> expected;
        for (const char *key : c.asked) expected.push_back(text(key));
        EXPECT_EQ(expected, askedMessages());
        EXPECT_EQ(c.isList, dialog.IsList());
        EXPECT_EQ(c.convert, dialog.IsConvertNeeded());
        // Extraction belongs to accepted running text. A list is passed on as it is, and a refused
        // text must not reach the parser.
        EXPECT_EQ(c.extracted ? 1 : 0, gFake.extractCount);
        if (c.extracted) {
            EXPECT_EQ(narrow(c.text), narrow(gFake.extractedText));
        }
        if (c.accepted) {
            // The text comes back as typed even when lower case was asked for: "Apple" is still
            // "Apple" here. The conversion happens later, when the word dialog reads the list with
            // isConvertNeeded set.
            EXPECT_EQ(narrow(c.text), narrow(dialog.SourceText()));
        }
    }
}

TEST_F(ImportTextTest, PasteAndClear) {
    ImportText dialog;
    dialog.SetText(u"kept");
    EXPECT_FALSE(dialog.Paste(u""));
    EXPECT_EQ("kept", narrow(dialog.Text()));
    // A paste replaces the whole text, so "kept" is gone, and it keeps surrounding spaces and line
    // breaks as they are.
    EXPECT_TRUE(dialog.Paste(u" new\n"));
    EXPECT_EQ(" new\n", narrow(dialog.Text()));
    dialog.Clear();
    EXPECT_TRUE(dialog.Text().empty());
}

TEST_F(ImportTextTest, ReadsTextFilesInTheirEncoding) {
    TestTempFolder folder;
    struct Case {
        const char *name;
        // Raw file contents. The UTF-16 case gives its length, 2 bytes of byte order mark and 4 of
        // text, because building from the literal alone would stop at the first zero byte. Its
        // literal is split before the letter a, which is a hex digit and would otherwise be read
        // as part of the escape. The Latin-1 case ends in a lone 0xE9, which is not valid UTF-8
        // and so forces the other reading.
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"utf8.txt", "caf\xc3\xa9\nna\xc3\xafve", u"caf\u00e9\nna\u00efve"},
        {"utf16.txt",
         std::string("\xff\xfe"
                     "a\0\xe9\0",
                     6),
         u"a\u00e9"},
        {"latin1.txt", "caf\xe9", u"caf\u00e9"},
        {"empty.txt", "", u""},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(TestWriteFile(folder.file(c.name), c.bytes));
        // The preset text makes the empty file a real check: the result must have been overwritten
        // with nothing, not merely left alone.
        std::u16string read = u"untouched", detail;
        EXPECT_EQ(kImportFileRead,
                  ImportText_ReadFile(QString::fromStdString(folder.file(c.name)).toStdU16String(),
                                      &read, &detail))
            << c.name;
        EXPECT_EQ(narrow(c.text), narrow(read)) << c.name;
    }
    std::u16string read = u"untouched", detail;
    const std::u16string missing =
        QString::fromStdString(folder.file("missing.txt")).toStdU16String();
    EXPECT_EQ(kImportFileError, ImportText_ReadFile(missing, &read, &detail));
    EXPECT_FALSE(detail.empty());
    // A folder in place of a file is reported as a plain error, in the same way as a missing file.
    EXPECT_EQ(kImportFileError,
              ImportText_ReadFile(QString::fromStdString(folder.path()).toStdU16String(), &read,
                                  &detail));
    // Checked after both failures: the out parameter keeps its value, so a caller can pass its
    // current text without losing it.
    EXPECT_EQ("untouched", narrow(read));
}

// The read goes through the platform's file layer, so its failures are the
// system's: a refused open reads as no permission, a failed read as an
// error, and neither hands back a half-read text.
TEST_F(ImportTextTest, ReadFailuresOfTheFileLayerAreReported) {
    TestTempFolder folder;
    ASSERT_TRUE(TestWriteFile(folder.file("words.txt"), "some words\n"));
    const std::u16string path = QString::fromStdString(folder.file("words.txt")).toStdU16String();
    // A refused open is told apart by its error number: EACCES gives the permission result, while
    // EMFILE, from the same operation, gives the general error.
    struct Case {
        PlatFileOp op;
        int err;
        ImportFileResult expected;
    } cases[] = {
        {kPlatFileOpOpen, EACCES, kImportFileNoPermission},
        {kPlatFileOpOpen, EMFILE, kImportFileError},
        {kPlatFileOpRead, EIO, kImportFileError},
    };
    for (const Case &c : cases) {
        PlatFile_InjectFault(c.op, 1, c.err);
        std::u16string read = u"untouched", detail;
        EXPECT_EQ(c.expected, ImportText_ReadFile(path, &read, &detail)) << c.op << " " << c.err;
        // Cleared before the checks and before the next case, so that an injected fault cannot hit
        // a later read.
        PlatFile_ClearFaults();
        EXPECT_EQ("untouched", narrow(read)) << c.op << " " << c.err;
        // The detail is the system's own message for the error number. It is compared with
        // strerror rather than with a fixed text because the wording depends on the platform and
        // the locale.
        EXPECT_EQ(narrow(QString::fromLocal8Bit(strerror(c.err)).toStdU16String()), narrow(detail));
    }
    // The same file is read once more without a fault, which shows that the failures above came
    // from the injected errors and not from the file.
    std::u16string read, detail;
    EXPECT_EQ(kImportFileRead, ImportText_ReadFile(path, &read, &detail));
    EXPECT_EQ("some words\n", narrow(read));
}

TEST_F(ImportTextTest, LoadingAFileThroughThePanel) {
    TestTempFolder folder;
    const QString good = QString::fromStdString(folder.file("words.txt"));
    ASSERT_TRUE(TestWriteFile(folder.file("words.txt"), "one\ntwo"));
    const QString locked = QString::fromStdString(folder.file("locked.txt"));
    ASSERT_TRUE(TestWriteFile(folder.file("locked.txt"), "secret"));
    ASSERT_EQ(0, chmod(folder.file("locked.txt").c_str(), 0));
    // Removing all permission bits does not stop a privileged user such as root, for whom the file
    // stays readable. The result is kept so that the permission case can be passed over in such a
    // run.
    const bool canReadLocked = access(folder.file("locked.txt").c_str(), R_OK) == 0;

    ImportText dialog;
    dialog.SetText(u"before");
    FilePanel_InstallScript({QString()});
    EXPECT_FALSE(dialog.LoadFile());
    ASSERT_EQ(1u, FilePanel_Asked().size());
    EXPECT_EQ(kFilePanelOpen, FilePanel_Asked()[0].kind);
    EXPECT_EQ(QStringList{"txt"}, FilePanel_Asked()[0].suffixes);
    EXPECT_EQ(Loc_Text("Import"), FilePanel_Asked()[0].confirmText);
    EXPECT_EQ("before", narrow(dialog.Text()));

    FilePanel_InstallScript({good});
    EXPECT_TRUE(dialog.LoadFile());
    EXPECT_EQ("one\ntwo", narrow(dialog.Text()));

    // An unreadable file: a critical alert and the text stays.
    struct Case {
        QString path;
        const char *reason;
    } cases[] = {
        {QString::fromStdString(folder.file("gone.txt")),
         "An_error_occurred_while_reading_the_file"},
        {locked, "You_do_not_have_permission_to_read_the_file"},
    };
    // The cases go on from the text loaded above, so "one\ntwo" must survive each failed load.
    for (const Case &c : cases) {
        if (c.path == locked && canReadLocked) continue;  // a user who reads everything
        // Answers the error alert with its single button and starts a new record, so that exactly
        // one alert is expected per case.
        script({0});
        FilePanel_InstallScript({c.path});
        EXPECT_FALSE(dialog.LoadFile());
        EXPECT_EQ("one\ntwo", narrow(dialog.Text()));
        const std::vector<MsgBoxAsked> asked = MsgBoxScript_Asked();
        ASSERT_EQ(1u, asked.size());
        EXPECT_EQ(text("Error"), asked[0].message);
        // Searching backwards from position 0 can match only at the start, so this tests a prefix:
        // the reason, a space, and then a detail whose wording is left open.
        EXPECT_EQ(0u, asked[0].informative.rfind(text(c.reason) + " ", 0)) << asked[0].informative;
        EXPECT_EQ(std::vector<std::string>{"OK"}, asked[0].buttons);
    }
}

// ---- the word dialog: filling and filters -----------------------------------------------

TEST_F(ImportTextTest, ListModeOffersTheEntriesNotInTheTopic) {
    // In the first case Apple becomes apple and the second apple is then a duplicate, which leaves
    // two words. In the third, dog is dropped as the topic's own, but Dog stays because case
    // counts; the empty line is dropped, "emu\r" loses its carriage return, and "owl " keeps its
    // trailing space, which is why the expected text ends in one.
    struct Case {
        std::u16string list;
        bool convert;
        const char *offered;
    } cases[] = {
        {u"Apple\napple\nPear", true, "apple pear"},
        {u"Apple\napple\nPear", false, "Apple apple Pear"},
        {u"dog\nDog\n\nemu\r\nowl ", false, "Dog emu owl "},  // dog is the topic's
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(narrow(c.list));
        ImportTextSetup setup;
        setup.passedString = c.list;
        setup.isList = true;
        setup.isConvertNeeded = c.convert;
        setup.currentTopic = u"Pets";
        setup.topicsArray = {u"Pets"};
        setup.topicInfo[u"Pets"].wordsInTopic = {u"dog"};
        ImportTextExtended dialog(setup);
        dialog.SetLanguage(1);
        dialog.Appear();
        EXPECT_EQ(c.offered, join(ImportTextExtended::WordsOf(dialog.Offered())));
        EXPECT_EQ("dog", join(ImportTextExtended::WordsOf(dialog.Chosen())));
        // A list has no extracted keywords and no left-over words, so the review, the filter
        // options and the show-all state are all off, whatever the language.
        EXPECT_FALSE(dialog.ReviewEnabled());
        EXPECT_FALSE(dialog.OptionsShown());
        EXPECT_FALSE(dialog.ShowAll());
    }
}

TEST_F(ImportTextTest, StartFiltersFollowTheKeywordsAndTheLanguage) {
    // Few keywords are shown unfiltered: 60 give show all and level 0, while 75 already start in
    // the middle band. A level is also needed for filtering, so language 3 shows all 80. The
    // pressed number is 75 in each case, even while show all makes it idle.
    struct Case {
        int keywords;
        int language;
        bool showAll;
        int level;
        int offered;
        bool options;
    } cases[] = {
        {80, 1, false, 3, 27, true},  // the middle band: every third keyword
        {80, 2, false, 3, 27, true}, {75, 1, false, 3, 25, true}, {60, 1, true, 0, 60, true},
        {80, 3, true, 0, 80, false},  // no generality outside English and French
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.keywords << " keywords, language " << c.language);
        makeKeywords(c.keywords);
        auto made = textDialog(c.language);
        ImportTextExtended &dialog = *made;
        dialog.Appear();
        EXPECT_EQ(c.showAll, dialog.ShowAll());
        EXPECT_EQ(!c.showAll, dialog.FilterButtonsEnabled());
        EXPECT_EQ(c.level, dialog.GeneralityLevel());
        EXPECT_EQ(c.level, dialog.PressedLevel());
        EXPECT_EQ(75, dialog.PressedNumber());
        EXPECT_EQ(75, dialog.NumOfWords());
        // The band is smaller than the limit of 75 in each filtered case, so the count offered is
        // the size of the band: 27 of 80 or 25 of 75 keywords.
        EXPECT_EQ(c.offered, dialog.Offered().NumberOfWords());
        EXPECT_EQ(c.options, dialog.OptionsShown());
        EXPECT_TRUE(dialog.IsMain());
        EXPECT_EQ("cat dog", join(ImportTextExtended::WordsOf(dialog.Chosen())));
        EXPECT_FALSE(dialog.UndoEnabled());
    }
}

TEST_F(ImportTextTest, NumberGeneralityAndShowAll) {
    makeKeywords(300);                         // 100 in the middle band, 200 in the most general
    gFake.keywords.emplace_back(u"dog", 500);  // a topic word is never offered
    auto made = textDialog();
    ImportTextExtended &dialog = *made;
    dialog.Appear();
    ASSERT_EQ(3, dialog.GeneralityLevel());
    EXPECT_EQ(75, dialog.Offered().NumberOfWords());
    EXPECT_FALSE(dialog.Offered().HasWord(q(u"kw001"), true));

    // The steps act on one dialog in sequence, and each expectation builds on the state left by
    // the step before. For example, 50 is chosen in the most general band and still holds when the
    // level goes back to the middle. Show all leaves the pressed number at 50, but switching it
    // off resets both number and level. Reordering the steps changes the expected values.
    struct Step {
        const char *what;
        std::function<void(ImportTextExtended &)> act;
        int offered, level, number;
        bool showAll;
    } steps[] = {
        {"25", [](ImportTextExtended &d) { d.ClickNumber(25); }, 25, 3, 25, false},
        {"200 in the band of 100", [](ImportTextExtended &d) { d.ClickNumber(200); }, 100, 3, 200,
         false},
        {"most general", [](ImportTextExtended &d) { d.ClickGenerality(1); }, 200, 1, 200, false},
        {"50 of the most general", [](ImportTextExtended &d) { d.ClickNumber(50); }, 50, 1, 50,
         false},
        {"unknown tag is the middle", [](ImportTextExtended &d) { d.ClickGenerality(9); }, 50, 3,
         50, false},
        {"show all", [](ImportTextExtended &d) { d.SetShowAll(true); }, 300, 0, 50, true},
        {"show all off: 75 and the middle", [](ImportTextExtended &d) { d.SetShowAll(false); }, 75,
         3, 75, false},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.act(dialog);
        EXPECT_EQ(s.offered, dialog.Offered().NumberOfWords());
        EXPECT_EQ(s.level, dialog.GeneralityLevel());
        EXPECT_EQ(s.number, dialog.PressedNumber());
        EXPECT_EQ(s.showAll, dialog.ShowAll());
        EXPECT_FALSE(dialog.Offered().HasWord(q(u"dog"), true));
    }
    // The band words in band order: the first 75 of every third keyword.
    EXPECT_TRUE(dialog.Offered().HasWord(q(u"kw222"), true));
    // The band holds indexes 0, 3, 6 and so on, so its 75th word has index 74 * 3 = 222. The next
    // one, 225, is the first to be cut off by the limit.
    EXPECT_FALSE(dialog.Offered().HasWord(q(u"kw225"), true));
}

TEST_F(ImportTextTest, ReviewOffersTheOtherValidWords) {
    makeKeywords(10);
    // Each word tests one rule: b4 and well--being fail the word check and vanish altogether,
    // while cat is valid but already in the topic. UnextractedWords therefore still has cat, in
    // source order, and the offered list leaves it out and sorts the rest.
    gFake.other = {u"walk", u"cat", u"b4", u"well--being", u"park"};
    auto made = textDialog();
    ImportTextExtended &dialog = *made;
    dialog.Appear();
    EXPECT_EQ("walk cat park", join(dialog.UnextractedWords()));
    dialog.ClickReview();
    EXPECT_TRUE(dialog.IsReview());
    EXPECT_FALSE(dialog.IsMain());
    EXPECT_FALSE(dialog.OptionsShown());
    EXPECT_EQ("park walk", join(ImportTextExtended::WordsOf(dialog.Offered())));
    dialog.ClickMain();
    EXPECT_TRUE(dialog.OptionsShown());
    // All ten keywords are back, since so few are shown without a filter; the visit to the review
    // has not used any up.
    EXPECT_EQ(10, dialog.Offered().NumberOfWords());
}

// ---- moving, deleting, undoing -----------------------------------------------------

TEST_F(ImportTextTest, MoveAndUndoInTheMainView) {
    makeKeywords(90);
    auto made = textDialog();
    ImportTextExtended &dialog = *made;
    dialog.Appear();
    // All three have indexes divisible by three, so they are in the middle band that the dialog
    // shows at the start. A word such as kw001 would not be in the offered list, and there would
    // be no row to move.
    const Words moved = {u"kw000", u"kw003", u"kw006"};
    dialog.Move(rowsOf(dialog.Offered(), moved));
    EXPECT_EQ("kw000 kw003 kw006", hilited(dialog));
    EXPECT_EQ("cat dog kw000 kw003 kw006", join(ImportTextExtended::WordsOf(dialog.Chosen())));
    for (const std::u16string &w : moved) EXPECT_FALSE(dialog.Offered().HasWord(q(w), true));
    ASSERT_TRUE(dialog.UndoEnabled());
    // Refers to the record inside the dialog's stack, so it must not be used after the Undo below
    // has removed that record.
    const StackEntry &entry = dialog.Stack().back();
    EXPECT_TRUE(entry.isAddedToChosen);
    EXPECT_FALSE(entry.isDeletedFromChosen);
    EXPECT_TRUE(entry.isMain);
    EXPECT_EQ(3, entry.generality);
    EXPECT_EQ("kw006 kw003 kw000", join(entry.words));  // highest row first

    dialog.Undo();
    EXPECT_EQ("cat dog", join(ImportTextExtended::WordsOf(dialog.Chosen())));
    for (const std::u16string &w : moved) EXPECT_TRUE(dialog.Offered().HasWord(q(w), true));
    EXPECT_FALSE(dialog.UndoEnabled());
}

TEST_F(ImportTextTest, UndoAfterTheLevelChangedLeavesTheWordOffListed) {
    makeKeywords(90);
    auto made = textDialog();
    ImportTextExtended &dialog = *made;
    dialog.Appear();
    // Moved from the middle band, then undone while the most general band is shown. The word
    // leaves the topic, but its 500 documents keep it out of the band on show, so it is in neither
    // list until the level is changed back.
    dialog.Move(rowsOf(dialog.Offered(), {u"kw000"}));
    dialog.ClickGenerality(1);
    dialog.Undo();
    EXPECT_FALSE(dialog.Chosen().HasWord(q(u"kw000"), true));
    EXPECT_FALSE(dialog.Offered().HasWord(q(u"kw000"), true));  // not in the most general band
}

TEST_F(ImportTextTest, MoveWithoutSelectionAsksForAll) {
    // Six keywords and the two words of the topic make eight in all. Yes moves everything, for 8
    // chosen and 0 offered; No leaves 2 and 6.
    makeKeywords(6);
    struct Case {
        int answer;
        int chosen;
    } cases[] = {{0, 8}, {1, 2}};
    for (const Case &c : cases) {
        auto made = textDialog();
        ImportTextExtended &dialog = *made;
        dialog.Appear();
        // Installed just before the move, so the record of alerts holds the one question about
        // adding all words.
        script({c.answer});
        dialog.Move({});
        EXPECT_EQ(std::vector<std::string>{text("ask_add_all_words")}, askedMessages());
        EXPECT_EQ(c.chosen, dialog.Chosen().NumberOfWords());
        EXPECT_EQ(8 - c.chosen, dialog.Offered().NumberOfWords());
        // A record also when nothing moved: the undo button says so.
        EXPECT_TRUE(dialog.UndoEnabled());
    }
}

TEST_F(ImportTextTest, OnlyWordsMovedHereAreDeleted) {
    makeKeywords(9);
    auto made = textDialog();
    ImportTextExtended &dialog = *made;
    dialog.Appear();
    dialog.Move(rowsOf(dialog.Offered(), {u"kw001", u"kw002"}));
    // The topic's own word with a moved one: an alert and no deletion.
    script({0});
    // The deletion is all or nothing: one word that was in the topic from the start stops it, and
    // kw001 stays as well although it could have been deleted alone.
    EXPECT_FALSE(dialog.Delete(rowsOf(dialog.Chosen(), {u"dog", u"kw001"})));
    EXPECT_EQ(std::vector<std::string>{text("Only_newly_added_words_can_be_deleted")},
              askedMessages());
    EXPECT_EQ("cat dog kw001 kw002", join(ImportTextExtended::WordsOf(dialog.Chosen())));
    // The one record is that of the move. A refused deletion adds none, so the next Undo would not
    // be spent on a step that did nothing.
    EXPECT_EQ(1u, dialog.Stack().size());
    EXPECT_FALSE(dialog.Delete({}));

    EXPECT_TRUE(dialog.Delete(rowsOf(dialog.Chosen(), {u"kw001"})));
    EXPECT_EQ("cat dog kw002", join(ImportTextExtended::WordsOf(dialog.Chosen())));
    // Deleting a moved word offers it again, the reverse of moving it.
    EXPECT_TRUE(dialog.Offered().HasWord(q(u"kw001"), true));
    const StackEntry &entry = dialog.Stack().back();
    EXPECT_TRUE(entry.isDeletedFromChosen);
    EXPECT_FALSE(entry.isAddedToChosen);
    EXPECT_EQ(0, entry.generality);

    dialog.Undo();  // the deletion: back in the topic, highlighted
    EXPECT_EQ("kw001 kw002", hilited(dialog));
    EXPECT_FALSE(dialog.Offered().HasWord(q(u"kw001"), true));
    // Undo goes backwards through the records. The deletion had to be undone first, which put
    // kw001 back, so that undoing the move now takes both of its words out together.
    dialog.Undo();  // the move
    EXPECT_EQ("cat dog", join(ImportTextExtended::WordsOf(dialog.Chosen())));
    EXPECT_TRUE(dialog.Offered().HasWord(q(u"kw001"), true));
    EXPECT_TRUE(dialog.Offered().HasWord(q(u"kw002"), true));
}

TEST_F(ImportTextTest, DeletedWordsReturnToTheViewTheyBelongTo) {
    makeKeywords(3);
    gFake.other = {u"walk"};
    auto made = textDialog();
    ImportTextExtended &dialog = *made;
    dialog.Appear();
    // The word has to be moved in the review view, since that is the only one offering it; the
    // keyword is moved from the main view afterwards. The topic then holds one word of each kind
    // for the deletion below.
    dialog.ClickReview();
    dialog.Move(rowsOf(dialog.Offered(), {u"walk"}));
    dialog.ClickMain();
    dialog.Move(rowsOf(dialog.Offered(), {u"kw000"}));
    // In the main view: the keyword is offered again, the review word not.
    EXPECT_TRUE(dialog.Delete(rowsOf(dialog.Chosen(), {u"walk", u"kw000"})));
    EXPECT_EQ("kw000 kw001 kw002", join(ImportTextExtended::WordsOf(dialog.Offered())));
    // The review list is built anew from the left-over words that are not in the topic, so walk
    // appears again now that it has been deleted from there.
    dialog.ClickReview();
    EXPECT_EQ("walk", join(ImportTextExtended::WordsOf(dialog.Offered())));
}

TEST_F(ImportTextTest, UndoOfAReviewMoveOffersTheWordInTheReview) {
    makeKeywords(3);
    gFake.other = {u"walk", u"park"};
    auto made = textDialog();
    ImportTextExtended &dialog = *made;
    dialog.Appear();
    dialog.ClickReview();
    dialog.Move(rowsOf(dialog.Offered(), {u"walk"}));
    dialog.ClickMain();
    // The record remembers in which view the move was made. Undoing it from the main view switches
    // to the review first, so that the user sees where the word went.
    dialog.Undo();
    EXPECT_TRUE(dialog.IsReview());
    EXPECT_EQ("park walk", join(ImportTextExtended::WordsOf(dialog.Offered())));
    EXPECT_EQ("cat dog", join(ImportTextExtended::WordsOf(dialog.Chosen())));
}

// ---- topics ---------------------------------------------------------------------------

TEST_F(ImportTextTest, SwitchingTheTopicDropsTheMovedWords) {
    makeKeywords(6);
    gFake.other = {u"walk"};
    auto made = textDialog();
    ImportTextExtended &dialog = *made;
    dialog.Appear();
    EXPECT_EQ("Birds Pets", join(dialog.TopicItems()));
    dialog.Move(rowsOf(dialog.Offered(), {u"kw001"}));
    // Entering the review first makes the later check meaningful: choosing a topic must lead back
    // to the main view.
    dialog.ClickReview();
    dialog.ChooseTopic(u"Birds");
    EXPECT_EQ("Birds", narrow(dialog.CurrentTopic()));
    EXPECT_TRUE(dialog.IsMain());
    // The list now shows the words of Birds, which has none. The word moved for Pets is not
    // carried along but offered again.
    EXPECT_EQ(0, dialog.Chosen().NumberOfWords());
    EXPECT_TRUE(dialog.Offered().HasWord(q(u"kw001"), true));
    // The earlier topic's steps are no longer undoable.
    EXPECT_FALSE(dialog.UndoEnabled());
    dialog.Accept();
    // The moved word was dropped on the switch and nothing was moved into Birds, so accepting must
    // mark neither topic as changed.
    EXPECT_FALSE(dialog.Info().at(u"Pets").isModified);
    EXPECT_FALSE(dialog.Info().at(u"Birds").isModified);
}

TEST_F(ImportTextTest, TopicAddedByThePromptBecomesTheReceivingTopic) {
    makeKeywords(3);
    auto made = textDialog();
    ImportTextExtended &dialog = *made;
    // A topic deleted in the editor and revived by the prompt keeps its
    // entry (and so its place in the vocabulary).
    TopicModel &revived = dialog.Info()[u"Old"];
    revived.name = u"Old";
    revived.originalIndex = 4;
    revived.isModified = true;
    dialog.Appear();
    // The entry has to be in Info under this name before the call. The dialog then lists the topic
    // in sorted place and makes it the receiving one, without replacing the entry: index 4
    // survives.
    dialog.TopicAdded(u"Old");
    EXPECT_EQ("Birds Old Pets", join(dialog.TopicItems()));
    EXPECT_EQ("Old", narrow(dialog.CurrentTopic()));
    EXPECT_EQ(4, dialog.Info().at(u"Old").originalIndex);
    EXPECT_FALSE(dialog.Info().at(u"Old").isNew);

    TopicModel &fish = dialog.Info()[u"Fish"];  // as the prompt stores it
    fish.name = u"Fish";
    fish.isNew = true;
    dialog.TopicAdded(u"Fish");
    EXPECT_EQ("Fish", narrow(dialog.CurrentTopic()));
    EXPECT_TRUE(dialog.Info().at(u"Fish").isNew);
    // Nothing above set the index, so -1 is the value a topic carries while it has no place in the
    // vocabulary.
    EXPECT_EQ(-1, dialog.Info().at(u"Fish").originalIndex);
}

// For tests that need a loaded vocabulary to check names and to read the language from. The base
// fixture is set up first and torn down last, so the vocabulary is there for as long as the fake
// source is installed.
class ImportTextVocabTest : public TVXDictManFixture {
protected:
    void SetUp() override {
        TVXDictManFixture::SetUp();
        script({});
        ImportText_InstallSource(&kFakeSource);
        gFake = FakeSource();
    }
    void TearDown() override {
        ImportText_InstallSource(nullptr);
        MsgBoxScript_Remove();
        TVXDictManFixture::TearDown();
    }
};

TEST_F(ImportTextVocabTest, AddTopicPanelChecksTheNameAgainstTheVocabulary) {
    ImportTextSetup setup;
    setup.isList = true;
    setup.passedString = u"owl";
    setup.currentTopic = u"Fruit";
    setup.topicsArray = {u"Animals", u"Empty", u"Fruit"};
    for (const char16_t *name : {u"Animals", u"Empty", u"Fruit"}) setup.topicInfo[name].name = name;
    ImportTextExtended dialog(setup);
    EXPECT_TRUE(dialog.IsLanguageENOrFR());  // read from the loaded vocabulary
    dialog.Appear();
    // The name fruit differs from an existing topic only in case and counts as a duplicate, with
    // one alert. Birds2 contains a digit and is refused through the result alone, without an
    // alert. Sea birds shows that a space between words is allowed.
    struct Case {
        std::u16string name;
        ImportAddTopicResult result;
        std::vector<std::string> alerts;
    } cases[] = {
        {u"fruit", kImportTopicExists, {text("topics1")}},
        {u"Birds2", kImportTopicInvalid, {}},
        {u"Sea birds", kImportTopicAdded, {}},
    };
    for (const Case &c : cases) {
        script({0});
        EXPECT_EQ(c.result, dialog.AddTopicNamed(c.name)) << narrow(c.name);
        EXPECT_EQ(c.alerts, askedMessages()) << narrow(c.name);
    }
    // Only the accepted name was added; the two refused ones left neither the list nor the
    // receiving topic changed.
    EXPECT_EQ("Animals Empty Fruit Sea birds", join(dialog.TopicItems()));
    EXPECT_EQ("Sea birds", narrow(dialog.CurrentTopic()));
    const TopicModel &made = dialog.Info().at(u"Sea birds");
    EXPECT_TRUE(made.isNew);
    EXPECT_FALSE(made.isDeleted);
    EXPECT_EQ(-1, made.originalIndex);
    EXPECT_TRUE(made.wordsInTopic.empty());
    EXPECT_EQ("owl", join(ImportTextExtended::WordsOf(dialog.Offered())));
}

// ---- buttons and ending ---------------------------------------------------------------

TEST_F(ImportTextTest, ButtonsFollowTheSelection) {
    auto made = textDialog();
    ImportTextExtended &dialog = *made;
    dialog.Appear();
    // The counts sit on the borders of the rules: a definition needs exactly one word, a search
    // takes from 1 to 10, and a deletion takes any number above zero.
    struct Case {
        int count;
        bool define, search, del;
    } cases[] = {{0, false, false, false},
                 {1, true, true, true},
                 {2, false, true, true},
                 {10, false, true, true},
                 {11, false, false, true}};
    for (const Case &c : cases) {
        dialog.OfferedSelectionChanged(c.count);
        dialog.ChosenSelectionChanged(c.count);
        EXPECT_EQ(c.define, dialog.OfferedDefineEnabled()) << c.count;
        EXPECT_EQ(c.search, dialog.OfferedSearchEnabled()) << c.count;
        EXPECT_EQ(c.define, dialog.ChosenDefineEnabled()) << c.count;
        EXPECT_EQ(c.search, dialog.ChosenSearchEnabled()) << c.count;
        EXPECT_EQ(c.del, dialog.DeleteEnabled()) << c.count;
    }
}

TEST_F(ImportTextTest, SearchTakesTheSelectedAmongTheFirstTenRows) {
    makeKeywords(20);
    auto made = textDialog();
    ImportTextExtended &dialog = *made;
    dialog.Appear();
    // Row 12 is past the first ten and row 25 does not exist among the 20 rows, so both are
    // ignored. Rows 9 and 2 remain and come back in row order, not in the order in which they were
    // passed.
    EXPECT_EQ("kw002 kw009", join(dialog.SearchWords(false, {12, 9, 2, 5 + 20})));
    EXPECT_EQ("dog", join(dialog.SearchWords(true, {1})));
    dialog.ChooseTopic(u"");
    EXPECT_TRUE(dialog.SearchWords(false, {1}).empty());
}

TEST_F(ImportTextTest, EndingHandsTheTopicBackAndReleasesTheExtraction) {
    makeKeywords(6);
    // A release is expected exactly once per ending, also when the close button follows OK. OK
    // without a move still sends the topic's words but does not mark it as modified, whereas
    // Cancel and the close button send nothing and leave the topic unmodified despite the move.
    struct Case {
        const char *name;
        bool move;
        std::function<void(ImportTextExtended &)> end;
        const char *sent;
        bool modified;
        int deInits;
    } cases[] = {
        {"OK after a move", true, [](ImportTextExtended &d) { d.Accept(); }, "cat dog kw001", true,
         1},
        {"OK unchanged", false, [](ImportTextExtended &d) { d.Accept(); }, "cat dog", false, 1},
        {"OK then the close button", true,
         [](ImportTextExtended &d) {
             d.Accept();
             d.Close();
         },
         "cat dog kw001", true, 1},
        {"Cancel", true, [](ImportTextExtended &d) { d.Cancel(); }, "", false, 1},
        {"close button", true, [](ImportTextExtended &d) { d.Close(); }, "", false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gFake.deInitCount = 0;
        auto made = textDialog();
        ImportTextExtended &dialog = *made;
        dialog.Appear();
        if (c.move) dialog.Move(rowsOf(dialog.Offered(), {u"kw001"}));
        c.end(dialog);
        EXPECT_EQ(c.sent, join(dialog.StringsToSend()));
        EXPECT_EQ(c.modified, dialog.Info().at(u"Pets").isModified);
        EXPECT_EQ(c.deInits, gFake.deInitCount);
        // The topic list is handed back in the same way by each kind of ending, including Cancel.
        EXPECT_EQ("Birds Pets", join(dialog.TopicsArray()));
    }
    // A list holds no extraction state.
    ImportTextSetup setup;
    setup.isList = true;
    setup.passedString = u"owl";
    ImportTextExtended list(setup);
    list.Appear();
    // Reset after Appear, so that the count covers the ending alone: neither OK nor the close
    // after it may release a parser state that a list never built.
    gFake.deInitCount = 0;
    list.Accept();
    list.Close();
    EXPECT_EQ(0, gFake.deInitCount);
}

// ---- over the store's own text parser ---------------------------------------------

// The text dialog and the word dialog over the parser itself, in a Spanish
// vocabulary (no companion and no generality there): the keywords are the
// main dictionary's words of the text, and the dialog's end releases the
// parser's state.
class ImportTextParserTest : public ::testing::Test {
protected:
    // Builds a vocabulary on disk and loads it: the main dictionary is written to its own file,
    // read back into the parts, saved together with an empty user dictionary, and loaded from
    // there. Both dictionaries are given the same language. If an ASSERT fails here, the test body
    // is skipped but TearDown still runs.
    void SetUp() override {
        ImportText_InstallSource(nullptr);
        script({});
        WordListView_SetLanguage(reinterpret_cast<const unsigned short *>(u"SpanishA"));
        ASSERT_EQ(1, STTP_SetBasePath(TestWidePath(m_folder.path())));
        // "el" is a filler and "borrada" deleted: neither is a keyword.
        const std::string mainPath = m_folder.file("main.dct");
        TVXDictInfo *h = TVXDict_CreateNewDictHandle();
        ASSERT_NE(nullptr, h);
        for (const char16_t *w : {u"el", u"borrada", u"casa", u"perro", u"rojo"})
            TVXDict_InsertItem(h, TestWide(w), nullptr, nullptr);
        // The index is looked up by word after all the insertions, so the marks do not depend on
        // where the dictionary placed each item.
        TVXDict_SetFillerToItem(h, FixtureIndexOf(h, u"el"), 1);
        TVXDict_SetIsItemDeleted(h, FixtureIndexOf(h, u"borrada"), 1);
        TVXDict_SetDictInfo(h, 0, 1, TestWide(u"SpanishA"), nullptr, nullptr, 0, nullptr);
        // The result is kept and checked only after the handle has been disposed of, because a
        // failing ASSERT returns at once and would leak the handle.
        const int rc = TVXDiskMan_SaveDictionary(TestWidePath(mainPath), h);
        TVXDict_DisposeDictHandle(&h);
        ASSERT_EQ(0, rc);
        TestVocabParts parts;
        ASSERT_EQ(0, TVXDiskMan_LoadDictionary(TestWidePath(mainPath), parts.main));
        ASSERT_EQ(1, TVXDict_SetIsUserDict(parts.user, 1));
        ASSERT_EQ(1, TVXDict_SetDictInfo(parts.user, 0, 1, TestWide(u"SpanishA"), nullptr, nullptr,
                                         0, nullptr));
        ASSERT_EQ(0, parts.save(m_folder.file("v.vxv")));
        ASSERT_EQ(0, TVXDictMan_Load(TestWidePath(m_folder.file("v.vxv")),
                                     TestWidePath(m_folder.path())));
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the parser's state goes first, while the vocabulary it was
        // built over is still loaded, then the vocabulary, the base path and the language.
        STTP_DeInit();
        TVXDictMan_Unload();
        STTP_SetBasePath(TestWide(u""));
        MsgBoxScript_Remove();
        WordListView_SetLanguage(nullptr);
    }

    // A member rather than a local of SetUp, because the parser's base path and the vocabulary
    // file lie in it for the whole test.
    TestTempFolder m_folder;
};

TEST_F(ImportTextParserTest, RunningTextOffersItsKeywordsAndOtherWords) {
    ImportText first;
    // One line of 42 units, so it is short enough to count as a possible list and the question is
    // asked. The answer No makes it running text, and Accept then runs the parser; this has to
    // happen before the word dialog asks for the keywords.
    first.SetText(u"el perro rojo y la casa roja, borrada casa");
    script({1});  // not a list
    EXPECT_TRUE(first.Accept());
    EXPECT_FALSE(first.IsList());

    ImportTextSetup setup;
    setup.passedString = first.SourceText();
    setup.currentTopic = u"Hogar";
    setup.topicsArray = {u"Hogar"};
    setup.topicInfo[u"Hogar"].name = u"Hogar";
    setup.topicInfo[u"Hogar"].wordsInTopic = {u"casa"};
    ImportTextExtended dialog(setup);
    EXPECT_FALSE(dialog.IsLanguageENOrFR());
    dialog.Appear();
    EXPECT_TRUE(dialog.ShowAll());
    EXPECT_FALSE(dialog.OptionsShown());
    // The parser finds casa, perro and rojo as keywords, and casa is left out because the topic
    // has it already.
    EXPECT_EQ("perro rojo", join(ImportTextExtended::WordsOf(dialog.Offered())));
    dialog.ClickReview();
    // Left over are the deleted borrada, the filler el, and la and roja, which the dictionary does
    // not contain. The form roja is not matched to the entry rojo.
    EXPECT_EQ("borrada el la roja", join(ImportTextExtended::WordsOf(dialog.Offered())));
    dialog.ClickMain();
    dialog.Move(rowsOf(dialog.Offered(), {u"rojo"}));
    dialog.Accept();
    EXPECT_EQ("casa rojo", join(dialog.StringsToSend()));
    // Both counts would still be above zero if the dialog had ended without releasing the parser,
    // since the text gave keywords as well as left-over words.
    EXPECT_EQ(0, STTP_GetNumExtractedWordsWithNumOfFreq());
    EXPECT_EQ(0, STTP_GetNumUnextractedWords());
}

}  // namespace
