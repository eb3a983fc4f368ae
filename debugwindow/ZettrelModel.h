// The trace window's logic, without a display: it owns the trace port
// "com.ZETTREL.DBG" on which every program of the suite sends its
// diagnostic lines (MapCommon/Dbg.h), filters them by channel, keeps the
// shown text with its trimming rule, and copies what it shows into a log
// file. The window (ZettrelWindow) is a thin view that mirrors the text
// through ZettrelModelListener and forwards the user's commands.
//
// Design
// - Receiving: message id 0 is always shown; id n otherwise when bit
//   ((n - 1) & 0xFF) % 32 of the filter is set (channel n for n = 1..8).
//   The data is UTF-16 text in its external form: a byte-order mark, then
//   the units in the sender's order (a swapped mark means swapped units; no
//   mark means our order). Empty data, or an odd number of bytes, shows
//   nothing.
// - Trimming: before a text is appended to a shown text of 20001 units or
//   more, its first 10000 units are removed (one more when that would split
//   a surrogate pair) and the line "*** Buffer cleared ***\n" is appended.
// - Logging: choosing a log file creates it anew (UTF-16 little-endian with
//   the mark FF FE; a new file is private to the user, mode 0600), then
//   every appended text (not the trimming line) is written while the
//   logging box is on, through the text-file layer's buffer, so the file
//   lags until the buffer fills or logging stops. Switching the box off
//   closes the file; on again appends to the chosen file in its encoding.
//   Write failures are not reported.
// - Only peers of our own user reach the port (the port layer drops other
//   uids), since trace lines carry what the user types.
//
// Main thread only: the port is served on the thread's run loop in the
// default mode. At most one model exists at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct MsgLocalPort;
struct TFIOHandle;

// What the view mirrors.
class ZettrelModelListener {
public:
    virtual ~ZettrelModelListener() = default;
    // The first nUnits units of the text were removed.
    virtual void textTrimmed(size_t nUnits) = 0;
    // text was appended at the end.
    virtual void textAppended(const std::u16string &text) = 0;
    // The text was emptied.
    virtual void textCleared() = 0;
    // The logging box's state or enabled state changed.
    virtual void loggingBoxChanged() = 0;
};

// A window frame: top-left corner and size, in Qt's screen coordinates.
struct ZettrelFrame {
    int x, y, width, height;
};

class ZettrelModel {
public:
    // The trace port's name.
    static constexpr const char *kPortName = "com.ZETTREL.DBG";
    // The text is trimmed before an append when it holds this many units.
    static constexpr size_t kTrimAtUnits = 20001;
    // Units removed by one trimming.
    static constexpr size_t kTrimUnits = 10000;
    // The line appended after a trimming.
    static constexpr const char16_t *kTrimmedLine = u"*** Buffer cleared ***\n";
    // Longest log-file path, in bytes of its UTF-8 form.
    static constexpr size_t kMaxLogPathBytes = 255;
    // The preference domain and name of the saved window frame.
    static constexpr const char *kPrefsDomain = "Zettrel";
    static constexpr const char *kFrameName = "ZETTREL";

    // The model, or null when one already exists. listener (may be null) is
    // not owned and must outlive the model.
    static std::unique_ptr<ZettrelModel> Create(ZettrelModelListener *listener);
    ~ZettrelModel();
    ZettrelModel(const ZettrelModel &) = delete;
    ZettrelModel &operator=(const ZettrelModel &) = delete;

    void setListener(ZettrelModelListener *listener) { m_listener = listener; }
    ZettrelModelListener *listener() const { return m_listener; }

    // ---- the trace port ----

    // Creates the trace port on this thread's run loop. False when its name
    // is taken (another trace window runs): the model then receives nothing.
    bool openTracePort();
    // Stops receiving; harmless when not open.
    void closeTracePort();
    bool isReceiving() const { return m_port != nullptr; }

    // One trace message as the port delivers it: filters, decodes and
    // appends. True when it was shown.
    bool receive(int32_t msgId, const void *data, size_t nBytes);

    // Whether filter shows message id msgId.
    static bool ChannelShown(uint32_t filter, int32_t msgId);
    // Decodes the external form of UTF-16 text; false for empty data or an
    // odd number of bytes.
    static bool DecodeText(const void *data, size_t nBytes, std::u16string *text);

    // ---- the text ----

    // Appends text (trimming first, logging after).
    void addText(const std::u16string &text);
    // Empties the text (the Clear button).
    void clear();
    const std::u16string &text() const { return m_text; }

    // ---- options ----

    // Bit n-1 shows channel n; initially 1 (channel 1 only).
    uint32_t filter() const { return m_filter; }
    void setFilter(uint32_t filter) { m_filter = filter; }
    // The show-time option: kept and offered again, nothing depends on it.
    bool displayTime() const { return m_displayTime; }
    void setDisplayTime(bool on) { m_displayTime = on; }
    // The filter of the eight channel boxes (box i for channel i + 1).
    static uint32_t FilterFromBoxes(const bool boxes[8]);

    // ---- the log file ----

    // Closes an open log file, switches the box off, keeps path and creates
    // the file anew. True, box enabled and on, when created; false, box
    // disabled and off, when the file cannot be created (or the path is
    // longer than kMaxLogPathBytes in UTF-8).
    bool chooseLogFile(const std::u16string &path);
    // The logging box switched by the user. On: nothing when a file is open;
    // without a chosen path, or when the file cannot be opened for
    // appending, the box goes off again. Off: an open file is closed.
    void setLoggingBox(bool on);
    // Closes the log file, writing what is buffered (the window closes).
    void closeLog();
    bool loggingBoxOn() const { return m_loggingBoxOn; }
    bool loggingBoxEnabled() const { return m_loggingBoxEnabled; }
    bool isLogging() const { return m_log != nullptr; }
    // The chosen path; empty until one is chosen.
    const std::u16string &logPath() const { return m_logPath; }

    // ---- the window frame ----

    // "x y width height" as decimal numbers, one space apart; width and
    // height 1 to 32767, x and y -32768 to 32767.
    static std::string FormatFrame(const ZettrelFrame &frame);
    // False, frame untouched, for anything else.
    static bool ParseFrame(const std::string &text, ZettrelFrame *frame);
    // Saves the frame under kFrameName in the user's preferences; false
    // when it cannot be written or is out of range.
    static bool SaveFrame(const ZettrelFrame &frame);
    // The saved frame; false when none (or a damaged one) is saved.
    static bool LoadFrame(ZettrelFrame *frame);

private:
    explicit ZettrelModel(ZettrelModelListener *listener);
    void setBox(bool on, bool enabled);
    void logText(const std::u16string &text);

    ZettrelModelListener *m_listener;  // the view, not owned; may be null
    MsgLocalPort *m_port = nullptr;    // the trace port; null while not receiving
    std::u16string m_text;             // the shown text
    uint32_t m_filter = 1;             // channel filter
    bool m_displayTime = true;         // the show-time option
    std::u16string m_logPath;          // the chosen log file; empty until chosen
    TFIOHandle *m_log = nullptr;       // the open log file; null while not logging
    bool m_loggingBoxOn = false;       // the logging box is on
    bool m_loggingBoxEnabled = false;  // the logging box can be used
    unsigned short *m_copy = nullptr;  // reusable copy of a text for the log file
    size_t m_copyCapacityUnits = 0;    // its capacity in units
};
