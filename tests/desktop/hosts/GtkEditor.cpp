// A small GTK 3 editor that the desktop tests type into: one window with a
// single-line entry above a multi-line text view, and on request a menu bar
// above them.
//
//   GtkEditor [--focus entry|view] [--title TITLE] [--x X] [--y Y]
//             [--entry-text TEXT] [--view-text TEXT]
//             [--entry-kind plain|password|read-only] [--menu no|yes]
//             [--report-selection no|yes] [--report-text no|yes]
//             [--slow-long-selection MS] [--slow-word-selection MS]
//
// The window is placed at (X, Y) on the screen (without a window manager
// it stays exactly there). Once it is mapped and has the keyboard focus,
// with the chosen widget focused, the program prints "ready <pid>" on
// standard output. It runs until it is killed or its standard input closes.
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/desktop/hosts/EditorOptions.h"

namespace {

struct Editor {
    GtkWidget *window = nullptr;
    GtkWidget *entry = nullptr;
    GtkWidget *view = nullptr;
    GtkWidget *focusTarget = nullptr;
    bool announced = false;
    int reportedStart = -1;  // the selection printed last (--report-selection)
    int reportedEnd = -1;
    int slowLongSelectionMs = 0;  // --slow-long-selection
    int slowWordSelectionMs = 0;  // --slow-word-selection
};

// Announces readiness once: the window is active and the chosen widget has
// the focus.
void announceIfReady(Editor *editor) {
    if (editor->announced || !gtk_window_is_active(GTK_WINDOW(editor->window)) ||
        !gtk_widget_has_focus(editor->focusTarget)) {
        return;
    }
    editor->announced = true;
    printf("ready %d\n", (int)getpid());
    fflush(stdout);
}

gboolean onMapped(GtkWidget *, GdkEvent *, gpointer data) {
    Editor *editor = static_cast<Editor *>(data);
    // Without a window manager, presenting sets the X input focus directly.
    gtk_window_present(GTK_WINDOW(editor->window));
    gtk_widget_grab_focus(editor->focusTarget);
    announceIfReady(editor);
    return FALSE;
}

void onActiveChanged(GObject *, GParamSpec *, gpointer data) {
    announceIfReady(static_cast<Editor *>(data));
}

gboolean onFocusIn(GtkWidget *, GdkEvent *, gpointer data) {
    announceIfReady(static_cast<Editor *>(data));
    return FALSE;
}

// Prints the entry's selection when it differs from the one printed last.
void onSelectionNotify(GObject *, GParamSpec *, gpointer data) {
    Editor *editor = static_cast<Editor *>(data);
    int start = 0, end = 0;
    if (!gtk_editable_get_selection_bounds(GTK_EDITABLE(editor->entry), &start, &end))
        start = end = gtk_editable_get_position(GTK_EDITABLE(editor->entry));
    if (start == editor->reportedStart && end == editor->reportedEnd) return;
    editor->reportedStart = start;
    editor->reportedEnd = end;
    printf("selection %d %d\n", start, end);
    fflush(stdout);
}

// Takes its time over a long selection (--slow-long-selection) or a word's
// (--slow-word-selection).
void onSelectionSlow(GObject *, GParamSpec *, gpointer data) {
    Editor *editor = static_cast<Editor *>(data);
    int start = 0, end = 0;
    if (!gtk_editable_get_selection_bounds(GTK_EDITABLE(editor->entry), &start, &end)) return;
    const int ms = end - start > kEditorLongSelection ? editor->slowLongSelectionMs
                                                      : editor->slowWordSelectionMs;
    if (ms > 0) g_usleep((gulong)ms * 1000);
}

// Prints the text of a widget that changed, newlines as \n.
void printText(const char *text) {
    std::string line = "text ";
    for (const char *at = text; *at != 0; ++at)
        line += *at == '\n' ? std::string("\\n") : std::string(1, *at);
    printf("%s\n", line.c_str());
    fflush(stdout);
}

void onEntryChanged(GtkEditable *editable, gpointer) {
    printText(gtk_entry_get_text(GTK_ENTRY(editable)));
}

void onBufferChanged(GtkTextBuffer *buffer, gpointer) {
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar *text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    printText(text);
    g_free(text);
}

// The test that started us is gone when our standard input closes.
gboolean onInput(GIOChannel *channel, GIOCondition, gpointer) {
    char chunk[256];
    gsize nBytes = 0;
    GIOStatus status = g_io_channel_read_chars(channel, chunk, sizeof chunk, &nBytes, nullptr);
    if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
        gtk_main_quit();
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    EditorOptions options;
    options.title = "GtkEditor";
    if (!EditorParseOptions(argc, argv, &options)) {
        fprintf(stderr,
                "usage: GtkEditor [--focus entry|view] [--title TITLE] [--x X] [--y Y] "
                "[--entry-text TEXT] [--view-text TEXT] [--entry-kind plain|password|read-only] "
                "[--menu no|yes] [--report-selection no|yes] [--report-text no|yes] "
                "[--slow-long-selection MS] [--slow-word-selection MS]\n");
        return 2;
    }

    // The entry would select all its text whenever it takes the focus; the
    // tests expect the caret where it was put, as a user's typing would.
    g_object_set(gtk_settings_get_default(), "gtk-entry-select-on-focus", FALSE, nullptr);

    Editor editor;
    editor.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(editor.window), options.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(editor.window), 400, 240);
    gtk_window_move(GTK_WINDOW(editor.window), options.x, options.y);
    g_signal_connect(editor.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    editor.entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(editor.entry), options.entryText.c_str());
    if (options.entryKind == "password") gtk_entry_set_visibility(GTK_ENTRY(editor.entry), FALSE);
    if (options.entryKind == "read-only")
        gtk_editable_set_editable(GTK_EDITABLE(editor.entry), FALSE);
    editor.view = gtk_text_view_new();
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(editor.view)),
                             options.viewText.c_str(), -1);
    if (options.menu) {
        GtkWidget *bar = gtk_menu_bar_new();
        GtkWidget *file = gtk_menu_item_new_with_mnemonic("_File");
        GtkWidget *menu = gtk_menu_new();
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_menu_item_new_with_label("Open"));
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_menu_item_new_with_label("Close"));
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(file), menu);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), file);
        gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    }
    gtk_box_pack_start(GTK_BOX(box), editor.entry, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), editor.view, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(editor.window), box);
    editor.focusTarget = options.focus == "view" ? editor.view : editor.entry;

    // The caret starts at the end of the initial text, where typing goes.
    gtk_widget_grab_focus(editor.focusTarget);
    gtk_editable_set_position(GTK_EDITABLE(editor.entry), -1);
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(editor.view));
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    gtk_text_buffer_place_cursor(buffer, &end);

    g_signal_connect(editor.window, "map-event", G_CALLBACK(onMapped), &editor);
    if (options.reportSelection) {
        g_signal_connect(editor.entry, "notify::cursor-position", G_CALLBACK(onSelectionNotify),
                         &editor);
        g_signal_connect(editor.entry, "notify::selection-bound", G_CALLBACK(onSelectionNotify),
                         &editor);
    }
    if (options.slowLongSelectionMs > 0 || options.slowWordSelectionMs > 0) {
        editor.slowLongSelectionMs = options.slowLongSelectionMs;
        editor.slowWordSelectionMs = options.slowWordSelectionMs;
        g_signal_connect(editor.entry, "notify::selection-bound", G_CALLBACK(onSelectionSlow),
                         &editor);
    }
    if (options.reportText && options.focus == "view") {
        g_signal_connect(buffer, "changed", G_CALLBACK(onBufferChanged), nullptr);
    } else if (options.reportText) {
        g_signal_connect(editor.entry, "changed", G_CALLBACK(onEntryChanged), nullptr);
    }
    g_signal_connect(editor.window, "notify::is-active", G_CALLBACK(onActiveChanged), &editor);
    g_signal_connect(editor.focusTarget, "focus-in-event", G_CALLBACK(onFocusIn), &editor);

    GIOChannel *input = g_io_channel_unix_new(STDIN_FILENO);
    g_io_channel_set_encoding(input, nullptr, nullptr);
    g_io_add_watch(input, (GIOCondition)(G_IO_IN | G_IO_HUP | G_IO_ERR), onInput, nullptr);

    gtk_widget_show_all(editor.window);
    gtk_main();
    g_io_channel_unref(input);
    // GTK and fontconfig keep caches until the process ends, which the leak
    // checker of a sanitizer build would report at a normal exit (when the
    // window is closed), whatever the test's sanitizer options say; the
    // editor ends without the exit handlers. Other sanitizer errors still
    // fail it while it runs.
    fflush(nullptr);
    _exit(0);
}
