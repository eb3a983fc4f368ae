// The engine side of the input-method daemon: registration, one engine
// object per input context, key and text events in our terms.
#include "platform/desktop/PlatIMEngine.h"

#include <ibus.h>

#include <cstring>

#include "platform/PlatKeyCodes.h"

// Connects the input-method daemon to the program's callbacks. PlatIMEngine_Start connects to the
// bus and sets up a factory that makes a PlatIMObject for the daemon's requests; construction of
// that object creates its PlatIMContext. The daemon's calls then arrive in the object... handlers,
// which store what came in the context and pass it on through gIM.running to the program. The
// program answers through the PlatIMContext_ functions, which act on the daemon's object behind
// the context. A context lives until objectDestroy has reported it, so its pointer must not be
// used after the destroyed callback.
struct PlatIMContext {
    IBusEngine *object;                       // the daemon's engine object (not owned)
    unsigned int id;                          // unique in the process
    void *userData;                           // the program's
    unsigned int downKeyCode;                 // X key code pressed and not released yet, 0 none
    std::vector<unsigned short> surrounding;  // last surrounding text, UTF-16
    int cursor;                               // caret in surrounding, units; -1 none
    int anchor;                               // selection anchor in surrounding, units; -1 none
    unsigned int serial;                      // surrounding texts received
    bool hasCursorRect;                       // a caret rectangle came
    int rect[4];                              // x, y, width, height
    unsigned int capabilities;                // the client's IBUS_CAP_* bits
    bool destroyed;                           // destroyed reported
};

struct PlatIMEngine {
    PlatInputBus *bus;                // our connection to the daemon
    IBusFactory *factory;             // serves the engine objects, owned
    // A copy made by PlatIMEngine_Start, so the caller's table need not outlive that call. Entries
    // may be null; the handlers test each before calling it.
    PlatIMEngineCallbacks callbacks;  // the program's
    void *userData;
};

// Module state.
static struct {
    // Set before the engine is announced to the daemon and cleared only after its factory is
    // destroyed, because the handlers find the program's callbacks through it.
    PlatIMEngine *running;  // the process's engine, null when none
    unsigned int nextId;    // last context id handed out
} gIM;

// ---- the engine object --------------------------------------------------

// The daemon's simple engine below ours composes dead keys and compose
// sequences, as the daemon's keyboard engines do, for the keys our
// callback lets through.
typedef struct {
    IBusEngineSimple parent;
    // Null before objectConstructed and after objectDestroy, so handlers test it before use.
    PlatIMContext *context;  // owned
} PlatIMObject;
typedef struct {
    IBusEngineSimpleClass parent;
} PlatIMObjectClass;

// Generates plat_im_object_get_type and plat_im_object_parent_class, and expects
// plat_im_object_class_init and plat_im_object_init under exactly these names.
G_DEFINE_TYPE(PlatIMObject, plat_im_object, IBUS_TYPE_ENGINE_SIMPLE)

#define PLAT_IM_OBJECT(o) ((PlatIMObject *)(o))

// The class below ours, whose handlers each of ours runs too.
static IBusEngineClass *parentClass() { return IBUS_ENGINE_CLASS(plat_im_object_parent_class); }

// Null while no engine runs; the handlers then still keep the context up to date but report
// nothing.
static const PlatIMEngineCallbacks *callbacksOf() {
    return gIM.running != nullptr ? &gIM.running->callbacks : nullptr;
}

static void *userDataOf() { return gIM.running != nullptr ? gIM.running->userData : nullptr; }

// The modifier bits of the daemon's state: Alt and AltGr are Option, Super
// is Command.
static unsigned int modifiersOf(unsigned int state) {
    // Bits not tested here are dropped, so a state of Shift plus IBUS_MOD2_MASK gives
    // kPlatModShift alone. The unreduced state stays available to the program in
    // PlatIMKeyEvent.state.
    unsigned int modifiers = 0;
    if (state & IBUS_SHIFT_MASK) modifiers |= kPlatModShift;
    if (state & IBUS_LOCK_MASK) modifiers |= kPlatModCapsLock;
    if (state & IBUS_CONTROL_MASK) modifiers |= kPlatModControl;
    if (state & (IBUS_MOD1_MASK | IBUS_MOD5_MASK)) modifiers |= kPlatModOption;
    if (state & (IBUS_MOD4_MASK | IBUS_SUPER_MASK | IBUS_META_MASK)) modifiers |= kPlatModCommand;
    return modifiers;
}

// The character of a key symbol: private-use units for keys that type none.
static unsigned short characterOf(unsigned int keySymbol) {
    switch (keySymbol) {
        case IBUS_KEY_Up:
            return kPlatIMCharUp;
        case IBUS_KEY_Down:
            return kPlatIMCharDown;
        case IBUS_KEY_Left:
            return kPlatIMCharLeft;
        case IBUS_KEY_Right:
            return kPlatIMCharRight;
        case IBUS_KEY_Delete:
            return kPlatIMCharDelete;
        case IBUS_KEY_Home:
            return kPlatIMCharHome;
        case IBUS_KEY_End:
            return kPlatIMCharEnd;
        case IBUS_KEY_Page_Up:
            return kPlatIMCharPageUp;
        case IBUS_KEY_Page_Down:
            return kPlatIMCharPageDown;
        default:
            break;
    }
    // F3 becomes kPlatIMCharF1 + 2. This relies on both the key symbols and the kPlatIMChar values
    // for F1 to F12 being consecutive.
    if (keySymbol >= IBUS_KEY_F1 && keySymbol <= IBUS_KEY_F12)
        return (unsigned short)(kPlatIMCharF1 + (keySymbol - IBUS_KEY_F1));
    gunichar ch = ibus_keyval_to_unicode(keySymbol);
    // The result is a single UTF-16 unit, so a character above U+FFFF is given as 0, the same as a
    // key symbol that has no character.
    return ch <= 0xFFFF ? (unsigned short)ch : 0;
}

static bool isDeadKeySymbol(unsigned int keySymbol) {
    return keySymbol >= IBUS_KEY_dead_grave && keySymbol <= 0xfe93;
}

// Translates the key, offers it to the program, and hands it to the base class only when the
// program declines. TRUE tells the daemon that the key was consumed; FALSE lets it go on to the
// client.
static gboolean objectProcessKey(IBusEngine *object, guint keySymbol, guint keyCode, guint state) {
    PlatIMContext *context = PLAT_IM_OBJECT(object)->context;
    const PlatIMEngineCallbacks *callbacks = callbacksOf();
    if (context == nullptr || callbacks == nullptr) return FALSE;
    PlatIMKeyEvent key = {};
    key.keySymbol = keySymbol;
    // The daemon's key codes are the kernel's: the X key code less 8.
    key.xKeyCode = keyCode + 8 <= 255 ? keyCode + 8 : 0;
    // Kernel code 30 gives X code 38. Kernel codes above 247 would exceed 255, so xKeyCode is 0
    // and the key has no virtual key code; keySymbol still identifies it.
    key.vk = key.xKeyCode != 0 ? PlatKeyCodes_FromX(key.xKeyCode) : (unsigned)kPlatVKeyNone;
    key.modifiers = modifiersOf(state);
    // The release bit is reported as isRelease instead; PlatIMContext_ForwardKey puts it back.
    key.state = state & ~(guint)IBUS_RELEASE_MASK;
    // Control, Super or Meta make a shortcut whatever else is held. Alt does so only without
    // IBUS_MOD5_MASK, so that characters typed with AltGr are not taken for shortcuts: Alt+A is
    // one, AltGr+E is not, and Shift alone never makes one.
    key.isShortcut =
        (state & (IBUS_CONTROL_MASK | IBUS_MOD4_MASK | IBUS_SUPER_MASK | IBUS_META_MASK)) != 0 ||
        ((state & IBUS_MOD1_MASK) != 0 && (state & IBUS_MOD5_MASK) == 0);
    key.character = characterOf(keySymbol);
    key.isRelease = (state & IBUS_RELEASE_MASK) != 0;
    key.isDeadKey = isDeadKeySymbol(keySymbol);
    key.isModifierKey = key.vk != kPlatVKeyNone && PlatKeyCodes_IsModifier(key.vk);
    if (key.isRelease) {
        // Only the latest pressed key is tracked. With 38 pressed, then 39, the release of 38 must
        // leave 39 recorded, or the next repeat of 39 would look like a new press.
        if (context->downKeyCode == key.xKeyCode) context->downKeyCode = 0;
    } else {
        // Compared before downKeyCode is overwritten below. Keys without an X code are never
        // repeats, since 0 also means that no key is down.
        key.isRepeat = key.xKeyCode != 0 && context->downKeyCode == key.xKeyCode;
        context->downKeyCode = key.xKeyCode;
    }
    // Releases and repeats are offered too. The base class must not see a key the program
    // consumed, or it could compose with it or commit it a second time.
    if (callbacks->keyEvent != nullptr && callbacks->keyEvent(userDataOf(), context, key))
        return TRUE;
    return parentClass()->process_key_event != nullptr
               ? parentClass()->process_key_event(object, keySymbol, keyCode, state)
               : FALSE;
}

// The surrounding text is requested before the program hears of the focus, so the program need not
// ask itself; the answer arrives later through objectSetSurroundingText.
static void objectFocusIn(IBusEngine *object) {
    if (parentClass()->focus_in != nullptr) parentClass()->focus_in(object);
    PlatIMContext *context = PLAT_IM_OBJECT(object)->context;
    // Tells the client that we read its surrounding text, and asks for it.
    ibus_engine_get_surrounding_text(object, nullptr, nullptr, nullptr);
    const PlatIMEngineCallbacks *callbacks = callbacksOf();
    if (context != nullptr && callbacks != nullptr && callbacks->focusIn != nullptr)
        callbacks->focusIn(userDataOf(), context);
}

static void objectFocusOut(IBusEngine *object) {
    if (parentClass()->focus_out != nullptr) parentClass()->focus_out(object);
    PlatIMContext *context = PLAT_IM_OBJECT(object)->context;
    // The release of a held key may go elsewhere once focus is lost. Without this reset, the first
    // press of the same key after focus returns would be reported as a repeat.
    if (context != nullptr) context->downKeyCode = 0;
    const PlatIMEngineCallbacks *callbacks = callbacksOf();
    if (context != nullptr && callbacks != nullptr && callbacks->focusOut != nullptr)
        callbacks->focusOut(userDataOf(), context);
}

static void objectEnable(IBusEngine *object) {
    if (parentClass()->enable != nullptr) parentClass()->enable(object);
    // The same request as on focus-in, so that an engine enabled in a client that already has the
    // focus also announces its interest in the text.
    ibus_engine_get_surrounding_text(object, nullptr, nullptr, nullptr);
}

static void objectSetCapabilities(IBusEngine *object, guint capabilities) {
    if (parentClass()->set_capabilities != nullptr)
        parentClass()->set_capabilities(object, capabilities);
    PlatIMContext *context = PLAT_IM_OBJECT(object)->context;
    // No callback reports this change; the program reads it with
    // PlatIMContext_SupportsSurroundingText.
    if (context != nullptr) context->capabilities = capabilities;
}

static void objectSetCursorLocation(IBusEngine *object, gint x, gint y, gint width, gint height) {
    if (parentClass()->set_cursor_location != nullptr)
        parentClass()->set_cursor_location(object, x, y, width, height);
    PlatIMContext *context = PLAT_IM_OBJECT(object)->context;
    if (context == nullptr) return;
    // Tells a rectangle of zeros from none at all. The rectangle is stored before the callback,
    // which can therefore read it with PlatIMContext_GetCursorLocation.
    context->hasCursorRect = true;
    context->rect[0] = x;
    context->rect[1] = y;
    context->rect[2] = width;
    context->rect[3] = height;
    const PlatIMEngineCallbacks *callbacks = callbacksOf();
    if (callbacks != nullptr && callbacks->cursorLocation != nullptr)
        callbacks->cursorLocation(userDataOf(), context);
}

// The UTF-16 offset of character index `chars` in text of nChars code
// points (clamped to its end).
static int unitsBefore(const gunichar *text, glong nChars, guint chars) {
    // For the code points 'a', U+1F600, 'b', index 2 gives 1 + 2 = 3 units; index 9 stops at the
    // end and gives 4.
    int units = 0;
    for (glong i = 0; i < nChars && (guint)i < chars; i++) units += text[i] > 0xFFFF ? 2 : 1;
    return units;
}

static void objectSetSurroundingText(IBusEngine *object, IBusText *text, guint cursor,
                                     guint anchor) {
    // The base class keeps the text for ibus_engine_get_surrounding_text.
    if (parentClass()->set_surrounding_text != nullptr)
        parentClass()->set_surrounding_text(object, text, cursor, anchor);
    PlatIMContext *context = PLAT_IM_OBJECT(object)->context;
    // A null text leaves the previous text, caret and serial as they were.
    if (context == nullptr || text == nullptr) return;
    const gchar *utf8 = ibus_text_get_text(text);
    glong nChars = 0;
    // Returns null for malformed UTF-8; the previous text then stays in place and the serial does
    // not move.
    gunichar *chars = g_utf8_to_ucs4(utf8 != nullptr ? utf8 : "", -1, nullptr, &nChars, nullptr);
    if (chars == nullptr) return;
    context->surrounding.clear();
    for (glong i = 0; i < nChars; i++) {
        gunichar c = chars[i];
        if (c > 0xFFFF) {
            // Splits the character into a surrogate pair. U+1F600 leaves 0xF600, whose upper bits
            // 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
            c -= 0x10000;
            context->surrounding.push_back((unsigned short)(0xD800 + (c >> 10)));
            context->surrounding.push_back((unsigned short)(0xDC00 + (c & 0x3FF)));
        } else {
            context->surrounding.push_back((unsigned short)c);
        }
    }
    // The daemon counts caret and anchor in characters, while the stored text is in UTF-16 units.
    // Both are converted while the code points are still allocated.
    context->cursor = unitsBefore(chars, nChars, cursor);
    context->anchor = unitsBefore(chars, nChars, anchor);
    g_free(chars);
    // Counts every text accepted, even one equal to the last, so the program can tell a fresh
    // answer from an old one. It moves before the callback runs.
    context->serial++;
    const PlatIMEngineCallbacks *callbacks = callbacksOf();
    if (callbacks != nullptr && callbacks->surroundingText != nullptr)
        callbacks->surroundingText(userDataOf(), context);
}

// Runs after plat_im_object_init. The context is complete and attached to its object before the
// program is told of it, so the created callback can already set user data.
static void objectConstructed(GObject *gobject) {
    G_OBJECT_CLASS(plat_im_object_parent_class)->constructed(gobject);
    PlatIMObject *object = PLAT_IM_OBJECT(gobject);
    PlatIMContext *context = new PlatIMContext();
    context->object = IBUS_ENGINE(gobject);
    context->id = ++gIM.nextId;
    // After the counter wraps, 0 is skipped, because PlatIMContext_Id returns 0 for a null
    // context.
    if (context->id == 0) context->id = ++gIM.nextId;
    context->cursor = -1;
    context->anchor = -1;
    object->context = context;
    const PlatIMEngineCallbacks *callbacks = callbacksOf();
    if (callbacks != nullptr && callbacks->created != nullptr)
        callbacks->created(userDataOf(), context);
}

// The context is detached first, so a second run finds null and neither reports nor frees it
// again. It stays valid during the destroyed callback, the last chance to release what its user
// data points to.
static void objectDestroy(IBusObject *ibusObject) {
    PlatIMObject *object = PLAT_IM_OBJECT(ibusObject);
    PlatIMContext *context = object->context;
    object->context = nullptr;
    if (context != nullptr) {
        const PlatIMEngineCallbacks *callbacks = callbacksOf();
        if (callbacks != nullptr && callbacks->destroyed != nullptr)
            callbacks->destroyed(userDataOf(), context);
        delete context;
    }
    IBUS_OBJECT_CLASS(plat_im_object_parent_class)->destroy(ibusObject);
}

// The overrides sit on three class levels: construction on GObject, destruction on IBusObject and
// the input handlers on IBusEngine. Each override calls the handler it replaces, except that
// objectProcessKey does so only for keys the program declines.
static void plat_im_object_class_init(PlatIMObjectClass *klass) {
    G_OBJECT_CLASS(klass)->constructed = objectConstructed;
    IBUS_OBJECT_CLASS(klass)->destroy = objectDestroy;
    IBusEngineClass *engine = IBUS_ENGINE_CLASS(klass);
    engine->process_key_event = objectProcessKey;
    engine->focus_in = objectFocusIn;
    engine->focus_out = objectFocusOut;
    engine->enable = objectEnable;
    engine->set_capabilities = objectSetCapabilities;
    engine->set_cursor_location = objectSetCursorLocation;
    engine->set_surrounding_text = objectSetSurroundingText;
}

static void plat_im_object_init(PlatIMObject *object) { object->context = nullptr; }

// ---- the engine ---------------------------------------------------------

int PlatIMEngine_Start(const PlatIMEngineInfo &info, const PlatIMEngineCallbacks &callbacks,
                       void *userData, PlatIMEngine **engine) {
    if (engine == nullptr) return kPlatInputSourceBadArgument;
    *engine = nullptr;
    // One engine per process: the handlers reach the program only through gIM.running, so a second
    // engine would have no way to get its events.
    if (gIM.running != nullptr || info.engineName.empty() || info.componentName.empty())
        return kPlatInputSourceBadArgument;
    PlatIMEngine *object = new PlatIMEngine();
    object->callbacks = callbacks;
    object->userData = userData;
    int rc = PlatInputSource_Connect(0, &object->bus);
    // Nothing but the object exists yet, so it is simply deleted; later failures go through
    // PlatIMEngine_Stop, which also undoes the factory and gIM.running.
    if (rc != kPlatInputSourceOk) {
        delete object;
        return rc;
    }
    // The factory is exported on the default main context, which serves the
    // daemon's requests for engine objects.
    object->factory = ibus_factory_new(PlatInputSource_Connection(object->bus));
    // Turns the new factory's floating reference into one of our own, which PlatIMEngine_Stop
    // releases.
    g_object_ref_sink(object->factory);
    ibus_factory_add_engine(object->factory, info.engineName.c_str(), plat_im_object_get_type());
    // Must come before the name is served or registered below: an engine object constructed while
    // this is null would get a context, but its created callback would not be called.
    gIM.running = object;

    // A daemon that started this process already knows the component, so serving its name is
    // enough. Otherwise the component and its one engine are described to the daemon first.
    if (info.startedByDaemon) {
        rc = PlatInputSource_ServeComponent(object->bus, info.componentName.c_str());
        if (rc != kPlatInputSourceOk) {
            // Clears only the local pointer; the caller's *engine has been null since the start of
            // the function.
            PlatIMEngine_Stop(&object);
            return rc;
        }
        *engine = object;
        return kPlatInputSourceOk;
    }
    PlatInputComponentInfo component;
    component.name = info.componentName;
    component.description = info.longName;
    component.version = "1.0";
    PlatInputSourceInfo source;
    source.name = info.engineName;
    source.longName = info.longName;
    source.language = info.language;
    source.layout = info.layout;
    source.layoutVariant = info.layoutVariant;
    component.engines.push_back(source);
    rc = PlatInputSource_Register(object->bus, component);
    if (rc != kPlatInputSourceOk) {
        PlatIMEngine_Stop(&object);
        return rc;
    }
    *engine = object;
    return kPlatInputSourceOk;
}

// The order matters: the factory goes first, while the connection and gIM.running still stand, so
// that the destroyed callbacks reach the program. The caller's pointer is cleared before that, so
// stopping again through it from a callback does nothing.
void PlatIMEngine_Stop(PlatIMEngine **engine) {
    if (engine == nullptr || *engine == nullptr) return;
    PlatIMEngine *object = *engine;
    *engine = nullptr;
    if (object->factory != nullptr) {
        // Destroys the engine objects it made: each reports its context gone.
        ibus_object_destroy(IBUS_OBJECT(object->factory));
        g_object_unref(object->factory);
    }
    PlatInputSource_Disconnect(&object->bus);
    if (gIM.running == object) gIM.running = nullptr;
    delete object;
}

// A layout or variant name of the keyboard data: letters, digits, '_', '-'
// ("default" is the daemon's word for none).
static bool isLayoutName(const std::string &name) {
    // Also keeps commas and parentheses out of names, which would upset the comma-separated lists
    // built by PlatIMEngine_ChooseLayout.
    if (name.empty() || name == "default") return false;
    for (char c : name)
        if (!g_ascii_isalnum(c) && c != '_' && c != '-') return false;
    return true;
}

// Turns identifiers of the form "layout" or "layout(variant)" into two parallel lists: "us" and
// "de(nodeadkeys)" give layout "us,de" and variant ",nodeadkeys". One malformed identifier, or an
// empty list, discards everything and gives "us" with no variant. Both result pointers must be
// valid.
void PlatIMEngine_ChooseLayout(const std::vector<std::string> &identifiers, std::string *layout,
                               std::string *variant) {
    std::string layouts;
    std::string variants;
    bool anyVariant = false;
    bool ok = !identifiers.empty();
    for (size_t i = 0; ok && i < identifiers.size(); i++) {
        const std::string &identifier = identifiers[i];
        size_t open = identifier.find('(');
        std::string name = identifier.substr(0, open);
        std::string var;
        if (open != std::string::npos) {
            // Needs at least one character between the parentheses and nothing after them: "de()"
            // has size 4 with open 2 and fails, while "de(x)" has size 5 and yields "x".
            ok = identifier.size() > open + 2 && identifier.back() == ')';
            if (ok) var = identifier.substr(open + 1, identifier.size() - open - 2);
            ok = ok && isLayoutName(var);
        }
        ok = ok && isLayoutName(name);
        // Both lists get a separator even when the variant is empty, so that position i in one
        // still belongs to position i in the other.
        if (i > 0) {
            layouts += ",";
            variants += ",";
        }
        layouts += name;
        variants += var;
        anyVariant = anyVariant || !var.empty();
    }
    *layout = ok ? layouts : "us";
    *variant = ok && anyVariant ? variants : "";
}

// The connection stays the engine's: PlatIMEngine_Stop disconnects it, so it must not be kept
// beyond that.
PlatInputBus *PlatIMEngine_Bus(PlatIMEngine *engine) {
    return engine != nullptr ? engine->bus : nullptr;
}

// ---- contexts --------------------------------------------------------------

unsigned int PlatIMContext_Id(const PlatIMContext *context) {
    return context != nullptr ? context->id : 0;
}

// Only the pointer is kept; deleting the context does not free what it points to.
void PlatIMContext_SetUserData(PlatIMContext *context, void *userData) {
    if (context != nullptr) context->userData = userData;
}

void *PlatIMContext_GetUserData(const PlatIMContext *context) {
    return context != nullptr ? context->userData : nullptr;
}

// Returns 0 and commits nothing when the units are not valid UTF-16, such as half of a surrogate
// pair. An empty text may come with null units. 1 means the text was handed to the daemon, not
// that the client has inserted it.
int PlatIMContext_CommitText(PlatIMContext *context, const unsigned short *units, size_t nUnits) {
    if (context == nullptr || (units == nullptr && nUnits > 0)) return 0;
    gchar *utf8 = nUnits > 0 ? g_utf16_to_utf8((const gunichar2 *)units, (glong)nUnits, nullptr,
                                               nullptr, nullptr)
                             : g_strdup("");
    if (utf8 == nullptr) return 0;
    // The new text holds its own copy of the string and a floating reference that the commit takes
    // over, so only utf8 is freed here.
    ibus_engine_commit_text(context->object, ibus_text_new_from_string(utf8));
    g_free(utf8);
    return 1;
}

// Offset and count are in characters, relative to the caret, not in the UTF-16 units of the stored
// text: offset -1 with count 1 deletes the character before the caret, even one stored as two
// units. The stored copy does not change until the client reports its text again.
int PlatIMContext_DeleteSurroundingText(PlatIMContext *context, int offsetChars,
                                        unsigned int nChars) {
    if (context == nullptr) return 0;
    ibus_engine_delete_surrounding_text(context->object, offsetChars, nChars);
    return 1;
}

int PlatIMContext_ForwardKey(PlatIMContext *context, const PlatIMKeyEvent &key) {
    // Codes below 8, including the 0 of an unknown key, have no kernel code; the subtraction below
    // would wrap around to a huge number.
    if (context == nullptr || key.xKeyCode < 8) return 0;
    guint state = key.state | (key.isRelease ? (guint)IBUS_RELEASE_MASK : 0u);
    // The daemon's key codes are the kernel's: the X key code less 8.
    ibus_engine_forward_key_event(context->object, key.keySymbol, key.xKeyCode - 8, state);
    return 1;
}

// Returns at once; the answer, if the client sends one, arrives through objectSetSurroundingText
// and raises the serial.
void PlatIMContext_RequestSurroundingText(PlatIMContext *context) {
    if (context != nullptr)
        ibus_engine_get_surrounding_text(context->object, nullptr, nullptr, nullptr);
}

// Also 0 until the client's capabilities have arrived.
int PlatIMContext_SupportsSurroundingText(const PlatIMContext *context) {
    return context != nullptr && (context->capabilities & IBUS_CAP_SURROUNDING_TEXT) != 0;
}

int PlatIMContext_GetSurroundingText(const PlatIMContext *context,
                                     std::vector<unsigned short> *units, int *cursor, int *anchor) {
    // The serial decides, not the text's length, because an empty text is a valid answer. While
    // none has come, the caller gets an empty text, -1 for both positions and a result of 0.
    bool known = context != nullptr && context->serial > 0;
    if (units != nullptr) {
        if (known)
            *units = context->surrounding;
        else
            units->clear();
    }
    if (cursor != nullptr) *cursor = known ? context->cursor : -1;
    if (anchor != nullptr) *anchor = known ? context->anchor : -1;
    return known ? 1 : 0;
}

// Comparing the value from before a request with a later one shows whether a new text has come
// since.
unsigned int PlatIMContext_SurroundingSerial(const PlatIMContext *context) {
    return context != nullptr ? context->serial : 0;
}

int PlatIMContext_GetCursorLocation(const PlatIMContext *context, int *x, int *y, int *width,
                                    int *height) {
    // Without a rectangle the caller's variables are left untouched, so the result must be checked
    // before they are used.
    if (context == nullptr || !context->hasCursorRect) return 0;
    if (x != nullptr) *x = context->rect[0];
    if (y != nullptr) *y = context->rect[1];
    if (width != nullptr) *width = context->rect[2];
    if (height != nullptr) *height = context->rect[3];
    return 1;
}
