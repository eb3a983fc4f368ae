// The page navigator: see AxSafariNavigator.h.
#include "host/AxSafariNavigator.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "MapCommon/Dbg.h"
#include "MapCommon/MOP.h"
#include "host/AxWebText.h"

// Between two reads of a loading page.
static const int kLoadPollMs = 1000;
// Room for the value of the attribute that names a landmark's kind.
static const int kAttributeBytes = 64;

// Searches depth first, testing the element before its children. The answer is a handle of its own
// made with PlatAccess_Copy, so it stays valid when the callers up the recursion release the child
// handles they were walking.
static PlatAccessElement *findMain(PlatAccessElement *element, int depth) {
    if (PlatAccess_GetRole(element) == kPlatAccessRoleLandmark) {
        char kind[kAttributeBytes];
        if (PlatAccess_GetObjectAttribute(element, "xml-roles", kind, sizeof kind) &&
            strcmp(kind, "main") == 0)
            return PlatAccess_Copy(element);
    }
    // The depth is tested after the element itself, so an element at kAxWebMaxDepth can still
    // match; its children are not visited.
    if (depth >= kAxWebMaxDepth) return nullptr;
    int nChildren = PlatAccess_GetChildCount(element);
    PlatAccessElement *found = nullptr;
    for (int i = 0; i < nChildren && found == nullptr; i++) {
        PlatAccessElement *child = PlatAccess_CopyChild(element, i);
        // A child that cannot be fetched ends the scan of this element, and the siblings after it
        // are not visited.
        if (child == nullptr) break;
        found = findMain(child, depth + 1);
        PlatAccess_Release(&child);
    }
    return found;
}

PlatAccessElement *CAxSafariNavigatorW::CopyAXWebAreaContainer(PlatAccessElement *element) {
    if (element == nullptr) return nullptr;
    PlatAccessElement *ancestor = PlatAccess_CopyParent(element);
    // One ancestor handle is held at a time: the parent is fetched before the current handle is
    // released, because the step up needs it. With the limit of 102, ancestors 1 to 102 are
    // tested; a 103rd may be fetched but is released untested below.
    for (int step = 0; ancestor != nullptr && step < kAxMaxAncestors; step++) {
        if (IsElementOfRole(ancestor, kPlatAccessRoleWebArea)) return ancestor;
        PlatAccessElement *parent = PlatAccess_CopyParent(ancestor);
        PlatAccess_Release(&ancestor);
        ancestor = parent;
    }
    // Reached either past the root, with a null ancestor, or at the step limit with a handle still
    // held.
    PlatAccess_Release(&ancestor);
    return nullptr;
}

// Blocks the calling thread while it waits. A page that stays busy is read at about 0, 1, 2, 3 and
// 4 seconds, and the answer 0 comes after a last sleep, at about 5 seconds.
int CAxSafariNavigatorW::WaitUntilLoaded(PlatAccessElement *element) {
    if (element == nullptr) return 0;
    for (int attempt = 1; attempt <= kLoadAttempts; attempt++) {
        if (!PlatAccess_IsBusy(element)) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(kLoadPollMs));
        if (attempt < kLoadAttempts)
            Dbg1("CAxSafariNavigatorW::WaitUntilLoaded > waiting for page load ... %d\n", attempt);
    }
    Dbg1("CAxSafariNavigatorW::WaitUntilLoaded > waiting for page load ... time out!\n");
    return 0;
}

PlatAccessElement *CAxSafariNavigatorW::CopyMainContentChild(PlatAccessElement *element) {
    if (element == nullptr) return nullptr;
    return findMain(element, 0);
}

int CAxSafariNavigatorW::IsInWebArea(PlatAccessElement *element) {
    if (element == nullptr) return 0;
    if (IsElementOfRole(element, kPlatAccessRoleWebArea)) return 1;
    PlatAccessElement *container = CopyAXWebAreaContainer(element);
    int found = container != nullptr ? 1 : 0;
    PlatAccess_Release(&container);
    return found;
}

// Narrows the held element in steps: focused element, web area, main landmark. Each HoldElement
// takes ownership of the new handle and releases the one before, so no step needs its own release.
int CAxSafariNavigatorW::Init() {
    if (!MOP_IsAXAPIAvailable()) return 0;
    HoldElement((PlatAccessElement *)MOP_CopyFocusedUIElement());
    if (m_refElement == nullptr) return 0;
    if (!IsElementOfRole(m_refElement, kPlatAccessRoleWebArea)) {
        // The focused element stays held when no page is around it.
        PlatAccessElement *webArea = CopyAXWebAreaContainer(m_refElement);
        if (webArea == nullptr) return 0;
        HoldElement(webArea);
    }
    // The wait comes before the landmark search because the tree of a page still loading may not
    // hold the landmark yet. On a timeout the answer is 0, but the web area stays held.
    if (!WaitUntilLoaded(m_refElement)) return 0;
    // The lists of later requests are built from the held element, so once a landmark is found,
    // position 0 is the start of its text and not of the whole page's. Without one the web area
    // remains the root.
    if (PlatAccessElement *main = CopyMainContentChild(m_refElement)) HoldElement(main);
    return 1;
}

// There is nothing to undo, since each request builds its text list as a local and no list
// outlives the call.
int CAxSafariNavigatorW::Close() { return 1; }

int CAxSafariNavigatorW::IsLiner() { return 1; }

int CAxSafariNavigatorW::GetDocumentLimits(int *start, int *end) {
    if (start != nullptr) *start = -1;
    if (end != nullptr) *end = -1;
    AxWebTextList list;
    if (m_refElement == nullptr || !list.Build(m_refElement, true)) return 0;
    if (start != nullptr) *start = 0;
    if (end != nullptr) *end = list.DocumentEnd();
    return 1;
}

// The selection is read into locals first, so a failed read leaves the caller with -1 in both
// outputs and not with a half-filled range.
int CAxSafariNavigatorW::GetHighlightRange(int *start, int *end) {
    if (start != nullptr) *start = -1;
    if (end != nullptr) *end = -1;
    AxWebTextList list;
    int first = 0, last = 0;
    if (m_refElement == nullptr || !list.Build(m_refElement, true) ||
        !list.ReadSelection(&first, &last))
        return 0;
    if (start != nullptr) *start = first;
    if (end != nullptr) *end = last;
    return 1;
}

int CAxSafariNavigatorW::SetHighlightRange(int start, int end) {
    AxWebTextList list;
    if (m_refElement == nullptr || !list.Build(m_refElement, true)) return 0;
    return list.Select(start, end);
}

// Copies the range into a separate string and then filters it into text. For [10, 15) with an
// image at position 12, whole has five units and text receives four. On failure text is left
// empty.
int CAxSafariNavigatorW::GetDocumentTextWithRefresh(CFlexStr<unsigned short> &text, int start,
                                                    int end) {
    text.Empty();
    AxWebTextList list;
    CFlexStr<unsigned short> whole;
    if (m_refElement == nullptr || !list.Build(m_refElement, true) ||
        !list.CopyText(start, end, whole))
        return 0;
    for (int i = 0; i < whole.GetLength(); i++) {
        if (whole.GetAt(i) != 0xFFFC) text += whole.GetAt(i);
    }
    return 1;
}

// Reports the requested range and not the count of units delivered: in the example of [10, 15)
// with one image, gotStart is 10 and gotEnd 15 for four units of text.
int CAxSafariNavigatorW::GetDocumentSubRangeText(int start, int end, CFlexStr<unsigned short> &text,
                                                 int, int *gotStart, int *gotEnd) {
    text.Empty();
    if (gotStart != nullptr) *gotStart = -1;
    if (gotEnd != nullptr) *gotEnd = -1;
    if (!GetDocumentTextWithRefresh(text, start, end)) return 0;
    if (gotStart != nullptr) *gotStart = start;
    if (gotEnd != nullptr) *gotEnd = end;
    return 1;
}

// One list serves both the selection and the text, so the positions read are valid for the copy.
// The text is assigned last, which leaves the caller's string untouched on failure, and it comes
// straight from CopyText without the U+FFFC filter.
int CAxSafariNavigatorW::GetSelectedTextNoIndex(CFlexStr<unsigned short> &text) {
    AxWebTextList list;
    int start = 0, end = 0;
    if (m_refElement == nullptr || !list.Build(m_refElement, true) ||
        !list.ReadSelection(&start, &end))
        return 0;
    CFlexStr<unsigned short> selected;
    if (!list.CopyText(start, end, selected)) return 0;
    text = selected;
    return 1;
}
