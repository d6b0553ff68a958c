// The shell on Windows with WebView2: the main window, its web view, page serving, the bridge, alerts and drops.
#include "shell.hpp"

#include "channel.hpp"
#include "navigation.hpp"
#include "serving.hpp"

#include "com_apartment.hpp"
#include "com_object.hpp"
#include "web_options.hpp"
#include "win_dpi.hpp"
#include "win_error.hpp"
#include "win_folders.hpp"
#include "win_handles.hpp"
#include "win_library.hpp"
#include "win_text.hpp"
#include "win_theme.hpp"

#include "bridge_js.hpp"
#include "relay_js.hpp"

#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>
#include <wrl/client.h>

#include "WebView2.h"

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velunor::shell {

builder& builder::invoke_handler(command_handler handler) noexcept
{
    handler_ = handler;
    return *this;
}

namespace {

using Microsoft::WRL::ComPtr;
using nlohmann::json;
using namespace velunor::win;

// The application-private origin (the core's app_origin), a custom scheme registered as secure with an
// authority, so the page runs in a secure context under velunor://localhost.
constexpr wchar_t scheme[] = L"velunor";
// Every request the page makes comes to the shell, which serves the origin and refuses the rest: nothing of the
// page goes to the network.
constexpr wchar_t served_requests[] = L"*";
// The relay's message that carries dropped files rather than a request.
constexpr std::wstring_view file_drop_message = L"velunor:file-drop";
// The oldest runtime with everything used here (custom scheme registration), the project's value that the
// installer checks for too; newer interfaces (drops, swipe navigation) are asked for and done without where missing.
constexpr const wchar_t* oldest_runtime = velunor::project::webview2_oldest_runtime;
// The main window's record asks for nothing this backend does not do: it builds a window with its frame and
// close box, placed by the system, neither maximized, full screen nor see-through.
constexpr const velunor::window_config& main_record = velunor::app_configuration.windows[0];
static_assert(main_record.closable && main_record.decorations && !main_record.centered && !main_record.maximized &&
                  !main_record.fullscreen && !main_record.transparent,
              "the WebView2 backend builds the main window with closable, decorations and none of centered, "
              "maximized, fullscreen or transparent");
// The icon group of the executable's resources.
constexpr int icon_resource = 1;
// Posted to the main window to show the next alert or confirm box outside WebView2's event handler.
constexpr UINT show_script_dialog = WM_APP + 1;
// Posted to the main window to start a navigation the core redirected.
constexpr UINT navigate_later = WM_APP + 2;
// Posted to the main window to answer the page's next request outside WebView2's event handler: a command
// that opens a link may pump messages, which must not happen inside it.
constexpr UINT answer_later = WM_APP + 3;
// The context menu's items that stay: a user copies the numbers, and edits the fields (the runtime offers
// cut and paste in fields only).
constexpr std::wstring_view editing_items[] = {L"copy", L"cut", L"paste", L"selectAll"};

bool is_own(const std::optional<std::wstring>& uri)
{
    return uri && target_of(to_utf8(*uri)).has_value();
}

// The frame of the window record: a fixed size takes away the resizing border and with it maximizing.
DWORD style_of(const window_config& record)
{
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    if (record.minimizable)
        style |= WS_MINIMIZEBOX;
    if (record.resizable) {
        style |= WS_THICKFRAME;
        if (record.maximizable)
            style |= WS_MAXIMIZEBOX;
    }
    return style;
}

// The record's window values that are extended styles (both off for the main window).
DWORD ex_style_of(const window_config& record)
{
    DWORD style = 0;
    if (record.always_on_top)
        style |= WS_EX_TOPMOST;
    if (record.skip_taskbar)
        style |= WS_EX_TOOLWINDOW;
    return style;
}

// The title bar's mode: the system's light or dark setting unless the record fixes a theme.
void apply_theme(HWND window, window_theme theme)
{
    if (theme == window_theme::system)
        follow_system_theme(window);
    else
        set_dark_title_bar(window, theme == window_theme::dark);
}

// The loader answers "file not found" when no runtime is installed, the one failure a user mends alone.
run_error runtime_failure(HRESULT code)
{
    if (code == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
        return {"the Microsoft Edge WebView2 runtime is not installed: " + describe_error(code), true};
    return {"the WebView2 environment cannot be created: " + describe_error(code)};
}

// An alert or confirm waiting for its message box; the page waits until the deferral completes.
struct script_dialog {
    ComPtr<ICoreWebView2ScriptDialogOpeningEventArgs> args;
    ComPtr<ICoreWebView2Deferral> deferral;
};

// A request of the page waiting for its answer: its text, and whether it came from the application's page.
struct page_request {
    std::string text;
    bool own;
};

class application {
public:
    application(const context& app, command_handler handler)
        : app_(app),
          record_(app.configuration.windows.front()), channel_{handler, app.package, app.links,
                                                               shell_services{[this](const std::string& link) {
                                                                                  return open_link(link);
                                                                              },
                                                                              [this] { return window_state(); }}}
    {}
    application(const application&) = delete;
    application& operator=(const application&) = delete;
    ~application()
    {
        if (controller_)
            controller_->Close();
        if (window_) {
            SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
            window_.reset();
        }
    }

    std::optional<run_error> run();

private:
    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wide, LPARAM wide_long) noexcept;
    LRESULT on_message(HWND window, UINT message, WPARAM wide, LPARAM wide_long) noexcept;
    std::optional<std::string> create_window();
    void load_icons(HWND window) noexcept;
    void fit_view() noexcept;
    void fail(run_error error) noexcept;
    void fail(std::string description) noexcept { fail(run_error{std::move(description)}); }

    HRESULT on_environment(HRESULT result, ICoreWebView2Environment* environment);
    HRESULT on_controller(HRESULT result, ICoreWebView2Controller* controller);
    std::optional<std::string> set_up_view();
    HRESULT on_script_added(HRESULT result);
    HRESULT on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args);
    HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
    HRESULT on_script_dialog(ICoreWebView2ScriptDialogOpeningEventArgs* args);
    void show_next_dialog() noexcept;
    void navigate_redirected() noexcept;
    HRESULT on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args);
    void answer_next_request() noexcept;
    HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs* args);
    std::optional<std::string> reduce_context_menu(ICoreWebView2* view);
    void report_drop(ICoreWebView2WebMessageReceivedEventArgs* args);

    reply open_link(const std::string& link);
    json window_state();

    const context& app_;
    const window_config& record_;
    velunor::channel channel_;
    HMODULE loader_ = nullptr; // pinned: loaded for the life of the process
    std::optional<window_class> class_;
    unique_window window_;
    unique_icon large_icon_;
    unique_icon small_icon_;
    ComPtr<ICoreWebView2Environment> environment_;
    ComPtr<ICoreWebView2Controller> controller_;
    ComPtr<ICoreWebView2> view_;
    std::deque<script_dialog> dialogs_;
    std::deque<page_request> requests_;
    std::optional<std::string> redirect_; // where the last redirected navigation goes
    bool dialog_shown_ = false;
    int scripts_pending_ = 0;
    std::optional<run_error> error_;
};

// ---- start-up ----

std::optional<run_error> application::run()
{
    const std::string identifier(app_.package.identifier);
    std::wstring profile;
    if (auto failed = local_app_data(profile))
        return run_error{*failed};
    profile += L'\\';
    profile += to_utf16(identifier);
    if (auto failed = create_folder(profile))
        return run_error{"cannot create the profile folder " + to_utf8(profile) + ": " + *failed};

    if (auto failed = load_for_good_beside_executable(L"WebView2Loader.dll", loader_))
        return run_error{*failed};
    const auto create_environment = exported_function<decltype(&CreateCoreWebView2EnvironmentWithOptions)>(
        loader_, "CreateCoreWebView2EnvironmentWithOptions");
    if (create_environment == nullptr)
        return run_error{"WebView2Loader.dll has no CreateCoreWebView2EnvironmentWithOptions"};

    if (auto failed = create_window())
        return run_error{*failed};

    ComPtr<ICoreWebView2EnvironmentOptions> options =
        make_environment_options(scheme, to_utf16(app_origin), oldest_runtime);
    auto created = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
        [this](HRESULT result, ICoreWebView2Environment* environment) { return on_environment(result, environment); });
    if (!options || !created)
        return run_error{"out of memory"};
    // The environment, then the controller in the window, then the view's set-up: each step starts the next
    // from its completion handler on this thread's message loop; a failure anywhere ends the loop.
    const HRESULT result = create_environment(nullptr, profile.c_str(), options.Get(), created.Get());
    if (FAILED(result))
        return runtime_failure(result);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return error_;
}

std::optional<std::string> application::create_window()
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    const std::wstring class_name = to_utf16(app_.package.product_name);
    const std::wstring title = to_utf16(record_.title);
    WNDCLASSEXW description{};
    description.cbSize = sizeof description;
    description.style = CS_HREDRAW | CS_VREDRAW;
    description.lpfnWndProc = window_procedure;
    description.hInstance = instance;
    // Shared copies at the system's sizes, for the class; the window gets its own at its monitor's DPI.
    description.hIcon = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(icon_resource), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    description.hIconSm =
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(icon_resource), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    description.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    description.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    description.lpszClassName = class_name.c_str();
    class_.emplace(description);
    if (!*class_)
        return "the window class cannot be registered: " + describe_last_error();

    // Sized first for the system's DPI, then again for the monitor the system placed it on.
    const DWORD style = style_of(record_);
    const DWORD ex_style = ex_style_of(record_);
    const auto frame_at = [&](UINT dpi) {
        return outer_size(scaled(record_.inner_width, dpi), scaled(record_.inner_height, dpi), style, ex_style, dpi);
    };
    const UINT system_dpi = dpi_of(nullptr);
    SIZE size = frame_at(system_dpi);
    HWND window = CreateWindowExW(ex_style, class_->name(), title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT, size.cx,
                                  size.cy, nullptr, nullptr, instance, this);
    if (window == nullptr)
        return "the main window cannot be created: " + describe_last_error();
    window_.reset(window);
    if (const UINT placed = dpi_of(window); placed != system_dpi) {
        size = frame_at(placed);
        SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    apply_theme(window, record_.theme);
    if (record_.content_protected)
        SetWindowDisplayAffinity(window, WDA_MONITOR);
    load_icons(window);
    return std::nullopt;
}

// The icon group's images at the sizes of the window's monitor, large for Alt+Tab, small for the title bar.
void application::load_icons(HWND window) noexcept
{
    const UINT dpi = dpi_of(window);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    unique_icon large{
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(icon_resource), IMAGE_ICON,
                                      system_metric(SM_CXICON, dpi), system_metric(SM_CYICON, dpi), LR_DEFAULTCOLOR))};
    unique_icon small{static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(icon_resource), IMAGE_ICON,
                                                    system_metric(SM_CXSMICON, dpi), system_metric(SM_CYSMICON, dpi),
                                                    LR_DEFAULTCOLOR))};
    if (large)
        SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large.get()));
    if (small)
        SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
    // The window no longer uses the icons it had: those go now.
    if (large)
        large_icon_ = std::move(large);
    if (small)
        small_icon_ = std::move(small);
}

void application::fail(run_error error) noexcept
{
    if (!error_)
        error_ = std::move(error);
    PostQuitMessage(1);
}

HRESULT application::on_environment(HRESULT result, ICoreWebView2Environment* environment)
{
    if (!window_)
        return S_OK; // closed while the environment was being made
    if (FAILED(result) || environment == nullptr) {
        fail(runtime_failure(FAILED(result) ? result : E_POINTER));
        return S_OK;
    }
    environment_ = environment;
    auto created = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
        [this](HRESULT result, ICoreWebView2Controller* controller) { return on_controller(result, controller); });
    if (!created) {
        fail("out of memory");
        return S_OK;
    }
    if (const HRESULT started = environment_->CreateCoreWebView2Controller(window_.get(), created.Get());
        FAILED(started))
        fail("the web view cannot be created: " + describe_error(started));
    return S_OK;
}

HRESULT application::on_controller(HRESULT result, ICoreWebView2Controller* controller)
{
    if (!window_) {
        if (controller != nullptr)
            controller->Close();
        return S_OK;
    }
    if (FAILED(result) || controller == nullptr) {
        fail("the web view cannot be created: " + describe_error(FAILED(result) ? result : E_POINTER));
        return S_OK;
    }
    controller_ = controller;
    if (const HRESULT got = controller_->get_CoreWebView2(view_.ReleaseAndGetAddressOf()); FAILED(got) || !view_) {
        fail("the web view cannot be created: " + describe_error(FAILED(got) ? got : E_POINTER));
        return S_OK;
    }
    if (auto failed = set_up_view()) {
        fail(*failed);
        return S_OK;
    }
    fit_view();
    return S_OK;
}

// Settings, the serving of the bundle, the locks on navigation and new windows, alerts, the bridge; the page
// is loaded once both page scripts are installed.
std::optional<std::string> application::set_up_view()
{
    const auto failure = [](const char* what, HRESULT code) { return std::string(what) + ": " + describe_error(code); };
    ComPtr<ICoreWebView2Settings> settings;
    if (const HRESULT got = view_->get_Settings(&settings); FAILED(got))
        return failure("the web view's settings cannot be read", got);
    settings->put_AreDevToolsEnabled(FALSE);
    settings->put_AreDefaultScriptDialogsEnabled(FALSE); // alert and confirm come to on_script_dialog
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_IsWebMessageEnabled(TRUE);
    settings->put_AreHostObjectsAllowed(FALSE);
    settings->put_IsZoomControlEnabled(FALSE); // a fixed window with a fixed layout
    // The browser's own keys (reload, find, print, the developer tools' shortcuts); editing keys stay.
    if (auto keys = query<ICoreWebView2Settings3>(settings.Get(), IID_ICoreWebView2Settings3))
        keys->put_AreBrowserAcceleratorKeysEnabled(FALSE);
    // Nothing remembered of what is typed: the fields hold test numbers, not the user's data.
    if (auto autofill = query<ICoreWebView2Settings4>(settings.Get(), IID_ICoreWebView2Settings4)) {
        autofill->put_IsGeneralAutofillEnabled(FALSE);
        autofill->put_IsPasswordAutosaveEnabled(FALSE);
    }
    if (auto pinch = query<ICoreWebView2Settings5>(settings.Get(), IID_ICoreWebView2Settings5))
        pinch->put_IsPinchZoomEnabled(FALSE);
    if (auto gestures = query<ICoreWebView2Settings6>(settings.Get(), IID_ICoreWebView2Settings6))
        gestures->put_IsSwipeNavigationEnabled(FALSE);
    if (record_.user_agent)
        if (auto agent = query<ICoreWebView2Settings2>(settings.Get(), IID_ICoreWebView2Settings2))
            agent->put_UserAgent(to_utf16(*record_.user_agent).c_str());

    EventRegistrationToken token{};
    if (const HRESULT added =
            view_->AddWebResourceRequestedFilter(served_requests, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        FAILED(added))
        return failure("the page cannot be served", added);
    auto serve_handler = make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
        IID_ICoreWebView2WebResourceRequestedEventHandler,
        [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            return on_resource_requested(args);
        });
    // Top-level documents follow the core's navigation rule; frames stay under the origin.
    auto navigation_handler = make_handler<ICoreWebView2NavigationStartingEventHandler>(
        IID_ICoreWebView2NavigationStartingEventHandler,
        [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            return on_navigation_starting(args);
        });
    auto frame_handler = make_handler<ICoreWebView2NavigationStartingEventHandler>(
        IID_ICoreWebView2NavigationStartingEventHandler,
        [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            const bool own = is_own(read_string([&](LPWSTR* out) { return args->get_Uri(out); }));
            return own ? S_OK : args->put_Cancel(TRUE);
        });
    // There is no second window: handled, with no window given.
    auto new_window_handler = make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
        IID_ICoreWebView2NewWindowRequestedEventHandler,
        [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) { return args->put_Handled(TRUE); });
    auto dialog_handler = make_handler<ICoreWebView2ScriptDialogOpeningEventHandler>(
        IID_ICoreWebView2ScriptDialogOpeningEventHandler,
        [this](ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* args) { return on_script_dialog(args); });
    auto message_handler = make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
        IID_ICoreWebView2WebMessageReceivedEventHandler,
        [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) { return on_web_message(args); });
    auto failed_handler = make_handler<ICoreWebView2ProcessFailedEventHandler>(
        IID_ICoreWebView2ProcessFailedEventHandler,
        [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) { return on_process_failed(args); });
    auto script_handler = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
        [this](HRESULT result, LPCWSTR) { return on_script_added(result); });
    if (!serve_handler || !navigation_handler || !frame_handler || !new_window_handler || !dialog_handler ||
        !message_handler || !failed_handler || !script_handler)
        return "out of memory";
    // Each registration checked as it is made: none goes on after one failed.
    const auto registered = [&](HRESULT added) {
        return SUCCEEDED(added) ? std::nullopt
                                : std::optional<std::string>(failure("the web view's events cannot be handled", added));
    };
    if (auto failed = registered(view_->add_WebResourceRequested(serve_handler.Get(), &token)))
        return failed;
    if (auto failed = registered(view_->add_NavigationStarting(navigation_handler.Get(), &token)))
        return failed;
    if (auto failed = registered(view_->add_FrameNavigationStarting(frame_handler.Get(), &token)))
        return failed;
    if (auto failed = registered(view_->add_NewWindowRequested(new_window_handler.Get(), &token)))
        return failed;
    if (auto failed = registered(view_->add_ScriptDialogOpening(dialog_handler.Get(), &token)))
        return failed;
    if (auto failed = registered(view_->add_WebMessageReceived(message_handler.Get(), &token)))
        return failed;
    if (auto failed = registered(view_->add_ProcessFailed(failed_handler.Get(), &token)))
        return failed;
    if (auto failed = reduce_context_menu(view_.Get()))
        return failed;

    // Both run in every new document before its own scripts: the bridge gives the page velunor.invoke, the
    // relay carries its requests over the web-message channel.
    scripts_pending_ = 2;
    for (const unsigned char* script : {bridge_js, relay_js}) {
        const std::wstring text = to_utf16(reinterpret_cast<const char*>(script));
        if (const HRESULT added = view_->AddScriptToExecuteOnDocumentCreated(text.c_str(), script_handler.Get());
            FAILED(added))
            return failure("the page's scripts cannot be installed", added);
    }
    return std::nullopt;
}

HRESULT application::on_script_added(HRESULT result)
{
    if (!view_)
        return S_OK;
    if (FAILED(result)) {
        fail("the page's scripts cannot be installed: " + describe_error(result));
        return S_OK;
    }
    if (--scripts_pending_ != 0)
        return S_OK;
    if (const HRESULT started = view_->Navigate(to_utf16(address_of_page(record_.address)).c_str()); FAILED(started)) {
        fail("the page cannot be opened: " + describe_error(started));
        return S_OK;
    }
    // Shown only now, with the page on its way: a start that fails never shows the window.
    if (record_.visible && window_) {
        ShowWindow(window_.get(), SW_SHOWNORMAL);
        UpdateWindow(window_.get());
        if (record_.focused) {
            SetForegroundWindow(window_.get());
            if (controller_)
                controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
        }
    }
    return S_OK;
}

// ---- the window ----

LRESULT CALLBACK application::window_procedure(HWND window, UINT message, WPARAM wide, LPARAM wide_long) noexcept
{
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(wide_long);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* self = reinterpret_cast<application*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr)
        return DefWindowProcW(window, message, wide, wide_long);
    return self->on_message(window, message, wide, wide_long);
}

LRESULT application::on_message(HWND window, UINT message, WPARAM wide, LPARAM wide_long) noexcept
{
    switch (message) {
    case WM_GETDPISCALEDSIZE: {
        // The frame at the new DPI around exactly the record's client area: the system's own guess scales the
        // whole window linearly, and the frame does not scale so.
        auto* size = reinterpret_cast<SIZE*>(wide_long);
        const UINT dpi = static_cast<UINT>(wide);
        *size = outer_size(scaled(record_.inner_width, dpi), scaled(record_.inner_height, dpi), style_of(record_),
                           ex_style_of(record_), dpi);
        return TRUE;
    }
    case WM_DPICHANGED: {
        // The rectangle asked for above: the client area stays 480 x 260 logical pixels on the new monitor.
        const auto* suggested = reinterpret_cast<const RECT*>(wide_long);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        load_icons(window);
        return 0;
    }
    case WM_SIZE:
        if (controller_) {
            controller_->put_IsVisible(wide != SIZE_MINIMIZED);
            if (wide != SIZE_MINIMIZED)
                fit_view();
        }
        return 0;
    case WM_MOVE:
        // Lets the web view place its pop-ups (a select's list) by the window's new position.
        if (controller_)
            controller_->NotifyParentWindowPositionChanged();
        return 0;
    case WM_SETFOCUS:
        if (controller_)
            controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
        return 0;
    case WM_SETTINGCHANGE:
        if (is_theme_change(wide_long))
            apply_theme(window, record_.theme);
        break;
    case show_script_dialog:
        show_next_dialog();
        return 0;
    case navigate_later:
        navigate_redirected();
        return 0;
    case answer_later:
        answer_next_request();
        return 0;
    case WM_DESTROY:
        // Closing the main window, the only one, ends the event loop.
        if (controller_)
            controller_->Close();
        view_.Reset();
        controller_.Reset();
        PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY:
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        (void)window_.release();
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wide, wide_long);
}

void application::fit_view() noexcept
{
    if (!controller_ || !window_)
        return;
    RECT client{};
    GetClientRect(window_.get(), &client);
    controller_->put_Bounds(client);
}

// ---- page serving ----

// Each request is answered once, here: the origin's from the bundle with the serving rules' headers, and one of
// any other origin with 403, so it never leaves; the status line is the only thing a refused or failed request
// gets.
HRESULT application::on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args)
{
    const auto respond = [&](int status, const wchar_t* reason, IStream* body, const std::wstring& headers) {
        ComPtr<ICoreWebView2WebResourceResponse> response;
        const HRESULT made = environment_->CreateWebResourceResponse(body, status, reason, headers.c_str(), &response);
        return FAILED(made) ? made : args->put_Response(response.Get());
    };
    if (!environment_)
        return E_UNEXPECTED;
    try {
        ComPtr<ICoreWebView2WebResourceRequest> request;
        std::optional<std::string> target;
        if (SUCCEEDED(args->get_Request(&request)))
            if (auto uri = read_string([&](LPWSTR* out) { return request->get_Uri(out); }))
                target = target_of(to_utf8(*uri));
        if (!target)
            return respond(403, L"Forbidden", nullptr, L"");
        std::optional<response> answer = serve(app_.assets, *target);
        if (!answer)
            return respond(500, L"the page cannot be decoded", nullptr, L"");
        // The stream keeps a copy of the body for as long as the web view reads it.
        ComPtr<IStream> body;
        body.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(answer->body.data()),
                                      static_cast<UINT>(answer->body.size())));
        if (!body)
            return respond(500, L"out of memory", nullptr, L"");
        std::wstring headers;
        for (const auto& [name, value] : answer->headers())
            headers += (headers.empty() ? L"" : L"\r\n") + to_utf16(name) + L": " + to_utf16(value);
        return respond(200, L"OK", body.Get(), headers);
    } catch (...) {
        // Only running out of memory gets here; the request is still answered.
        return respond(500, L"out of memory", nullptr, L"");
    }
}

// ---- navigation ----

// Only documents of the application's origin ever load, so no remote page runs beside the bridge. The core
// decides as on Linux: an address of the origin with no path, or a path with no entry of its own, goes to the
// root instead, so every document has the path the page's scripts are written for.
HRESULT application::on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args)
{
    const std::optional<std::wstring> uri = read_string([&](LPWSTR* out) { return args->get_Uri(out); });
    const navigation decided = decide_navigation(app_.assets, uri ? to_utf8(*uri) : std::string());
    if (decided.kind == verdict::allow)
        return S_OK;
    const HRESULT cancelled = args->put_Cancel(TRUE);
    // Started from the message loop, not inside the event that the new navigation would cancel.
    if (decided.kind == verdict::redirect && window_) {
        redirect_ = decided.address;
        PostMessageW(window_.get(), navigate_later, 0, 0);
    }
    return cancelled;
}

// ---- alerts ----

// alert() and confirm() become modal message boxes owned by the main window. The box is shown from the message
// loop, not inside this handler, and the deferral keeps the page waiting until it is answered. prompt() gets
// no box and returns null; a leave-page question is answered yes.
HRESULT application::on_script_dialog(ICoreWebView2ScriptDialogOpeningEventArgs* args)
{
    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT;
    args->get_Kind(&kind);
    if (kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD)
        return args->Accept();
    if (kind != COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT && kind != COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM)
        return S_OK;
    ComPtr<ICoreWebView2Deferral> deferral;
    if (const HRESULT got = args->GetDeferral(&deferral); FAILED(got))
        return got;
    dialogs_.push_back({args, deferral});
    if (window_)
        PostMessageW(window_.get(), show_script_dialog, 0, 0);
    return S_OK;
}

void application::show_next_dialog() noexcept
{
    // A box already up runs its own loop, which also delivers this message: the next box waits for it.
    if (dialog_shown_ || dialogs_.empty() || !window_)
        return;
    script_dialog next = std::move(dialogs_.front());
    dialogs_.pop_front();
    try {
        COREWEBVIEW2_SCRIPT_DIALOG_KIND kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
        next.args->get_Kind(&kind);
        const bool confirm = kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM;
        const std::wstring text = read_string([&](LPWSTR* out) { return next.args->get_Message(out); }).value_or(L"");
        const std::wstring title = to_utf16(record_.title);
        dialog_shown_ = true;
        const int answer = MessageBoxW(window_.get(), text.c_str(), title.c_str(),
                                       confirm ? MB_OKCANCEL | MB_ICONQUESTION : MB_OK | MB_ICONINFORMATION);
        dialog_shown_ = false;
        if (confirm && answer == IDOK)
            next.args->Accept();
    } catch (...) {
        dialog_shown_ = false; // only running out of memory gets here; the page goes on as if cancelled
    }
    next.deferral->Complete();
    if (!dialogs_.empty() && window_)
        PostMessageW(window_.get(), show_script_dialog, 0, 0);
}

void application::navigate_redirected() noexcept
{
    if (!redirect_ || !view_)
        return;
    try {
        const std::wstring address = to_utf16(*redirect_);
        redirect_.reset();
        view_->Navigate(address.c_str());
    } catch (...) {
        redirect_.reset(); // only running out of memory gets here; the view stays on its page
    }
}

// ---- the bridge ----

// Every message from the page gets exactly one reply, posted back to the page, except the relay's drop
// reports, which are no request. Requests are answered from the message loop, in the order they came.
HRESULT application::on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args)
{
    if (!view_ || !window_)
        return S_OK;
    try {
        const bool own = is_own(read_string([&](LPWSTR* out) { return args->get_Source(out); }));
        const std::optional<std::wstring> text =
            read_string([&](LPWSTR* out) { return args->TryGetWebMessageAsString(out); });
        if (text && *text == file_drop_message) {
            if (own && record_.file_drop)
                report_drop(args);
            return S_OK;
        }
        // A message that is no string (the relay sends only strings) gets the reply to an unreadable request.
        requests_.push_back({text ? to_utf8(*text) : std::string(), own});
    } catch (...) {
        return view_->PostWebMessageAsString(LR"({"id":null,"ok":false,"value":"the request failed"})");
    }
    PostMessageW(window_.get(), answer_later, 0, 0);
    return S_OK;
}

void application::answer_next_request() noexcept
{
    if (requests_.empty() || !view_)
        return;
    const page_request next = std::move(requests_.front());
    requests_.pop_front();
    try {
        const std::string answer = answer_message(channel_, next.text, next.own);
        view_->PostWebMessageAsString(to_utf16(answer).c_str());
    } catch (...) {
        view_->PostWebMessageAsString(LR"({"id":null,"ok":false,"value":"the request failed"})");
    }
}

// A renderer that exited takes the page with it: the page loads anew. The browser process gone takes the web
// view: the start's failure line, the window closed, exit status 1.
HRESULT application::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args)
{
    COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
    if (FAILED(args->get_ProcessFailedKind(&kind)))
        return S_OK;
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
        if (view_)
            view_->Reload();
    } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
        fail("the WebView2 browser process exited");
        if (window_)
            ShowWindow(window_.get(), SW_HIDE);
    }
    return S_OK;
}

// The context menu keeps the editing items only; with none of them left, no menu opens. A runtime older than
// the menu's interface shows its own.
std::optional<std::string> application::reduce_context_menu(ICoreWebView2* view)
{
    auto with_menus = query<ICoreWebView2_11>(view, IID_ICoreWebView2_11);
    if (!with_menus)
        return std::nullopt;
    auto handler = make_handler<ICoreWebView2ContextMenuRequestedEventHandler>(
        IID_ICoreWebView2ContextMenuRequestedEventHandler,
        [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
            ComPtr<ICoreWebView2ContextMenuItemCollection> items;
            UINT32 count = 0;
            if (FAILED(args->get_MenuItems(&items)) || !items || FAILED(items->get_Count(&count)))
                return S_OK;
            UINT32 kept = 0;
            for (UINT32 i = count; i-- > 0;) {
                ComPtr<ICoreWebView2ContextMenuItem> item;
                if (FAILED(items->GetValueAtIndex(i, &item)) || !item)
                    continue;
                const std::wstring name = read_string([&](LPWSTR* out) { return item->get_Name(out); }).value_or(L"");
                bool editing = false;
                for (const std::wstring_view kept_name : editing_items)
                    editing = editing || name == kept_name;
                if (editing)
                    ++kept;
                else
                    items->RemoveValueAtIndex(i);
            }
            return kept == 0 ? args->put_Handled(TRUE) : S_OK;
        });
    if (!handler)
        return "out of memory";
    EventRegistrationToken token{};
    if (const HRESULT added = with_menus->add_ContextMenuRequested(handler.Get(), &token); FAILED(added))
        return "the web view's events cannot be handled: " + describe_error(added);
    return std::nullopt;
}

// The dropped files' paths, read from the File objects the relay passed along, go to the page as the event
// velunor:file-drop with detail {paths: [...]}.
void application::report_drop(ICoreWebView2WebMessageReceivedEventArgs* args)
{
    auto with_objects =
        query<ICoreWebView2WebMessageReceivedEventArgs2>(args, IID_ICoreWebView2WebMessageReceivedEventArgs2);
    ComPtr<ICoreWebView2ObjectCollectionView> objects;
    UINT32 count = 0;
    if (!with_objects || FAILED(with_objects->get_AdditionalObjects(&objects)) || !objects ||
        FAILED(objects->get_Count(&count)))
        return;
    json paths = json::array();
    for (UINT32 i = 0; i < count; ++i) {
        ComPtr<IUnknown> object;
        if (FAILED(objects->GetValueAtIndex(i, &object)))
            continue;
        auto file = query<ICoreWebView2File>(object.Get(), IID_ICoreWebView2File);
        if (!file)
            continue;
        if (auto path = read_string([&](LPWSTR* out) { return file->get_Path(out); }))
            paths.push_back(to_utf8(*path));
    }
    if (paths.empty())
        return;
    const json detail = {{"paths", std::move(paths)}};
    const std::string script = "window.dispatchEvent(new CustomEvent('velunor:file-drop', {detail: " +
                               detail.dump(-1, ' ', true, json::error_handler_t::replace) + "}));";
    // The script's result is of no interest, but WebView2 gets a handler to hand it to all the same.
    auto ran = make_handler<ICoreWebView2ExecuteScriptCompletedHandler>(IID_ICoreWebView2ExecuteScriptCompletedHandler,
                                                                        [](HRESULT, LPCWSTR) { return S_OK; });
    if (ran)
        view_->ExecuteScript(to_utf16(script).c_str(), ran.Get());
}

// Opens a link the channel's policy allowed with the user's default handler; no error box of the shell's own.
// Called from the message loop (the page's requests are answered there), as ShellExecuteExW may pump messages.
reply application::open_link(const std::string& link)
{
    const std::wstring target = to_utf16(launch_form(link));
    SHELLEXECUTEINFOW execute{};
    execute.cbSize = sizeof execute;
    execute.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    execute.hwnd = window_.get();
    execute.lpVerb = L"open";
    execute.lpFile = target.c_str();
    execute.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&execute) == FALSE)
        return {outcome::error, "cannot open " + link + ": " + describe_last_error()};
    return {outcome::success, nullptr};
}

// The window's state in logical pixels, as the page sizes things.
json application::window_state()
{
    HWND window = window_.get();
    RECT client{}, frame{};
    if (window != nullptr) {
        GetClientRect(window, &client);
        GetWindowRect(window, &frame);
    }
    const UINT dpi = window != nullptr ? dpi_of(window) : default_dpi;
    const auto style = window != nullptr ? static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)) : 0;
    return {{"width", unscaled(client.right - client.left, dpi)},
            {"height", unscaled(client.bottom - client.top, dpi)},
            {"x", unscaled(frame.left, dpi)},
            {"y", unscaled(frame.top, dpi)},
            {"visible", window != nullptr && IsWindowVisible(window) != FALSE},
            {"focused", window != nullptr && GetForegroundWindow() == window},
            {"minimized", window != nullptr && IsIconic(window) != FALSE},
            {"maximized", window != nullptr && IsZoomed(window) != FALSE},
            {"fullscreen", false},
            {"resizable", (style & WS_THICKFRAME) != 0}};
}

} // namespace

std::optional<run_error> builder::run(const context& app)
{
    enable_per_monitor_dpi();
    std::optional<run_error> failed;
    {
        const com_apartment apartment;
        if (FAILED(apartment.result())) {
            failed = run_error{"COM cannot be initialised: " + describe_error(apartment.result())};
        } else {
            application shell(app, handler_);
            failed = shell.run();
        }
    }
    return failed;
}

} // namespace velunor::shell
