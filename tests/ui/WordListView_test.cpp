// The word list: order and lookups in the collation of the vocabulary's
// language (English and French), removed words and their tags, buffers and
// the dirty flag, and the table on Qt's offscreen platform: incremental
// search, titles, selection and hover speech.
#include "ui/widgets/WordListView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <string>
#include <vector>

#include "platform/RunLoop.h"

namespace {

QString q(const char16_t *text) { return QString::fromUtf16(text); }

// The listed words joined by spaces.
std::string words(const WordList &list) {
    std::string out;
    for (int64_t i = 0; i < list.NumberOfWords(); ++i)
        out += (i ? " " : "") + list.WordAtIndex(i).toStdString();
    return out;
}

// Sets the process-wide language for the lists made in one test and puts
// the empty name back afterwards.
class Language {
public:
    explicit Language(const char16_t *name) {
        WordListView_SetLanguage(reinterpret_cast<const unsigned short *>(name));
    }
    ~Language() { WordListView_SetLanguage(nullptr); }
};

// ---- order and lookups ---------------------------------------------------------

// Words are kept case-insensitively sorted in the language's collation;
// words that differ only in case (or in the spelling of one accented
// letter) are separate adjacent entries, capitals first. French of Canada
// weighs accents from the end of the word, French of France from the
// start, so the same four words come out in different orders.
TEST(WordList, KeepsTheLanguagesOrder) {
    struct Case {
        const char16_t *language;
        std::vector<const char16_t *> added;
        const char *expected;
    } cases[] = {
        {u"USEnglish",
         {u"banana", u"apple", u"cherry", u"Apple", u"apples", u"Cherry", u"\u00e9clair", u"eclair",
          u"zebra", u"APPLE"},
         "APPLE Apple apple apples banana Cherry cherry eclair \u00e9clair zebra"},
        {u"CdnFrench",
         {u"c\u00f4t\u00e9", u"cote", u"cot\u00e9", u"c\u00f4te", u"C\u00f4te"},
         "cote C\u00f4te c\u00f4te cot\u00e9 c\u00f4t\u00e9"},
        {u"EurFrench",
         {u"c\u00f4t\u00e9", u"cote", u"cot\u00e9", u"c\u00f4te", u"C\u00f4te"},
         "cote cot\u00e9 C\u00f4te c\u00f4te c\u00f4t\u00e9"},
        {u"German",
         {u"\u00e4pfel", u"Apfel", u"B\u00e4r", u"\u00c4pfel", u"apfel"},
         "Apfel apfel \u00c4pfel \u00e4pfel B\u00e4r"},
        // Norwegian sorts the ring-a after z, English beside a.
        {u"Norway", {u"zebra", u"\u00e5l", u"apple"}, "apple zebra \u00e5l"},
        {u"USEnglish", {u"zebra", u"\u00e5l", u"apple"}, "\u00e5l apple zebra"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.language).toStdString());
        Language language(c.language);
        WordList list;
        for (const char16_t *w : c.added) {
            bool exists = true;
            EXPECT_NE(kWLVNotFound, list.AddWord(q(w), false, &exists));
            EXPECT_FALSE(exists);
        }
        EXPECT_EQ(QString::fromUtf8(c.expected).toStdString(), words(list));
    }
}

// The index a lookup gives: case-sensitive lookups find only a word equal
// with its case (canonically equivalent spellings count as equal); lookups
// without case use the sort order and so find only the identical word.
TEST(WordList, FindsWordsByTheChosenComparison) {
    struct Case {
        const char16_t *language;
        const char16_t *word;
        int64_t caseSensitive, noCase;  // the index found, -1 for none
    } cases[] = {
        {u"USEnglish", u"apple", 1, 1},
        {u"USEnglish", u"Apple", 0, 0},
        {u"USEnglish", u"APPLE", -1, -1},
        {u"USEnglish", u"appl", -1, -1},
        {u"USEnglish", u"\u00e9clair", 3, 3},
        {u"USEnglish", u"e\u0301clair", 3, -1},
        {u"USEnglish", u"", -1, -1},
        {u"CdnFrench", u"\u00e9clair", 3, 3},
        {u"CdnFrench", u"e\u0301clair", 3, -1},
        {u"CdnFrench", u"Eclair", -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.word).toStdString());
        Language language(c.language);
        WordList list;
        for (const char16_t *w : {u"apple", u"Apple", u"banana", u"\u00e9clair", u"zebra"})
            list.AddWord(q(w));
        ASSERT_EQ("Apple apple banana \u00e9clair zebra", words(list));
        auto expect = [](int64_t index) { return index < 0 ? kWLVNotFound : index; };
        EXPECT_EQ(expect(c.caseSensitive), list.FindWord(q(c.word), true));
        EXPECT_EQ(expect(c.noCase), list.FindWord(q(c.word), false));
        EXPECT_EQ(c.caseSensitive >= 0, list.HasWord(q(c.word), true));
    }
}

// Adding a word the list holds returns its index, reports it and changes
// nothing; an equivalent spelling counts as held.
TEST(WordList, AddingAHeldWordChangesNothing) {
    Language language(u"USEnglish");
    WordList list;
    EXPECT_EQ(0, list.AddWord(q(u"apple"), true));
    EXPECT_EQ(0, list.AddWord(q(u"Apple")));
    list.AddWord(q(u"\u00e9t\u00e9"));
    bool exists = false;
    EXPECT_EQ(1, list.AddWord(q(u"apple"), false, &exists));
    EXPECT_TRUE(exists);
    EXPECT_TRUE(list.IsRowHilited(1));
    EXPECT_FALSE(list.IsRowHilited(0));
    EXPECT_EQ(2, list.AddWord(q(u"e\u0301te\u0301"), false, &exists));
    EXPECT_TRUE(exists);
    EXPECT_EQ(3, list.NumberOfWords());
    // Null, empty and null-pointer words are refused and reset the flag.
    for (const QString &bad : {QString(), QString(QLatin1String(""))}) {
        exists = true;
        EXPECT_EQ(kWLVNotFound, list.AddWord(bad, false, &exists));
        EXPECT_FALSE(exists);
    }
    exists = true;
    EXPECT_EQ(kWLVNotFound, list.AddWordByPtr(nullptr, &exists));
    EXPECT_FALSE(exists);
}

// ---- removed words and tags ------------------------------------------------------

// A removed word keeps its tag and property in the removed list, oldest
// first; adding it again brings the same item back with tag 0 and no
// property, hilited as the new call says, and takes it out of that list.
TEST(WordList, RemovedWordsKeepTheirTagsUntilAddedAgain) {
    Language language(u"CdnFrench");
    WordList list;
    for (const char16_t *w : {u"\u00e9t\u00e9", u"abeille", u"chat", u"Chat"}) list.AddWord(q(w));
    ASSERT_EQ("abeille Chat chat \u00e9t\u00e9", words(list));
    ASSERT_TRUE(list.SetProperty(q(u"un insecte"), 0));
    ASSERT_TRUE(list.SetTag(2, 0));
    ASSERT_TRUE(list.SetTag(1, 2));
    ASSERT_TRUE(list.SetTag(7, 3));
    const WordItem *abeille = list.ItemAt(0);

    EXPECT_TRUE(list.RemoveAtIndex(2));           // chat, tag 1
    EXPECT_TRUE(list.RemoveWord(q(u"abeille")));  // tag 2
    EXPECT_FALSE(list.RemoveWord(q(u"CHAT")));    // not listed
    EXPECT_FALSE(list.RemoveAtIndex(-1));
    EXPECT_FALSE(list.RemoveAtIndex(2));
    EXPECT_EQ("Chat \u00e9t\u00e9", words(list));

    struct Removed {
        const char16_t *word;
        int32_t tag;
    } removed[] = {{u"chat", 1}, {u"abeille", 2}};
    ASSERT_EQ(2, list.NumberOfRemovedWords());
    for (int i = 0; i < 2; ++i) {
        unsigned short buffer[16];
        ASSERT_TRUE(list.GetRemovedWordAtIndex(i, buffer, 16));
        EXPECT_EQ(q(removed[i].word), QString::fromUtf16(reinterpret_cast<char16_t *>(buffer)));
        EXPECT_EQ(removed[i].tag, list.GetTagAtRemovedIndex(i));
    }
    EXPECT_EQ(0, list.GetTagAtRemovedIndex(2));
    EXPECT_EQ(0, list.GetTagAtRemovedIndex(-1));

    list.ClearTagAll();
    EXPECT_EQ(0, list.TagAt(1));
    EXPECT_EQ(2, list.GetTagAtRemovedIndex(1));  // removed words keep theirs

    bool exists = true;
    EXPECT_EQ(0, list.AddWord(q(u"abeille"), true, &exists));
    EXPECT_FALSE(exists);
    EXPECT_EQ(abeille, list.ItemAt(0));  // the same item
    EXPECT_EQ(0, list.TagAt(0));
    EXPECT_TRUE(list.PropertyAtIndex(0).isNull());
    EXPECT_TRUE(list.IsRowHilited(0));
    EXPECT_EQ(1, list.NumberOfRemovedWords());
    EXPECT_EQ(q(u"chat"), list.RemovedWordAtIndex(0));

    // Only a removed word equal to the added one comes back.
    list.AddWord(q(u"CHAT"));
    EXPECT_EQ(1, list.NumberOfRemovedWords());

    list.Clear();
    EXPECT_EQ(0, list.NumberOfWords());
    EXPECT_EQ(0, list.NumberOfRemovedWords());
}

// Buffers: the word with its terminator when it is shorter than the
// buffer; otherwise false with the buffer emptied (a removed word's bad
// index leaves the buffer alone).
TEST(WordList, CopiesWordsIntoBuffersThatFit) {
    Language language(u"USEnglish");
    WordList list;
    list.AddWord(q(u"zebra"));
    list.AddWord(q(u"yak"));
    list.RemoveWord(q(u"yak"));
    struct Case {
        int64_t index;
        int64_t nUnits;
        bool ok;
        const char16_t *text;  // buffer afterwards
    } cases[] = {
        {0, 5, false, u""},   {0, 6, true, u"zebra"}, {0, 100, true, u"zebra"},
        {1, 100, false, u""}, {-1, 100, false, u""},  {kWLVNotFound, 100, false, u""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " in " + std::to_string(c.nUnits));
        unsigned short buffer[100] = {'x', 'x', 0};
        EXPECT_EQ(c.ok, list.GetWordAtIndex(c.index, buffer, c.nUnits));
        EXPECT_EQ(q(c.text), QString::fromUtf16(reinterpret_cast<char16_t *>(buffer)));
    }
    EXPECT_FALSE(list.GetWordAtIndex(0, nullptr, 100));
    unsigned short buffer[4] = {'x', 0};
    EXPECT_FALSE(list.GetRemovedWordAtIndex(1, buffer, 4));
    EXPECT_EQ('x', buffer[0]);
    EXPECT_FALSE(list.GetRemovedWordAtIndex(0, buffer, 3));  // "yak" needs 4
    EXPECT_EQ(0, buffer[0]);
    EXPECT_TRUE(list.GetRemovedWordAtIndex(0, buffer, 4));
}

// Which operations mark the list changed.
TEST(WordList, DirtyFlagFollowsChangesOfWordsAndProperties) {
    struct Case {
        const char *name;
        void (*change)(WordList &);
        bool dirties;
    } cases[] = {
        {"add", [](WordList &l) { l.AddWord(q(u"new")); }, true},
        {"add held", [](WordList &l) { l.AddWord(q(u"apple")); }, false},
        {"remove", [](WordList &l) { l.RemoveAtIndex(0); }, true},
        {"remove bad", [](WordList &l) { l.RemoveAtIndex(5); }, false},
        {"property", [](WordList &l) { l.SetProperty(q(u"red"), 0); }, true},
        {"property to word", [](WordList &l) { l.SetPropertyToWord(q(u"red"), q(u"apple")); },
         true},
        {"property to absent word", [](WordList &l) { l.SetPropertyToWord(q(u"red"), q(u"x")); },
         false},
        {"tag", [](WordList &l) { l.SetTag(3, 0); }, false},
        {"clear tags", [](WordList &l) { l.ClearTagAll(); }, false},
        {"clear", [](WordList &l) { l.Clear(); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WordList list;
        list.AddWord(q(u"apple"));
        list.SetIsDirty(false);
        c.change(list);
        EXPECT_EQ(c.dirties, list.IsDirty());
        // Clear leaves a set flag set.
        list.SetIsDirty(true);
        list.Clear();
        EXPECT_TRUE(list.IsDirty());
    }
}

// Properties: an empty one is none; adding a held word with a property
// replaces its property; the property buffer stays empty when it is too
// small.
TEST(WordList, PropertiesOfWords) {
    WordList list;
    bool exists = true;
    EXPECT_EQ(0, list.AddWordAndProperty(q(u"btw"), q(u"by the way"), &exists));
    EXPECT_FALSE(exists);
    EXPECT_EQ(0, list.AddWordAndProperty(q(u"btw"), q(u"between"), &exists));
    EXPECT_TRUE(exists);
    EXPECT_EQ(q(u"between"), list.PropertyAtIndex(0));
    unsigned short word[8], property[8] = {'x', 0};
    EXPECT_TRUE(list.GetAtIndex(0, word, 8, property, 8));
    EXPECT_EQ(q(u"between"), QString::fromUtf16(reinterpret_cast<char16_t *>(property)));
    EXPECT_TRUE(list.GetAtIndex(0, word, 8, property, 7));
    EXPECT_EQ(0, property[0]);
    EXPECT_TRUE(list.SetPropertyByPtr(nullptr, 0));
    EXPECT_TRUE(list.PropertyAtIndex(0).isNull());
    EXPECT_TRUE(list.SetProperty(q(u""), 0));
    EXPECT_TRUE(list.PropertyAtIndex(0).isNull());
    property[0] = 'x';
    EXPECT_TRUE(list.GetAtIndex(0, word, 8, property, 8));
    EXPECT_EQ(0, property[0]);
    EXPECT_FALSE(list.SetProperty(q(u"x"), 1));
    EXPECT_TRUE(list.PropertyAtIndex(1).isNull());
    // A property pointer of null leaves a held word's property alone.
    list.SetProperty(q(u"kept"), 0);
    EXPECT_EQ(0, list.AddWordByPtrAndPropertyPtr(reinterpret_cast<const unsigned short *>(u"btw"),
                                                 nullptr, &exists));
    EXPECT_EQ(q(u"kept"), list.PropertyAtIndex(0));
}

// ---- language names ------------------------------------------------------------

// The language name picks the locale of lists made afterwards; a name too
// long for the 63-unit buffer, an empty or an unknown name gives the
// user's own locale. Lists keep the locale they were made with.
TEST(WordList, LanguageNamePicksTheLocaleOfNewLists) {
    const std::u16string longName(64, u'a');
    const std::u16string longest = u"CdnEnglish" + std::u16string(53, u' ');
    struct Case {
        const char16_t *name;
        const char *locale;
    } cases[] = {
        {u"CdnEnglish", "en_CA"},
        {u"cdnENGLISH", "en_CA"},
        {u"UKEnglish", "en_GB"},
        {u"USEnglish", "en_US"},
        {u"EurFrench", "fr_FR"},
        {u"CdnFrench", "fr_CA"},
        {u"SpanishA", "es_US"},
        {u"German", "de_DE"},
        {u"Norway", "nn_NO"},
        {u"Swiss", "de_CH"},
        {u"Klingon", ""},
        {u"", ""},
        {nullptr, ""},
        {longName.c_str(), ""},
        {longest.c_str(), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name ? QString::fromUtf16(c.name).toStdString() : "<null>");
        WordListView_SetLanguage(reinterpret_cast<const unsigned short *>(c.name));
        EXPECT_EQ(c.locale, WordListView_CurrentLocaleName().toStdString());
        WordList list;
        const QString expected =
            *c.locale ? QString::fromLatin1(c.locale) : WordOrder(QString()).LocaleName();
        EXPECT_EQ(expected.toStdString(), list.Order().LocaleName().toStdString());
    }
    Language french(u"CdnFrench");
    WordList madeFrench;
    WordListView_SetLanguage(reinterpret_cast<const unsigned short *>(u"USEnglish"));
    EXPECT_EQ("fr_CA", madeFrench.Order().LocaleName().toStdString());
}

// ---- the view ------------------------------------------------------------------------

class RecordingSpeech : public WordListViewSpeechDelegate {
public:
    bool accept = true;
    std::vector<std::pair<int64_t, int>> spoken;
    bool wordListViewShouldSpeechAt(WordListView *, int64_t, int) override { return accept; }
    void wordListViewSpeechAt(WordListView *, int64_t row, int column) override {
        spoken.emplace_back(row, column);
    }
};

class RecordingSelection : public WordListViewSelectionDelegate {
public:
    int64_t refused = -1;
    std::vector<int64_t> told;
    bool wordListViewShouldSelectRow(WordListView *, int64_t row) override {
        return row != refused;
    }
    void wordListViewDidSelectRow(WordListView *, int64_t row) override { told.push_back(row); }
};

double g_now = 1000.0;

class WordListViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 1000.0;
        RunLoop_SetClock([] { return g_now; });
        WordListView_SetLanguage(reinterpret_cast<const unsigned short *>(u"USEnglish"));
        view = std::make_unique<WordListView>();
        view->resize(200, 300);
        for (const char16_t *w : {u"apple", u"banana", u"cherry", u"date", u"fig"})
            view->AddWord(q(w), w[0] == u'c');
        view->RefreshUI();
        view->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        view.reset();
        RunLoop_SetClock(nullptr);
        WordListView_SetLanguage(nullptr);
    }
    // Lets the clock pass and runs what is due.
    void advance(double seconds) {
        g_now += seconds;
        RunLoop_RunInMode(nullptr, nullptr, 0, false);
    }
    // The centre of row in the table's viewport.
    QPoint rowPoint(int row) const {
        WordTableView *t = view->tableView();
        return t->visualRect(t->model()->index(row, 0)).center();
    }
    std::unique_ptr<WordListView> view;
};

// The offscreen table shows the words, the hilite and the word count.
TEST_F(WordListViewTest, ShowsWordsHiliteAndCount) {
    QLabel label;
    view->setWordCountLabel(&label);
    view->AddWord(q(u"elder"));
    view->RefreshUI();
    EXPECT_EQ("6", label.text().toStdString());
    QAbstractItemModel *model = view->tableView()->model();
    ASSERT_EQ(6, model->rowCount());
    EXPECT_EQ("elder", model->index(4, 0).data().toString().toStdString());
    EXPECT_EQ(QColor(12, 95, 52), model->index(2, 0).data(Qt::BackgroundRole).value<QColor>());
    EXPECT_EQ(QColor(Qt::white), model->index(2, 0).data(Qt::ForegroundRole).value<QColor>());
    EXPECT_FALSE(model->index(1, 0).data(Qt::BackgroundRole).isValid());
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(20, view->tableView()->rowHeight(0));
    view->Clear();
    EXPECT_EQ("0", label.text().toStdString());
    EXPECT_EQ(0, model->rowCount());
}

// Real mouse events over the table's viewport border the row under the
// mouse and the leaving of the viewport ends it; taking the keyboard
// selects the first row when nothing is selected.
TEST_F(WordListViewTest, MouseEventsAndFocusReachTheList) {
    RecordingSpeech speech;
    view->setSpeechDelegate(&speech);
    WordTableView *table = view->tableView();
    QPoint at = rowPoint(2);
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(table->viewport()->mapToGlobal(at)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &move);
    EXPECT_EQ(2, table->getMouseHoveredRowAndColumn(nullptr));
    EXPECT_TRUE(view->isSpeechTimerArmed());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(table->viewport(), &leave);
    EXPECT_EQ(-1, table->getMouseHoveredRowAndColumn(nullptr));
    EXPECT_FALSE(view->isSpeechTimerArmed());
    view->setSpeechDelegate(nullptr);

    view->activateWindow();
    QApplication::processEvents();
    table->clearFocus();
    view->deselectAll();
    EXPECT_TRUE(view->makeFirstResponder());
    QApplication::processEvents();
    EXPECT_TRUE(view->isFirstResponder());
    EXPECT_EQ(0, view->getSelectedRow());

    WordListView2 two;
    two.resize(300, 200);
    EXPECT_EQ(100, two.tableView()->columnWidth(0));
}

// Incremental search: the first word that does not sort before the text
// goes to the top and is selected or the selection is cleared; past the
// last word the selection is cleared only when selecting is allowed.
TEST_F(WordListViewTest, IncrementalSearchSelectsTheNextWord) {
    struct Case {
        const char16_t *text;
        bool allow;
        int64_t before;    // row selected first, -1 none
        int64_t expected;  // row selected afterwards
    } cases[] = {
        {u"c", true, 0, 2},     {u"CH", true, 0, 2},  {u"cherry", true, -1, 2}, {u"cz", true, 0, 3},
        {u"dog", false, 1, -1}, {u"zz", true, 1, -1}, {u"zz", false, 1, 1},     {u"", true, 4, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString() + (c.allow ? " select" : ""));
        view->deselectAll();
        if (c.before >= 0) view->selectRow(c.before);
        view->scrollTo(q(c.text), c.allow);
        EXPECT_EQ(c.expected, view->getSelectedRow());
    }
    view->selectRow(1);
    view->scrollTo(QString(), true);  // null text: nothing
    EXPECT_EQ(1, view->getSelectedRow());
    view->scrollToIndex(7, true);  // bad index: nothing
    EXPECT_EQ(1, view->getSelectedRow());
    view->scrollToIndex(3, false);
    EXPECT_EQ(-1, view->getSelectedRow());
}

// Titles: an empty first title hides the header, a later one shows it.
TEST_F(WordListViewTest, EmptyTitleHidesTheHeader) {
    EXPECT_EQ("Words", view->column0Title().toStdString());
    view->setColumn0Title(QString());
    EXPECT_FALSE(view->isHeaderVisible());
    EXPECT_EQ("", view->column0Title().toStdString());
    view->setColumn0Title(q(u"Mots"));
    EXPECT_TRUE(view->isHeaderVisible());
    EXPECT_EQ("Mots",
              view->tableView()->model()->headerData(0, Qt::Horizontal).toString().toStdString());
    view->setColumn0TitleKey("no such key here");
    EXPECT_FALSE(view->isHeaderVisible());
    view->setColumn0TitleKey("words");
    EXPECT_EQ("Words", view->column0Title().toStdString());

    WordListView2 two;
    EXPECT_EQ(2, two.tableView()->model()->columnCount());
    EXPECT_EQ("Properties", two.column1Title().toStdString());
    two.setColumn1Title(QString());
    EXPECT_EQ("", two.column1Title().toStdString());
    EXPECT_TRUE(two.isHeaderVisible());  // the second title leaves the header alone
    two.AddWordAndProperty(q(u"btw"), q(u"by the way"));
    EXPECT_EQ("by the way", two.tableView()->model()->index(0, 1).data().toString().toStdString());
}

// Selection: single selection replaces, multiple extends; Select All on a
// single-selection list selects every row and leaves it single; the
// selection delegate can refuse a row and hears of changes.
TEST_F(WordListViewTest, SelectionFollowsTheModeAndTheDelegate) {
    view->selectRow(1);
    view->selectRow(3);
    EXPECT_EQ((std::set<int64_t>{3}), view->getSelectedRows());
    view->selectAll();
    EXPECT_EQ((std::set<int64_t>{0, 1, 2, 3, 4}), view->getSelectedRows());
    view->selectRow(0);
    EXPECT_EQ((std::set<int64_t>{0}), view->getSelectedRows());

    view->setAllowMultipleSelection(true);
    view->selectRow(2);
    view->selectRow(4);
    EXPECT_EQ((std::set<int64_t>{0, 2, 4}), view->getSelectedRows());
    view->deselectAll();
    EXPECT_TRUE(view->getSelectedRows().empty());
    EXPECT_EQ(-1, view->getSelectedRow());

    RecordingSelection selection;
    selection.refused = 2;
    view->setSelectionDelegate(&selection);
    EXPECT_FALSE(view->tableView()->model()->flags(view->tableView()->model()->index(2, 0)) &
                 Qt::ItemIsSelectable);
    view->selectRow(1);
    ASSERT_FALSE(selection.told.empty());
    EXPECT_EQ(1, selection.told.back());
    view->setSelectionDelegate(nullptr);
}

// Hover speech: only with a speech delegate, which may refuse a row; the
// word is asked for after the mouse rested 1 s on its row, and not when the
// mouse left or moved off the rows first.
TEST_F(WordListViewTest, HoverSpeaksTheRestingRowOnly) {
    WordTableView *table = view->tableView();
    RecordingSpeech speech;
    // Without a delegate no border is drawn and nothing is armed.
    table->hoverAt(rowPoint(1));
    EXPECT_EQ(-1, table->getMouseHoveredRowAndColumn(nullptr));
    EXPECT_FALSE(view->isSpeechTimerArmed());

    view->setSpeechDelegate(&speech);
    EXPECT_TRUE(table->isMouseHoverEnabled());
    table->hoverAt(rowPoint(1));
    EXPECT_EQ(1, table->getMouseHoveredRowAndColumn(nullptr));
    EXPECT_TRUE(view->isSpeechTimerArmed());
    advance(0.5);
    table->hoverAt(rowPoint(3));  // restarts the wait
    advance(0.6);
    EXPECT_TRUE(speech.spoken.empty());
    advance(0.5);
    ASSERT_EQ(1u, speech.spoken.size());
    EXPECT_EQ(3, speech.spoken[0].first);
    EXPECT_EQ(0, speech.spoken[0].second);
    EXPECT_FALSE(view->isSpeechTimerArmed());

    // Leaving the table before the second passed.
    table->hoverAt(rowPoint(0));
    advance(0.5);
    table->hoverExited();
    EXPECT_EQ(-1, table->getMouseHoveredRowAndColumn(nullptr));
    advance(1.0);
    EXPECT_EQ(1u, speech.spoken.size());

    // Below the last row: no row, timer disarmed.
    table->hoverAt(rowPoint(2));
    table->hoverAt(QPoint(5, table->viewport()->height() - 2));
    EXPECT_FALSE(view->isSpeechTimerArmed());

    // A refusing delegate hears nothing spoken.
    speech.accept = false;
    table->hoverAt(rowPoint(4));
    advance(2.0);
    EXPECT_EQ(1u, speech.spoken.size());

    // Scrolling clears the border; the armed timer then speaks nothing.
    speech.accept = true;
    table->hoverAt(rowPoint(0));
    view->scrollToIndex(2, true);
    advance(2.0);
    EXPECT_EQ(1u, speech.spoken.size());

    view->setSpeechDelegate(nullptr);
    EXPECT_FALSE(table->isMouseHoverEnabled());
}

}  // namespace
