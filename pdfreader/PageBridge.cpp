// The viewer page bridge; see PageBridge.h.
#include "pdfreader/PageBridge.h"

const char *const PageBridge::kHandlerNames[5] = {"jsCallFunc", "jsCallbackHandler",
                                                  "jsErrorHandler", "jsPDFTronLoadedHandler",
                                                  "jsPDFDocLoadedHandler"};

struct PageBridge::State {};

PageBridge::PageBridge(PageEngine *) : m_state(new State) {}
PageBridge::~PageBridge() { delete m_state; }
