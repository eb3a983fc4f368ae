// Element kinds and frames over AT-SPI.
#include "platform/desktop/PlatAccessRole.h"

#include <atspi/atspi.h>
#include <glib.h>

#include <cstring>

#include "platform/desktop/PlatAccessInt.h"

static bool failed(GError **error) {
    if (*error == nullptr) return false;
    g_error_free(*error);
    *error = nullptr;
    return true;
}

// Our own elements are not asked (platAccessIsOwn): they are unknown here.
static bool usable(PlatAccessElement *element) {
    return element != nullptr && element->accessible != nullptr && PlatAccess_IsAvailable() &&
           !platAccessIsOwn(element->accessible);
}

PlatRoleKind PlatAccessRole_Get(PlatAccessElement *element) {
    if (!usable(element)) return kPlatRoleUnknown;
    GError *error = nullptr;
    AtspiRole role = atspi_accessible_get_role(element->accessible, &error);
    if (failed(&error) || role == ATSPI_ROLE_INVALID) return kPlatRoleUnknown;
    switch (role) {
        case ATSPI_ROLE_APPLICATION:
            return kPlatRoleApplication;
        case ATSPI_ROLE_FRAME:
        case ATSPI_ROLE_WINDOW:
            return kPlatRoleWindow;
        case ATSPI_ROLE_DIALOG:
        case ATSPI_ROLE_ALERT:
        case ATSPI_ROLE_FILE_CHOOSER:
        case ATSPI_ROLE_COLOR_CHOOSER:
        case ATSPI_ROLE_FONT_CHOOSER:
            return kPlatRoleDialog;
        case ATSPI_ROLE_ENTRY:
        case ATSPI_ROLE_SPIN_BUTTON:
            return kPlatRoleTextField;
        case ATSPI_ROLE_TEXT:
        case ATSPI_ROLE_PARAGRAPH:
        case ATSPI_ROLE_DOCUMENT_TEXT:
        case ATSPI_ROLE_TERMINAL:
            // A single-line text (Qt's line edit) reports the text role too;
            // its state tells it from an area.
            {
                AtspiStateSet *states = atspi_accessible_get_state_set(element->accessible);
                bool single =
                    states != nullptr && atspi_state_set_contains(states, ATSPI_STATE_SINGLE_LINE);
                if (states != nullptr) g_object_unref(states);
                return single ? kPlatRoleTextField : kPlatRoleTextArea;
            }
        case ATSPI_ROLE_LABEL:
        case ATSPI_ROLE_STATIC:
            return kPlatRoleStaticText;
        case ATSPI_ROLE_PASSWORD_TEXT:
            return kPlatRolePassword;
        case ATSPI_ROLE_MENU:
        case ATSPI_ROLE_POPUP_MENU:
            return kPlatRoleMenu;
        case ATSPI_ROLE_MENU_BAR:
            return kPlatRoleMenuBar;
        case ATSPI_ROLE_MENU_ITEM:
        case ATSPI_ROLE_CHECK_MENU_ITEM:
        case ATSPI_ROLE_RADIO_MENU_ITEM:
        case ATSPI_ROLE_TEAROFF_MENU_ITEM:
            return kPlatRoleMenuItem;
        default:
            return kPlatRoleOther;
    }
}

int PlatAccessRole_GetFrame(PlatAccessElement *element, PlatAccessRect *rect) {
    if (rect == nullptr || !usable(element)) return 0;
    AtspiComponent *component = atspi_accessible_get_component_iface(element->accessible);
    if (component == nullptr) return 0;
    GError *error = nullptr;
    AtspiRect *extents = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
    g_object_unref(component);
    bool ok = !failed(&error) && extents != nullptr && extents->width >= 0 && extents->height >= 0;
    if (ok) {
        rect->x = extents->x;
        rect->y = extents->y;
        rect->w = extents->width;
        rect->h = extents->height;
    }
    g_free(extents);
    return ok ? 1 : 0;
}

static bool containsDialog(const char *text) {
    if (text == nullptr) return false;
    gchar *folded = g_utf8_casefold(text, -1);
    bool found = folded != nullptr && strstr(folded, "dialog") != nullptr;
    g_free(folded);
    return found;
}

int PlatAccessRole_NamesDialog(PlatAccessElement *element) {
    if (!usable(element)) return 0;
    GError *error = nullptr;
    gchar *name = atspi_accessible_get_role_name(element->accessible, &error);
    bool found = !failed(&error) && containsDialog(name);
    g_free(name);
    if (!found) {
        gchar *localized = atspi_accessible_get_localized_role_name(element->accessible, &error);
        found = !failed(&error) && containsDialog(localized);
        g_free(localized);
    }
    return found ? 1 : 0;
}
