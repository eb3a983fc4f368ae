// The new-user wizard's logic: it makes a new user vocabulary from a
// vocabulary template. Four pages - a welcome, the template (grouped by
// language, with phonetic prediction offered for English and French), the
// voice (tried on a copy of the speech engine) and the last page, whose Next
// finishes - then, after the window closed, the finishing: a save panel for
// the new file's name, the template loaded, the choices written into its
// settings, the pronunciation exceptions of the voice and of the main
// dictionary merged, the result saved under the new name and kept loaded.
//
// Templates are the vocabulary files with extension "vct" in the folder of
// main dictionaries (PFAGT_GetDictionaryPath) whose template flag is set.
// Pronunciation-exception files ("pxn") lie beside the template, named after
// the voice in use and after the main dictionary (without its extension).
//
// Design: NewUserWizard holds the pages' state and is what the window
// (NewUserWizardView.h) shows; it owns the speech facade's clone mode from
// the first showing of the voice page until the last page's Next (the copy
// is kept) or its destruction (the copy is discarded). NUW_Finish runs the
// finishing from the recorded choices and reports every failure by alert.
// A finishing that fails after the template was loaded does not leave the
// template loaded under its own path (a later save would write into the
// template): the vocabulary loaded before is loaded again from its file.
// Main thread only.
#pragma once

#include <string>
#include <vector>

// One template, as its file describes it.
struct NUWTemplate {
    std::u16string path;           // full path, at most 255 units
    std::u16string languageTitle;  // title of its language group
    std::u16string shortDesc;      // at most 127 units: the outline's text
    std::u16string longDesc;       // at most 511 units: the description field
    std::u16string language;       // language name, at most 63 units ("USEnglish")
};

// The templates of one language title, in file-name order.
struct NUWGroup {
    std::u16string title;
    std::vector<NUWTemplate> templates;
    bool expanded = false;  // shown open in the outline
};

// What the pages chose: the finishing's input.
struct NUWChoices {
    std::u16string templatePath;  // empty: none chosen
    std::u16string language;      // the template's language name
    std::u16string voice;         // empty: the default voice
    bool phonetic = false;        // setting 83
};

// The finishing's outcome.
enum NUWResult {
    kNUWMade = 0,        // saved under the new name and loaded
    kNUWNothingChosen,   // no template was chosen: nothing happened
    kNUWPanelCancelled,  // the save panel was cancelled: nothing happened
    kNUWNameRefused,     // a folder or a path over 255 units ("File2", "File7")
    kNUWLoadFailed,      // the template did not load (the load code's key)
    kNUWSettingsFailed,  // a choice could not be stored ("NewUser_Settings")
    kNUWSaveFailed,      // the save failed (the save code's key)
};

// The title of a language name's group (case ignored): "English(Canadian)",
// "English(UK)", "English(US)", "Español", "Français(Canadien)",
// "Français(Européen)", "Deutsch"; "??(??)" for any other name.
std::u16string NUW_LanguageTitle(const std::u16string &language);

// The place of a group title in the outline: 1 to 7 in the order above,
// 8 for any other title, so that unknown languages come last.
int NUW_LanguageOrder(const std::u16string &title);

// Whether phonetic prediction is offered for a language name: it contains
// "english" or "french" (case ignored).
bool NUW_OffersPhonetic(const std::u16string &language);

// The templates of folder, grouped by language title (groups matched
// without regard to case) and sorted by NUW_LanguageOrder; within a group in
// file-name order. Entries that are no files, have another extension, a
// path over 255 units, an unreadable description or no template flag are
// left out. Empty when the folder cannot be listed.
std::vector<NUWGroup> NUW_ListTemplates(const std::u16string &folder);

class NewUserWizard {
public:
    enum Page { kPageWelcome = 0, kPageTemplate, kPageVoice, kPageLast, kPageCount };

    NewUserWizard();
    // Ends clone mode discarding the copy when this wizard began it and the
    // last page's Next did not end it.
    ~NewUserWizard();
    NewUserWizard(const NewUserWizard &) = delete;
    NewUserWizard &operator=(const NewUserWizard &) = delete;

    int CurrentPage() const { return m_page; }
    // Whether Next is usable: on the template page only with a template
    // selected; always on the other pages.
    bool NextEnabled() const;
    // Next: records the template page's or the voice page's choice and goes
    // on. On the last page it ends clone mode keeping the copy (the tried
    // voice becomes the engine in use) and answers true: the wizard is done
    // and Choices() holds what to finish. False otherwise, also when Next is
    // not enabled (nothing happens then).
    bool Next();
    // Cancel on any page: forgets the choices and ends clone mode discarding
    // the copy.
    void Cancel();
    const NUWChoices &Choices() const { return m_choices; }

    // ---- template page ---------------------------------------------------

    // Lists the templates of the main dictionaries' folder (or of folder)
    // the first time only; later calls keep the list and the selection.
    void FillTemplates();
    void FillTemplatesFrom(const std::u16string &folder);
    const std::vector<NUWGroup> &Groups() const { return m_groups; }
    // Selects template index of group (index -1: the group itself; group -1:
    // nothing). Selecting a group opens it and closes every other group.
    // Indexes outside the tree select nothing.
    void Select(int group, int index);
    int SelectedGroup() const { return m_group; }
    int SelectedIndex() const { return m_index; }
    // The selected template, null for a group or nothing.
    const NUWTemplate *SelectedTemplate() const;
    // A double click on a group opens or closes it.
    void ToggleGroup(int group);
    // The selected template's long description; empty otherwise.
    std::u16string Description() const;
    // The phonetic-prediction box: shown only for a template whose language
    // NUW_OffersPhonetic; its tick counts only while shown.
    bool PhoneticVisible() const;
    bool PhoneticChecked() const { return m_phoneticTicked; }
    void SetPhoneticChecked(bool on) { m_phoneticTicked = on; }

    // ---- voice page ------------------------------------------------------

    // The first time only: starts clone mode unless it is on, chooses the
    // best voice for the template's language, lists the voices (Acapela
    // voices with the mark " (Acapela)"), takes the sample text, cancels any
    // speech and selects the voice in use. Without the speech facade the
    // list stays empty and the voice chosen is the default one.
    // The list holds the voices of the template's language (US English
    // without a template) and, when there are others, a last entry
    // moreTitle that shows them all; without a voice of that language, or
    // when the voice in use is another, all voices show at once, those of
    // the language first.
    void FillVoices(const std::u16string &sample,
                    const std::u16string &moreTitle = u"More voices\u2026");
    const std::vector<std::u16string> &VoiceTitles() const { return m_voiceTitles; }
    // The entry that shows the other voices, -1 when the list has none.
    int MoreVoicesEntry() const { return m_moreEntry; }
    // The entry of the voice in use, -1 when the list does not hold it.
    int SelectedVoice() const;
    // Sets the voice of entry index (its title less the mark); a refusal
    // keeps the voice as it was. The more-voices entry adds the other
    // voices to the list behind those of the language instead.
    void ChooseVoice(int index);
    const std::u16string &SampleText() const { return m_sample; }
    void SetSampleText(const std::u16string &text) { m_sample = text; }
    // Speaks the sample text (at most 255 units); false when refused.
    bool Try();

private:
    void endClone(bool keep);

    int m_page = kPageWelcome;
    NUWChoices m_choices;
    std::vector<NUWGroup> m_groups;
    bool m_templatesFilled = false;
    int m_group = -1;  // selected group, -1 none
    int m_index = -1;  // selected template in it, -1 the group itself
    bool m_phoneticTicked = false;
    void ShowAllVoices();

    std::vector<std::u16string> m_voiceTitles;
    std::vector<std::u16string> m_otherVoices;  // not listed until asked for
    int m_moreEntry = -1;                       // entry showing the others, -1 none
    std::u16string m_sample;
    bool m_voicesFilled = false;
    bool m_inClone = false;  // this wizard began clone mode and it is still on
};

// The finishing (see above). Nothing happens without a template. The save
// panel proposes the user's login name with extension "vxv" in the
// vocabulary folder, which is made when missing; a chosen name without
// that extension gets it. Load codes show "File1", "File4", "File6",
// "File5" for 1 to 4 and "File7" otherwise, with the template path; save
// codes "File9" for 5, "File10" for 6 and "File7" otherwise, with the new
// path. An exception file that exists but cannot be merged is reported
// ("NewUser_Pxn", with its path) and the finishing goes on without it; a
// missing one is only traced. After success the toolbar shows the new name
// and the settings are applied when the logic controller runs.
int NUW_Finish(const NUWChoices &choices);

// How long the progress panel stays at 100 before it closes, in
// milliseconds (default 1000; tests use 0). The wait serves the panel's
// drawing but takes no user input.
void NUW_SetFinalPause(int milliseconds);
