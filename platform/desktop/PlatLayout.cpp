// PlatLayout: keyboard layouts over xkbcommon (keymaps, key translation,
// compose table) and over the X server's keyboard extension (the core
// keyboard's keymap, its changes as events on the connection).
#include "platform/desktop/PlatLayout.h"

#include <xcb/xcb.h>
// The keyboard extension's header names a field "explicit", a keyword of
// C++; the field is not used here.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/PlatKeyCodes.h"

// The real modifiers that stand for the suite's modifiers in one layout.
struct LayoutMods {
    xkb_mod_mask_t shift;
    xkb_mod_mask_t control;
    xkb_mod_mask_t capsLock;
    xkb_mod_mask_t level3;
    xkb_mod_mask_t numLock;
};

struct PlatLayoutKeymap {
    xkb_keymap *keymap;                // one reference, ours
    std::vector<PlatLayoutInfo> info;  // one per layout
    std::vector<LayoutMods> mods;      // one per layout
};

struct PlatLayoutServer {
    xcb_connection_t *conn;         // ours
    int32_t deviceId;               // the core keyboard
    uint8_t xkbEventBase;           // the first event number of the extension
    xcb_window_t root;              // the root window of the display's screen
    xcb_atom_t rulesAtom;           // _XKB_RULES_NAMES
    PlatLayoutKeymap *keymap;       // the current keymap, ours
    int active;                     // the active layout
    bool lost;                      // the connection broke
    RunLoopSource *source;          // the connection's descriptor, when watched
    PlatLayoutChangeFunc callback;  // null: not watched
    void *userData;                 // for the callback
};

namespace {

// Longest list of layouts one keymap is compiled from (the X server's
// limit on groups).
constexpr int kMaxLayouts = 4;

// Longest _XKB_RULES_NAMES property read, in 32-bit units.
constexpr uint32_t kMaxRulesNamesWords = 1024;

// Module state: the xkbcommon context and the compose table, made on first
// use and kept for the life of the process.
static struct {
    std::mutex lock;             // guards the first use
    xkb_context *context;        // null until made, or when it failed
    bool composeTried;           // the compose table was looked for
    xkb_compose_table *compose;  // null when none could be loaded
    std::string composeLocale;   // the locale it was loaded for
} s_layout;

xkb_context *context() {
    std::lock_guard<std::mutex> guard(s_layout.lock);
    if (s_layout.context == nullptr) {
        s_layout.context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        // Missing layouts and compose files are answered by our results;
        // the library's own complaints would only clutter standard error.
        if (s_layout.context != nullptr) {
            xkb_context_set_log_level(s_layout.context, XKB_LOG_LEVEL_CRITICAL);
        }
    }
    return s_layout.context;
}

// The locale of the environment as the C library would pick it for
// LC_CTYPE, without asking the C library (which would need setlocale).
std::string environmentLocale() {
    const char *names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char *name : names) {
        const char *value = getenv(name);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return "";
}

// The locales to try for the compose table of `locale`, best first.
std::vector<std::string> composeCandidates(const std::string &locale) {
    std::vector<std::string> candidates;
    // language[_territory][.codeset][@modifier]
    std::string base = locale.substr(0, locale.find_first_of(".@"));
    if (!base.empty() && base != "C" && base != "POSIX") {
        size_t dot = locale.find('.');
        std::string codeset;
        if (dot != std::string::npos)
            codeset = locale.substr(dot + 1, locale.find('@', dot) - dot - 1);
        for (char &c : codeset) c = (char)tolower((unsigned char)c);
        if (codeset == "utf-8" || codeset == "utf8") candidates.push_back(locale);
        candidates.push_back(base + ".UTF-8");
    }
    candidates.push_back("en_US.UTF-8");
    return candidates;
}

xkb_compose_table *composeTable() {
    xkb_context *ctx = context();
    std::lock_guard<std::mutex> guard(s_layout.lock);
    if (!s_layout.composeTried && ctx != nullptr) {
        s_layout.composeTried = true;
        for (const std::string &candidate : composeCandidates(environmentLocale())) {
            s_layout.compose = xkb_compose_table_new_from_locale(ctx, candidate.c_str(),
                                                                 XKB_COMPOSE_COMPILE_NO_FLAGS);
            if (s_layout.compose != nullptr) {
                s_layout.composeLocale = candidate;
                break;
            }
        }
    }
    return s_layout.compose;
}

// Copies text into a field of nBytes, cut at a UTF-8 character boundary.
void copyText(char *field, size_t nBytes, const char *text) {
    size_t n = text == nullptr ? 0 : strlen(text);
    if (n >= nBytes) {
        n = nBytes - 1;
        while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80) n--;
    }
    if (n > 0) memcpy(field, text, n);
    field[n] = '\0';
}

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

// Splits "name" or "name(variant)" into its parts; false when malformed.
bool parseIdentifier(const std::string &identifier, std::string *layout, std::string *variant) {
    size_t open = identifier.find('(');
    *layout = identifier.substr(0, open);
    variant->clear();
    if (open != std::string::npos) {
        if (identifier.size() < open + 3 || identifier.back() != ')') return false;
        *variant = identifier.substr(open + 1, identifier.size() - open - 2);
        if (variant->empty()) return false;
    }
    if (layout->empty()) return false;
    for (char c : *layout + *variant) {
        if (!isNameChar(c)) return false;
    }
    return identifier.size() < kPlatLayoutIdBytes;
}

std::vector<std::string> splitList(const std::string &list) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t comma = list.find(',', start);
        parts.push_back(list.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return parts;
}

// The keycode that types `sym` on level 1 of `layout`, or XKB_KEYCODE_INVALID.
xkb_keycode_t keyWithSym(xkb_keymap *keymap, xkb_layout_index_t layout, xkb_keysym_t sym) {
    xkb_keycode_t min = xkb_keymap_min_keycode(keymap);
    xkb_keycode_t max = xkb_keymap_max_keycode(keymap);
    for (xkb_keycode_t key = min; key <= max && key != XKB_KEYCODE_INVALID; key++) {
        const xkb_keysym_t *syms = nullptr;
        int n = xkb_keymap_key_get_syms_by_level(keymap, key, layout, 0, &syms);
        for (int i = 0; i < n; i++) {
            if (syms[i] == sym) return key;
        }
    }
    return XKB_KEYCODE_INVALID;
}

// The real modifiers the key that types `sym` sets when pressed (locked
// ones included), else those of the modifier named `fallback`. Pressing the
// key in a scratch state finds what its action really sets, whatever
// virtual modifier the keyboard data maps it through.
xkb_mod_mask_t modsOfKey(xkb_keymap *keymap, xkb_layout_index_t layout, xkb_keysym_t sym,
                         const char *fallback) {
    xkb_mod_mask_t mask = 0;
    xkb_keycode_t key = keyWithSym(keymap, layout, sym);
    xkb_state *state = key == XKB_KEYCODE_INVALID ? nullptr : xkb_state_new(keymap);
    if (state != nullptr) {
        xkb_state_update_mask(state, 0, 0, 0, 0, 0, layout);
        xkb_state_update_key(state, key, XKB_KEY_DOWN);
        mask = xkb_state_serialize_mods(state, XKB_STATE_MODS_EFFECTIVE);
        xkb_state_unref(state);
    }
    if (mask == 0) {
        xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, fallback);
        if (index != XKB_MOD_INVALID && index < 32) mask = 1u << index;
    }
    return mask;
}

// Fills in the modifiers of every layout and the parts of the descriptions
// that come from the keymap itself; identifiers (one per layout, or empty
// for "use the name") come from the caller.
PlatLayoutKeymap *makeKeymap(xkb_keymap *keymap, const std::vector<std::string> &identifiers) {
    PlatLayoutKeymap *result = new PlatLayoutKeymap();
    result->keymap = keymap;
    xkb_layout_index_t count = xkb_keymap_num_layouts(keymap);
    for (xkb_layout_index_t i = 0; i < count; i++) {
        PlatLayoutInfo info = {};
        const char *name = xkb_keymap_layout_get_name(keymap, i);
        copyText(info.name, sizeof info.name, name);
        bool named = identifiers.size() == count && !identifiers[i].empty();
        copyText(info.identifier, sizeof info.identifier,
                 named ? identifiers[i].c_str() : info.name);
        std::string shortName = info.identifier;
        if (named) shortName = shortName.substr(0, shortName.find('('));
        copyText(info.shortName, sizeof info.shortName, shortName.c_str());
        info.number = PlatLayout_NumberOf(info.identifier);
        result->info.push_back(info);

        LayoutMods mods;
        mods.shift = modsOfKey(keymap, i, XKB_KEY_Shift_L, XKB_MOD_NAME_SHIFT);
        mods.control = modsOfKey(keymap, i, XKB_KEY_Control_L, XKB_MOD_NAME_CTRL);
        mods.capsLock = modsOfKey(keymap, i, XKB_KEY_Caps_Lock, XKB_MOD_NAME_CAPS);
        mods.level3 = modsOfKey(keymap, i, XKB_KEY_ISO_Level3_Shift, "Mod5");
        mods.numLock = modsOfKey(keymap, i, XKB_KEY_Num_Lock, XKB_MOD_NAME_NUM);
        result->mods.push_back(mods);
    }
    return result;
}

void appendCodePoint(std::u16string *out, uint32_t c) {
    if (c >= 0x10000) {
        c -= 0x10000;
        out->push_back((char16_t)(0xD800 + (c >> 10)));
        out->push_back((char16_t)(0xDC00 + (c & 0x3FF)));
    } else {
        out->push_back((char16_t)c);
    }
}

// Appends UTF-8 text (as xkbcommon writes it: valid) to out as UTF-16.
void appendUtf8(std::u16string *out, const char *text) {
    const unsigned char *p = (const unsigned char *)text;
    while (*p != 0) {
        uint32_t c = *p;
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        c &= extra == 0 ? 0x7F : (0x3F >> extra);
        p++;
        for (int i = 0; i < extra; i++) {
            if ((*p & 0xC0) != 0x80) return;  // cut short: stop rather than guess
            c = (c << 6) | (*p++ & 0x3F);
        }
        appendCodePoint(out, c);
    }
}

// What the key types without any dead key: the characters of its symbols
// with control applied.
void appendPlain(std::u16string *out, xkb_state *state, xkb_keycode_t key) {
    char utf8[64];
    xkb_state_key_get_utf8(state, key, utf8, sizeof utf8);
    appendUtf8(out, utf8);
}

// The accent of a pending dead key: what it composes with space.
void appendAccent(std::u16string *out, xkb_compose_table *table, xkb_keysym_t sym) {
    xkb_compose_state *compose = xkb_compose_state_new(table, XKB_COMPOSE_STATE_NO_FLAGS);
    if (compose == nullptr) return;
    xkb_compose_state_feed(compose, sym);
    xkb_compose_state_feed(compose, XKB_KEY_space);
    if (xkb_compose_state_get_status(compose) == XKB_COMPOSE_COMPOSED) {
        char utf8[64];
        xkb_compose_state_get_utf8(compose, utf8, sizeof utf8);
        appendUtf8(out, utf8);
    }
    xkb_compose_state_unref(compose);
}

// One key press through the compose table: returns the new pending
// sequence in *next and appends what is typed to out.
void composeKey(xkb_compose_table *table, xkb_state *state, xkb_keycode_t key,
                const PlatLayoutDeadState &dead, PlatLayoutDeadState *next, std::u16string *out) {
    *next = dead;
    xkb_keysym_t sym = xkb_state_key_get_one_sym(state, key);
    xkb_compose_state *compose = sym == XKB_KEY_NoSymbol
                                     ? nullptr
                                     : xkb_compose_state_new(table, XKB_COMPOSE_STATE_NO_FLAGS);
    if (compose == nullptr) {
        // No single symbol (or no memory): the pending accents, then the key.
        for (int i = 0; i < dead.nPending; i++) appendAccent(out, table, dead.pending[i]);
        next->nPending = 0;
        appendPlain(out, state, key);
        return;
    }
    for (int i = 0; i < dead.nPending; i++) xkb_compose_state_feed(compose, dead.pending[i]);
    bool stillPending =
        dead.nPending == 0 || xkb_compose_state_get_status(compose) == XKB_COMPOSE_COMPOSING;
    if (!stillPending) {
        // A pending sequence the table no longer continues (another table,
        // or a state made up by the caller): type its accents and start over.
        for (int i = 0; i < dead.nPending; i++) appendAccent(out, table, dead.pending[i]);
        next->nPending = 0;
        xkb_compose_state_reset(compose);
    }
    if (xkb_compose_state_feed(compose, sym) == XKB_COMPOSE_FEED_IGNORED) {
        // A modifier key: it neither types nor breaks the sequence.
        xkb_compose_state_unref(compose);
        return;
    }
    switch (xkb_compose_state_get_status(compose)) {
        case XKB_COMPOSE_COMPOSING:
            if (next->nPending < kPlatLayoutMaxPending) {
                next->pending[next->nPending++] = sym;
            } else {
                for (int i = 0; i < next->nPending; i++) appendAccent(out, table, next->pending[i]);
                next->nPending = 0;
                appendAccent(out, table, sym);
            }
            break;
        case XKB_COMPOSE_COMPOSED: {
            char utf8[64];
            xkb_compose_state_get_utf8(compose, utf8, sizeof utf8);
            if (utf8[0] != '\0') {
                appendUtf8(out, utf8);
            } else {
                uint32_t c = xkb_keysym_to_utf32(xkb_compose_state_get_one_sym(compose));
                if (c != 0) appendCodePoint(out, c);
            }
            next->nPending = 0;
            break;
        }
        case XKB_COMPOSE_CANCELLED: {
            // No composition: the accents as typed, then the key afresh (which
            // may itself be a dead key that starts a new sequence).
            for (int i = 0; i < next->nPending; i++) appendAccent(out, table, next->pending[i]);
            next->nPending = 0;
            xkb_compose_state_reset(compose);
            xkb_compose_state_feed(compose, sym);
            if (xkb_compose_state_get_status(compose) == XKB_COMPOSE_COMPOSING) {
                next->pending[next->nPending++] = sym;
            } else {
                appendPlain(out, state, key);
            }
            break;
        }
        case XKB_COMPOSE_NOTHING:
        default:
            appendPlain(out, state, key);
            break;
    }
    xkb_compose_state_unref(compose);
}

}  // namespace

// ---- identifiers ---------------------------------------------------------

unsigned int PlatLayout_NumberOf(const char *identifier) {
    if (identifier == nullptr) return 0;
    // FNV-1a: fixed and independent of the platform, so the number of an
    // identifier is the same in every process that computes it.
    uint32_t hash = 2166136261u;
    for (const unsigned char *p = (const unsigned char *)identifier; *p != 0; p++) {
        hash ^= *p;
        hash *= 16777619u;
    }
    return hash & 0x7FFFFFFFu;
}

// ---- keymaps -------------------------------------------------------------

PlatLayoutKeymap *PlatLayout_CreateFromIdentifiers(const char *identifiers) {
    if (identifiers == nullptr) return nullptr;
    std::vector<std::string> list = splitList(identifiers);
    if (list.empty() || (int)list.size() > kMaxLayouts) return nullptr;
    std::string layouts;
    std::string variants;
    for (size_t i = 0; i < list.size(); i++) {
        std::string layout;
        std::string variant;
        if (!parseIdentifier(list[i], &layout, &variant)) return nullptr;
        layouts += (i > 0 ? "," : "") + layout;
        variants += (i > 0 ? "," : "") + variant;
    }
    xkb_context *ctx = context();
    if (ctx == nullptr) return nullptr;
    xkb_rule_names names = {};
    names.layout = layouts.c_str();
    names.variant = variants.c_str();
    xkb_keymap *keymap = xkb_keymap_new_from_names(ctx, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == nullptr) return nullptr;
    // Unknown layouts are not an error to the compiler, which falls back
    // to its default layout; ours is stricter, so that an identifier
    // always names what it asked for.
    if (xkb_keymap_num_layouts(keymap) != list.size()) {
        xkb_keymap_unref(keymap);
        return nullptr;
    }
    return makeKeymap(keymap, list);
}

void PlatLayout_DisposeKeymap(PlatLayoutKeymap **keymap) {
    if (keymap == nullptr || *keymap == nullptr) return;
    xkb_keymap_unref((*keymap)->keymap);
    delete *keymap;
    *keymap = nullptr;
}

int PlatLayout_CountLayouts(const PlatLayoutKeymap *keymap) {
    return keymap == nullptr ? 0 : (int)keymap->info.size();
}

int PlatLayout_GetInfo(const PlatLayoutKeymap *keymap, int index, PlatLayoutInfo *info) {
    if (keymap == nullptr || info == nullptr || index < 0 || index >= (int)keymap->info.size()) {
        return 0;
    }
    *info = keymap->info[index];
    return 1;
}

int PlatLayout_FindIdentifier(const PlatLayoutKeymap *keymap, const char *identifier) {
    if (keymap == nullptr || identifier == nullptr) return -1;
    for (size_t i = 0; i < keymap->info.size(); i++) {
        if (strcmp(keymap->info[i].identifier, identifier) == 0) return (int)i;
    }
    return -1;
}

int PlatLayout_FindNumber(const PlatLayoutKeymap *keymap, unsigned int number) {
    if (keymap == nullptr) return -1;
    for (size_t i = 0; i < keymap->info.size(); i++) {
        if (keymap->info[i].number == number) return (int)i;
    }
    return -1;
}

int PlatLayout_Translate(const PlatLayoutKeymap *keymap, int index, unsigned int vk,
                         unsigned int modifiers, PlatLayoutDeadState *dead, unsigned short *units,
                         int capUnits) {
    if (keymap == nullptr || dead == nullptr || units == nullptr || capUnits < 0 || index < 0 ||
        index >= (int)keymap->info.size()) {
        return -1;
    }
    if (dead->nPending < 0 || dead->nPending > kPlatLayoutMaxPending) return -1;
    xkb_keycode_t key = PlatKeyCodes_ToX(vk);
    if (key == 0 || !xkb_keycode_is_legal_x11(key)) return -1;
    xkb_state *state = xkb_state_new(keymap->keymap);
    if (state == nullptr) return -1;

    const LayoutMods &mods = keymap->mods[index];
    xkb_mod_mask_t depressed = 0;
    if (modifiers & kPlatModShift) depressed |= mods.shift;
    if (modifiers & kPlatModControl) depressed |= mods.control;
    if (modifiers & kPlatModOption) depressed |= mods.level3;
    // Keypad keys type digits, as they do on the keyboards the suite's key
    // codes come from; so Num Lock counts as locked.
    xkb_mod_mask_t locked = mods.numLock;
    if (modifiers & kPlatModCapsLock) locked |= mods.capsLock;
    xkb_state_update_mask(state, depressed, 0, locked, 0, 0, (xkb_layout_index_t)index);

    std::u16string text;
    PlatLayoutDeadState next = *dead;
    xkb_compose_table *table = composeTable();
    if (table != nullptr) {
        composeKey(table, state, key, *dead, &next, &text);
    } else {
        next.nPending = 0;
        appendPlain(&text, state, key);
    }
    xkb_state_unref(state);

    if ((int)text.size() > capUnits) return -1;
    for (size_t i = 0; i < text.size(); i++) units[i] = (unsigned short)text[i];
    *dead = next;
    return (int)text.size();
}

const char *PlatLayout_ComposeLocale() {
    composeTable();
    return s_layout.composeLocale.c_str();
}

// ---- the X server's keymap ---------------------------------------------------

namespace {

// The layout identifiers the server was configured with, from the root
// window's _XKB_RULES_NAMES property (rules, model, layouts, variants,
// options: NUL-separated); empty when it has none.
std::vector<std::string> serverIdentifiers(PlatLayoutServer *server) {
    std::vector<std::string> identifiers;
    if (server->rulesAtom == XCB_ATOM_NONE) return identifiers;
    xcb_get_property_cookie_t cookie = xcb_get_property(
        server->conn, 0, server->root, server->rulesAtom, XCB_ATOM_STRING, 0, kMaxRulesNamesWords);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(server->conn, cookie, nullptr);
    if (reply == nullptr) return identifiers;
    std::vector<std::string> fields;
    if (reply->format == 8) {
        const char *value = (const char *)xcb_get_property_value(reply);
        int nBytes = xcb_get_property_value_length(reply);
        std::string field;
        for (int i = 0; i < nBytes; i++) {
            if (value[i] == '\0') {
                fields.push_back(field);
                field.clear();
            } else {
                field.push_back(value[i]);
            }
        }
        if (!field.empty()) fields.push_back(field);
    }
    free(reply);
    if (fields.size() < 3) return identifiers;
    std::vector<std::string> layouts = splitList(fields[2]);
    std::vector<std::string> variants = splitList(fields.size() > 3 ? fields[3] : "");
    for (size_t i = 0; i < layouts.size(); i++) {
        std::string identifier = layouts[i];
        if (i < variants.size() && !variants[i].empty()) identifier += "(" + variants[i] + ")";
        std::string layout;
        std::string variant;
        // A name we could not compile again is no identifier: use the
        // layout's name instead (an empty entry says so).
        if (!parseIdentifier(identifier, &layout, &variant)) identifier.clear();
        identifiers.push_back(identifier);
    }
    return identifiers;
}

// Reads the keymap and the active layout again. False when the server does
// not give them (the old ones stay).
bool readKeymap(PlatLayoutServer *server) {
    xkb_context *ctx = context();
    if (ctx == nullptr) return false;
    xkb_keymap *keymap = xkb_x11_keymap_new_from_device(ctx, server->conn, server->deviceId,
                                                        XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == nullptr) return false;
    xkb_state *state = xkb_x11_state_new_from_device(keymap, server->conn, server->deviceId);
    if (state == nullptr) {
        xkb_keymap_unref(keymap);
        return false;
    }
    server->active = (int)xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
    xkb_state_unref(state);
    PlatLayout_DisposeKeymap(&server->keymap);
    server->keymap = makeKeymap(keymap, serverIdentifiers(server));
    return true;
}

// Asks for the events that tell of a new keymap, a changed one, another
// active layout, and another configuration property.
bool selectEvents(PlatLayoutServer *server) {
    const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY |
                            XCB_XKB_EVENT_TYPE_STATE_NOTIFY | XCB_XKB_EVENT_TYPE_NAMES_NOTIFY;
    const uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                              XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                              XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                              XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    xcb_xkb_select_events_details_t details = {};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.affectState = XCB_XKB_STATE_PART_GROUP_STATE;
    details.stateDetails = XCB_XKB_STATE_PART_GROUP_STATE;
    details.affectNames = XCB_XKB_NAME_DETAIL_GROUP_NAMES | XCB_XKB_NAME_DETAIL_SYMBOLS;
    details.namesDetails = XCB_XKB_NAME_DETAIL_GROUP_NAMES | XCB_XKB_NAME_DETAIL_SYMBOLS;
    xcb_void_cookie_t cookie =
        xcb_xkb_select_events_aux_checked(server->conn, (xcb_xkb_device_spec_t)server->deviceId,
                                          events, 0, 0, mapParts, mapParts, &details);
    xcb_generic_error_t *error = xcb_request_check(server->conn, cookie);
    if (error != nullptr) {
        free(error);
        return false;
    }
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    cookie =
        xcb_change_window_attributes_checked(server->conn, server->root, XCB_CW_EVENT_MASK, &mask);
    error = xcb_request_check(server->conn, cookie);
    if (error != nullptr) {
        free(error);
        return false;
    }
    return true;
}

// What one event changed: kPlatLayoutKeymapChanged (the keymap must be read
// again), kPlatLayoutActiveChanged (taken from the event), or nothing.
unsigned eventChanges(PlatLayoutServer *server, const xcb_generic_event_t *event) {
    uint8_t type = event->response_type & 0x7F;
    if (type == XCB_PROPERTY_NOTIFY) {
        const xcb_property_notify_event_t *property = (const xcb_property_notify_event_t *)event;
        return property->atom == server->rulesAtom ? kPlatLayoutKeymapChanged : 0;
    }
    if (type != server->xkbEventBase) return 0;
    // All keyboard-extension events share one number; the second byte
    // tells which one it is, the ninth (after the time) the device.
    const xcb_xkb_state_notify_event_t *xkb = (const xcb_xkb_state_notify_event_t *)event;
    if (xkb->deviceID != (uint8_t)server->deviceId) return 0;
    switch (xkb->xkbType) {
        case XCB_XKB_NEW_KEYBOARD_NOTIFY:
        case XCB_XKB_MAP_NOTIFY:
        case XCB_XKB_NAMES_NOTIFY:
            return kPlatLayoutKeymapChanged;
        case XCB_XKB_STATE_NOTIFY:
            if (xkb->group == server->active) return 0;
            server->active = xkb->group;
            return kPlatLayoutActiveChanged;
        default:
            return 0;
    }
}

// Handles every event the connection holds, reading the keymap again where
// one asks for it; returns what changed. Reading the keymap is a round
// trip, with which more events may arrive; it goes on until none is left,
// reading the keymap once per batch.
unsigned drainEvents(PlatLayoutServer *server) {
    unsigned changes = 0;
    for (;;) {
        unsigned batch = 0;
        while (xcb_generic_event_t *event = xcb_poll_for_event(server->conn)) {
            batch |= eventChanges(server, event);
            free(event);
        }
        if (xcb_connection_has_error(server->conn)) {
            server->lost = true;
            RunLoop_DisposeSource(&server->source);
            return changes | kPlatLayoutServerLost;
        }
        if (batch == 0) return changes;
        if (batch & kPlatLayoutKeymapChanged) {
            int oldActive = server->active;
            if (readKeymap(server) && server->active != oldActive) {
                batch |= kPlatLayoutActiveChanged;
            }
        }
        changes |= batch;
    }
}

void onConnection(RunLoopSource *source, int fd, unsigned events, void *userData) {
    (void)source;
    (void)fd;
    (void)events;
    PlatLayoutServer *server = (PlatLayoutServer *)userData;
    unsigned changes = drainEvents(server);
    if (changes != 0 && server->callback != nullptr) {
        server->callback(server, changes, server->userData);
    }
}

xcb_atom_t internAtom(xcb_connection_t *conn, const char *name) {
    xcb_intern_atom_cookie_t cookie = xcb_intern_atom(conn, 0, (uint16_t)strlen(name), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(conn, cookie, nullptr);
    xcb_atom_t atom = reply == nullptr ? (xcb_atom_t)XCB_ATOM_NONE : reply->atom;
    free(reply);
    return atom;
}

}  // namespace

PlatLayoutServer *PlatLayout_OpenServer(const char *display, RunLoop *loop, const char *mode,
                                        PlatLayoutChangeFunc callback, void *userData) {
    PlatLayoutServer *server = new PlatLayoutServer();
    server->active = -1;
    server->callback = callback;
    server->userData = userData;
    int screenNumber = 0;
    bool ok = false;
    server->conn = xcb_connect(display, &screenNumber);
    if (xcb_connection_has_error(server->conn) == 0) {
        uint16_t major = 0;
        uint16_t minor = 0;
        uint8_t errorBase = 0;
        ok = xkb_x11_setup_xkb_extension(server->conn, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                         XKB_X11_MIN_MINOR_XKB_VERSION,
                                         XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, &major, &minor,
                                         &server->xkbEventBase, &errorBase) != 0;
    }
    if (ok) {
        server->deviceId = xkb_x11_get_core_keyboard_device_id(server->conn);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(server->conn));
        for (int i = 0; i < screenNumber && screens.rem > 0; i++) xcb_screen_next(&screens);
        ok = server->deviceId >= 0 && screens.rem > 0;
        if (ok) server->root = screens.data->root;
    }
    if (ok) {
        server->rulesAtom = internAtom(server->conn, "_XKB_RULES_NAMES");
        // Select the events before reading, so that no change between the
        // read and the selection goes unseen.
        ok = (callback == nullptr || selectEvents(server)) && readKeymap(server);
    }
    if (ok && callback != nullptr) {
        server->source = RunLoop_AddFd(loop == nullptr ? RunLoop_Current() : loop, mode,
                                       xcb_get_file_descriptor(server->conn), kRunLoopReadable,
                                       onConnection, server);
        ok = server->source != nullptr;
        // Events that came in with the replies above wait in the
        // connection's queue, where the descriptor no longer shows them;
        // what they change is part of the state we start from.
        if (ok) drainEvents(server);
        ok = ok && !server->lost;
    }
    if (!ok) PlatLayout_CloseServer(&server);
    return server;
}

void PlatLayout_CloseServer(PlatLayoutServer **server) {
    if (server == nullptr || *server == nullptr) return;
    RunLoop_DisposeSource(&(*server)->source);
    PlatLayout_DisposeKeymap(&(*server)->keymap);
    if ((*server)->conn != nullptr) xcb_disconnect((*server)->conn);
    delete *server;
    *server = nullptr;
}

PlatLayoutKeymap *PlatLayout_CopyServerKeymap(PlatLayoutServer *server) {
    if (server == nullptr || server->lost || server->keymap == nullptr) return nullptr;
    PlatLayoutKeymap *copy = new PlatLayoutKeymap(*server->keymap);
    xkb_keymap_ref(copy->keymap);
    return copy;
}

int PlatLayout_ActiveLayout(PlatLayoutServer *server) {
    if (server == nullptr || server->lost) return -1;
    return server->active;
}

int PlatLayout_GetActiveInfo(PlatLayoutServer *server, PlatLayoutInfo *info) {
    if (server == nullptr || server->lost) return 0;
    return PlatLayout_GetInfo(server->keymap, server->active, info);
}
