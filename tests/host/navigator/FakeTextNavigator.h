// Test support: a text navigator over an in-memory UTF-16 document, for the
// tests of the navigator base and of everything that reads the host's text
// through a navigator.
//
// The document is `text`, the selection [selStart, selEnd). Every primitive
// can be made to fail, the reported limits and delivered ranges can be
// falsified (as a misbehaving host would), and the sub-range requests are
// logged so that tests can see how often and how much the host was asked.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "MapCommon/FlexStr.h"
#include "host/navigator/TextNavigator.h"

class FakeTextNavigator : public CTextNavigatorW {
public:
    explicit FakeTextNavigator(const std::u16string &document = u"") : text(document) {}

    // ---- The document and the selection ----
    std::u16string text;
    int selStart = 0;
    int selEnd = 0;

    // ---- Failure switches ----
    bool failInit = false;
    bool failLimits = false;
    bool failHighlight = false;
    bool failSetHighlight = false;
    bool failSubRange = false;
    bool targetValid = true;

    // ---- A misbehaving host ----
    // Report these limits instead of [0, text length).
    bool fakeLimits = false;
    int fakeDocStart = 0;
    int fakeDocEnd = 0;
    // Deliver this many units fewer than asked for, while reporting the
    // range asked for (a host that drops characters).
    int dropUnits = 0;
    // Report this delivered range instead of the true one.
    bool fakeGotRange = false;
    int fakeGotStart = 0;
    int fakeGotEnd = 0;

    // ---- What the base asked ----
    std::vector<std::pair<int, int>> subRangeRequests;
    std::vector<std::pair<int, int>> setHighlightCalls;
    int closeCalls = 0;

    int docLength() const { return static_cast<int>(text.size()); }

    // Exposes the refill window size for checks of its one-way switch.
    int windowUnits() const { return m_nBufferWindow; }

    int Init() override { return failInit ? 0 : UpdateDocumentRanges(); }
    int Close() override {
        ++closeCalls;
        return 1;
    }
    int GetHighlightRange(int *start, int *end) override {
        if (failHighlight) return 0;
        *start = selStart;
        *end = selEnd;
        return 1;
    }
    int GetDocumentLimits(int *start, int *end) override {
        if (failLimits) return 0;
        *start = fakeLimits ? fakeDocStart : 0;
        *end = fakeLimits ? fakeDocEnd : docLength();
        return 1;
    }
    int SetHighlightRange(int start, int end) override {
        setHighlightCalls.emplace_back(start, end);
        if (failSetHighlight) return 0;
        selStart = start;
        selEnd = end;
        return 1;
    }
    int IsTargetValid() override { return targetValid ? 1 : 0; }
    int IsLiner() override { return 1; }
    // Delivers [start, min(end, length)) up to maxLength units, like an
    // accessibility host; a range that starts outside the text fails.
    int GetDocumentSubRangeText(int start, int end, CFlexStr<unsigned short> &out, int maxLength,
                                int *gotStart, int *gotEnd) override {
        subRangeRequests.emplace_back(start, end);
        if (failSubRange || start < 0 || start > docLength() || end < start) return 0;
        int stop = end < docLength() ? end : docLength();
        if (stop - start > maxLength) stop = start + maxLength;
        int delivered = stop - start - dropUnits;
        if (delivered < 0) delivered = 0;
        unsigned short *units = out.GetBuffer(delivered);
        if (units == nullptr) return 0;
        for (int i = 0; i < delivered; ++i) units[i] = text[start + i];
        out.ReleaseBuffer(delivered);
        *gotStart = fakeGotRange ? fakeGotStart : start;
        *gotEnd = fakeGotRange ? fakeGotEnd : stop;
        return 1;
    }
};
