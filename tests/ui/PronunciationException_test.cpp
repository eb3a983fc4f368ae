// Tests of ui/widgets/PronunciationException.cpp over a small vocabulary with two
// exceptions: filling, Add's rules, Apply's limit, Delete, OK's
// replacement of the exceptions, Cancel, import and export.
#include "ui/widgets/PronunciationException.h"

#include <gtest/gtest.h>

#include "store/TVXDictManGate.h"
#include "tests/ui/fixtures/EditorFixture.h"

namespace {

class PronunciationException : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        // Tavix is added before gif, yet kFilled expects gif first: the order is alphabetical
        // without regard to case, not the order of adding.
        ASSERT_GE(TVXDictMan_PrncExAdd(TestWide(u"Tavix"), TestWide(u"tah vix"), 1), 0);
        ASSERT_GE(TVXDictMan_PrncExAdd(TestWide(u"gif"), TestWide(u"jiff"), 1), 0);
        // The Delete test selects two rows at once and needs this.
        list->setAllowMultipleSelection(true);
        model = std::make_unique<PronunciationExceptionModel>(list.get());
        model->Fill();
    }
    void TearDown() override {
        // The model was built on the raw list pointer, so it is released before the base class
        // tears down.
        model.reset();
        EditorFixture::TearDown();
    }

    // The vocabulary's user-visible exceptions as "word|pronunciation ...".
    static std::string stored() {
        // The bar is written even when the pronunciation is empty, so such an exception reads
        // "Nguyen|" here, while rows() shows it as plain "Nguyen".
        std::string out;
        for (int i = 0; i < TVXDictMan_PrncExItemCount(1); ++i)
            out += (out.empty() ? "" : " ") + FixtureNarrow(TVXDictMan_PrncExGetWrdStrAt(i, 1)) +
                   "|" + FixtureNarrow(TVXDictMan_PrncExGetPrncStrAt(i, 1));
        return out;
    }

    // Built in SetUp and not with the fixture, because it needs the list that the base SetUp
    // provides.
    std::unique_ptr<PronunciationExceptionModel> model;
};

const char kFilled[] = "gif|jiff Tavix|tah vix";

TEST_F(PronunciationException, FillListsTheVisibleExceptions) { EXPECT_EQ(rows(), kFilled); }

TEST_F(PronunciationException, AddRules) {
    // The limit is 45 units: 45 are added, 46 refused. Words are trimmed and compared by case, so
    // " GIF " goes in as GIF beside the listed gif, while gif itself is refused as a duplicate.
    const struct {
        std::u16string typed;
        std::string alerts;
        std::u16string added;  // empty: nothing changed
    } cases[] = {
        {u"", "prnc7", u""},
        {u"  \n", "prnc7", u""},
        {std::u16string(46, u'w'), "prnc6", u""},
        {u"gif", "prnc1", u""},
        {u"R2D2", "prnc8", u""},
        {u"-dash", "prnc9", u""},
        {u" GIF ", "", u"GIF"},
        {std::u16string(45, u'w'), "", std::u16string(45, u'w')},
    };
    for (const auto &c : cases) {
        // Taken anew for each case, because words added by earlier cases stay in the list.
        const std::string before = rows();
        // Gives a refused Add a known selection to leave alone, and an accepted one a selection to
        // move away from.
        EdList_Select(list.get(), rowOf(u"Tavix"));
        answer({});
        const int row = model->Add(c.typed);
        EXPECT_EQ(alerts(), c.alerts) << EditorNarrow(c.typed);
        if (c.added.empty()) {
            EXPECT_EQ(row, -1);
            EXPECT_EQ(rows(), before) << EditorNarrow(c.typed);
            EXPECT_EQ(EdList_Selected(list.get()), rowOf(u"Tavix")) << "selection unchanged";
        } else {
            EXPECT_EQ(row, rowOf(c.added));
            // Tavix must be deselected, which does not come by itself in a list that allows
            // several selected rows.
            EXPECT_EQ(EdList_SelectedRows(list.get()), std::vector<int>{row});
            EXPECT_EQ(EdList_TextAt(list.get(), row), u"");
        }
    }
}

TEST_F(PronunciationException, ApplyKeepsThePronunciationWithinItsLimit) {
    const int gif = rowOf(u"gif");
    EdList_Select(list.get(), gif);
    answer({});
    // One unit over the limit that Add has for words; the alert is the same and the row keeps its
    // old pronunciation.
    EXPECT_EQ(model->Apply(std::u16string(46, u'p')), -1);
    EXPECT_EQ(alerts(), "prnc6");
    EXPECT_EQ(EditorNarrow(EdList_TextAt(list.get(), gif)), "jiff");

    EXPECT_EQ(model->Apply(u" ghif "), gif);
    EXPECT_EQ(EditorNarrow(EdList_TextAt(list.get(), gif)), " ghif ") << "not trimmed";
    EXPECT_EQ(EdList_Selected(list.get()), gif);

    // After deleting the selected rows Apply stores nothing.
    EXPECT_TRUE(model->Delete());
    EXPECT_EQ(model->Apply(u"lost"), -1);
    EXPECT_EQ(rows(), "Tavix|tah vix");
}

TEST_F(PronunciationException, DeleteRemovesEverySelectedRowWithoutAQuestion) {
    model->Add(u"cache");
    // Drops the selection that Add made, so that exactly cache and Tavix are selected and gif
    // survives.
    list->deselectAll();
    EdList_Select(list.get(), rowOf(u"cache"));
    list->selectRow(rowOf(u"Tavix"));
    answer({});
    EXPECT_TRUE(model->Delete());
    EXPECT_EQ(alerts(), "");
    EXPECT_EQ(rows(), "gif|jiff");
    EXPECT_FALSE(model->Delete()) << "nothing selected";
}

TEST_F(PronunciationException, OkReplacesTheExceptionsAndCancelDoesNot) {
    model->Add(u"Nguyen");  // no pronunciation
    EdList_Select(list.get(), rowOf(u"gif"));
    model->Delete();
    EXPECT_EQ(stored(), "gif|jiff Tavix|tah vix") << "nothing before OK";
    model->Ok();
    // Ok replaces the whole set: the deleted gif is gone, and Nguyen is stored although it has no
    // pronunciation.
    EXPECT_EQ(stored(), "Nguyen| Tavix|tah vix");

    // Cancel amounts to dropping the model without calling Ok; the row added to the list must not
    // reach the vocabulary.
    PronunciationExceptionModel cancelled(list.get());
    cancelled.Add(u"other");
    EXPECT_EQ(stored(), "Nguyen| Tavix|tah vix");
}

TEST_F(PronunciationException, ExportThenImport) {
    model->Add(u"Nguyen");
    ASSERT_EQ(model->Export(file("out.pnx")), 1);
    // The byte order mark of little-endian UTF-16.
    EXPECT_EQ(TestReadFile(path("out.pnx")).substr(0, 2), "\xFF\xFE");
    // With the list emptied, the rows compared below can come from the file alone.
    EdList_Clear(list.get());
    EXPECT_EQ(model->Import(file("out.pnx")), 3);
    EXPECT_EQ(rows(), "gif|jiff Nguyen Tavix|tah vix");

    // A line without a second field keeps a listed pronunciation; an empty
    // second field removes it; four fields end the import.
    ASSERT_TRUE(
        TestWriteFile(path("b.pnx"), "Vocalimbre!1.0\ngif\nTavix,\nnew,nu\nbad,a,b,c\nlate,x\n"));
    // The count includes the line that ends the import: gif, Tavix, new and bad make 4, and late
    // is not reached. Nguyen is not in the file and stays, so an import merges into the list.
    EXPECT_EQ(model->Import(file("b.pnx")), 4);
    EXPECT_EQ(rows(), "gif|jiff new|nu Nguyen Tavix");
}

TEST_F(PronunciationException, ImportRefusals) {
    ASSERT_TRUE(TestWriteFile(path("v3.pnx"), "Vocalimbre!3.0\nnew,nu\n"));
    ASSERT_TRUE(TestWriteFile(path("nohdr.pnx"), "Vocalimbre 2.0\nnew,nu\n"));
    // A header with another version number raises pron5, while one without the exclamation mark is
    // refused silently. The last case passes a folder where a file is expected.
    const struct {
        QString path;
        std::string alerts;
    } cases[] = {
        {file("v3.pnx"), "pron5"},
        {file("nohdr.pnx"), ""},
        {file("missing.pnx"), "File1"},
        {QString::fromStdString(m_folder.path()), "File2"},
    };
    for (const auto &c : cases) {
        answer({});
        EXPECT_EQ(model->Import(c.path), -1) << c.alerts;
        EXPECT_EQ(alerts(), c.alerts);
        EXPECT_EQ(rows(), kFilled);
    }
}

}  // namespace
