/* A small GTK 3 window with a multi-line editor, a single-line field and a password field.
 * With --dump FILE it writes the fields' texts (and which one has focus) as one JSON object to
 * FILE after every change, replaced atomically, so a test reads the target's own view. With
 * --echo-delay MS it handles every key MS after it arrived, in order, its main loop free meanwhile,
 * as an application that shows keys late does. With --list it shows a list of folders below the fields
 * and focuses it: no text field, its keys are commands (it reports the keys it received as "listKeys"). With
 * --no-accessibility it starts without the accessibility bridge, as an application without its accessibility
 * module does. */
#include <gtk/gtk.h>
#include <stdlib.h>
#include <string.h>

static const char* dump_path = NULL;
static GtkWidget* editor = NULL;
static GtkWidget* line = NULL;
static GtkWidget* password = NULL;
static GtkWidget* window = NULL;
static GtkWidget* list = NULL;
static GString* list_keys = NULL;

static void append_json_string(GString* out, const char* text) {
    g_string_append_c(out, '"');
    for (const char* p = text; *p; ++p) {
        const unsigned char c = (unsigned char)*p;
        if (c == '"' || c == '\\') {
            g_string_append_c(out, '\\');
            g_string_append_c(out, (char)c);
        } else if (c < 0x20) {
            g_string_append_printf(out, "\\u%04x", c);
        } else {
            g_string_append_c(out, (char)c);
        }
    }
    g_string_append_c(out, '"');
}

static void dump(void) {
    if (!dump_path || !editor) {
        return;
    }
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(editor));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* editor_text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    GtkWidget* focused = gtk_window_get_focus(GTK_WINDOW(window));
    const char* focus = focused == editor     ? "editor"
                        : focused == line     ? "line"
                        : focused == password ? "password"
                        : focused == list     ? "list"
                                              : "";
    GString* out = g_string_new("{\"editor\":");
    append_json_string(out, editor_text);
    g_string_append(out, ",\"line\":");
    append_json_string(out, gtk_entry_get_text(GTK_ENTRY(line)));
    g_string_append(out, ",\"password\":");
    append_json_string(out, gtk_entry_get_text(GTK_ENTRY(password)));
    g_string_append(out, ",\"listKeys\":");
    append_json_string(out, list_keys ? list_keys->str : "");
    g_string_append(out, ",\"focus\":");
    append_json_string(out, focus);
    g_string_append_c(out, '}');
    g_file_set_contents(dump_path, out->str, (gssize)out->len, NULL); /* atomic rename */
    g_string_free(out, TRUE);
    g_free(editor_text);
}

static void on_changed(void) {
    dump();
}
static gboolean on_focus(void) {
    dump();
    return FALSE;
}

static gboolean on_list_key(GtkWidget* widget, GdkEventKey* event, gpointer data) {
    (void)widget;
    (void)data;
    if (event->keyval == GDK_KEY_BackSpace) {
        g_string_append(list_keys, "<BackSpace>");
    } else if (gdk_keyval_to_unicode(event->keyval) >= 0x20) {
        g_string_append_unichar(list_keys, gdk_keyval_to_unicode(event->keyval));
    }
    dump();
    return FALSE; /* the list goes on to take it as a command */
}

static GtkWidget* folder_list(void) {
    GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
    const char* names[] = {"Desktop", "Documents", "Downloads", "Music", "Pictures", "Videos"};
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
        gtk_list_store_insert_with_values(store, NULL, -1, 0, names[i], -1);
    }
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    gtk_tree_view_append_column(
        GTK_TREE_VIEW(view),
        gtk_tree_view_column_new_with_attributes("Name", gtk_cell_renderer_text_new(), "text", 0, NULL));
    /* Its own search would take the keys away in a window of its own. */
    gtk_tree_view_set_enable_search(GTK_TREE_VIEW(view), FALSE);
    gtk_widget_set_name(view, "list");
    list_keys = g_string_new("");
    g_signal_connect(view, "key-press-event", G_CALLBACK(on_list_key), NULL);
    g_signal_connect(view, "focus-in-event", G_CALLBACK(on_focus), NULL);
    return view;
}

static guint echo_delay_ms = 0;
static gboolean replaying = FALSE;

static gboolean replay_key(gpointer data) {
    GdkEvent* event = data;
    replaying = TRUE;
    gtk_main_do_event(event);
    replaying = FALSE;
    gdk_event_free(event);
    return G_SOURCE_REMOVE;
}

static gboolean on_key(GtkWidget* widget, GdkEvent* event, gpointer data) {
    (void)widget;
    (void)data;
    if (replaying || echo_delay_ms == 0) {
        return FALSE;
    }
    g_timeout_add(echo_delay_ms, replay_key, gdk_event_copy(event));
    return TRUE;
}

int main(int argc, char** argv) {
    const char* title = "Quill GTK field";
    gboolean with_list = FALSE;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--list") == 0) {
            with_list = TRUE;
        } else if (strcmp(argv[i], "--no-accessibility") == 0) {
            g_setenv("NO_AT_BRIDGE", "1", TRUE);
        } else if (i + 1 >= argc) {
            break;
        } else if (strcmp(argv[i], "--title") == 0) {
            title = argv[++i];
        } else if (strcmp(argv[i], "--dump") == 0) {
            dump_path = argv[++i];
        } else if (strcmp(argv[i], "--echo-delay") == 0) {
            echo_delay_ms = (guint)atoi(argv[++i]);
        }
    }
    /* GTK's own input method unless a test asks for another: an input-method module installed on the
     * machine (im-fcitx5 claims every locale) would otherwise sit between the keys and the field
     * even with its daemon not running. */
    g_setenv("GTK_IM_MODULE", "gtk-im-context-simple", FALSE);
    gtk_init(NULL, NULL);
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title);
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 360);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    editor = gtk_text_view_new();
    gtk_widget_set_name(editor, "editor");
    gtk_widget_set_size_request(editor, 600, 200);
    line = gtk_entry_new();
    gtk_widget_set_name(line, "line");
    password = gtk_entry_new();
    gtk_widget_set_name(password, "password");
    gtk_entry_set_visibility(GTK_ENTRY(password), FALSE);
    gtk_entry_set_input_purpose(GTK_ENTRY(password), GTK_INPUT_PURPOSE_PASSWORD);
    gtk_box_pack_start(GTK_BOX(box), editor, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), line, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), password, FALSE, FALSE, 0);
    if (with_list) {
        list = folder_list();
        gtk_box_pack_start(GTK_BOX(box), list, TRUE, TRUE, 0);
    }
    gtk_container_add(GTK_CONTAINER(window), box);
    g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(editor)), "changed", G_CALLBACK(on_changed),
                     NULL);
    g_signal_connect(line, "changed", G_CALLBACK(on_changed), NULL);
    g_signal_connect(password, "changed", G_CALLBACK(on_changed), NULL);
    g_signal_connect(editor, "focus-in-event", G_CALLBACK(on_focus), NULL);
    g_signal_connect(line, "focus-in-event", G_CALLBACK(on_focus), NULL);
    g_signal_connect(password, "focus-in-event", G_CALLBACK(on_focus), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key), NULL);
    g_signal_connect(window, "key-release-event", G_CALLBACK(on_key), NULL);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(list ? list : editor);
    gtk_main();
    return 0;
}
