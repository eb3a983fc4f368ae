// The new-user wizard's logic and its finishing: see NewUserWizard.h.
#include "ui/widgets/NewUserWizard.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QString>
#include <QTimer>
#include <algorithm>

#include "MapCommon/Dbg.h"
#include "MapCommon/msgbox/MsgBox.h"
#include "controller/agent/PFAGTServices.h"
#include "controller/settings/LgkCtrlSettingTable.h"
#include "controller/settings/LgkCtrlSettings.h"
#include "controller/speech/TVXTTS.h"
#include "platform/PlatFile.h"
#include "platform/PlatFolders.h"
#include "platform/PlatProcess.h"
#include "store/PrncEx.h"
#include "store/TVXDict.h"
#include "store/TVXDictManFile.h"
#include "store/TVXDictManProps.h"
#include "store/TVXDictManWords.h"
#include "store/TVXDiskMan.h"
#include "ui/logic/FilePanel.h"
#include "ui/logic/UILink.h"
#include "ui/widgets/OptionsMenu.h"

static struct {
    bool loadPhase;           // the first progress switch: the load's share counts
    bool savePhase;           // the second: the save runs, 50 is already done
    MsgBoxProgress *panel;    // the finishing's progress panel, null outside it
    int finalPauseMs = 1000;  // how long the panel stays at 100
} s;

namespace {

// Longest path the store takes, in UTF-16 units.
const int kMaxPathUnits = 255;
// Longest template file name listed, in UTF-16 units.
const int kMaxNameUnits = 510;
// Text limits of a template's description (units, without terminator).
const int kLanguageUnits = 63, kShortUnits = 127, kLongUnits = 511;
// Longest voice name kept, in units.
const int kVoiceUnits = 63;
// Longest sample text spoken, in units.
const int kSampleUnits = 255;
// The exception files' version.
const unsigned kPxnVersion = 100;

const char16_t kAcapelaMark[] = u" (Acapela)";
// "??(??)", written so that no trigraph is seen.
const char16_t kUnknownTitle[] = u"?\?(?\?)";

struct LanguageRow {
    const char16_t *name, *title;
};
// In their order in the outline.
const LanguageRow kLanguages[] = {
    {u"CdnEnglish", u"English(Canadian)"},
    {u"UKEnglish", u"English(UK)"},
    {u"USEnglish", u"English(US)"},
    {u"SpanishA", u"Espa\u00f1ol"},
    {u"CdnFrench", u"Fran\u00e7ais(Canadien)"},
    {u"EurFrench", u"Fran\u00e7ais(Europ\u00e9en)"},
    {u"German", u"Deutsch"},
};
const int kLanguageCount = (int)(sizeof kLanguages / sizeof kLanguages[0]);

QString qtext(const std::u16string &text) {
    return QString::fromUtf16(text.data(), (qsizetype)text.size());
}

std::u16string wide(const QString &text) {
    return std::u16string(reinterpret_cast<const char16_t *>(text.utf16()), (size_t)text.size());
}

std::u16string wide(const unsigned short *text) {
    return text != nullptr ? std::u16string(reinterpret_cast<const char16_t *>(text))
                           : std::u16string();
}

const unsigned short *units(const std::u16string &text) {
    return reinterpret_cast<const unsigned short *>(text.c_str());
}

bool sameIgnoringCase(const std::u16string &a, const std::u16string &b) {
    return qtext(a).compare(qtext(b), Qt::CaseInsensitive) == 0;
}

// Copies path into out (kMaxPathUnits + 1 units); false when it does not fit.
bool toUnits(const QString &path, unsigned short *out) {
    if (path.isEmpty() || path.size() > kMaxPathUnits) return false;
    for (int i = 0; i < path.size(); ++i) out[i] = path.at(i).unicode();
    out[path.size()] = 0;
    return true;
}

void showKey(const char *key, const QString &informative) {
    const QByteArray info = informative.toUtf8();
    MsgBox_Ok(key, informative.isEmpty() ? nullptr : info.constData());
}

// The user's home folder; "/" when it cannot be determined.
QString homeFolder() {
    char home[kPlatFileMaxPathBytes];
    if (PlatFolders_Get(kPlatFolderHome, home, sizeof home) != 0 || home[0] == '\0')
        return QStringLiteral("/");
    return QString::fromUtf8(home);
}

QString vocabFolder() {
    unsigned short buffer[kMaxPathUnits + 1];
    if (PFAGT_GetVocabularyFolderPath(buffer, kMaxPathUnits))
        return QString::fromUtf16((const char16_t *)buffer);
    return homeFolder() + QStringLiteral("/Documents/Tavix");
}

QString dictionaryFolder() {
    unsigned short buffer[kMaxPathUnits + 1];
    if (PFAGT_GetDictionaryPath(buffer, kMaxPathUnits))
        return QString::fromUtf16((const char16_t *)buffer);
    return QString();
}

// The store's progress call-out while finishing: the load shows 0 (its
// switch stays off), the save 50 to 100.
void updateProgress(unsigned long percent, const void *panel) {
    if (panel == nullptr) return;
    unsigned long shown = s.loadPhase ? percent * 50 / 100 : 0;
    if (s.savePhase) shown += 50;
    MsgBox_ProgressBoxSetPercent((MsgBoxProgress *)panel, (int)std::min(shown, 100ul));
}

// A new vocabulary's file name always has the extension "vxv".
QString withVocabSuffix(const QString &chosen) {
    if (FilePanel_Suffix(chosen).compare(QLatin1String("vxv"), Qt::CaseInsensitive) == 0)
        return chosen;
    return chosen + QStringLiteral(".vxv");
}

// A name that can stand as one file name in a folder (a voice's or a
// dictionary's name is not ours to trust with separators).
bool plainFileName(const QString &name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// Merges the exception file "<folder>/<name>.pxn" when it exists; what
// names it in the trace ("TTS voice", "dictionary"). False only when a file
// that exists could not be merged (it is reported).
bool mergeExceptions(const QString &folder, const QString &name, const char *what) {
    if (!plainFileName(name)) {
        Dbg1("NewUsrWzrd_SaveVocab > no pxn file name for %s\n", what);
        return true;
    }
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".pxn");
    const QByteArray shown = path.toUtf8();
    unsigned short pathUnits[kMaxPathUnits + 1];
    if (!PlatFile_Kind(path.toUtf8().constData()) == kPlatFileRegular ||
        !toUnits(path, pathUnits)) {
        Dbg1("NewUsrWzrd_SaveVocab > pxn file for %s not found at: %s\n", what, shown.constData());
        return true;
    }
    if (!PrncEx_Merge(pathUnits, nullptr, kPxnVersion, nullptr)) {
        Dbg1("NewUsrWzrd_SaveVocab > [Failed] pxn file for %s not merged: %s\n", what,
             shown.constData());
        showKey("NewUser_Pxn", path);
        return false;
    }
    Dbg1("NewUsrWzrd_SaveVocab > loaded pxn file for %s at: %s\n", what, shown.constData());
    return true;
}

// The exception files of the voice in use (else the default voice of the
// vocabulary's language) and of the main dictionary, from the template's
// folder.
void mergeAllExceptions(const std::u16string &templatePath) {
    const QString folder = QFileInfo(qtext(templatePath)).absolutePath();
    QString voice = qtext(wide(TVXTTS_GetVoice()));
    if (voice.isEmpty()) {
        unsigned short buffer[kVoiceUnits + 1] = {0};
        const unsigned short *language = TVXDictMan_GetLanguage();
        if (language != nullptr &&
            UIL_GetDefaultTTSVoiceForLanguage(language, buffer, kVoiceUnits + 1))
            voice = QString::fromUtf16((const char16_t *)buffer);
    }
    mergeExceptions(folder, voice, "TTS voice");
    // The dictionary's name is its file name; the exceptions go by its base.
    QString dictionary = qtext(wide(TVXDict_GetName(TVXDictMan_GetMainDict())));
    const int dot = dictionary.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) dictionary.truncate(dot);
    mergeExceptions(folder, dictionary, "dictionary");
}

// Writes the choices into the loaded vocabulary's settings; false (after
// the alert) when one cannot be stored. Without the speech facade there is
// no rate to keep: the setting is left to its default rather than 0.
bool storeChoices(const NUWChoices &choices) {
    const int rate = TVXTTS_IsInitialized() ? TVXTTS_GetRate() : 0;
    if (LgkCtrl_SetPropertyString(kLgkSetVoiceName, units(choices.voice), 1) &&
        (rate <= 0 || LgkCtrl_SetPropertyDWord(kLgkSetVoiceRate, rate, 1)) &&
        LgkCtrl_SetPropertyDWord(kLgkSetPhoneticPrediction, choices.phonetic ? 1 : 0, 1))
        return true;
    Dbg1("NewUsrWzrd_SaveVocab > [Failed] the choices could not be stored.\n");
    showKey("NewUser_Settings", QString());
    return false;
}

// After a failed finishing: loads the vocabulary that was loaded before
// (from its file) in place of the template; with none, or when it does
// not load, nothing stays loaded.
void restorePrevious(const QString &previous, const unsigned short *folder) {
    unsigned short path[kMaxPathUnits + 1];
    if (!previous.isEmpty() && toUnits(previous, path) && TVXDictMan_Load(path, folder) == 0) {
        UIL_VocabDidLoad();
        if (UIL_IsControllerInitialized()) UIL_ImplementCurrentSettings();
        PFAGT_UpdateToolbarVocabNameInTitle();
    } else {
        TVXDictMan_Unload();
        PFAGT_ClearToolbarVocabNameInTitle();
    }
    PFAGT_UpdateToolbarTopicList();
}

// Shows 100 for the final pause, then closes the panel and forgets the
// call-out.
void closeProgress() {
    MsgBox_ProgressBoxSetPercent(s.panel, 100);
    if (s.finalPauseMs > 0 && s.panel != nullptr) {
        QEventLoop loop;
        QTimer::singleShot(s.finalPauseMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    MsgBox_ProgressBoxHide(s.panel);
    s.loadPhase = s.savePhase = false;
    MsgBox_ProgressBoxSetPercent(s.panel, 0);
    TVXDictMan_SetProgressCallOut(nullptr, nullptr);
    MsgBox_ProgressBoxDispose(&s.panel);
}

}  // namespace

// ---------------------------------------------------------------------------
// Languages and the template list

std::u16string NUW_LanguageTitle(const std::u16string &language) {
    for (const LanguageRow &row : kLanguages)
        if (sameIgnoringCase(language, row.name)) return row.title;
    return kUnknownTitle;
}

int NUW_LanguageOrder(const std::u16string &title) {
    for (int i = 0; i < kLanguageCount; ++i)
        if (sameIgnoringCase(title, kLanguages[i].title)) return i + 1;
    return kLanguageCount + 1;
}

bool NUW_OffersPhonetic(const std::u16string &language) {
    const QString name = qtext(language);
    return name.contains(QLatin1String("english"), Qt::CaseInsensitive) ||
           name.contains(QLatin1String("french"), Qt::CaseInsensitive);
}

std::vector<NUWGroup> NUW_ListTemplates(const std::u16string &folder) {
    std::vector<NUWGroup> groups;
    const QByteArray folderBytes = qtext(folder).toUtf8();
    std::vector<std::string> names;
    if (folder.empty() || PlatFile_Kind(folderBytes.constData()) != kPlatFileFolder ||
        PlatFolders_ListFiles(folderBytes.constData(), &names) != 0) {
        Dbg1("NewUserWizard::fillTemplates > [Failed] cannot list the templates' folder.\n");
        return groups;
    }
    for (const std::string &fileName : names) {
        const QString name = QString::fromUtf8(fileName.c_str());
        if (FilePanel_Suffix(name).compare(QLatin1String("vct"), Qt::CaseInsensitive) != 0)
            continue;
        if (name.size() > kMaxNameUnits) continue;
        // The absolute, cleaned path (path text only).
        const QString entryPath =
            QFileInfo(qtext(folder) + QLatin1Char('/') + name).absoluteFilePath();
        unsigned short path[kMaxPathUnits + 1];
        if (!toUnits(entryPath, path)) continue;
        int isTemplate = 0;
        unsigned short language[kLanguageUnits + 1] = {0}, shortDesc[kShortUnits + 1] = {0},
                                                 longDesc[kLongUnits + 1] = {0};
        if (TVXDiskMan_ReadDictInfo(path, &isTemplate, nullptr, language, kLanguageUnits, shortDesc,
                                    kShortUnits, longDesc, kLongUnits) != 0 ||
            !isTemplate)
            continue;
        NUWTemplate item;
        item.path = wide(path);
        item.language = wide(language);
        item.languageTitle = NUW_LanguageTitle(item.language);
        item.shortDesc = wide(shortDesc);
        item.longDesc = wide(longDesc);
        auto group = std::find_if(groups.begin(), groups.end(), [&](const NUWGroup &g) {
            return sameIgnoringCase(g.title, item.languageTitle);
        });
        if (group == groups.end()) {
            groups.push_back(NUWGroup());
            groups.back().title = item.languageTitle;
            group = groups.end() - 1;
        }
        group->templates.push_back(item);
    }
    // Stable: groups of one place keep the order their first file had.
    std::stable_sort(groups.begin(), groups.end(), [](const NUWGroup &a, const NUWGroup &b) {
        return NUW_LanguageOrder(a.title) < NUW_LanguageOrder(b.title);
    });
    return groups;
}

// ---------------------------------------------------------------------------
// The pages

NewUserWizard::NewUserWizard() = default;

NewUserWizard::~NewUserWizard() { endClone(false); }

void NewUserWizard::endClone(bool keep) {
    if (!m_inClone) return;
    TVXTTS_CancelSpeak();
    TVXTTS_EndCloneMode(keep ? 1 : 0);
    m_inClone = false;
}

bool NewUserWizard::NextEnabled() const {
    return m_page != kPageTemplate || SelectedTemplate() != nullptr;
}

bool NewUserWizard::Next() {
    if (!NextEnabled()) return false;
    if (m_page == kPageTemplate) {
        const NUWTemplate *chosen = SelectedTemplate();
        m_choices.templatePath = chosen->path;
        m_choices.language = chosen->language;
        m_choices.phonetic = PhoneticVisible() && m_phoneticTicked;
    } else if (m_page == kPageVoice) {
        m_choices.voice = wide(TVXTTS_GetVoice()).substr(0, kVoiceUnits);
    }
    if (m_page + 1 < kPageCount) {
        ++m_page;
        return false;
    }
    endClone(true);
    return true;
}

void NewUserWizard::Cancel() {
    m_choices = NUWChoices();
    endClone(false);
}

void NewUserWizard::FillTemplates() {
    const QString folder = dictionaryFolder();
    FillTemplatesFrom(wide(folder));
}

void NewUserWizard::FillTemplatesFrom(const std::u16string &folder) {
    if (m_templatesFilled) return;
    m_templatesFilled = true;
    m_groups = NUW_ListTemplates(folder);
    Select(-1, -1);
}

const NUWTemplate *NewUserWizard::SelectedTemplate() const {
    if (m_group < 0 || m_index < 0) return nullptr;
    return &m_groups[m_group].templates[m_index];
}

void NewUserWizard::Select(int group, int index) {
    m_group = m_index = -1;
    if (group < 0 || group >= (int)m_groups.size()) return;
    if (index >= (int)m_groups[group].templates.size() || index < -1) return;
    m_group = group;
    m_index = index;
    if (index == -1) {
        for (size_t g = 0; g < m_groups.size(); ++g) m_groups[g].expanded = (int)g == group;
    } else {
        m_groups[group].expanded = true;
    }
}

void NewUserWizard::ToggleGroup(int group) {
    if (group < 0 || group >= (int)m_groups.size()) return;
    m_groups[group].expanded = !m_groups[group].expanded;
}

std::u16string NewUserWizard::Description() const {
    const NUWTemplate *chosen = SelectedTemplate();
    return chosen != nullptr ? chosen->longDesc : std::u16string();
}

bool NewUserWizard::PhoneticVisible() const {
    const NUWTemplate *chosen = SelectedTemplate();
    return chosen != nullptr && NUW_OffersPhonetic(chosen->language);
}

void NewUserWizard::FillVoices(const std::u16string &sample, const std::u16string &moreTitle) {
    if (m_voicesFilled) return;
    m_voicesFilled = true;
    m_sample = sample;
    if (!TVXTTS_IsInitialized()) return;
    if (!TVXTTS_IsInCloneMode()) {
        if (!TVXTTS_BeginCloneMode()) {
            Dbg1("NewUserWizard::fillVoices > [Failed] no copy of the speech engine.\n");
            return;
        }
        m_inClone = true;
    }
    if (!m_choices.language.empty()) TVXTTS_SetVoiceByLanguage(units(m_choices.language));
    const unsigned short *language =
        m_choices.language.empty() ? nullptr : units(m_choices.language);
    const int count = TVXTTS_GetNumVoices(0);
    for (int i = 0; i < count; ++i) {
        const unsigned short *name = TVXTTS_GetVoiceNameAt(i);
        if (name == nullptr) continue;
        std::u16string title = wide(name);
        int flag = 0;
        if (TVXTTS_IsAcapelaVoiceName(name, &flag)) title += kAcapelaMark;
        (TVXTTS_IsVoiceOfLanguage(name, language) ? m_voiceTitles : m_otherVoices).push_back(title);
    }
    // The voices of the vocabulary's language, and the others only when
    // asked for: all of them at once without a voice of that language, or
    // when the voice in use is another.
    if (m_voiceTitles.empty() || SelectedVoice() < 0) {
        ShowAllVoices();
    } else if (!m_otherVoices.empty()) {
        m_voiceTitles.push_back(moreTitle);
        m_moreEntry = (int)m_voiceTitles.size() - 1;
    }
    TVXTTS_CancelSpeak();
}

void NewUserWizard::ShowAllVoices() {
    if (m_moreEntry >= 0) m_voiceTitles.erase(m_voiceTitles.begin() + m_moreEntry);
    m_moreEntry = -1;
    m_voiceTitles.insert(m_voiceTitles.end(), m_otherVoices.begin(), m_otherVoices.end());
    m_otherVoices.clear();
}

int NewUserWizard::SelectedVoice() const {
    const std::u16string voice = wide(TVXTTS_GetVoice());
    if (voice.empty()) return -1;
    for (size_t i = 0; i < m_voiceTitles.size(); ++i) {
        const std::u16string &title = m_voiceTitles[i];
        if ((int)i != m_moreEntry && title.substr(0, title.find(kAcapelaMark)) == voice)
            return (int)i;
    }
    return -1;
}

void NewUserWizard::ChooseVoice(int index) {
    if (index < 0 || index >= (int)m_voiceTitles.size()) return;
    if (index == m_moreEntry) {
        ShowAllVoices();
        return;
    }
    const std::u16string &title = m_voiceTitles[index];
    const std::u16string name = title.substr(0, title.find(kAcapelaMark));
    if (name.empty() || !TVXTTS_SetVoice(units(name)))
        Dbg1("NewUserWizard::IBA_onVoiceList > [Failed] the voice was refused.\n");
}

bool NewUserWizard::Try() {
    if (!TVXTTS_IsInitialized()) return false;
    return TVXTTS_Speak(units(m_sample.substr(0, kSampleUnits))) != 0;
}

// ---------------------------------------------------------------------------
// Finishing

void NUW_SetFinalPause(int milliseconds) { s.finalPauseMs = std::max(0, milliseconds); }

int NUW_Finish(const NUWChoices &choices) {
    s.loadPhase = s.savePhase = false;
    unsigned short templatePath[kMaxPathUnits + 1];
    if (choices.templatePath.empty()) return kNUWNothingChosen;

    const QString folder = vocabFolder();
    if (PlatFolders_Make(folder.toUtf8().constData()) != 0)
        Dbg1("NewUsrWzrd_SaveVocab > [Failed] cannot make the vocabulary folder.\n");
    FilePanelRequest request;
    request.kind = kFilePanelSave;
    request.folder = folder;
    request.suffixes = QStringList{QStringLiteral("vxv")};
    std::string login;
    if (PlatProcess_GetLoginName(&login))
        request.proposedName = QString::fromUtf8(login.c_str()) + QStringLiteral(".vxv");
    QString chosen = FilePanel_Run(request);
    if (chosen.isEmpty()) return kNUWPanelCancelled;
    chosen = withVocabSuffix(chosen);

    // Refused before anything is loaded: the vocabulary in use stays.
    unsigned short target[kMaxPathUnits + 1];
    if (PlatFile_Kind(chosen.toUtf8().constData()) == kPlatFileFolder) {
        showKey("File2", chosen);
        return kNUWNameRefused;
    }
    if (!toUnits(chosen, target)) {
        showKey("File7", chosen);
        return kNUWNameRefused;
    }
    const QString templateText = qtext(choices.templatePath);
    if (!toUnits(templateText, templatePath)) {
        showKey("File7", templateText);
        return kNUWLoadFailed;
    }

    const QString previous = qtext(wide(TVXDictMan_GetCurrentVocabPathName()));
    unsigned short mainFolder[kMaxPathUnits + 1];
    const unsigned short *mainFolderArg =
        PFAGT_GetDictionaryPath(mainFolder, kMaxPathUnits) ? mainFolder : nullptr;

    s.panel = MsgBox_ProgressBoxCreate(0);
    TVXDictMan_SetProgressCallOut(updateProgress, s.panel);
    MsgBox_ProgressBoxShow(s.panel);
    MsgBox_ProgressBoxSetPercent(s.panel, 0);

    int result = kNUWMade;
    int rc = TVXDictMan_Load(templatePath, mainFolderArg);
    if (rc != 0) {
        Dbg1("NewUsrWzrd_SaveVocab > [Failed] the template did not load (%d).\n", rc);
        showKey(OMCtrl_LoadMessageKey(rc), templateText);
        result = kNUWLoadFailed;
    } else {
        UIL_VocabDidLoad();
        if (!storeChoices(choices)) {
            result = kNUWSettingsFailed;
        } else {
            mergeAllExceptions(choices.templatePath);
            s.loadPhase = s.savePhase = true;
            MsgBox_ProgressBoxSetPercent(s.panel, 50);
            rc = TVXDictMan_SaveAs(target, 0);
            if (rc != 0) {
                Dbg1("NewUsrWzrd_SaveVocab > [Failed] the new vocabulary was not saved (%d).\n",
                     rc);
                showKey(OMCtrl_SaveMessageKey(rc, 0), chosen);
                result = kNUWSaveFailed;
            }
        }
    }
    closeProgress();

    if (result == kNUWMade) {
        PFAGT_UpdateToolbarVocabNameInTitle();
        PFAGT_UpdateToolbarTopicList();
        if (UIL_IsControllerInitialized()) UIL_ImplementCurrentSettings();
    } else {
        restorePrevious(previous, mainFolderArg);
    }
    return result;
}
