// Tests of ui/widgets/Appreviations.cpp over a small vocabulary with two
// abbreviations: filling, Add's and Rename's rules, the expansion field's
// limit and line breaks, the questions, OK's replacement of the
// vocabulary's abbreviations (and its refusal), Cancel, import and export.
#include "ui/widgets/Appreviations.h"

#include <gtest/gtest.h>

#include "store/TVXDictManGate.h"
#include "tests/ui/fixtures/EditorFixture.h"

namespace {

// Seeds the vocabulary with two abbreviations and fills the list from it through the model. Tests
// then edit the list and compare two views: rows() for the list and stored() for the vocabulary,
// which changes only when Ok succeeds.
class Appreviations : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        ASSERT_EQ(TVXDictMan_AbbvExAdd(TestWide(u"asap"), TestWide(u"as soon as possible")), 1);
        ASSERT_EQ(TVXDictMan_AbbvExAdd(TestWide(u"addr"), TestWide(u"1 Main St<ENTER>Town")), 1);
        // Created after the seeding, because Fill reads what the vocabulary holds at that moment.
        model = std::make_unique<AppreviationsModel>(list.get());
        model->Fill();
    }
    void TearDown() override {
        // The model was given a plain pointer to the base fixture's list, so it goes before the
        // base is torn down.
        model.reset();
        EditorFixture::TearDown();
    }

    // The vocabulary's abbreviations as "abbreviation|expansion ...".
    static std::string stored() {
        // Reads the vocabulary directly and not the list, so a test can tell an edit still pending
        // in the list from one that was stored.
        std::string out;
        for (int i = 0; i < TVXDictMan_AbbvExGetAbbvCount(); ++i)
            out += (out.empty() ? "" : " ") + FixtureNarrow(TVXDictMan_AbbvExGetAbbvAt(i)) + "|" +
                   FixtureNarrow(TVXDictMan_AbbvExGetExpAt(i));
        return out;
    }

    std::unique_ptr<AppreviationsModel> model;
};

// The rows right after Fill, also used as the "nothing changed" value. addr comes first although
// asap was added first.
const char kFilled[] = "addr|1 Main St<ENTER>Town asap|as soon as possible";

TEST_F(Appreviations, FillListsTheVocabularysAbbreviations) {
    EXPECT_EQ(rows(), kFilled);
    EXPECT_FALSE(model->Dirty());
    // The list keeps a line break as the <ENTER> token; the edit field gets a real newline.
    EXPECT_EQ(EditorNarrow(model->FieldTextOf(rowOf(u"addr"))), "1 Main St\nTown");
    EXPECT_EQ(model->FieldTextOf(-1), u"");
}

// The limit is 45 characters: 45 are accepted, while 46 give the same alert as an empty name.
// Outer blanks and line breaks are trimmed first, so " brb\r\n" becomes brb. Case matters, so ASAP
// can stand beside asap.
TEST_F(Appreviations, AddRules) {
    const struct {
        std::u16string typed;
        std::string alerts;
        int added;
        std::u16string selected;  // empty: nothing added or selected
    } cases[] = {
        {u"", "abbv1", 0, u""},
        {u" \n ", "abbv1", 0, u""},
        {std::u16string(46, u'a'), "abbv1", 0, u""},
        {std::u16string(45, u'a'), "", 1, std::u16string(45, u'a')},
        {u"asap", "abbv2", 0, u"asap"},
        {u"ASAP", "", 1, u"ASAP"},
        {u" brb\r\n", "", 1, u"brb"},
        {u"b4", "myWord3", 0, u""},
        {u".x", "myWord2", 0, u""},
    };
    for (const auto &c : cases) {
        const int before = EdList_Count(list.get());
        // Rows added by earlier cases stay in the list. Clearing the selection makes sure a row
        // selected after Add was selected by this call.
        list->deselectAll();
        answer({});
        const int row = model->Add(c.typed);
        EXPECT_EQ(alerts(), c.alerts) << EditorNarrow(c.typed);
        EXPECT_EQ(EdList_Count(list.get()) - before, c.added) << EditorNarrow(c.typed);
        // The row is looked up after Add, since an insertion can shift the others. A duplicate
        // adds nothing but still returns and selects the existing row.
        EXPECT_EQ(row, c.selected.empty() ? -1 : rowOf(c.selected)) << EditorNarrow(c.typed);
        EXPECT_EQ(EdList_Selected(list.get()), row) << EditorNarrow(c.typed);
    }
    EXPECT_EQ(EditorNarrow(EdList_TextAt(list.get(), rowOf(u"asap"))), "as soon as possible")
        << "adding a listed abbreviation keeps its expansion";
}

TEST_F(Appreviations, TheExpansionFieldKeeps500CharactersAndCountsThem) {
    const std::u16string typed(501, u'e');
    // ExpansionTyped returns the text the field should show, here cut from 501 to 500 characters,
    // and marks the model as changed.
    const std::u16string shown = model->ExpansionTyped(typed);
    EXPECT_EQ(shown.size(), 500u);
    EXPECT_TRUE(model->Dirty());
    EXPECT_EQ(EditorNarrow(AppreviationsModel::CounterText(shown)), "500/500");
    EXPECT_EQ(EditorNarrow(AppreviationsModel::CounterText(u"")), "0/500");
}

TEST_F(Appreviations, ApplyStoresLineBreaksAsTokens) {
    list->deselectAll();
    // Without a selected row there is nothing to write to, so Apply reports false.
    EXPECT_FALSE(model->Apply(u"nowhere"));

    const int addr = rowOf(u"addr");
    EdList_Select(list.get(), addr);
    // Makes the model dirty first, so that the check after Apply proves the flag was cleared.
    model->ExpansionTyped(u"x");
    // CR LF, a lone CR and a lone LF each become one <ENTER>, so this text gives three tokens and
    // not four.
    EXPECT_TRUE(model->Apply(u"1 Main St\r\nTown\rShire\nEarth"));
    EXPECT_FALSE(model->Dirty());
    EXPECT_EQ(EditorNarrow(EdList_TextAt(list.get(), addr)),
              "1 Main St<ENTER>Town<ENTER>Shire<ENTER>Earth");
    EXPECT_EQ(EditorNarrow(model->FieldTextOf(addr)), "1 Main St\nTown\nShire\nEarth");
    EXPECT_EQ(EdList_Selected(list.get()), addr) << "the row stays selected";

    EXPECT_TRUE(model->Apply(u""));
    EXPECT_EQ(EdList_TextAt(list.get(), addr), u"") << "an empty field removes the expansion";
}

// Every case renames the asap row. A name held by another row is refused, but its own name, even
// with blanks around it, closes without an alert. The case that really renames the row must stay
// last, because the loop looks up asap each time.
TEST_F(Appreviations, RenameRules) {
    const struct {
        std::u16string to;
        std::string alerts;
        bool closes;
        std::string rows;
    } cases[] = {
        {u"addr", "abbv2", false, kFilled},
        {u" asap ", "", true, kFilled},
        {u"", "abbv1", false, kFilled},
        {u"x1", "myWord3", false, kFilled},
        {u"soon", "", true, "addr|1 Main St<ENTER>Town soon|as soon as possible"},
    };
    for (const auto &c : cases) {
        answer({});
        int newRow = -2;
        const int asap = rowOf(u"asap");
        EXPECT_EQ(model->Rename(asap, c.to, &newRow), c.closes) << EditorNarrow(c.to);
        EXPECT_EQ(alerts(), c.alerts) << EditorNarrow(c.to);
        EXPECT_EQ(rows(), c.rows) << EditorNarrow(c.to);
    }
    EXPECT_EQ(EdList_Selected(list.get()), rowOf(u"soon"));
}

TEST_F(Appreviations, DeleteAsksAndRemovesTheSelectedRows) {
    list->setAllowMultipleSelection(true);
    // No comes first, since it leaves the rows in place for the Yes round.
    const struct {
        int button;  // 0 Yes, 1 No
        std::string rows;
    } cases[] = {{1, kFilled}, {0, ""}};
    for (const auto &c : cases) {
        list->selectAll();
        model->ExpansionTyped(u"typed");
        answer({c.button});
        EXPECT_EQ(model->Delete(), c.button == 0);
        EXPECT_EQ(alerts(), "abbv4");
        EXPECT_EQ(rows(), c.rows);
        // Deleting drops the unsaved typing along with the rows; answering No keeps it pending.
        EXPECT_EQ(model->Dirty(), c.button != 0);
    }
    answer({});
    EXPECT_FALSE(model->Delete());
    EXPECT_EQ(alerts(), "") << "no question without selected rows";
}

// Both answers settle the pending edit: the call returns true and the dirty flag is cleared. Yes
// stores the text with its raw newline, unlike Apply, which writes <ENTER>.
TEST_F(Appreviations, KeepChangesStoresTheFieldAsItStands) {
    const int asap = rowOf(u"asap");
    const struct {
        int button;
        std::string text;
    } cases[] = {{1, "as soon as possible"}, {0, "as soon\nas can be"}};
    for (const auto &c : cases) {
        EdList_Select(list.get(), asap);
        model->ExpansionTyped(u"as soon\nas can be");
        answer({c.button});
        EXPECT_TRUE(model->KeepChanges(u"as soon\nas can be"));
        EXPECT_EQ(alerts(), "abbv11");
        EXPECT_EQ(EditorNarrow(EdList_TextAt(list.get(), asap)), c.text);
        EXPECT_FALSE(model->Dirty());
    }
    answer({});
    // Nothing is pending after the loop, so no question is asked and the text passed in is
    // ignored.
    EXPECT_FALSE(model->KeepChanges(u"anything"));
    EXPECT_EQ(alerts(), "");
}

TEST_F(Appreviations, OkReplacesTheVocabularysAbbreviations) {
    const std::string before = stored();
    ASSERT_GE(model->Add(u"brb"), 0);
    answer({});
    // One abbreviation without an expansion blocks the whole replacement, so the vocabulary isn't
    // left partly updated.
    EXPECT_FALSE(model->Ok(u"")) << "brb has no expansion";
    EXPECT_EQ(alerts(), "abbv12");
    EXPECT_EQ(MsgBoxScript_Asked()[0].informative, Loc_Text("abbv13").toStdString());
    EXPECT_EQ(stored(), before) << "nothing reached the vocabulary";

    EdList_Select(list.get(), rowOf(u"brb"));
    model->ExpansionTyped(u"be right back");
    answer({0});  // keep the typed expansion
    EdList_Select(list.get(), rowOf(u"asap"));
    ASSERT_TRUE(EdList_Remove(list.get(), rowOf(u"asap")));
    // Ok puts the pending text into the selected row, so brb has to be selected again after asap
    // is removed.
    EdList_Select(list.get(), rowOf(u"brb"));
    EXPECT_TRUE(model->Ok(u"be right\nback"));
    // The text given to Ok wins over the earlier typed "be right back". asap is gone because the
    // list replaces the stored set and isn't merged into it.
    EXPECT_EQ(stored(), "addr|1 Main St<ENTER>Town brb|be right\nback");
}

TEST_F(Appreviations, CancelLeavesTheVocabularyAsItWas) {
    const std::string before = stored();
    model->Add(u"brb");
    EdList_Select(list.get(), rowOf(u"addr"));
    model->Apply(u"changed");
    // Cancel is dropping the model and the list without calling Ok; Add and Apply have only
    // touched the list.
    model.reset();
    list.reset();
    EXPECT_EQ(stored(), before);
}

TEST_F(Appreviations, ExportThenImportGivesTheSameAbbreviations) {
    ASSERT_EQ(model->Export(file("out.abb")), 1);
    // Emptied so that the rows checked next can only come from the file.
    EdList_Clear(list.get());
    EXPECT_EQ(model->Import(file("out.abb")), 2);
    EXPECT_EQ(rows(), "addr|1 Main St\r\nTown asap|as soon as possible")
        << "each line break arrives as CR LF";

    // A listed abbreviation takes the imported expansion.
    ASSERT_TRUE(TestWriteFile(path("b.abb"), "Grovinex!1.0\nasap,right now\n"));
    // The result counts the entries read, including one that only replaces the expansion of a
    // listed abbreviation.
    EXPECT_EQ(model->Import(file("b.abb")), 1);
    EXPECT_EQ(EditorNarrow(EdList_TextAt(list.get(), rowOf(u"asap"))), "right now");
}

// A refused import returns -1 and leaves the rows as they were, whether the header's version, a
// missing file or a folder path is the cause. A failed export returns 0 instead.
TEST_F(Appreviations, ImportRefusals) {
    ASSERT_TRUE(TestWriteFile(path("v3.abb"), "Grovinex!3.0\nnew,thing\n"));
    const struct {
        QString path;
        std::string alerts;
    } cases[] = {
        {file("v3.abb"), "abbv3"},
        {file("missing.abb"), "File1"},
        {QString::fromStdString(m_folder.path()), "File2"},
    };
    for (const auto &c : cases) {
        answer({});
        EXPECT_EQ(model->Import(c.path), -1) << c.alerts;
        EXPECT_EQ(alerts(), c.alerts);
        EXPECT_EQ(rows(), kFilled) << c.alerts;
    }
    answer({});
    EXPECT_EQ(model->Export(QString::fromStdString(m_folder.path())), 0);
    EXPECT_EQ(alerts(), "File2");
}

}  // namespace
