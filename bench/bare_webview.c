/* The yardstick: GTK 3 + WebKitGTK 4.1 with nothing of Velunor's, serving the page files from memory. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <stdio.h>
#include <string.h>

#include "page_citys.hpp"
#include "page_function.hpp"
#include "page_index.hpp"

/* The levers under study, off by default so that the plain program is the baseline:
 *   --no-gpu      hardware-acceleration policy "never" (no GPU compositing)
 *   --show-first  show the window before the page starts loading instead of after
 *   --viewer      the engine's "document viewer" cache model (no memory or page cache)
 *   --lean        the engine features a static form never uses turned off */
static gboolean no_gpu, show_first, viewer, lean;

/* One file held in memory. The bytes belong to the arrays in the page headers, which live as long
   as the program, so nothing here is copied or freed. */
struct page_file {
    const char* path;
    const unsigned char* bytes;
    gsize size;
    const char* type;
};

/* The first entry doubles as the fallback in serve(), so the document has to stay at index 0.
   sizeof needs true arrays here, not pointers, and the size leaves out the last byte of each
   array. */
static const struct page_file page_files[] = {
    {"/index.html", page_index, sizeof page_index - 1, "text/html"},
    {"/assets/citys.js", page_citys, sizeof page_citys - 1, "text/javascript"},
    {"/assets/function.js", page_function, sizeof page_function - 1, "text/javascript"},
};

static void serve(WebKitURISchemeRequest* request, gpointer unused)
{
    (void)unused;
    const char* path = webkit_uri_scheme_request_get_path(request);
    const struct page_file* file = &page_files[0]; /* the root and unknown paths get the document */
    /* A null path is tested first because strcmp must not get one; it then falls back to the
       document, like a path that matches no entry. */
    for (gsize i = 0; i < G_N_ELEMENTS(page_files); ++i)
        if (path && strcmp(path, page_files[i].path) == 0)
            file = &page_files[i];
    /* With no destroy function the stream neither copies nor frees the bytes, which is right for
       static arrays. */
    GInputStream* stream = g_memory_input_stream_new_from_data(file->bytes, (gssize)file->size, NULL);
    webkit_uri_scheme_request_finish(request, stream, (gint64)file->size, file->type);
    /* The request takes its own reference to the stream, so the one from its creation is dropped
       here or it would leak on each request. */
    g_object_unref(stream);
}

/* The signal comes several times during one load, and the earlier stages are passed over. The
   finished stage ends the main loop, and with it the program. */
static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer unused)
{
    (void)view, (void)unused;
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    fputs("loaded\n", stdout);
    /* Standard output into a pipe is buffered in blocks, so without the flush a waiting reader
       would see the line only at exit. */
    fflush(stdout);
    gtk_main_quit();
}

int main(int argc, char** argv)
{
    /* The options are read before GTK starts, so a wrong one ends with the usage line and status 2
       even where there is no display. */
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--no-gpu") == 0)
            no_gpu = TRUE;
        else if (strcmp(argv[i], "--show-first") == 0)
            show_first = TRUE;
        else if (strcmp(argv[i], "--viewer") == 0)
            viewer = TRUE;
        else if (strcmp(argv[i], "--lean") == 0)
            lean = TRUE;
        else {
            fprintf(stderr, "usage: %s [--no-gpu] [--show-first] [--viewer] [--lean]\n", argv[0]);
            return 2;
        }
    }
    gtk_init(NULL, NULL);

    WebKitWebContext* context = webkit_web_context_get_default();
    if (viewer)
        webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    /* The scheme has to be registered before the load below, and on the same context the view is
       made with, or the engine would not know whom to ask for the page. */
    webkit_web_context_register_uri_scheme(context, BARE_SCHEME, serve, NULL, NULL);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                          BARE_SCHEME);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 480, 260);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    GtkWidget* view = webkit_web_view_new_with_context(context);
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    if (no_gpu)
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    if (lean) {
        webkit_settings_set_enable_page_cache(settings, FALSE);
        webkit_settings_set_enable_webgl(settings, FALSE);
        webkit_settings_set_enable_webaudio(settings, FALSE);
        webkit_settings_set_enable_media(settings, FALSE);
        webkit_settings_set_enable_mediasource(settings, FALSE);
        webkit_settings_set_enable_encrypted_media(settings, FALSE);
        webkit_settings_set_enable_media_stream(settings, FALSE);
        webkit_settings_set_enable_webrtc(settings, FALSE);
        webkit_settings_set_enable_html5_database(settings, FALSE);
        webkit_settings_set_enable_html5_local_storage(settings, FALSE);
        webkit_settings_set_enable_smooth_scrolling(settings, FALSE);
    }
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
    gtk_container_add(GTK_CONTAINER(window), view);

    /* Exactly one of the two calls that show the window runs, before or after the load is
       requested. The load itself proceeds in the main loop, so neither order waits for the page. */
    if (show_first)
        gtk_widget_show_all(window);
    /* The address is joined by the compiler, so BARE_SCHEME must be a string literal. Its path "/"
       matches no table entry and gets the document. */
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), BARE_SCHEME "://localhost/");
    if (!show_first)
        gtk_widget_show_all(window);

    gtk_main();
    return 0;
}
