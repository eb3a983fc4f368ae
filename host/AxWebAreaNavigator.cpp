// The web-area navigator: see AxWebAreaNavigator.h.
#include "host/AxWebAreaNavigator.h"

#include <algorithm>

#include "MapCommon/Dbg.h"
#include "MapCommon/MOP.h"
#include "host/AxSafariNavigator.h"
#include "platform/PlatString.h"

// Where the idle rebuild timer waits: ten 365-day years ahead.
static const double kParkedSeconds = 315360000.0;

// The null timer and observer let Close, and so the destructor, run on a navigator whose Init was
// never called or failed early.
CAxWebAreaNavigatorW::CAxWebAreaNavigatorW()
    : m_bLoaded(0),
      m_bInOfficeWebFrame(0),
      m_refDelayTimer(nullptr),
      m_refObserver(nullptr),
      m_nBuilds(0) {}

// The timer and the observer both carry a pointer to this object, so they must be gone before its
// members are destroyed.
CAxWebAreaNavigatorW::~CAxWebAreaNavigatorW() { Close(); }

int CAxWebAreaNavigatorW::IsInWebArea(PlatAccessElement *element, unsigned char *flag) {
    if (element == nullptr) return 0;
    // Both branches yield a handle owned here, a copy or a found ancestor, so the single release
    // below fits either case. When no web area is found, flag is left as it was.
    PlatAccessElement *webArea = IsElementOfRole(element, kPlatAccessRoleWebArea)
                                     ? PlatAccess_Copy(element)
                                     : CAxSafariNavigatorW::CopyAXWebAreaContainer(element);
    if (webArea == nullptr) return 0;
    if (flag != nullptr) {
        int nUnits = 0;
        *flag = PlatAccess_GetNumberOfCharacters(webArea, &nUnits) ? 0 : 1;
    }
    PlatAccess_Release(&webArea);
    return 1;
}

// Binds first, then waits, builds the list and only then starts watching. A failure part way
// leaves what was already set up in place until Close or the next Init.
int CAxWebAreaNavigatorW::Init() {
    if (!MOP_IsAXAPIAvailable()) {
        m_bInOfficeWebFrame = 0;
        return 0;
    }
    HoldElement((PlatAccessElement *)MOP_CopyFocusedUIElement());
    if (m_refElement == nullptr) return 0;
    if (!IsElementOfRole(m_refElement, kPlatAccessRoleWebArea)) {
        PlatAccessElement *webArea = CAxSafariNavigatorW::CopyAXWebAreaContainer(m_refElement);
        if (webArea == nullptr) return 0;
        HoldElement(webArea);
    }
    if (!CAxSafariNavigatorW::WaitUntilLoaded(m_refElement)) return 0;
    m_bLoaded = 1;
    // The result is not tested: a failed build leaves the list empty, which GetHighlightRange
    // answers with 0 and 0.
    CreateTextElementList();

    // A second Init replaces the observer and the timer of the first.
    PlatAccessEvents_Dispose(&m_refObserver);
    // From here on events may arrive before the timer exists; CreateTextElementListWithDelay
    // ignores them while the timer is null.
    m_refObserver = PlatAccessEvents_AddObserver(kPlatAccessTextChanged, onEvent, this);
    if (m_refObserver == nullptr) return 0;
    RunLoop_DisposeTimer(&m_refDelayTimer);
    // The timer is created parked and repeating, so it survives each firing and a change needs
    // only to move its next firing closer.
    m_refDelayTimer = RunLoop_AddTimer(RunLoop_Current(), kRunLoopDefaultMode, kParkedSeconds,
                                       kParkedSeconds, onTimer, this);
    if (m_refDelayTimer == nullptr) return 0;

    m_bInOfficeWebFrame = AxNav_IsInOfficeWebFrame(m_refElement);
    if (m_bInOfficeWebFrame)
        Dbg1("CAxWebAreaNavigatorW<T>::Init > Found 'Office on the web Frame.'\n");
    // This comes last because the limits and the selection are answered from the list built above.
    return UpdateDocumentRanges();
}

// The observer goes before the timer because its handler arms that timer. The destructor calls
// this again after an explicit Close, so it must bear being run twice.
int CAxWebAreaNavigatorW::Close() {
    PlatAccessEvents_Dispose(&m_refObserver);
    RunLoop_DisposeTimer(&m_refDelayTimer);
    m_list.Clear();
    return 1;
}

int CAxWebAreaNavigatorW::IsLiner() { return 1; }

void CAxWebAreaNavigatorW::onTimer(RunLoopTimer *, void *self) {
    // The repeating timer parks itself a full interval ahead after firing.
    static_cast<CAxWebAreaNavigatorW *>(self)->CreateTextElementList();
}

// The event's details are not used; whatever changed, the whole list is rebuilt.
void CAxWebAreaNavigatorW::onEvent(const PlatAccessEvent *, void *self) {
    static_cast<CAxWebAreaNavigatorW *>(self)->CreateTextElementListWithDelay();
}

void CAxWebAreaNavigatorW::CreateTextElementListWithDelay() {
    if (m_refDelayTimer != nullptr) RunLoop_SetTimerNextFire(m_refDelayTimer, kRebuildDelay);
}

int CAxWebAreaNavigatorW::CreateTextElementList() {
    // Counted before the build, so failed builds are included.
    m_nBuilds++;
    return m_list.Build(m_refElement, false);
}

int CAxWebAreaNavigatorW::GetHighlightRange(int *start, int *end) {
    if (start == nullptr || end == nullptr) return 0;
    if (m_list.Count() == 0) {
        *start = *end = 0;
        return m_refElement != nullptr ? 1 : 0;
    }
    return m_list.ReadSelection(start, end);
}

int CAxWebAreaNavigatorW::GetDocumentLimits(int *start, int *end) {
    if (start == nullptr || end == nullptr || m_refElement == nullptr) return 0;
    *start = 0;
    *end = m_list.DocumentEnd();
    return 1;
}

int CAxWebAreaNavigatorW::SetHighlightRange(int start, int end) {
    if (m_refElement == nullptr) return 0;
    // A range the list cannot place changes nothing.
    if (m_list.FindByPosition(start) < 0 || m_list.FindByPosition(end) < 0) return 1;
    return m_list.Select(start, end);
}

int CAxWebAreaNavigatorW::GetSelectedTextNoIndex(CFlexStr<unsigned short> &text) {
    int start = 0, end = 0;
    if (m_refElement == nullptr || !m_list.ReadSelection(&start, &end)) return 0;
    CFlexStr<unsigned short> selected;
    if (!m_list.CopyText(start, end, selected)) return 0;
    text = selected;
    return 1;
}

int CAxWebAreaNavigatorW::GetDocumentSubRangeText(int start, int end,
                                                  CFlexStr<unsigned short> &text, int maxLength,
                                                  int *gotStart, int *gotEnd) {
    if (m_refElement == nullptr) return 0;
    CFlexStr<unsigned short> whole;
    if (!m_list.CopyText(start, end, whole)) return 0;
    // Cuts to maxLength, a negative one counting as 0. With start 100, 30 units copied and
    // maxLength 20, 20 units are delivered and gotEnd is 120.
    int nUnits = std::min(whole.GetLength(), std::max(maxLength, 0));
    text = whole.Mid(0, nUnits);
    // Applies only when the delivered piece ends exactly at the document end, for example start 90
    // with 10 units and m_nDocEnd 100; a piece cut short by maxLength keeps its space. The test
    // for nUnits above 0 keeps the index nUnits - 1 valid.
    if (m_bInOfficeWebFrame && start + nUnits == m_nDocEnd && nUnits > 0) {
        unsigned short lastUnit = text.GetAt(nUnits - 1);
        // A plain or a no-break space is swapped for one line feed, so the length and the
        // positions stay the same.
        if (lastUnit == 0x0020 || lastUnit == 0x00A0) text[nUnits - 1] = 0x000A;
    }
    if (gotStart != nullptr) *gotStart = start;
    if (gotEnd != nullptr) *gotEnd = start + nUnits;
    return 1;
}

int CAxWebAreaNavigatorW::GetDocumentTextWithRefresh(CFlexStr<unsigned short> &text, int start,
                                                     int end) {
    // The rebuild happens right here, so a pending one is parked again; otherwise the timer would
    // walk the page a second time for the same changes.
    if (m_refDelayTimer != nullptr) RunLoop_SetTimerNextFire(m_refDelayTimer, kParkedSeconds);
    // After a failed build the list is empty and cannot serve the range, hence the other path.
    if (!CreateTextElementList()) return GetDocumentText(text, start, end);
    return m_list.CopyText(start, end, text);
}
