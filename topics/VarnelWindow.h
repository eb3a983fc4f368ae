// The topic companion's window and its controller: a small floating panel
// with a seed field, OK and Clear, the list of topic words, header buttons
// (copy, web search, define, export), the two rows of parameter
// buttons behind an expand button, and a shrink button. It runs searches
// through the engine bridge (OCB.h), keeps the list and the buttons in step
// with the engine, reacts to the main program's messages (VXIF.h) and
// quits when the main program has gone (checked every 15 s; the
// environment's TAVIX_VARNEL_CHECK_SECONDS, a positive number, replaces the
// period) unless started with "-dev".
//
// Every text the window shows comes by key from the companion's own string
// table, kVarnelStringTable (MapCommon/LocStr.h): the companion's keys
// ("title", "tooltip1" ...) are its own and must not take the main
// program's texts of the same names.
//
// The word list is the suite's WordListView: it keeps the words in the
// language's sort order and asks this window, as its speech delegate, to
// speak the word the pointer rests on. Every word goes to the main program
// to be spoken (OCB_PostStrToTavixForSpeak), at most one every half second
// on the run loop's clock.
//
// The decisions are VarnelLogic.h's; this file only wires them to widgets.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "ui/widgets/WordListView.h"

class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;

// The companion's string table.
inline constexpr char kVarnelStringTable[] = "VarnelLocalizable";

// The text of key in the companion's table; the key itself when the table
// lacks it (so a missing text shows rather than a blank).
QString Varnel_Text(const char *key);

// Indexes of the list's context menu (the action at each; 5 and 8 are
// separators).
enum {
    kVarnelMenuDefine = 0,
    kVarnelMenuDefineSecond = 1,
    kVarnelMenuSearch = 2,
    kVarnelMenuCopy = 3,
    kVarnelMenuSpeak = 4,
    kVarnelMenuSelectAll = 6,
    kVarnelMenuDeselectAll = 7,
    kVarnelMenuCancel = 9,
    kVarnelMenuItems = 10
};

class VarnelWindow : public QWidget,
                     public WordListViewSelectionDelegate,
                     public WordListViewSpeechDelegate {
public:
    // args: the launch arguments ("-dev" sets developer mode).
    explicit VarnelWindow(const std::vector<std::string> &args, QWidget *parent = nullptr);
    ~VarnelWindow() override;

    // Opens the link (VXIF_Init) and starts the main program watch. 1 when
    // the link opened.
    int start();

    // The main program's message id, after the link handled it.
    void tavixCallback(int msgId);

    // User actions (also used by tests).
    void search();
    void clearAll();
    void setMaxWordsButton(int index);
    void setCommonnessButton(int index);
    // The list commands; fromMenu with clickedRow (-1: none) when they come
    // from the list's context menu.
    void onCopy(bool fromMenu = false, int clickedRow = -1);
    void onSearchWeb(bool fromMenu = false, int clickedRow = -1);
    void onDefine(bool fromMenu = false, int clickedRow = -1, bool secondEngine = false);
    void onSpeak(bool fromMenu = false, int clickedRow = -1);
    void onExport();
    // The list's keys (Qt key and modifiers): 1 when handled.
    int listKey(int key, int modifiers, bool autoRepeat);
    // Opens the web addresses of the search and define commands; null
    // restores the default (the desktop's browser). Tests install their own.
    typedef void (*AddressOpener)(const std::string &address);
    static void setAddressOpener(AddressOpener open);

    // The word list's delegates: a selected row and a row the pointer
    // rests on are spoken (see above).
    void wordListViewDidSelectRow(WordListView *view, int64_t row) override;
    void wordListViewSpeechAt(WordListView *view, int64_t row, int column) override;

    // State for tests.
    WordListView *list() { return m_list; }
    QLineEdit *seedField() { return m_seed; }
    QPushButton *headerButton(int index);  // 0 copy, 1 search, 2 define, 3 export
    QPushButton *okButton() { return m_ok; }
    QPushButton *clearButton() { return m_clear; }
    QPushButton *expandButton() { return m_expand; }
    QPushButton *maxWordsButton(int index);    // 0..4: 25 .. 200
    QPushButton *commonnessButton(int index);  // 0..4: 10 .. 98
    QMenu *listMenu() { return m_menu; }
    bool controlsEnabled() const;
    bool developerMode() const { return m_devMode; }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refill();
    void updateHeaderBtns();
    void enableControls(bool on);
    void updateUIFromParams();
    void updateParamsFromUI();
    void showForTavix();
    void hideForTavix();
    void checkTavixRunning();
    void placeForToolbar(double x, double y, double w, double h);
    void openAddress(const std::string &address);
    void speakRow(int row);
    void setupMenuItems();
    void assignTooltips();
    std::vector<int> selectedRows() const;

    static void messageHook(int msgId, void *self);
    static int isVisibleHook(void *self);
    static void placeHook(double x, double y, double w, double h, void *self);

    std::vector<std::string> m_args;
    bool m_devMode = false;
    bool m_initSized = false;
    double m_lastSpeak = 0;  // run-loop time of the last speak decision
    QLineEdit *m_seed = nullptr;
    QPushButton *m_ok = nullptr, *m_clear = nullptr, *m_expand = nullptr, *m_shrink = nullptr;
    QPushButton *m_header[4] = {};
    QPushButton *m_maxButtons[5] = {};
    QPushButton *m_cmnButtons[5] = {};
    QWidget *m_params = nullptr;
    WordListView *m_list = nullptr;
    QMenu *m_menu = nullptr;
    QTimer *m_watch = nullptr;
};
