// Accessibility text navigators: see AxNavigator.h.
#include "host/AxNavigator.h"

#include <strings.h>

#include <algorithm>

#include "MapCommon/Dbg.h"
#include "MapCommon/MOP.h"
#include "platform/PlatString.h"

// The description of the online office suite's frame.
static const char kOfficeWebFrame[] = "Office on the web Frame";
// Room for one description read on the walk up.
static const int kDescriptionBytes = 256;

// Copies nUnits units of a host string, from index first, into text.
static void copyUnits(const PlatString &from, int first, int nUnits,
                      CFlexStr<unsigned short> &text) {
    text.Empty();
    if (nUnits <= 0) return;
    unsigned short *buffer = text.GetBuffer(nUnits);
    if (buffer == nullptr) return;
    int nCopied = from.getCharacters(buffer, first, nUnits);
    text.ReleaseBuffer(nCopied);
}

// ---------------------------------------------------------------------------
// CAxNavigatorW

CAxNavigatorW::CAxNavigatorW() : m_refElement(nullptr) {}

CAxNavigatorW::~CAxNavigatorW() { PlatAccess_Release(&m_refElement); }

int CAxNavigatorW::IsTargetValid() { return m_refElement != nullptr ? 1 : 0; }

int CAxNavigatorW::IsElementOfRole(PlatAccessElement *element, PlatAccessRole role) {
    if (element == nullptr || role == kPlatAccessRoleNone) return 0;
    return PlatAccess_GetRole(element) == role ? 1 : 0;
}

void CAxNavigatorW::HoldElement(PlatAccessElement *element) {
    if (element == m_refElement) return;
    PlatAccess_Release(&m_refElement);
    m_refElement = element;
}

// ---------------------------------------------------------------------------
// The office frame test

int AxNav_IsInOfficeWebFrame(PlatAccessElement *element) {
    if (element == nullptr) return 0;
    int found = 0;
    PlatAccessElement *ancestor = PlatAccess_CopyParent(element);
    for (int step = 0; ancestor != nullptr && step < kAxMaxAncestors && !found; step++) {
        char description[kDescriptionBytes];
        if (PlatAccess_GetDescription(ancestor, description, sizeof description) &&
            strcasecmp(description, kOfficeWebFrame) == 0) {
            Dbg1("AxTextNavW_IsInOfficeWebFrame > Found 'Office on the web Frame.'\n");
            found = 1;
        }
        PlatAccessElement *parent = PlatAccess_CopyParent(ancestor);
        PlatAccess_Release(&ancestor);
        ancestor = parent;
    }
    PlatAccess_Release(&ancestor);
    return found;
}

// ---------------------------------------------------------------------------
// CAxTextNavigatorW

CAxTextNavigatorW::CAxTextNavigatorW() : m_bInOfficeWebFrame(0), m_bShorterByOne(0) {}

CAxTextNavigatorW::CAxTextNavigatorW(PlatAccessElement *element) : CAxTextNavigatorW() {
    m_refElement = PlatAccess_Copy(element);
}

int CAxTextNavigatorW::IsMutableAXText(PlatAccessElement *element) {
    if (element == nullptr) return 0;
    PlatAccessRole role = PlatAccess_GetRole(element);
    if (role != kPlatAccessRoleTextField && role != kPlatAccessRoleTextArea &&
        role != kPlatAccessRoleStaticText)
        return 0;
    return PlatAccess_IsSettable(element);
}

int CAxTextNavigatorW::Init() {
    if (!MOP_IsAXAPIAvailable()) {
        m_bInOfficeWebFrame = 0;
        return 0;
    }
    if (m_refElement == nullptr) {
        m_refElement = (PlatAccessElement *)MOP_CopyFocusedUIElement();
        if (m_refElement == nullptr) {
            m_bInOfficeWebFrame = 0;
            return 0;
        }
    }
    if (!IsMutableAXText(m_refElement)) {
        PlatAccess_Release(&m_refElement);
        m_bInOfficeWebFrame = 0;
        return 0;
    }
    m_bInOfficeWebFrame = AxNav_IsInOfficeWebFrame(m_refElement);

    // The probe below must see the length the host reports, not one already
    // lowered by an earlier Init.
    m_bShorterByOne = 0;
    int rc = UpdateDocumentRanges();
    if (!rc) return 0;

    // Some hosts report one unit more than they can deliver: read the last
    // unit and compare what came back with what was asked for.
    if (m_nDocEnd > m_nDocStart) {
        CFlexStr<unsigned short> scratch;
        int gotStart = 0, gotEnd = 0;
        int read =
            GetDocumentSubRangeText(m_nDocEnd - 1, m_nDocEnd, scratch, 64, &gotStart, &gotEnd);
        if (!read || gotEnd < m_nDocEnd) {
            m_bShorterByOne = 1;
            m_nDocEnd--;
            Dbg1("CAxTextNavigatorW::Init > shorter-by-one doc length detected.\n");
        }
    }
    return rc;
}

int CAxTextNavigatorW::Close() {
    PlatAccess_Release(&m_refElement);
    return 1;
}

int CAxTextNavigatorW::GetDocumentLimits(int *start, int *end) {
    if (m_refElement == nullptr) return 0;
    // The text's length in units comes from the host's text itself (the
    // character count and the value are one read on this desktop).
    int nUnits = 0;
    if (!PlatAccess_GetNumberOfCharacters(m_refElement, &nUnits)) return 0;
    if (m_bShorterByOne) nUnits--;
    if (start != nullptr) *start = 0;
    if (end != nullptr) *end = nUnits;
    return 1;
}

int CAxTextNavigatorW::GetHighlightRange(int *start, int *end) {
    if (m_refElement == nullptr) return 0;
    int location = 0, nUnits = 0;
    if (!PlatAccess_GetSelectedRange(m_refElement, &location, &nUnits)) return 0;
    if (start != nullptr) *start = location;
    if (end != nullptr) *end = location + nUnits;
    return 1;
}

int CAxTextNavigatorW::SetHighlightRange(int start, int end) {
    if (m_refElement == nullptr) return 0;
    // An inverted range has no length: the caret goes to its start.
    int nUnits = end > start ? end - start : 0;
    return PlatAccess_SetSelectedRange(m_refElement, start, nUnits);
}

int CAxTextNavigatorW::IsLiner() { return 1; }

int CAxTextNavigatorW::IsSelectedTextMutable() {
    if (m_refElement == nullptr) return 0;
    return PlatAccess_IsSettable(m_refElement);
}

int CAxTextNavigatorW::ReplaceSelectedText(const unsigned short *text) {
    if (text == nullptr || m_refElement == nullptr) return 0;
    int nUnits = 0;
    while (text[nUnits] != 0) nUnits++;
    return PlatAccess_ReplaceSelection(m_refElement, text, nUnits);
}

int CAxTextNavigatorW::GetSelectedTextNoIndex(CFlexStr<unsigned short> &text) {
    if (m_refElement == nullptr) return 0;
    int location = 0, nUnits = 0;
    PlatString selected;
    if (!PlatAccess_GetSelectedRange(m_refElement, &location, &nUnits) ||
        !PlatAccess_CopyStringForRange(m_refElement, location, nUnits, &selected))
        return 0;
    copyUnits(selected, 0, selected.length(), text);
    return 1;
}

int CAxTextNavigatorW::GetDocumentSubRangeText(int start, int end, CFlexStr<unsigned short> &text,
                                               int maxLength, int *gotStart, int *gotEnd) {
    if (m_refElement == nullptr) return 0;
    // The whole value is read and the range cut out of it: a start inside
    // the text is kept, an end past it is cut to its length.
    PlatString value;
    if (!PlatAccess_CopyValue(m_refElement, &value)) return 0;
    int nValue = value.length();
    int first = start >= 0 && start < nValue ? start : -1;
    int last = std::min(end, nValue);
    if (first < 0 || first > last) return 0;
    int nUnits = std::min(last - first, std::max(maxLength, 0));
    copyUnits(value, first, nUnits, text);
    int delivered = text.GetLength();
    if (m_bInOfficeWebFrame && first + delivered == m_nDocEnd && delivered > 0) {
        unsigned short lastUnit = text.GetAt(delivered - 1);
        if (lastUnit == 0x0020 || lastUnit == 0x00A0) text[delivered - 1] = 0x000A;
    }
    if (gotStart != nullptr) *gotStart = first;
    if (gotEnd != nullptr) *gotEnd = first + delivered;
    return 1;
}
