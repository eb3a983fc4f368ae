// The shared topic operations (search addresses, rows taken by Search and
// Copy, the panel's names and listing) and the My Topics panel on the
// offscreen platform.
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "platform/qt/PlatClipboard.h"
#include "platform/qt/PlatScreens.h"
#include "store/TVXDictManTopics.h"
#include "tests/ui/topics/TopicFixture.h"
#include "ui/logic/MyTopics.h"
#include "ui/widgets/Localizable.h"
#include "ui/widgets/MyTopicsView.h"
#include "ui/widgets/WordListView.h"

using MyTopicsTest = TopicFixture;

// Each expected address is this constant followed by the encoded query, so a change to the host,
// the path or the fixed safe parameter fails each check that uses it, and not just one about
// encoding.
static const std::string kBase = "https://www.google.com/search?safe=active&q=";

// The whole query has to stay inside the q value. A raw & would end it and start another
// parameter, so "a&safe=off" must come out as a%26safe%3Doff. A space becomes %20, and a typed
// plus sign becomes %2B so that it cannot be read as a space.
TEST(MyTopicsAddress, EveryQueryValueIsStrictlyEncoded) {
    const struct {
        const char *query;    // UTF-8
        const char *encoded;  // the q value
    } cases[] = {
        {"plain", "plain"},
        {"a&safe=off", "a%26safe%3Doff"},
        {"1+1=2", "1%2B1%3D2"},
        {"100%", "100%25"},
        {"two words", "two%20words"},
        {"x#frag", "x%23frag"},
        {"\"quoted\" \"topic\"", "%22quoted%22%20%22topic%22"},
        {"caf\xc3\xa9 \xe4\xb8\xad", "caf%C3%A9%20%E4%B8%AD"},
        {"unreserved-._~", "unreserved-._~"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        // The table holds UTF-8 bytes, and the expected text encodes the same bytes one by one: c3
        // a9 gives %C3%A9.
        EXPECT_EQ(kBase + c.encoded,
                  MyTopics_SearchAddress(QString::fromUtf8(c.query)).toStdString());
    }
}

TEST(MyTopicsAddress, QueriesOfDefinitionsAndSearches) {
    // Languages 0 and 9 get the same "define:" prefix as language 1, so a number outside 1 to 4
    // still yields a usable query. The second literal is split because a hex escape takes in every
    // hex digit after it, and the f of "finir" would become part of \xa9.
    const struct {
        int language;
        const char *query;
    } definitions[] = {
        {1, "define:pomme"},
        {2,
         "d\xc3\xa9"
         "finir:pomme"},
        {3, "definir:pomme"},
        {4, "definieren:pomme"},
        {0, "define:pomme"},
        {9, "define:pomme"},
    };
    for (const auto &d : definitions)
        EXPECT_EQ(d.query, MyTopics_DefinitionQuery("pomme", d.language).toStdString());

    // Each word is quoted by itself and the topic's name comes last. A topic without words is
    // still searched by its name alone.
    EXPECT_EQ("\"cat\" \"zebra\" \"Animals\"",
              MyTopics_TopicQuery({"cat", "zebra"}, "Animals").toStdString());
    EXPECT_EQ("\"Animals\"", MyTopics_TopicQuery({}, "Animals").toStdString());
}

TEST_F(MyTopicsTest, OnlyHttpsAddressesAreOpened) {
    // Each address breaks the rule in its own way: plain http, a script, a local file, https
    // without a host, and text that is no address at all.
    for (const char *address : {"http://www.example.org/search?q=x", "javascript:alert(1)",
                                "file:///etc/passwd", "https:///nohost", "not an address"})
        EXPECT_FALSE(MyTopics_OpenAddress(address)) << address;
    // A refused address must not reach the opener even once; the return value alone would not show
    // that.
    EXPECT_TRUE(g_topicCalls.opened.empty());
    EXPECT_TRUE(MyTopics_SearchOnTheInternet({"a&b"}, "T"));
    EXPECT_TRUE(MyTopics_FindDefinitionOf("x y"));
    // The quotes and the colon of "define:" are encoded too, because they belong to the query and
    // not to the address. The order is that of the two calls above.
    const std::vector<std::string> opened = {kBase + "%22a%26b%22%20%22T%22",
                                             kBase + "define%3Ax%20y"};
    EXPECT_EQ(opened, g_topicCalls.opened);
}

TEST_F(MyTopicsTest, SearchTakesRowsBelowTenAndCopyTakesEveryRow) {
    WordList list;
    for (const char *w :
         {"aa", "ab", "ac", "ad", "ae", "af", "ag", "ah", "ai", "aj", "ak", "al", "am"})
        list.AddWord(w);
    const struct {
        // An ordered set, so rows come out in list order whatever the order of selection: {10, 2}
        // copies "ac" before "ak". The list has rows 0 to 12. From {3, 8, 12} the search keeps
        // "ad" and "ai" and drops row 12 without taking another in its place, while the copy has
        // all three, each followed by a newline.
        std::set<int64_t> rows;
        std::vector<QString> search;
        const char *copy;
    } cases[] = {
        {{3, 8, 12}, {"ad", "ai"}, "ad\nai\nam\n"},
        {{9, 10}, {"aj"}, "aj\nak\n"},
        {{10, 2}, {"ac"}, "ac\nak\n"},
        {{11}, {}, "al\n"},
        {{}, {}, ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.search, MyTopics_SearchWords(list, c.rows));
        EXPECT_EQ(c.copy, MyTopics_CopyText(list, c.rows).toStdString());
    }
}

// The names are sorted without regard to case, which puts "bats" between "Animals" and "Empty". A
// name held twice is listed once and stands for the later index, here 4 for "Fruit".
TEST_F(MyTopicsTest, NamesAndListingFollowTheTopicArray) {
    ASSERT_GE(TVXDictMan_AddNewTopic(TestWide(u"bats")), 0);
    ASSERT_GE(TVXDictMan_AddNewTopic(TestWide(u"Fruit")), 0);  // index 4 replaces 1
    MyTopicsNames names = MyTopics_Names();
    std::vector<std::u16string> sorted = {u"Animals", u"bats", u"Empty", u"Fruit"};
    EXPECT_EQ(sorted, names.sorted);
    EXPECT_EQ(4, names.indexOf.at(u"Fruit"));

    WordList list;
    // This word has to disappear when a topic is listed: the count below is 2, not 3.
    list.AddWord("leftover");
    // Stale ids show nothing; a member with id 0 ends the listing.
    ASSERT_TRUE(MyTopics_ListTopic(list, 0));
    EXPECT_EQ(2, list.NumberOfWords());
    TVXDictMan_GetTopicArray()->GetTopicAt(1)->AddNewTopicWord(0);
    // Added behind the 0, so "dog" stays out of the listing although its id is valid; only
    // "apple", in front of the 0, is shown.
    TVXDictMan_GetTopicArray()->GetTopicAt(1)->AddNewTopicWord(id(u"dog"));
    ASSERT_TRUE(MyTopics_ListTopic(list, 1));
    EXPECT_EQ(1, list.NumberOfWords());
    EXPECT_EQ("apple", list.WordAtIndex(0).toStdString());
    // An index without a topic is reported as false, yet the list is emptied, so the words of the
    // topic shown before do not stay behind.
    EXPECT_FALSE(MyTopics_ListTopic(list, 9));
    EXPECT_EQ(0, list.NumberOfWords());
}

TEST_F(MyTopicsTest, PanelOpensForATopicMakesItCurrentAndClearsItOnClose) {
    ASSERT_TRUE(MyTopicsView_ShowAtUpperRightPoint(900, 40, TestWide(u"Fruit")));
    // The panel is already open, so a second request is refused and the first panel keeps its
    // topic.
    EXPECT_FALSE(MyTopicsView_ShowAtUpperRightPoint(900, 40, nullptr));
    MyTopicsView *panel = MyTopicsView_Current();
    ASSERT_NE(nullptr, panel);
    // QRect::right() is left + width - 1, so one is added to get the edge that was asked for.
    EXPECT_EQ(900, panel->frameGeometry().right() + 1);
    EXPECT_EQ(3, panel->topics()->count());
    EXPECT_EQ("Fruit", panel->topics()->currentText().toStdString());
    EXPECT_EQ(std::vector<int>{1}, g_topicCalls.topicChanges);
    ASSERT_EQ(1, panel->wordList()->NumberOfWords());
    // The count says what it counts.
    EXPECT_EQ(Loc_Text("topics_count").replace("%d", "1"), panel->countLabel()->text());

    panel->topics()->setCurrentIndex(0);  // Animals
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((std::vector<int>{1, 0}), g_topicCalls.topicChanges);
    EXPECT_EQ(2, panel->wordList()->NumberOfWords());
    EXPECT_FALSE(panel->copyButton()->isEnabled());
    panel->wordList()->selectRow(0);
    panel->wordList()->selectRow(1);
    EXPECT_TRUE(panel->copyButton()->isEnabled());
    // With two rows selected Copy is enabled but Define is not.
    EXPECT_FALSE(panel->defineButton()->isEnabled());
    panel->searchButton()->click();
    ASSERT_EQ(1u, g_topicCalls.opened.size());
    EXPECT_EQ(kBase + "%22cat%22%20%22zebra%22%20%22Animals%22", g_topicCalls.opened[0]);
    panel->wordListViewSpeechAt(panel->wordList(), 1, 0);
    EXPECT_EQ(std::vector<std::string>{"zebra"}, g_topicCalls.spoken);

    // Shrinking and growing change the height only; the top edge must stay where it is both times.
    const int top = panel->geometry().top();
    panel->toggleShrunk();
    EXPECT_TRUE(panel->isShrunk());
    EXPECT_EQ(kMyTopicsShrunkHeight, panel->height());
    EXPECT_EQ(top, panel->geometry().top());
    EXPECT_TRUE(panel->wordList()->isHidden());
    panel->toggleShrunk();
    EXPECT_EQ(kMyTopicsExpandedHeight, panel->height());
    EXPECT_EQ(top, panel->geometry().top());
    EXPECT_FALSE(panel->wordList()->isHidden());

    MyTopicsView_Close();
    EXPECT_FALSE(MyTopicsView_IsShown());
    // Closing reports -1, so no topic stays current once the panel is gone.
    EXPECT_EQ(-1, g_topicCalls.topicChanges.back());
    // No event loop runs in the test, so pending deferred deletions are carried out here, before
    // the next panel is opened.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A name the panel does not hold opens it without a topic.
    ASSERT_TRUE(MyTopicsView_ShowAtUpperRightPoint(900, 40, TestWide(u"Nowhere")));
    EXPECT_EQ(-1, MyTopicsView_Current()->topics()->currentIndex());
    MyTopicsView_Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Asked for under a toolbar near the bottom of the screen, the panel is
// moved up until it lies wholly inside the screen's visible area, and stays
// inside when it grows again from its shrunk form.
TEST_F(MyTopicsTest, PanelUnderAToolbarAtTheBottomStaysOnTheScreen) {
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(nullptr, screen);
    const QRect area = screen->availableGeometry();
    int x = 0, y = 0;
    // The point lies 50 pixels above the bottom of the available area. It is converted because the
    // panel takes platform coordinates, while the area is in Qt's.
    ASSERT_TRUE(PlatScreens_FromQtPoint(area.right() - 10, area.bottom() - 50, &x, &y));
    ASSERT_TRUE(MyTopicsView_ShowAtUpperRightPoint(x, y, nullptr));
    MyTopicsView *panel = MyTopicsView_Current();
    ASSERT_NE(nullptr, panel);
    EXPECT_TRUE(area.contains(panel->frameGeometry()))
        << panel->frameGeometry().x() << "," << panel->frameGeometry().y() << " "
        << panel->frameGeometry().width() << "x" << panel->frameGeometry().height() << " in "
        << area.width() << "x" << area.height();
    panel->toggleShrunk();
    // The shrunk panel fits here with about 40 pixels below it, so growing again has to move it
    // up.
    panel->move(panel->x(), area.bottom() - kMyTopicsShrunkHeight - 40);
    panel->toggleShrunk();
    EXPECT_TRUE(area.contains(panel->frameGeometry()));
    MyTopicsView_Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(MyTopicsTest, RefreshAfterEditingShowsTheEditorsTopic) {
    ASSERT_TRUE(MyTopicsView_ShowAtUpperRightPoint(900, 40, nullptr));
    MyTopicsView *panel = MyTopicsView_Current();
    ASSERT_GE(TVXDictMan_AddNewTopic(TestWide(u"Rivers")), 0);
    panel->refreshAfterEditingTopics(std::u16string(u"Rivers"));
    EXPECT_EQ(4, panel->topics()->count());
    EXPECT_EQ("Rivers", panel->topics()->currentText().toStdString());
    // The fixture's three topics have the indexes 0 to 2, so the added one is reported as 3.
    EXPECT_EQ(3, g_topicCalls.topicChanges.back());
    // Without a value the panel empties both its topic box and its word list, although the topic
    // array still holds its four topics.
    panel->refreshAfterEditingTopics(std::nullopt);
    EXPECT_EQ(0, panel->topics()->count());
    EXPECT_EQ(0, panel->wordList()->NumberOfWords());
    MyTopicsView_Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
