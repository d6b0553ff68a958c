// The shell on GTK 3 and WebKitGTK 4.1: the main window, its web view, page serving, the bridge, alerts, the
// context menu, and a new web process when one ends.
#include "shell.hpp"

#include "channel.hpp"
#include "dropped_files.hpp"
#include "engine_environment.hpp"
#include "gtk_ptr.hpp"
#include "navigation.hpp"
#include "serving.hpp"

#include "bridge_js.hpp"
#include "relay_js.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velunor::shell {

builder& builder::invoke_handler(command_handler handler) noexcept
{
    handler_ = handler;
    return *this;
}

namespace {

using nlohmann::json;

// The application's origin (app_origin, velunor://localhost) is served under this scheme, registered as
// secure, so the page runs in a secure context.
constexpr const char* scheme = "velunor";
// The bridge's own script world and the message channel that only that world can reach.
constexpr const char* bridge_world = "velunor-bridge";
constexpr const char* message_channel = "velunor";

struct application {
    const context& app;
    const engine_environment& engine;     // what programs launched for links are spared
    channel bridge;                       // answers the page's messages; its services act on this window
    GtkWidget* window = nullptr;          // the main window, alive while the event loop runs
    WebKitWebView* view = nullptr;        // owned by the window
    dropped_files dropped{};              // the paths of the drag over the view
    std::string page{};                   // the address the view starts at, and starts at again after its process ends
    std::vector<gint64> process_ends{};   // when its web process ended lately, in monotonic microseconds
    std::optional<std::string> failure{}; // why the event loop was ended early
};

reply failure(std::string text)
{
    return {outcome::error, std::move(text)};
}

bool is_own(const char* uri)
{
    return uri != nullptr && target_of(uri).has_value();
}

// ---- page serving ----

void finish_with_error(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* text)
{
    gerror error{g_error_new_literal(G_IO_ERROR, code, text)};
    webkit_uri_scheme_request_finish_error(request, error.get());
}

void serve_request(WebKitURISchemeRequest* request, gpointer data) noexcept
{
    auto& state = *static_cast<application*>(data);
    std::optional<std::string> target = target_of(webkit_uri_scheme_request_get_uri(request));
    if (!target) {
        finish_with_error(request, G_IO_ERROR_PERMISSION_DENIED, "only velunor://localhost/ is served");
        return;
    }
    std::optional<response> answer;
    try {
        answer = serve(state.app.assets, *target);
    } catch (...) {
        // Only running out of memory gets here; the request is still answered.
    }
    if (!answer) {
        finish_with_error(request, G_IO_ERROR_NOT_FOUND, "the page cannot be decoded");
        return;
    }
    // The decompressed buffer goes with the response as it is: GBytes frees it when WebKit is done.
    auto* body = new std::string(std::move(answer->body));
    gbytes bytes{g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer buffer) { delete static_cast<std::string*>(buffer); }, body)};
    gobject<GInputStream> stream{g_memory_input_stream_new_from_bytes(bytes.get())};
    gobject<WebKitURISchemeResponse> reply{
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get())))};
    const std::string type(answer->content_type);
    webkit_uri_scheme_response_set_status(reply.get(), 200, nullptr);
    webkit_uri_scheme_response_set_content_type(reply.get(), type.c_str());
    // Also as headers, so that fetch() and XMLHttpRequest see the type, with every other header of the answer.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer->headers())
        soup_message_headers_append(headers, std::string(name).c_str(), std::string(value).c_str());
    webkit_uri_scheme_response_set_http_headers(reply.get(), headers); // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

// ---- the request fence ----

// Every request for a URL outside the application's scheme is blocked in the engine before it leaves, so a page
// whose policy were bypassed still reaches no server: decide-policy sees navigations only, and a content filter
// sees every load (images, scripts, styles, beacons, fetches, WebSockets).
constexpr const char* fence_identifier = "velunor-own-scheme-only";
constexpr const char* fence_rules =
    R"([{"trigger":{"url-filter":".*"},"action":{"type":"block"}},)"
    R"({"trigger":{"url-filter":"^velunor:"},"action":{"type":"ignore-previous-rules"}}])";

// What the filter's compilation reports to: the view to start, unless run() has ended and cancelled it, or the
// window went with the view in it (the reference keeps the object to ask).
struct fence_start {
    application* state;
    gobject<GCancellable> cancelled;
    gobject<GtkWidget> view;
};

// The page loads once the filter is in, and without it when it cannot be made (said in one line).
void on_fence_compiled(GObject* store, GAsyncResult* result, gpointer data) noexcept
{
    const std::unique_ptr<fence_start> start{static_cast<fence_start*>(data)};
    GError* raw = nullptr;
    WebKitUserContentFilter* filter =
        webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &raw);
    gerror error{raw};
    if (g_cancellable_is_cancelled(start->cancelled.get()) || gtk_widget_get_parent(start->view.get()) == nullptr) {
        if (filter != nullptr)
            webkit_user_content_filter_unref(filter);
        return;
    }
    application& state = *start->state;
    if (filter != nullptr) {
        webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(state.view), filter);
        webkit_user_content_filter_unref(filter);
    } else {
        std::fprintf(stderr,
                     "velunor: the request filter could not be made (%s); the page loads under its policy alone\n",
                     error ? error->message : "no reason given");
    }
    webkit_web_view_load_uri(state.view, state.page.c_str());
}

// Compiles the filter into a store under the profile folder, which the host owns already, and loads the page
// when that is done.
void load_behind_fence(application& state, const std::string& profile, GCancellable* cancelled)
{
    gstring folder{g_build_filename(profile.c_str(), "content-filters", nullptr)};
    gobject<WebKitUserContentFilterStore> store{webkit_user_content_filter_store_new(folder.get())};
    gbytes rules{g_bytes_new_static(fence_rules, std::strlen(fence_rules))};
    auto* start = new fence_start{&state, gobject<GCancellable>{G_CANCELLABLE(g_object_ref(cancelled))},
                                  gobject<GtkWidget>{GTK_WIDGET(g_object_ref(state.view))}};
    webkit_user_content_filter_store_save(store.get(), fence_identifier, rules.get(), cancelled, on_fence_compiled,
                                          start);
}

// ---- navigation ----

// Only documents of the application's origin ever load, so no remote page runs beside the bridge; there is
// no second window either. The navigation action does not tell the main frame from a subframe, its response
// does: so a main frame's document is held to the core's navigation rule once it has its answer, before it
// commits and before any of its scripts runs, and is loaded again at the address the rule gives.
gboolean decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                       gpointer data) noexcept
{
    const auto& state = *static_cast<application*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* answer = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(answer))
            return FALSE;
        const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(answer));
        try {
            const navigation decided = decide_navigation(state.app.assets, uri != nullptr ? uri : "");
            if (decided.kind == verdict::allow)
                return FALSE;
            webkit_policy_decision_ignore(decision);
            if (decided.kind == verdict::redirect)
                webkit_web_view_load_uri(view, decided.address.c_str());
        } catch (...) {
            // Only running out of memory gets here; the document does not load.
            webkit_policy_decision_ignore(decision);
        }
        return TRUE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own(uri))
        webkit_policy_decision_use(decision);
    else
        webkit_policy_decision_ignore(decision);
    return TRUE;
}

// ---- alerts ----

void close_script_dialog(gpointer dialog, GClosure*)
{
    webkit_script_dialog_close(static_cast<WebKitScriptDialog*>(dialog));
    webkit_script_dialog_unref(static_cast<WebKitScriptDialog*>(dialog));
}

void on_message_box_response(GtkDialog* box, int response, gpointer dialog) noexcept
{
    auto* script_dialog = static_cast<WebKitScriptDialog*>(dialog);
    if (webkit_script_dialog_get_dialog_type(script_dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
        webkit_script_dialog_confirm_set_confirmed(script_dialog, response == GTK_RESPONSE_OK);
    gtk_widget_destroy(GTK_WIDGET(box));
}

// alert() and confirm() become modal message boxes over the main window; the page waits until the box goes,
// whether answered or destroyed with the window. prompt() and the leave-page question keep WebKit's own.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) noexcept
{
    auto& state = *static_cast<application*>(data);
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM)
        return FALSE;
    const bool alert = type == WEBKIT_SCRIPT_DIALOG_ALERT;
    GtkWidget* box = gtk_message_dialog_new(
        GTK_WINDOW(state.window), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        alert ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION, alert ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL, "%s",
        webkit_script_dialog_get_message(dialog));
    gtk_window_set_title(GTK_WINDOW(box), gtk_window_get_title(GTK_WINDOW(state.window)));
    g_signal_connect_data(box, "response", G_CALLBACK(on_message_box_response), webkit_script_dialog_ref(dialog),
                          close_script_dialog, GConnectFlags{});
    gtk_widget_show(box);
    return TRUE;
}

// ---- file drops ----

// WebKit asks for the drag's data as soon as it enters; the paths are kept until the drop.
void on_drag_data_received(GtkWidget*, GdkDragContext* drag, int, int, GtkSelectionData* data, guint, guint,
                           gpointer user_data) noexcept
{
    auto& state = *static_cast<application*>(user_data);
    const owned<gchar*, g_strfreev> uris{gtk_selection_data_get_uris(data)};
    try {
        state.dropped.receive(drag, uris.get());
    } catch (...) {
        // Only running out of memory gets here; this drag then drops as WebKit would have it.
        state.dropped.receive(nullptr, nullptr);
    }
}

// Files dropped onto the window are reported to the page instead of being opened by the web view; any other
// drop goes on to WebKit.
gboolean on_drag_drop(GtkWidget*, GdkDragContext* drag, int, int, guint time, gpointer user_data) noexcept
{
    auto& state = *static_cast<application*>(user_data);
    std::vector<std::string> paths = state.dropped.take(drag);
    if (paths.empty())
        return FALSE;
    gtk_drag_finish(drag, TRUE, FALSE, time);
    try {
        const json detail = {{"paths", std::move(paths)}};
        const std::string script = "window.dispatchEvent(new CustomEvent('velunor:file-drop', {detail: " +
                                   detail.dump(-1, ' ', true, json::error_handler_t::replace) + "}));";
        webkit_web_view_evaluate_javascript(state.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    } catch (...) {
        // Only running out of memory gets here; the page then hears of no drop.
    }
    return TRUE;
}

// ---- the bridge ----

json window_state(const application& state)
{
    GtkWindow* window = GTK_WINDOW(state.window);
    GdkWindow* surface = gtk_widget_get_window(state.window);
    const GdkWindowState flags = surface != nullptr ? gdk_window_get_state(surface) : GdkWindowState{};
    int width = 0, height = 0, x = 0, y = 0;
    gtk_window_get_size(window, &width, &height);
    gtk_window_get_position(window, &x, &y);
    return {{"width", width},
            {"height", height},
            {"x", x},
            {"y", y},
            {"visible", gtk_widget_get_visible(state.window) != FALSE},
            {"focused", gtk_window_is_active(window) != FALSE},
            {"minimized", (flags & GDK_WINDOW_STATE_ICONIFIED) != 0},
            {"maximized", (flags & GDK_WINDOW_STATE_MAXIMIZED) != 0},
            {"fullscreen", (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0},
            {"resizable", gtk_window_get_resizable(window) != FALSE}};
}

// Launches a link the channel's link policy allowed, with the desktop's default handler for its scheme.
reply open_link(const application& state, const std::string& link)
{
    gobject<GdkAppLaunchContext> launch{gdk_display_get_app_launch_context(gtk_widget_get_display(state.window))};
    state.engine.withhold_from(G_APP_LAUNCH_CONTEXT(launch.get()));
    GError* raw = nullptr;
    if (!g_app_info_launch_default_for_uri(launch_form(link).c_str(), G_APP_LAUNCH_CONTEXT(launch.get()), &raw)) {
        gerror error{raw};
        return failure("cannot open " + link + ": " + error->message);
    }
    return {outcome::success, nullptr};
}

// A string member of the relay's message object; nothing when it is absent or of another type.
std::optional<std::string> string_member(JSCValue* object, const char* name)
{
    if (!jsc_value_is_object(object))
        return std::nullopt;
    gobject<JSCValue> member{jsc_value_object_get_property(object, name)};
    if (!jsc_value_is_string(member.get()))
        return std::nullopt;
    gstring text{jsc_value_to_string(member.get())};
    return std::string(text.get());
}

// The relay posts {origin, message}: the origin as its own world reads it, and the bridge's message as the
// page wrote it. Only the application's page, shown at its own address, may use the channel.
gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* route,
                           gpointer data) noexcept
{
    const auto& state = *static_cast<application*>(data);
    std::string answer_text;
    try {
        const std::optional<std::string> sender = string_member(value, "origin");
        const bool own = sender == app_origin && is_own(webkit_web_view_get_uri(state.view));
        answer_text = answer_message(state.bridge, string_member(value, "message").value_or(std::string()), own);
    } catch (...) {
        // Only running out of memory gets here; the relay still gets its one reply.
        answer_text = R"({"id":null,"ok":false,"value":"the request failed"})";
    }
    gobject<JSCValue> result{jsc_value_new_string(jsc_value_get_context(value), answer_text.c_str())};
    webkit_script_message_reply_return_value(route, result.get());
    return TRUE;
}

// ---- the web process ----

// How often the web process may end before the program gives up: the third end within 30 seconds means the
// page cannot be shown (it dies as it loads, or every load exhausts the memory limit), and a loop of reloads
// would only hide that.
constexpr std::size_t process_ends_allowed = 2;
constexpr gint64 process_end_window = 30 * G_USEC_PER_SEC;

const char* termination_text(WebKitWebProcessTerminationReason reason)
{
    switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
        return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
        return "exceeded its memory limit";
    default:
        return "was ended";
    }
}

// The page and everything of its document went with the process (a crash, or the system ending it for its
// memory); the view keeps its last picture and answers nothing. The page is loaded again from its start,
// in a new process, so the window works as after a start; one that keeps ending ends the program instead.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) noexcept
{
    auto& state = *static_cast<application*>(data);
    try {
        const gint64 now = g_get_monotonic_time();
        std::erase_if(state.process_ends, [now](gint64 end) { return now - end >= process_end_window; });
        state.process_ends.push_back(now);
        if (state.process_ends.size() > process_ends_allowed) {
            state.failure = "the web view's process ended " + std::to_string(state.process_ends.size()) +
                            " times within " + std::to_string(process_end_window / G_USEC_PER_SEC) +
                            " seconds; the last time it " + termination_text(reason);
            gtk_main_quit();
            return;
        }
    } catch (...) {
        // Only running out of memory gets here; the page is still loaded again.
    }
    webkit_web_view_load_uri(view, state.page.c_str());
}

// ---- the context menu ----

// What the user may do from the page's context menu: copy the numbers, and edit a field. Everything else a
// browser offers (reload, back, save, print, inspect, open in a new window, input methods) has no place in
// the tool.
bool is_editing_action(WebKitContextMenuAction action)
{
    switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        return true;
    default:
        return false;
    }
}

// Keeps the editing items in their order, with a separator only where one stood between two of them; a menu
// left empty is not shown.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) noexcept
{
    gint position = 0;      // where the next item kept stands
    bool separated = false; // a separator was dropped since the last item kept
    GList* node = webkit_context_menu_get_items(menu);
    while (node != nullptr) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
        node = node->next; // removing the item frees its own node only
        if (webkit_context_menu_item_is_separator(item)) {
            separated = position > 0;
            webkit_context_menu_remove(menu, item);
        } else if (!is_editing_action(webkit_context_menu_item_get_stock_action(item))) {
            webkit_context_menu_remove(menu, item);
        } else {
            if (separated)
                webkit_context_menu_insert(menu, webkit_context_menu_item_new_separator(), position++);
            separated = false;
            ++position;
        }
    }
    return position == 0 ? TRUE : FALSE;
}

// ---- the variants built for tests and benchmarks ----

#ifdef VELUNOR_AUTOMATION
// WebKitWebDriver drives the main window's web view; a session asks for it and gets it.
WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer data) noexcept
{
    return static_cast<application*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) noexcept
{
    const auto& state = *static_cast<application*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, std::string(state.app.package.product_name).c_str());
    webkit_application_info_set_version(info, static_cast<guint64>(state.app.version.major),
                                        static_cast<guint64>(state.app.version.minor),
                                        static_cast<guint64>(state.app.version.patch));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), data);
}

// Each menu the window shows is written to standard error as it appears, its items' labels in order and "-"
// for a separator, and again when it goes; so the tests read the menu the user would see.
gboolean on_widget_shown(GSignalInvocationHint*, guint, const GValue* values, gpointer) noexcept
{
    auto* widget = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
    if (!GTK_IS_MENU(widget))
        return TRUE;
    const owned<GList, g_list_free> children{gtk_container_get_children(GTK_CONTAINER(widget))};
    try {
        std::string line = "velunor-automation: menu:";
        for (GList* child = children.get(); child != nullptr; child = child->next) {
            if (!gtk_widget_get_visible(GTK_WIDGET(child->data)))
                continue;
            const char* label =
                GTK_IS_SEPARATOR_MENU_ITEM(child->data) ? "-" : gtk_menu_item_get_label(GTK_MENU_ITEM(child->data));
            line += ' ';
            line += label != nullptr ? label : "?";
        }
        std::fprintf(stderr, "%s\n", line.c_str());
    } catch (...) {
        std::fputs("velunor-automation: menu: (out of memory)\n", stderr);
    }
    return TRUE;
}

gboolean on_widget_hidden(GSignalInvocationHint*, guint, const GValue* values, gpointer) noexcept
{
    if (GTK_IS_MENU(g_value_get_object(&values[0])))
        std::fputs("velunor-automation: menu closed\n", stderr);
    return TRUE;
}
#endif

#ifdef VELUNOR_REPORT_LOAD
// The start-up benchmark's mark: the main frame has loaded and the page's load handler has run.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) noexcept
{
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    std::fputs("loaded\n", stdout);
    std::fflush(stdout);
    gtk_main_quit();
}
#endif

// ---- building the window ----

// The folder named by the application identifier under the user's data folder ($XDG_DATA_HOME or
// ~/.local/share); WebKit would silently keep everything in memory if it could not be made.
std::optional<std::string> make_profile_folder(std::string_view identifier, std::string& folder)
{
    gstring path{g_build_filename(g_get_user_data_dir(), std::string(identifier).c_str(), nullptr)};
    folder = path.get();
    if (g_mkdir_with_parents(path.get(), 0700) != 0)
        return "cannot create the profile folder " + folder + ": " + std::strerror(errno);
    return std::nullopt;
}

gobject<WebKitWebContext> make_web_context(application& state, const std::string& profile)
{
    gobject<WebKitWebsiteDataManager> data{
        WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                                 profile.c_str(), "base-cache-directory", profile.c_str(), nullptr))};
    gobject<WebKitWebContext> web{webkit_web_context_new_with_website_data_manager(data.get())};
    // The page is served from memory: keep no disk cache of it.
    webkit_web_context_set_cache_model(web.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(web.get(), scheme, serve_request, &state, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
#ifdef VELUNOR_AUTOMATION
    webkit_web_context_set_automation_allowed(web.get(), TRUE);
    g_signal_connect(web.get(), "automation-started", G_CALLBACK(on_automation_started), &state);
#endif
    return web;
}

gobject<WebKitUserContentManager> make_content_manager(application& state)
{
    gobject<WebKitUserContentManager> content{webkit_user_content_manager_new()};
    // Every document the main frame shows has a path: decide_policy sends the bare origin to its root.
    const gchar* own_pages[] = {"velunor://localhost/*", nullptr};
    WebKitUserScript* bridge =
        webkit_user_script_new(reinterpret_cast<const char*>(bridge_js), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, own_pages, nullptr);
    WebKitUserScript* relay =
        webkit_user_script_new_for_world(reinterpret_cast<const char*>(relay_js), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, bridge_world, own_pages, nullptr);
    webkit_user_content_manager_add_script(content.get(), relay);
    webkit_user_content_manager_add_script(content.get(), bridge);
    webkit_user_script_unref(relay);
    webkit_user_script_unref(bridge);
    g_signal_connect(content.get(), "script-message-with-reply-received::velunor", G_CALLBACK(on_script_message),
                     &state);
    webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), message_channel,
                                                                           bridge_world);
    return content;
}

gobject<WebKitSettings> make_settings(const window_config& record)
{
    gobject<WebKitSettings> settings{webkit_settings_new()};
    webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
    // A static form with no animation, canvas or video paints faster and in less memory on the CPU than
    // through GPU compositing, and is spared the blank views some GPU drivers give.
    webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    if (record.user_agent)
        webkit_settings_set_user_agent(settings.get(), std::string(*record.user_agent).c_str());
    return settings;
}

// Every value of the window record that GTK on X11 can express; exclusion from screen capture cannot be.
void apply_window_record(GtkWindow* window, const window_config& record)
{
    gtk_window_set_title(window, std::string(record.title).c_str());
    gtk_window_set_role(window, std::string(record.label).c_str());
    gtk_window_set_default_size(window, record.inner_width, record.inner_height);
    gtk_window_set_resizable(window, record.resizable);
    gtk_window_set_deletable(window, record.closable);
    gtk_window_set_decorated(window, record.decorations);
    gtk_window_set_keep_above(window, record.always_on_top);
    gtk_window_set_skip_taskbar_hint(window, record.skip_taskbar);
    gtk_window_set_skip_pager_hint(window, record.skip_taskbar);
    gtk_window_set_focus_on_map(window, record.focused);
    if (record.centered)
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    if (record.maximized)
        gtk_window_maximize(window);
    if (record.fullscreen)
        gtk_window_fullscreen(window);
    if (record.theme != window_theme::system)
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                     record.theme == window_theme::dark, nullptr);
    if (record.transparent) {
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(window))))
            gtk_widget_set_visual(GTK_WIDGET(window), visual);
        gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
    }
}

// The window manager's buttons: minimize can only be taken away once the window has its X window.
void apply_window_functions(GtkWidget* window, const window_config& record)
{
    int removed = 0;
    if (!record.minimizable)
        removed |= GDK_FUNC_MINIMIZE;
    if (!record.maximizable && record.resizable)
        removed |= GDK_FUNC_MAXIMIZE;
    if (!record.closable)
        removed |= GDK_FUNC_CLOSE;
    if (removed == 0)
        return;
    gtk_widget_realize(window);
    gdk_window_set_functions(gtk_widget_get_window(window), static_cast<GdkWMFunction>(GDK_FUNC_ALL | removed));
}

// Closing the main window, the only one, ends the event loop; so does its destruction after the loop ended.
void on_window_destroyed(GtkWidget*, gpointer) noexcept
{
    if (gtk_main_level() > 0)
        gtk_main_quit();
}

// The main window, destroyed with its web view when it leaves scope unless the user has closed it already.
class toplevel {
public:
    toplevel() : widget_(gtk_window_new(GTK_WINDOW_TOPLEVEL))
    {
        g_object_add_weak_pointer(G_OBJECT(widget_), reinterpret_cast<gpointer*>(&widget_));
    }
    toplevel(const toplevel&) = delete;
    toplevel& operator=(const toplevel&) = delete;
    ~toplevel()
    {
        if (widget_ == nullptr)
            return;
        g_object_remove_weak_pointer(G_OBJECT(widget_), reinterpret_cast<gpointer*>(&widget_));
        gtk_widget_destroy(widget_);
    }
    GtkWidget* get() const noexcept { return widget_; }

private:
    GtkWidget* widget_;
};

} // namespace

std::optional<run_error> builder::run(const context& app)
{
    const config& configuration = app.configuration;
    const window_config& record = configuration.windows.front();
    g_set_prgname(std::string(configuration.package.identifier).c_str());
    g_set_application_name(std::string(configuration.package.product_name).c_str());
    const engine_environment engine = engine_environment::apply();
    if (!gtk_init_check(nullptr, nullptr))
        return run_error{"no display could be opened"};

    application state{.app = app, .engine = engine, .bridge = {handler_, app.package, app.links, {}}};
    state.bridge.services = {
        .open_link = [&state](const std::string& link) { return open_link(state, link); },
        .window_state = [&state] { return window_state(state); },
    };
    std::string profile;
    if (auto failed = make_profile_folder(configuration.package.identifier, profile))
        return run_error{*failed};

    gobject<GdkPixbuf> icon{gdk_pixbuf_new_from_data(app.window_icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32,
                                                     32 * 4, nullptr, nullptr)};
    gtk_window_set_default_icon(icon.get());

    gobject<WebKitWebContext> web = make_web_context(state, profile);
    gobject<WebKitUserContentManager> content = make_content_manager(state);
    gobject<WebKitSettings> settings = make_settings(record);

    toplevel window;
    state.window = window.get();
    apply_window_record(GTK_WINDOW(window.get()), record);
    gtk_window_set_icon(GTK_WINDOW(window.get()), icon.get());
    g_signal_connect(window.get(), "destroy", G_CALLBACK(on_window_destroyed), nullptr);

#ifdef VELUNOR_AUTOMATION
    constexpr gboolean automated = TRUE;
#else
    constexpr gboolean automated = FALSE;
#endif
    gpointer created =
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web.get(), "user-content-manager", content.get(), "settings",
                     settings.get(), "is-controlled-by-automation", automated, nullptr);
    GtkWidget* view = GTK_WIDGET(created);
    state.view = WEBKIT_WEB_VIEW(view);
    // A window that cannot be resized takes its size from its content.
    if (!record.resizable)
        gtk_widget_set_size_request(view, record.inner_width, record.inner_height);
    if (record.transparent) {
        const GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(state.view, &clear);
    }
    g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), &state);
    g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), &state);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &state);
    if (record.file_drop) {
        g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), &state);
        g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), &state);
    }
#ifdef VELUNOR_REPORT_LOAD
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
#endif
#ifdef VELUNOR_AUTOMATION
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, on_widget_shown, nullptr, nullptr);
    g_signal_add_emission_hook(g_signal_lookup("unmap", GTK_TYPE_WIDGET), 0, on_widget_hidden, nullptr, nullptr);
#endif
    gtk_container_add(GTK_CONTAINER(window.get()), view);

    state.page = address_of_page(record.address);
    gobject<GCancellable> fence_cancelled{g_cancellable_new()};
    load_behind_fence(state, profile, fence_cancelled.get());
    apply_window_functions(window.get(), record);
    if (record.visible) {
        gtk_widget_show_all(window.get());
        if (record.focused)
            gtk_window_present(GTK_WINDOW(window.get()));
    }
    gtk_main();
    // A compilation still under way reports to nothing once the state it would start is gone.
    g_cancellable_cancel(fence_cancelled.get());
    if (state.failure)
        return run_error{*state.failure};
    return std::nullopt;
}

} // namespace velunor::shell
