// The topic companion's window and its controller: a small floating panel
// with a seed field, OK and Clear, the list of topic words, header buttons
// (copy, web search, define, export, speak), the two rows of parameter
// buttons behind an expand button, and a shrink button. It runs searches
// through the engine bridge (OCB.h), keeps the list and the buttons in step
// with the engine, reacts to the main program's messages (VXIF.h) and
// quits when the main program has gone (checked every 15 s; the
// environment's TAVIX_VARNEL_CHECK_SECONDS, a positive number, replaces the
// period) unless started with "-dev".
//
// The decisions are VarnelLogic.h's; this file only wires them to widgets.
#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

class QLineEdit;
class QPushButton;
class QTimer;
class QLabel;

// The list of topic words as the window uses it.
class VarnelWordList {
public:
    virtual ~VarnelWordList() = default;
    virtual QWidget *widget() = 0;
    virtual void clear() = 0;
    virtual void addWord(const QString &word) = 0;
    virtual int numberOfWords() const = 0;
    virtual QString wordAt(int row) const = 0;
    virtual std::vector<int> selectedRows() const = 0;
    virtual void selectAll() = 0;
    virtual void deselectAll() = 0;
    virtual void refresh() = 0;
};

class VarnelWindow : public QWidget {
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

    // State for tests.
    VarnelWordList *list() { return m_list.get(); }
    QLineEdit *seedField() { return m_seed; }
    QPushButton *headerButton(int index);  // 0 copy, 1 search, 2 define, 3 export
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
    void showListMenu(const QPoint &pos);

    static void messageHook(int msgId, void *self);
    static int isVisibleHook(void *self);
    static void placeHook(double x, double y, double w, double h, void *self);

    std::vector<std::string> m_args;
    bool m_devMode = false;
    bool m_initSized = false;
    double m_lastSpeak = 0;
    QLineEdit *m_seed = nullptr;
    QPushButton *m_ok = nullptr, *m_clear = nullptr, *m_expand = nullptr, *m_shrink = nullptr;
    QPushButton *m_header[5] = {};
    QPushButton *m_maxButtons[5] = {};
    QPushButton *m_cmnButtons[5] = {};
    QWidget *m_params = nullptr;
    std::unique_ptr<VarnelWordList> m_list;
    QTimer *m_watch = nullptr;
};
