// A test helper window that offers the file URIs given on its command line as a drag, for the file-drop test.
#include <gtk/gtk.h>

#include <vector>

namespace {

std::vector<char*> uris;

void give_uris(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer)
{
    gtk_selection_data_set_uris(data, uris.data());
}

} // namespace

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    uris.assign(argv + 1, argv + argc);
    uris.push_back(nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "velunor-drag-source");
    // Right of where the window manager puts the main window, so the two never overlap.
    gtk_window_move(GTK_WINDOW(window), 800, 100);
    GtkWidget* area = gtk_event_box_new();
    gtk_widget_set_size_request(area, 160, 160);
    gtk_container_add(GTK_CONTAINER(window), area);
    GtkTargetEntry target{const_cast<char*>("text/uri-list"), 0, 0};
    gtk_drag_source_set(area, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
    g_signal_connect(area, "drag-data-get", G_CALLBACK(give_uris), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
