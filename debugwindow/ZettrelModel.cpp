// The trace window's logic: trace port, channel filter, shown text with its
// trimming, the log file and the saved window frame. See ZettrelModel.h.
#include "debugwindow/ZettrelModel.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "MapCommon/TFIO.h"
#include "MapCommon/UCS2.h"
#include "platform/MsgPort.h"
#include "platform/PlatPrefs.h"

namespace {

// Module state: the one model that exists, null when none.
struct {
    ZettrelModel *instance = nullptr;
} s;

const unsigned short kByteOrderMark = 0xFEFF;
const unsigned short kSwappedMark = 0xFFFE;
// Growth of the log copy buffer beyond the text's length, in units.
const size_t kCopySpareUnits = 256;
// Bounds of a saved frame.
const long kMaxFrameExtent = 32767;
const long kMinFrameCoordinate = -32768;

void portCallback(MsgLocalPort *, int32_t msgId, const void *data, size_t nBytes, int, void **,
                  size_t *, void *userData) {
    ZettrelModel *model = static_cast<ZettrelModel *>(userData);
    if (model == nullptr) return;
    // The port layer is C: nothing may be thrown through it.
    try {
        model->receive(msgId, data, nBytes);
    } catch (...) {
    }
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

const unsigned short *units(const std::u16string &text) {
    return reinterpret_cast<const unsigned short *>(text.c_str());
}

// Reads one decimal number of the frame text at *p, then expects `next`.
bool readNumber(const char **p, long low, long high, char next, long *value) {
    const char *start = *p;
    if (*start == '-') ++start;
    if (*start < '0' || *start > '9') return false;
    char *end = nullptr;
    long number = strtol(*p, &end, 10);
    if (*end != next || number < low || number > high) return false;
    *value = number;
    *p = next == '\0' ? end : end + 1;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------

std::unique_ptr<ZettrelModel> ZettrelModel::Create(ZettrelModelListener *listener) {
    if (s.instance != nullptr) return nullptr;
    std::unique_ptr<ZettrelModel> model(new ZettrelModel(listener));
    s.instance = model.get();
    return model;
}

ZettrelModel::ZettrelModel(ZettrelModelListener *listener)
    : m_listener(listener), m_loggingBoxEnabled(true) {}

ZettrelModel::~ZettrelModel() {
    closeTracePort();
    closeLog();
    free(m_copy);
    if (s.instance == this) s.instance = nullptr;
}

bool ZettrelModel::openTracePort() {
    if (m_port != nullptr) return true;
    m_port = MsgPort_CreateLocal(kPortName, portCallback, this, nullptr, nullptr);
    return m_port != nullptr;
}

void ZettrelModel::closeTracePort() { MsgPort_DisposeLocal(&m_port); }

bool ZettrelModel::ChannelShown(uint32_t filter, int32_t msgId) {
    if (msgId == 0) return true;
    // The bit number is the low 8 bits of n - 1, taken modulo 32.
    const unsigned bit = ((uint32_t)msgId - 1u) & 0xFFu;
    return (filter & (1u << (bit % 32u))) != 0;
}

bool ZettrelModel::DecodeText(const void *data, size_t nBytes, std::u16string *text) {
    if (data == nullptr || nBytes == 0 || nBytes % 2 != 0 || text == nullptr) return false;
    const size_t nUnits = nBytes / 2;
    text->resize(nUnits);
    memcpy(&(*text)[0], data, nBytes);
    if ((*text)[0] == kSwappedMark) {
        for (char16_t &unit : *text) unit = (char16_t)((unit >> 8) | (unit << 8));
    }
    if ((*text)[0] == kByteOrderMark) text->erase(0, 1);
    return true;
}

bool ZettrelModel::receive(int32_t msgId, const void *data, size_t nBytes) {
    if (data == nullptr || nBytes == 0) return false;
    if (!ChannelShown(m_filter, msgId)) return false;
    std::u16string text;
    if (!DecodeText(data, nBytes, &text)) return false;
    addText(text);
    return true;
}

void ZettrelModel::addText(const std::u16string &text) {
    if (m_text.size() >= kTrimAtUnits) {
        size_t nRemoved = kTrimUnits;
        // A surrogate pair is removed whole.
        if (isHighSurrogate(m_text[nRemoved - 1]) && isLowSurrogate(m_text[nRemoved])) ++nRemoved;
        m_text.erase(0, nRemoved);
        if (m_listener != nullptr) m_listener->textTrimmed(nRemoved);
        const std::u16string marker = kTrimmedLine;
        m_text += marker;
        if (m_listener != nullptr) m_listener->textAppended(marker);
    }
    m_text += text;
    if (m_listener != nullptr) m_listener->textAppended(text);
    if (m_log != nullptr && m_loggingBoxOn) logText(text);
}

void ZettrelModel::logText(const std::u16string &text) {
    const size_t nUnits = text.size();
    if (nUnits >= m_copyCapacityUnits) {
        // Grown with room to spare, so that similar lines reuse it.
        const size_t capacity = nUnits + kCopySpareUnits;
        unsigned short *grown =
            static_cast<unsigned short *>(realloc(m_copy, capacity * sizeof(unsigned short)));
        if (grown == nullptr) return;  // this text is not logged
        m_copy = grown;
        m_copyCapacityUnits = capacity;
    }
    memcpy(m_copy, text.data(), nUnits * sizeof(unsigned short));
    m_copy[nUnits] = 0;
    TFIO_WriteString(m_log, m_copy);
}

void ZettrelModel::clear() {
    m_text.clear();
    if (m_listener != nullptr) m_listener->textCleared();
}

uint32_t ZettrelModel::FilterFromBoxes(const bool boxes[8]) {
    uint32_t filter = 0;
    for (int i = 0; i < 8; ++i) {
        if (boxes[i]) filter |= 1u << i;
    }
    return filter;
}

void ZettrelModel::setBox(bool on, bool enabled) {
    if (on == m_loggingBoxOn && enabled == m_loggingBoxEnabled) return;
    m_loggingBoxOn = on;
    m_loggingBoxEnabled = enabled;
    if (m_listener != nullptr) m_listener->loggingBoxChanged();
}

bool ZettrelModel::chooseLogFile(const std::u16string &path) {
    closeLog();
    setBox(false, m_loggingBoxEnabled);
    m_logPath = path;
    const int nPathBytes = UCS2_UTF16ToUTF8(units(path), nullptr);
    const bool usable = !path.empty() && path.find(u'\0') == std::u16string::npos &&
                        nPathBytes >= 0 && (size_t)nPathBytes <= kMaxLogPathBytes;
    // A new file is created with mode 0600 by the file layer: trace lines
    // carry what the user types. The file is first made whole with only its
    // mark, then appended to, so that every line reaches it as it comes.
    if (usable) {
        TFIOHandle *created = TFIO_OpenForWrite(units(path), kTFIOEncodingUTF16LE);
        if (created != nullptr && TFIO_Close(&created)) m_log = TFIO_OpenForAppend(units(path));
    }
    setBox(m_log != nullptr, m_log != nullptr);
    return m_log != nullptr;
}

void ZettrelModel::setLoggingBox(bool on) {
    if (!on) {
        closeLog();
        setBox(false, m_loggingBoxEnabled);
        return;
    }
    if (m_log != nullptr) {
        setBox(true, m_loggingBoxEnabled);
        return;
    }
    // Appending keeps the file's own encoding; no mark is written.
    if (!m_logPath.empty()) m_log = TFIO_OpenForAppend(units(m_logPath));
    setBox(m_log != nullptr, m_loggingBoxEnabled);
}

void ZettrelModel::closeLog() {
    if (m_log != nullptr) TFIO_Close(&m_log);
}

// ---------------------------------------------------------------------------

std::string ZettrelModel::FormatFrame(const ZettrelFrame &frame) {
    char text[64];
    snprintf(text, sizeof text, "%d %d %d %d", frame.x, frame.y, frame.width, frame.height);
    return text;
}

bool ZettrelModel::ParseFrame(const std::string &text, ZettrelFrame *frame) {
    if (frame == nullptr || text.size() > 64 || text.find('\0') != std::string::npos) return false;
    const char *p = text.c_str();
    long x, y, width, height;
    if (!readNumber(&p, kMinFrameCoordinate, kMaxFrameExtent, ' ', &x) ||
        !readNumber(&p, kMinFrameCoordinate, kMaxFrameExtent, ' ', &y) ||
        !readNumber(&p, 1, kMaxFrameExtent, ' ', &width) ||
        !readNumber(&p, 1, kMaxFrameExtent, '\0', &height))
        return false;
    *frame = {(int)x, (int)y, (int)width, (int)height};
    return true;
}

bool ZettrelModel::SaveFrame(const ZettrelFrame &frame) {
    ZettrelFrame checked;
    const std::string text = FormatFrame(frame);
    if (!ParseFrame(text, &checked)) return false;
    return PlatPrefs_SetString(kPrefsDomain, kFrameName, text.c_str()) == 0;
}

bool ZettrelModel::LoadFrame(ZettrelFrame *frame) {
    std::string text;
    if (!PlatPrefs_GetString(kPrefsDomain, kFrameName, &text)) return false;
    return ParseFrame(text, frame);
}
