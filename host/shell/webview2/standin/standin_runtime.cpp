// A stand-in for the WebView2 runtime, for the tests under Wine only (where no runtime can be installed): a
// WebView2Loader.dll whose environment, controller and web view implement the SDK's interfaces from its own
// WebView2.h, enough to host the main window, play a scenario of page events against the shell and log what
// the shell answers. Nothing of it ships.
//
// VELUNOR_STANDIN_SCENARIO names a file of lines, played one by one once the shell has navigated:
//   request URI                     a resource request; the answer is logged, or "unfiltered" when no filter of
//                                   the shell's takes it (the real runtime would send it to the network)
//   pause MS                        no line played for that many milliseconds
//   navigate URI | frame URI        a top-level or frame navigation; allowed or cancelled is logged
//   new-window URI                  a window.open; handled or not is logged
//   message SOURCE TEXT             a web message from the document at SOURCE; every reply is logged
//   drop SOURCE PATH[|PATH...]      the relay's drop report with File objects for the paths
//   alert TEXT | confirm TEXT       a script dialog; the scenario waits until its deferral completes
//   context-menu NAME[,NAME...]     a right click with the runtime's items of those names; what is left is logged
//   renderer-exited | browser-exited  the process failed event of that kind
//   dpi-scaled-size DPI             WM_GETDPISCALEDSIZE to the main window; the client area its answer leaves
// VELUNOR_STANDIN_LOG names the file the log goes to, one event a line, "done" after the last line.
// VELUNOR_STANDIN_FAIL="STEP 0xHRESULT" makes one set-up step fail: create (the loader's call itself),
// environment, controller (their completions), settings, events (a registration), script (the second script's
// completion) or navigate.
//
// Interfaces are used in their C form (CINTERFACE): each object fills its vtable's slots by name; any other
// slot answers E_NOTIMPL and logs "unimplemented", and an interface asked for and lacking logs
// "no-interface", which the tests count as failures. Each object counts the references the shell holds;
// a release too many logs "over-release", and one still held when the DLL is unloaded logs "held".
#define CINTERFACE
#define COBJMACROS

#include <windows.h>
#include <objbase.h>

#include "WebView2.h"
#include "win_text.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// ---- helpers ----

using velunor::win::to_utf16;
using velunor::win::to_utf8;

// The shell may hand the runtime a null string where it has none; the log says so.
std::string utf8(const wchar_t* text)
{
    return text == nullptr ? "(null)" : to_utf8(text);
}

void note(const std::string& line);

LPWSTR task_copy(const std::wstring& text)
{
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (copy != nullptr)
        std::memcpy(copy, text.c_str(), bytes);
    return copy;
}

std::string take(LPWSTR text)
{
    std::string out = utf8(text);
    CoTaskMemFree(text);
    return out;
}

// The log, written through the system's file calls: it is still open when the DLL is unloaded at the process's
// end, after the C runtime closed its own streams.
HANDLE log_file()
{
    static const HANDLE file = [] {
        const char* path = std::getenv("VELUNOR_STANDIN_LOG");
        if (path == nullptr)
            return GetStdHandle(STD_OUTPUT_HANDLE);
        return CreateFileW(to_utf16(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }();
    return file;
}

void note(const std::string& line)
{
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(log_file(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// The set-up step the scenario makes fail, and how: VELUNOR_STANDIN_FAIL="STEP 0xHRESULT".
struct failure_plan {
    std::string step;
    HRESULT code = S_OK;
};

const failure_plan& planned_failure()
{
    static const failure_plan plan = [] {
        failure_plan made;
        const char* text = std::getenv("VELUNOR_STANDIN_FAIL");
        if (text == nullptr)
            return made;
        const std::string value = text;
        const std::size_t space = value.find(' ');
        made.step = value.substr(0, space);
        if (space != std::string::npos)
            made.code = static_cast<HRESULT>(std::strtoul(value.c_str() + space + 1, nullptr, 16));
        return made;
    }();
    return plan;
}

// S_OK, or the planned failure's code when `step` is the one that fails (logged, so the test sees it taken).
HRESULT outcome_of(const char* step)
{
    if (planned_failure().step != step)
        return S_OK;
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(planned_failure().code));
    note(std::string("failing ") + step + " " + code);
    return planned_failure().code;
}

// The name of a type as the compiler spells it, for the log.
template <class T>
std::string type_name()
{
    const std::string signature = __PRETTY_FUNCTION__;
    const std::size_t start = signature.find("T = ") + 4;
    return signature.substr(start, signature.find_first_of(";]", start) - start);
}

// A slot of a vtable that the shell was not expected to call: it answers E_NOTIMPL and says which slot of
// which interface was called, so the test fails naming it. The x64 calling convention lets one function
// with no parameters stand for any method.
template <class Vtbl, std::size_t Slot>
HRESULT STDMETHODCALLTYPE not_implemented()
{
    note("unimplemented " + type_name<Vtbl>() + " slot " + std::to_string(Slot));
    return E_NOTIMPL;
}

template <class Vtbl, std::size_t... Slots>
Vtbl unimplemented(std::index_sequence<Slots...>)
{
    Vtbl table;
    void** slots = reinterpret_cast<void**>(&table);
    ((slots[Slots] = reinterpret_cast<void*>(&not_implemented<Vtbl, Slots>)), ...);
    return table;
}

// A vtable whose every slot answers E_NOTIMPL until set.
template <class Vtbl>
Vtbl unimplemented()
{
    return unimplemented<Vtbl>(std::make_index_sequence<sizeof(Vtbl) / sizeof(void*)>{});
}

// IUnknown of an object of the stand-in: the first member is the interface (its vtable pointer), the IIDs it
// answers are listed. It counts the references the shell holds (each one handed out, AddRef'd or queried) and
// is never freed, so that a call after the last release still lands somewhere.
template <class Interface>
struct object {
    Interface face;
    std::vector<const IID*> iids;
    long refs = 0;
    bool tracked = false;
};

// Every object the shell ever held a reference to, with its count, for the check at the process's end.
struct tracked_object {
    const long* refs;
    std::string kind;
};

std::vector<tracked_object>& tracked_objects()
{
    // Never destroyed: read while the DLL is unloaded.
    static auto* objects = new std::vector<tracked_object>;
    return *objects;
}

template <class Interface>
void count_reference(object<Interface>& me)
{
    ++me.refs;
    if (me.tracked)
        return;
    me.tracked = true;
    tracked_objects().push_back({&me.refs, type_name<Interface>()});
}

// An object given to the shell through an out parameter: the shell owns one reference more.
template <class Interface>
Interface* hand_out(object<Interface>& me)
{
    count_reference(me);
    return &me.face;
}

template <class Interface>
HRESULT STDMETHODCALLTYPE query_interface(Interface* self, REFIID iid, void** out)
{
    auto* me = reinterpret_cast<object<Interface>*>(self);
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) {
        *out = hand_out(*me);
        return S_OK;
    }
    for (const IID* known : me->iids)
        if (IsEqualIID(iid, *known)) {
            *out = hand_out(*me);
            return S_OK;
        }
    // Logged, so that an interface the shell asks for and the stand-in lacks is seen, not silently absent.
    wchar_t text[40] = L"";
    StringFromGUID2(iid, text, 40);
    note("no-interface " + type_name<Interface>() + " " + utf8(text));
    return E_NOINTERFACE;
}

template <class Interface>
ULONG STDMETHODCALLTYPE add_ref(Interface* self)
{
    auto* me = reinterpret_cast<object<Interface>*>(self);
    count_reference(*me);
    return static_cast<ULONG>(me->refs);
}

// A release of a reference the shell does not hold (on the real runtime, a freed object used) is logged.
template <class Interface>
ULONG STDMETHODCALLTYPE release(Interface* self)
{
    auto* me = reinterpret_cast<object<Interface>*>(self);
    if (me->refs == 0) {
        note("over-release " + type_name<Interface>());
        return 0;
    }
    return static_cast<ULONG>(--me->refs);
}

template <class Vtbl, class Interface>
Vtbl com_vtable()
{
    Vtbl table = unimplemented<Vtbl>();
    table.QueryInterface = &query_interface<Interface>;
    table.AddRef = &add_ref<Interface>;
    table.Release = &release<Interface>;
    return table;
}

// ---- the work queue: everything the real runtime does later, on the thread's message loop ----

std::deque<std::function<void()>> tasks;
bool waiting_for_dialog = false;
bool scenario_started = false;

void note(const std::string& line);
HWND dialog_owner();

std::string window_text(HWND window)
{
    wchar_t text[512] = L"";
    GetWindowTextW(window, text, 512);
    return utf8(text);
}

// Once the box the shell opened on this thread is up: whether it holds the main window disabled, and its
// owner, title and the texts of its labels. False while there is no box yet.
bool note_dialog_box()
{
    HWND box = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM found) {
            wchar_t name[16] = L"";
            GetClassNameW(window, name, 16);
            if (std::wcscmp(name, L"#32770") != 0 || !IsWindowVisible(window))
                return TRUE;
            *reinterpret_cast<HWND*>(found) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&box));
    if (box == nullptr)
        return false;
    note(std::string("dialog owner-enabled=") + (IsWindowEnabled(dialog_owner()) ? "1" : "0"));
    std::string labels;
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t name[16] = L"";
        GetClassNameW(child, name, 16);
        const std::string text = window_text(child);
        if (std::wcscmp(name, L"Static") == 0 && !text.empty())
            labels += (labels.empty() ? "" : "|") + text;
    }
    note(std::string("dialog box owner=") + (GetWindow(box, GW_OWNER) == dialog_owner() ? "main" : "other") +
         " title=" + window_text(box) + " text=" + labels);
    return true;
}

// No task runs before this tick of GetTickCount64 (a scenario's pause).
ULONGLONG paused_until = 0;

void CALLBACK run_one_task(HWND, UINT, UINT_PTR, DWORD)
{
    // Timers still tick inside a message box's own loop, where the box can be looked at.
    static bool owner_noted = false;
    if (waiting_for_dialog && !owner_noted)
        owner_noted = note_dialog_box();
    if (!waiting_for_dialog)
        owner_noted = false;
    if (tasks.empty() || waiting_for_dialog || GetTickCount64() < paused_until)
        return;
    std::function<void()> task = std::move(tasks.front());
    tasks.pop_front();
    task();
}

void start_timer()
{
    static const UINT_PTR timer = SetTimer(nullptr, 0, 20, run_one_task);
    (void)timer;
}

void later(std::function<void()> task)
{
    start_timer();
    tasks.push_back(std::move(task));
}

// Before every task queued so far: once what the shell posted to its own loop is done (a timer's message comes
// only when no posted one waits), ahead of the scenario's next line.
void sooner(std::function<void()> task)
{
    start_timer();
    tasks.push_front(std::move(task));
}

// ---- the state of the one web view ----

struct web_view_state {
    HWND parent = nullptr;
    HWND child = nullptr;
    ICoreWebView2WebResourceRequestedEventHandler* on_resource = nullptr;
    ICoreWebView2NavigationStartingEventHandler* on_navigation = nullptr;
    ICoreWebView2NavigationStartingEventHandler* on_frame_navigation = nullptr;
    ICoreWebView2NewWindowRequestedEventHandler* on_new_window = nullptr;
    ICoreWebView2ScriptDialogOpeningEventHandler* on_dialog = nullptr;
    ICoreWebView2WebMessageReceivedEventHandler* on_message = nullptr;
    ICoreWebView2ProcessFailedEventHandler* on_process_failed = nullptr;
    ICoreWebView2ContextMenuRequestedEventHandler* on_context_menu = nullptr;
    std::vector<std::wstring> filters; // AddWebResourceRequestedFilter's patterns
    std::wstring source;
    int replies = 0;
    bool in_message_handler = false;
};

web_view_state view_state;
ICoreWebView2* the_view = nullptr;

HWND dialog_owner()
{
    return view_state.parent;
}
ICoreWebView2Environment* the_environment = nullptr;

// ---- deferral ----

struct deferral_object : object<ICoreWebView2Deferral> {
    std::function<void()> completed;
    bool done = false;
};

// The real runtime takes a second completion for an error at best: logged, and the test fails on it.
HRESULT STDMETHODCALLTYPE deferral_complete(ICoreWebView2Deferral* self)
{
    auto* me = reinterpret_cast<deferral_object*>(self);
    if (me->done) {
        note("deferral completed twice");
        return E_UNEXPECTED;
    }
    me->done = true;
    if (me->completed)
        me->completed();
    me->completed = nullptr;
    return S_OK;
}

ICoreWebView2Deferral* make_deferral(std::function<void()> completed)
{
    static ICoreWebView2DeferralVtbl table = [] {
        auto t = com_vtable<ICoreWebView2DeferralVtbl, ICoreWebView2Deferral>();
        t.Complete = &deferral_complete;
        return t;
    }();
    auto* me = new deferral_object{{{&table}, {&IID_ICoreWebView2Deferral}}, std::move(completed)};
    return &me->face;
}

// ---- resource requests ----

struct response_object : object<ICoreWebView2WebResourceResponse> {
    IStream* content;
    int status;
    std::string reason;
    std::string headers;
};

ICoreWebView2WebResourceResponseVtbl response_table =
    com_vtable<ICoreWebView2WebResourceResponseVtbl, ICoreWebView2WebResourceResponse>();

struct request_object : object<ICoreWebView2WebResourceRequest> {
    std::wstring uri;
};

HRESULT STDMETHODCALLTYPE request_get_uri(ICoreWebView2WebResourceRequest* self, LPWSTR* uri)
{
    *uri = task_copy(reinterpret_cast<request_object*>(self)->uri);
    return S_OK;
}

struct resource_args_object : object<ICoreWebView2WebResourceRequestedEventArgs> {
    request_object* request;
    response_object* response = nullptr;
    int responses = 0;
};

HRESULT STDMETHODCALLTYPE resource_get_request(ICoreWebView2WebResourceRequestedEventArgs* self,
                                               ICoreWebView2WebResourceRequest** request)
{
    *request = hand_out(*reinterpret_cast<resource_args_object*>(self)->request);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE resource_put_response(ICoreWebView2WebResourceRequestedEventArgs* self,
                                                ICoreWebView2WebResourceResponse* response)
{
    auto* me = reinterpret_cast<resource_args_object*>(self);
    ++me->responses;
    if (response == nullptr || response->lpVtbl != &response_table)
        return E_INVALIDARG;
    me->response = reinterpret_cast<response_object*>(response);
    return S_OK;
}

std::string hex_of(IStream* stream)
{
    if (stream == nullptr)
        return "-";
    static const char digits[] = "0123456789abcdef";
    std::string out;
    unsigned char buffer[4096];
    ULONG read = 0;
    while (SUCCEEDED(stream->lpVtbl->Read(stream, buffer, sizeof buffer, &read)) && read > 0)
        for (ULONG i = 0; i < read; ++i) {
            out += digits[buffer[i] >> 4];
            out += digits[buffer[i] & 15];
        }
    return out.empty() ? "-" : out;
}

// Whether `uri` matches a filter pattern, whose "*" stands for any run of characters, as the runtime reads it.
bool matches_filter(std::wstring_view pattern, std::wstring_view uri)
{
    if (pattern.empty())
        return uri.empty();
    if (pattern.front() == L'*') {
        for (std::size_t skip = 0; skip <= uri.size(); ++skip)
            if (matches_filter(pattern.substr(1), uri.substr(skip)))
                return true;
        return false;
    }
    return !uri.empty() && pattern.front() == uri.front() && matches_filter(pattern.substr(1), uri.substr(1));
}

// The headers as one log field: each CR and LF written as its escape.
std::string escaped_line_breaks(const std::string& text)
{
    std::string out;
    for (const char c : text)
        out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

void request_resource(const std::wstring& uri)
{
    const bool filtered = std::any_of(view_state.filters.begin(), view_state.filters.end(),
                                      [&](const std::wstring& pattern) { return matches_filter(pattern, uri); });
    if (!filtered) {
        note("resource " + to_utf8(uri) + " unfiltered");
        return;
    }
    static ICoreWebView2WebResourceRequestVtbl request_vtable = [] {
        auto t = com_vtable<ICoreWebView2WebResourceRequestVtbl, ICoreWebView2WebResourceRequest>();
        t.get_Uri = &request_get_uri;
        return t;
    }();
    static ICoreWebView2WebResourceRequestedEventArgsVtbl args_vtable = [] {
        auto t =
            com_vtable<ICoreWebView2WebResourceRequestedEventArgsVtbl, ICoreWebView2WebResourceRequestedEventArgs>();
        t.get_Request = &resource_get_request;
        t.put_Response = &resource_put_response;
        return t;
    }();
    auto* request = new request_object{{{&request_vtable}, {&IID_ICoreWebView2WebResourceRequest}}, uri};
    auto* args = new resource_args_object{{{&args_vtable}, {&IID_ICoreWebView2WebResourceRequestedEventArgs}}, request};
    if (view_state.on_resource == nullptr) {
        note("resource " + to_utf8(uri) + " unhandled");
        return;
    }
    view_state.on_resource->lpVtbl->Invoke(view_state.on_resource, the_view, &args->face);
    if (args->response == nullptr) {
        note("resource " + to_utf8(uri) + " responses=" + std::to_string(args->responses) + " none");
        return;
    }
    const response_object& answer = *args->response;
    note("resource " + to_utf8(uri) + " responses=" + std::to_string(args->responses) +
         " status=" + std::to_string(answer.status) + " reason=" + answer.reason +
         " headers=" + escaped_line_breaks(answer.headers) + " body=" + hex_of(answer.content));
    // The shell's stream, read as the runtime reads it and let go.
    if (answer.content != nullptr)
        answer.content->lpVtbl->Release(answer.content);
}

// ---- navigation and new windows ----

struct navigation_args_object : object<ICoreWebView2NavigationStartingEventArgs> {
    std::wstring uri;
    BOOL cancel = FALSE;
};

HRESULT STDMETHODCALLTYPE navigation_get_uri(ICoreWebView2NavigationStartingEventArgs* self, LPWSTR* uri)
{
    *uri = task_copy(reinterpret_cast<navigation_args_object*>(self)->uri);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE navigation_put_cancel(ICoreWebView2NavigationStartingEventArgs* self, BOOL cancel)
{
    reinterpret_cast<navigation_args_object*>(self)->cancel = cancel;
    return S_OK;
}

// Raises the navigation's starting event; a navigation let through loads its document: the resource request
// for it, then the scenario (once, for the first document).
void start_navigation(const std::wstring& uri, bool frame)
{
    static ICoreWebView2NavigationStartingEventArgsVtbl vtable = [] {
        auto t = com_vtable<ICoreWebView2NavigationStartingEventArgsVtbl, ICoreWebView2NavigationStartingEventArgs>();
        t.get_Uri = &navigation_get_uri;
        t.put_Cancel = &navigation_put_cancel;
        return t;
    }();
    auto* args = new navigation_args_object{{{&vtable}, {&IID_ICoreWebView2NavigationStartingEventArgs}}, uri};
    ICoreWebView2NavigationStartingEventHandler* handler =
        frame ? view_state.on_frame_navigation : view_state.on_navigation;
    if (handler != nullptr)
        handler->lpVtbl->Invoke(handler, the_view, &args->face);
    note(std::string(frame ? "frame " : "navigation ") + to_utf8(uri) + (args->cancel ? " cancelled" : " allowed"));
    if (args->cancel || frame)
        return;
    view_state.source = uri;
    request_resource(uri);
}

struct new_window_args_object : object<ICoreWebView2NewWindowRequestedEventArgs> {
    std::wstring uri;
    BOOL handled = FALSE;
};

HRESULT STDMETHODCALLTYPE new_window_put_handled(ICoreWebView2NewWindowRequestedEventArgs* self, BOOL handled)
{
    reinterpret_cast<new_window_args_object*>(self)->handled = handled;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE new_window_get_uri(ICoreWebView2NewWindowRequestedEventArgs* self, LPWSTR* uri)
{
    *uri = task_copy(reinterpret_cast<new_window_args_object*>(self)->uri);
    return S_OK;
}

void request_new_window(const std::wstring& uri)
{
    static ICoreWebView2NewWindowRequestedEventArgsVtbl vtable = [] {
        auto t = com_vtable<ICoreWebView2NewWindowRequestedEventArgsVtbl, ICoreWebView2NewWindowRequestedEventArgs>();
        t.put_Handled = &new_window_put_handled;
        t.get_Uri = &new_window_get_uri;
        return t;
    }();
    auto* args = new new_window_args_object{{{&vtable}, {&IID_ICoreWebView2NewWindowRequestedEventArgs}}, uri};
    if (view_state.on_new_window != nullptr)
        view_state.on_new_window->lpVtbl->Invoke(view_state.on_new_window, the_view, &args->face);
    note("new-window " + to_utf8(uri) + (args->handled ? " handled" : " opened"));
}

// ---- web messages and dropped files ----

struct file_object : object<ICoreWebView2File> {
    std::wstring path;
};

HRESULT STDMETHODCALLTYPE file_get_path(ICoreWebView2File* self, LPWSTR* path)
{
    *path = task_copy(reinterpret_cast<file_object*>(self)->path);
    return S_OK;
}

struct collection_object : object<ICoreWebView2ObjectCollectionView> {
    std::vector<file_object*> items;
};

HRESULT STDMETHODCALLTYPE collection_get_count(ICoreWebView2ObjectCollectionView* self, UINT32* count)
{
    *count = static_cast<UINT32>(reinterpret_cast<collection_object*>(self)->items.size());
    return S_OK;
}

HRESULT STDMETHODCALLTYPE collection_get_value(ICoreWebView2ObjectCollectionView* self, UINT32 index, IUnknown** value)
{
    auto& items = reinterpret_cast<collection_object*>(self)->items;
    if (index >= items.size())
        return E_INVALIDARG;
    *value = reinterpret_cast<IUnknown*>(hand_out(*items[index]));
    return S_OK;
}

struct message_args_object : object<ICoreWebView2WebMessageReceivedEventArgs2> {
    std::wstring source;
    std::wstring text;
    collection_object* objects = nullptr;
};

HRESULT STDMETHODCALLTYPE message_get_source(ICoreWebView2WebMessageReceivedEventArgs2* self, LPWSTR* source)
{
    *source = task_copy(reinterpret_cast<message_args_object*>(self)->source);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE message_try_string(ICoreWebView2WebMessageReceivedEventArgs2* self, LPWSTR* text)
{
    *text = task_copy(reinterpret_cast<message_args_object*>(self)->text);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE message_get_objects(ICoreWebView2WebMessageReceivedEventArgs2* self,
                                              ICoreWebView2ObjectCollectionView** objects)
{
    auto* me = reinterpret_cast<message_args_object*>(self);
    *objects = me->objects != nullptr ? hand_out(*me->objects) : nullptr;
    return me->objects != nullptr ? S_OK : E_FAIL;
}

void send_message(const std::wstring& source, const std::wstring& text, const std::vector<std::wstring>& files)
{
    static ICoreWebView2WebMessageReceivedEventArgs2Vtbl vtable = [] {
        auto t = com_vtable<ICoreWebView2WebMessageReceivedEventArgs2Vtbl, ICoreWebView2WebMessageReceivedEventArgs2>();
        t.get_Source = &message_get_source;
        t.TryGetWebMessageAsString = &message_try_string;
        t.get_AdditionalObjects = &message_get_objects;
        return t;
    }();
    static ICoreWebView2FileVtbl file_vtable = [] {
        auto t = com_vtable<ICoreWebView2FileVtbl, ICoreWebView2File>();
        t.get_Path = &file_get_path;
        return t;
    }();
    static ICoreWebView2ObjectCollectionViewVtbl collection_vtable = [] {
        auto t = com_vtable<ICoreWebView2ObjectCollectionViewVtbl, ICoreWebView2ObjectCollectionView>();
        t.get_Count = &collection_get_count;
        t.GetValueAtIndex = &collection_get_value;
        return t;
    }();
    auto* args = new message_args_object{
        {{&vtable}, {&IID_ICoreWebView2WebMessageReceivedEventArgs, &IID_ICoreWebView2WebMessageReceivedEventArgs2}},
        source,
        text};
    if (!files.empty()) {
        args->objects = new collection_object{{{&collection_vtable}, {&IID_ICoreWebView2ObjectCollectionView}}, {}};
        for (const std::wstring& path : files) {
            auto* file = new file_object{{{&file_vtable}, {&IID_ICoreWebView2File}}, path};
            args->objects->items.push_back(file);
        }
    }
    view_state.replies = 0;
    view_state.in_message_handler = true;
    if (view_state.on_message != nullptr)
        view_state.on_message->lpVtbl->Invoke(view_state.on_message, the_view,
                                              reinterpret_cast<ICoreWebView2WebMessageReceivedEventArgs*>(&args->face));
    view_state.in_message_handler = false;
    // The replies the shell gave, inside the handler or from its own loop, before the next line plays.
    sooner([] { note("replies " + std::to_string(view_state.replies)); });
}

// ---- script dialogs ----

struct dialog_args_object : object<ICoreWebView2ScriptDialogOpeningEventArgs> {
    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind;
    std::wstring message;
    bool accepted = false;
    deferral_object* deferral = nullptr;
};

HRESULT STDMETHODCALLTYPE dialog_get_kind(ICoreWebView2ScriptDialogOpeningEventArgs* self,
                                          COREWEBVIEW2_SCRIPT_DIALOG_KIND* kind)
{
    *kind = reinterpret_cast<dialog_args_object*>(self)->kind;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE dialog_get_message(ICoreWebView2ScriptDialogOpeningEventArgs* self, LPWSTR* message)
{
    *message = task_copy(reinterpret_cast<dialog_args_object*>(self)->message);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE dialog_accept(ICoreWebView2ScriptDialogOpeningEventArgs* self)
{
    reinterpret_cast<dialog_args_object*>(self)->accepted = true;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE dialog_get_deferral(ICoreWebView2ScriptDialogOpeningEventArgs* self,
                                              ICoreWebView2Deferral** deferral)
{
    auto* me = reinterpret_cast<dialog_args_object*>(self);
    ICoreWebView2Deferral* made = make_deferral([me] {
        note(std::string("dialog completed accepted=") + (me->accepted ? "1" : "0"));
        waiting_for_dialog = false;
    });
    me->deferral = reinterpret_cast<deferral_object*>(made);
    *deferral = hand_out(*me->deferral);
    return S_OK;
}

void open_dialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, const std::wstring& message)
{
    static ICoreWebView2ScriptDialogOpeningEventArgsVtbl vtable = [] {
        auto t = com_vtable<ICoreWebView2ScriptDialogOpeningEventArgsVtbl, ICoreWebView2ScriptDialogOpeningEventArgs>();
        t.get_Kind = &dialog_get_kind;
        t.get_Message = &dialog_get_message;
        t.Accept = &dialog_accept;
        t.GetDeferral = &dialog_get_deferral;
        return t;
    }();
    auto* args = new dialog_args_object{{{&vtable}, {&IID_ICoreWebView2ScriptDialogOpeningEventArgs}}, kind, message};
    note(std::string("dialog kind=") + (kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT ? "alert" : "confirm"));
    if (view_state.on_dialog == nullptr)
        return;
    view_state.on_dialog->lpVtbl->Invoke(view_state.on_dialog, the_view, &args->face);
    if (args->deferral != nullptr && args->deferral->completed) {
        waiting_for_dialog = true; // the page waits, as a real one would
        note("dialog deferred");
    } else {
        note(std::string("dialog returned accepted=") + (args->accepted ? "1" : "0"));
    }
}

// ---- crashed processes ----

struct process_failed_args_object : object<ICoreWebView2ProcessFailedEventArgs> {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind;
};

HRESULT STDMETHODCALLTYPE process_failed_get_kind(ICoreWebView2ProcessFailedEventArgs* self,
                                                  COREWEBVIEW2_PROCESS_FAILED_KIND* kind)
{
    *kind = reinterpret_cast<process_failed_args_object*>(self)->kind;
    return S_OK;
}

void fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND kind, const char* name)
{
    static ICoreWebView2ProcessFailedEventArgsVtbl vtable = [] {
        auto t = com_vtable<ICoreWebView2ProcessFailedEventArgsVtbl, ICoreWebView2ProcessFailedEventArgs>();
        t.get_ProcessFailedKind = &process_failed_get_kind;
        return t;
    }();
    auto* args = new process_failed_args_object{{{&vtable}, {&IID_ICoreWebView2ProcessFailedEventArgs}}, kind};
    note(std::string("process-failed ") + name);
    if (view_state.on_process_failed != nullptr)
        view_state.on_process_failed->lpVtbl->Invoke(view_state.on_process_failed, the_view, &args->face);
}

// ---- the context menu ----

struct menu_item_object : object<ICoreWebView2ContextMenuItem> {
    std::wstring name;
};

HRESULT STDMETHODCALLTYPE menu_item_get_name(ICoreWebView2ContextMenuItem* self, LPWSTR* name)
{
    *name = task_copy(reinterpret_cast<menu_item_object*>(self)->name);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE menu_item_get_kind(ICoreWebView2ContextMenuItem* self,
                                             COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* kind)
{
    *kind = reinterpret_cast<menu_item_object*>(self)->name == L"separator"
                ? COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR
                : COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
    return S_OK;
}

struct menu_items_object : object<ICoreWebView2ContextMenuItemCollection> {
    std::vector<menu_item_object*> items;
};

HRESULT STDMETHODCALLTYPE menu_items_get_count(ICoreWebView2ContextMenuItemCollection* self, UINT32* count)
{
    *count = static_cast<UINT32>(reinterpret_cast<menu_items_object*>(self)->items.size());
    return S_OK;
}

HRESULT STDMETHODCALLTYPE menu_items_get_value(ICoreWebView2ContextMenuItemCollection* self, UINT32 index,
                                               ICoreWebView2ContextMenuItem** item)
{
    auto& items = reinterpret_cast<menu_items_object*>(self)->items;
    if (index >= items.size())
        return E_INVALIDARG;
    *item = hand_out(*items[index]);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE menu_items_remove(ICoreWebView2ContextMenuItemCollection* self, UINT32 index)
{
    auto& items = reinterpret_cast<menu_items_object*>(self)->items;
    if (index >= items.size())
        return E_INVALIDARG;
    items.erase(items.begin() + index);
    return S_OK;
}

struct menu_args_object : object<ICoreWebView2ContextMenuRequestedEventArgs> {
    menu_items_object* items;
    BOOL handled = FALSE;
};

HRESULT STDMETHODCALLTYPE menu_args_get_items(ICoreWebView2ContextMenuRequestedEventArgs* self,
                                              ICoreWebView2ContextMenuItemCollection** items)
{
    *items = hand_out(*reinterpret_cast<menu_args_object*>(self)->items);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE menu_args_put_handled(ICoreWebView2ContextMenuRequestedEventArgs* self, BOOL handled)
{
    reinterpret_cast<menu_args_object*>(self)->handled = handled;
    return S_OK;
}

// A right click: the runtime's items by name (comma-separated); what is left to show, or that none shows.
void open_context_menu(const std::string& names)
{
    static ICoreWebView2ContextMenuItemVtbl item_vtable = [] {
        auto t = com_vtable<ICoreWebView2ContextMenuItemVtbl, ICoreWebView2ContextMenuItem>();
        t.get_Name = &menu_item_get_name;
        t.get_Kind = &menu_item_get_kind;
        return t;
    }();
    static ICoreWebView2ContextMenuItemCollectionVtbl items_vtable = [] {
        auto t = com_vtable<ICoreWebView2ContextMenuItemCollectionVtbl, ICoreWebView2ContextMenuItemCollection>();
        t.get_Count = &menu_items_get_count;
        t.GetValueAtIndex = &menu_items_get_value;
        t.RemoveValueAtIndex = &menu_items_remove;
        return t;
    }();
    static ICoreWebView2ContextMenuRequestedEventArgsVtbl args_vtable = [] {
        auto t =
            com_vtable<ICoreWebView2ContextMenuRequestedEventArgsVtbl, ICoreWebView2ContextMenuRequestedEventArgs>();
        t.get_MenuItems = &menu_args_get_items;
        t.put_Handled = &menu_args_put_handled;
        return t;
    }();
    auto* items = new menu_items_object{{{&items_vtable}, {&IID_ICoreWebView2ContextMenuItemCollection}}, {}};
    std::size_t start = 0;
    for (std::size_t end = 0; end != std::string::npos; start = end + 1) {
        end = names.find(',', start);
        items->items.push_back(new menu_item_object{{{&item_vtable}, {&IID_ICoreWebView2ContextMenuItem}},
                                                    to_utf16(names.substr(start, end - start))});
    }
    auto* args = new menu_args_object{{{&args_vtable}, {&IID_ICoreWebView2ContextMenuRequestedEventArgs}}, items};
    if (view_state.on_context_menu != nullptr)
        view_state.on_context_menu->lpVtbl->Invoke(view_state.on_context_menu, the_view, &args->face);
    std::string shown;
    for (const menu_item_object* item : items->items)
        shown += (shown.empty() ? "" : ",") + to_utf8(item->name);
    note("context-menu " + (args->handled ? std::string("none") : shown.empty() ? std::string("empty") : shown));
}

// ---- a move to a monitor of another DPI ----

// What the window asks for at `dpi` before Windows moves it there, as the client area that size leaves.
void ask_scaled_size(UINT dpi)
{
    HWND window = view_state.parent;
    SIZE size{0, 0};
    if (window == nullptr || SendMessageW(window, WM_GETDPISCALEDSIZE, dpi, reinterpret_cast<LPARAM>(&size)) == 0) {
        note("dpi-scaled-size " + std::to_string(dpi) + " unanswered");
        return;
    }
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)), dpi);
    note("dpi-scaled-size " + std::to_string(dpi) + " client " + std::to_string(size.cx - (frame.right - frame.left)) +
         "x" + std::to_string(size.cy - (frame.bottom - frame.top)));
}

// ---- the scenario ----

void play(const std::string& line)
{
    const std::size_t space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    const std::size_t second = rest.find(' ');
    const std::string first_word = rest.substr(0, second);
    const std::string after = second == std::string::npos ? "" : rest.substr(second + 1);
    if (verb == "request")
        request_resource(to_utf16(rest));
    else if (verb == "pause")
        paused_until = GetTickCount64() + std::stoull(rest);
    else if (verb == "navigate")
        start_navigation(to_utf16(rest), false);
    else if (verb == "frame")
        start_navigation(to_utf16(rest), true);
    else if (verb == "new-window")
        request_new_window(to_utf16(rest));
    else if (verb == "message")
        send_message(to_utf16(first_word), to_utf16(after), {});
    else if (verb == "drop") {
        std::vector<std::wstring> files;
        std::size_t start = 0;
        for (std::size_t bar; (bar = after.find('|', start)) != std::string::npos; start = bar + 1)
            files.push_back(to_utf16(after.substr(start, bar - start)));
        files.push_back(to_utf16(after.substr(start)));
        send_message(to_utf16(first_word), L"velunor:file-drop", files);
    } else if (verb == "renderer-exited")
        fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, "renderer");
    else if (verb == "browser-exited")
        fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED, "browser");
    else if (verb == "context-menu")
        open_context_menu(rest);
    else if (verb == "dpi-scaled-size")
        ask_scaled_size(static_cast<UINT>(std::stoul(rest)));
    else if (verb == "alert")
        open_dialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT, to_utf16(rest));
    else if (verb == "confirm")
        open_dialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM, to_utf16(rest));
    else if (!verb.empty())
        note("unknown " + verb);
}

void start_scenario()
{
    if (scenario_started)
        return;
    scenario_started = true;
    const char* path = std::getenv("VELUNOR_STANDIN_SCENARIO");
    std::FILE* file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    std::vector<std::string> lines;
    if (file != nullptr) {
        std::string text;
        char buffer[4096];
        for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            text.append(buffer, read);
        std::fclose(file);
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        if (start < text.size())
            lines.push_back(text.substr(start));
    }
    for (const std::string& line : lines)
        later([line] { play(line); });
    later([] { note("done"); });
}

// ---- settings ----

#define LOGGED_SETTING(name)                                                                                           \
    HRESULT STDMETHODCALLTYPE settings_put_##name(ICoreWebView2Settings6*, BOOL value)                                 \
    {                                                                                                                  \
        note(std::string("setting " #name "=") + (value ? "1" : "0"));                                                 \
        return S_OK;                                                                                                   \
    }
LOGGED_SETTING(AreDevToolsEnabled)
LOGGED_SETTING(AreDefaultScriptDialogsEnabled)
LOGGED_SETTING(IsStatusBarEnabled)
LOGGED_SETTING(IsWebMessageEnabled)
LOGGED_SETTING(AreHostObjectsAllowed)
LOGGED_SETTING(IsZoomControlEnabled)
LOGGED_SETTING(AreDefaultContextMenusEnabled)
LOGGED_SETTING(IsScriptEnabled)
LOGGED_SETTING(AreBrowserAcceleratorKeysEnabled)
LOGGED_SETTING(IsSwipeNavigationEnabled)
LOGGED_SETTING(IsGeneralAutofillEnabled)
LOGGED_SETTING(IsPasswordAutosaveEnabled)
LOGGED_SETTING(IsPinchZoomEnabled)
#undef LOGGED_SETTING

ICoreWebView2Settings* make_settings()
{
    static ICoreWebView2Settings6Vtbl vtable = [] {
        auto t = com_vtable<ICoreWebView2Settings6Vtbl, ICoreWebView2Settings6>();
        t.put_AreDevToolsEnabled = &settings_put_AreDevToolsEnabled;
        t.put_AreDefaultScriptDialogsEnabled = &settings_put_AreDefaultScriptDialogsEnabled;
        t.put_IsStatusBarEnabled = &settings_put_IsStatusBarEnabled;
        t.put_IsWebMessageEnabled = &settings_put_IsWebMessageEnabled;
        t.put_AreHostObjectsAllowed = &settings_put_AreHostObjectsAllowed;
        t.put_IsZoomControlEnabled = &settings_put_IsZoomControlEnabled;
        t.put_AreDefaultContextMenusEnabled = &settings_put_AreDefaultContextMenusEnabled;
        t.put_IsScriptEnabled = &settings_put_IsScriptEnabled;
        t.put_AreBrowserAcceleratorKeysEnabled = &settings_put_AreBrowserAcceleratorKeysEnabled;
        t.put_IsSwipeNavigationEnabled = &settings_put_IsSwipeNavigationEnabled;
        t.put_IsGeneralAutofillEnabled = &settings_put_IsGeneralAutofillEnabled;
        t.put_IsPasswordAutosaveEnabled = &settings_put_IsPasswordAutosaveEnabled;
        t.put_IsPinchZoomEnabled = &settings_put_IsPinchZoomEnabled;
        return t;
    }();
    static object<ICoreWebView2Settings6> settings{{&vtable},
                                                   {&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2,
                                                    &IID_ICoreWebView2Settings3, &IID_ICoreWebView2Settings4,
                                                    &IID_ICoreWebView2Settings5, &IID_ICoreWebView2Settings6}};
    return reinterpret_cast<ICoreWebView2Settings*>(hand_out(settings));
}

// ---- the web view ----

// The shell's event handlers, held as the runtime holds them until the controller closes.
std::vector<IUnknown*> kept_handlers;

template <class Handler>
HRESULT keep(Handler*& slot, Handler* handler, EventRegistrationToken* token)
{
    handler->lpVtbl->AddRef(handler);
    kept_handlers.push_back(reinterpret_cast<IUnknown*>(handler));
    slot = handler;
    token->value = reinterpret_cast<INT64>(handler);
    return S_OK;
}

// A completion handler of the shell's, invoked once and let go, as the runtime does.
template <class Handler, class... Args>
void complete(Handler* handler, Args... args)
{
    handler->lpVtbl->Invoke(handler, args...);
    handler->lpVtbl->Release(handler);
}

HRESULT STDMETHODCALLTYPE view_get_settings(ICoreWebView2*, ICoreWebView2Settings** settings)
{
    *settings = nullptr;
    if (const HRESULT failed = outcome_of("settings"); FAILED(failed))
        return failed;
    *settings = make_settings();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE view_get_source(ICoreWebView2*, LPWSTR* uri)
{
    *uri = task_copy(view_state.source);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE view_navigate(ICoreWebView2*, LPCWSTR uri)
{
    if (const HRESULT failed = outcome_of("navigate"); FAILED(failed))
        return failed;
    const std::wstring target = uri;
    note("navigate " + utf8(uri));
    later([target] {
        start_navigation(target, false);
        start_scenario();
    });
    return S_OK;
}

HRESULT STDMETHODCALLTYPE view_reload(ICoreWebView2*)
{
    note("reload");
    return S_OK;
}

HRESULT STDMETHODCALLTYPE view_add_filter(ICoreWebView2*, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
{
    note("filter " + utf8(uri) + " context=" + std::to_string(static_cast<int>(context)));
    view_state.filters.emplace_back(uri);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE view_add_resource(ICoreWebView2*, ICoreWebView2WebResourceRequestedEventHandler* handler,
                                            EventRegistrationToken* token)
{
    return keep(view_state.on_resource, handler, token);
}

HRESULT STDMETHODCALLTYPE view_add_navigation(ICoreWebView2*, ICoreWebView2NavigationStartingEventHandler* handler,
                                              EventRegistrationToken* token)
{
    if (const HRESULT failed = outcome_of("events"); FAILED(failed))
        return failed;
    return keep(view_state.on_navigation, handler, token);
}

HRESULT STDMETHODCALLTYPE view_add_frame_navigation(ICoreWebView2*,
                                                    ICoreWebView2NavigationStartingEventHandler* handler,
                                                    EventRegistrationToken* token)
{
    // Registered after the one made to fail: the shell went on regardless.
    if (planned_failure().step == "events")
        note("registered after a failure");
    return keep(view_state.on_frame_navigation, handler, token);
}

HRESULT STDMETHODCALLTYPE view_add_new_window(ICoreWebView2*, ICoreWebView2NewWindowRequestedEventHandler* handler,
                                              EventRegistrationToken* token)
{
    return keep(view_state.on_new_window, handler, token);
}

HRESULT STDMETHODCALLTYPE view_add_dialog(ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventHandler* handler,
                                          EventRegistrationToken* token)
{
    return keep(view_state.on_dialog, handler, token);
}

HRESULT STDMETHODCALLTYPE view_add_message(ICoreWebView2*, ICoreWebView2WebMessageReceivedEventHandler* handler,
                                           EventRegistrationToken* token)
{
    return keep(view_state.on_message, handler, token);
}

HRESULT STDMETHODCALLTYPE view_add_process_failed(ICoreWebView2*, ICoreWebView2ProcessFailedEventHandler* handler,
                                                  EventRegistrationToken* token)
{
    return keep(view_state.on_process_failed, handler, token);
}

HRESULT STDMETHODCALLTYPE view_add_context_menu(ICoreWebView2_11*,
                                                ICoreWebView2ContextMenuRequestedEventHandler* handler,
                                                EventRegistrationToken* token)
{
    return keep(view_state.on_context_menu, handler, token);
}

HRESULT STDMETHODCALLTYPE view_add_script(ICoreWebView2*, LPCWSTR script,
                                          ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler)
{
    // The script's size and its first line, which says what it holds.
    const std::string text = utf8(script);
    note("script bytes=" + std::to_string(text.size()) + " " + text.substr(0, text.find('\n')));
    static int next_id = 1;
    const int id = next_id++;
    if (handler != nullptr) {
        handler->lpVtbl->AddRef(handler);
        // The runtime says later that the script is in; the second one is the one a scenario makes fail.
        later([handler, id] {
            const HRESULT result = id == 2 ? outcome_of("script") : S_OK;
            const std::wstring script_id = std::to_wstring(id);
            note("script " + std::to_string(id) + (FAILED(result) ? " failed" : " added"));
            complete(handler, result, FAILED(result) ? static_cast<LPCWSTR>(nullptr) : script_id.c_str());
        });
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE view_execute_script(ICoreWebView2*, LPCWSTR script,
                                              ICoreWebView2ExecuteScriptCompletedHandler*)
{
    note("execute " + utf8(script));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE view_post_string(ICoreWebView2*, LPCWSTR text)
{
    ++view_state.replies;
    // A reply given inside the message's handler: the shell ran the command there, not from its own loop.
    if (view_state.in_message_handler)
        note("reply inside the message handler");
    note("reply " + utf8(text));
    return S_OK;
}

// The view answers up to ICoreWebView2_11, whose context-menu event the shell uses; the slots of the base
// interface come first in its table.
ICoreWebView2* make_view()
{
    static ICoreWebView2_11Vtbl vtable = [] {
        auto t = com_vtable<ICoreWebView2_11Vtbl, ICoreWebView2_11>();
        auto* base = reinterpret_cast<ICoreWebView2Vtbl*>(&t);
        base->get_Settings = &view_get_settings;
        base->get_Source = &view_get_source;
        base->Navigate = &view_navigate;
        base->Reload = &view_reload;
        base->AddWebResourceRequestedFilter = &view_add_filter;
        base->add_WebResourceRequested = &view_add_resource;
        base->add_NavigationStarting = &view_add_navigation;
        base->add_FrameNavigationStarting = &view_add_frame_navigation;
        base->add_NewWindowRequested = &view_add_new_window;
        base->add_ScriptDialogOpening = &view_add_dialog;
        base->add_WebMessageReceived = &view_add_message;
        base->add_ProcessFailed = &view_add_process_failed;
        base->AddScriptToExecuteOnDocumentCreated = &view_add_script;
        base->ExecuteScript = &view_execute_script;
        base->PostWebMessageAsString = &view_post_string;
        t.add_ContextMenuRequested = &view_add_context_menu;
        return t;
    }();
    static object<ICoreWebView2_11> view{{&vtable},
                                         {&IID_ICoreWebView2, &IID_ICoreWebView2_2, &IID_ICoreWebView2_3,
                                          &IID_ICoreWebView2_4, &IID_ICoreWebView2_5, &IID_ICoreWebView2_6,
                                          &IID_ICoreWebView2_7, &IID_ICoreWebView2_8, &IID_ICoreWebView2_9,
                                          &IID_ICoreWebView2_10, &IID_ICoreWebView2_11}};
    return reinterpret_cast<ICoreWebView2*>(&view.face);
}

// ---- the controller: a plain child window where the page would be drawn ----

HRESULT STDMETHODCALLTYPE controller_get_view(ICoreWebView2Controller*, ICoreWebView2** view)
{
    *view = reinterpret_cast<ICoreWebView2*>(hand_out(*reinterpret_cast<object<ICoreWebView2_11>*>(the_view)));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE controller_put_bounds(ICoreWebView2Controller*, RECT bounds)
{
    note("bounds " + std::to_string(bounds.right - bounds.left) + "x" + std::to_string(bounds.bottom - bounds.top));
    if (view_state.child != nullptr)
        MoveWindow(view_state.child, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
                   TRUE);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE controller_put_visible(ICoreWebView2Controller*, BOOL visible)
{
    if (view_state.child != nullptr)
        ShowWindow(view_state.child, visible ? SW_SHOWNA : SW_HIDE);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE controller_move_focus(ICoreWebView2Controller*, COREWEBVIEW2_MOVE_FOCUS_REASON)
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE controller_notify_moved(ICoreWebView2Controller*)
{
    return S_OK;
}

// Closed, the web view raises no more events: the shell's handlers are let go.
HRESULT STDMETHODCALLTYPE controller_close(ICoreWebView2Controller*)
{
    note("controller closed");
    view_state = web_view_state{};
    std::vector<IUnknown*> handlers;
    handlers.swap(kept_handlers);
    for (IUnknown* handler : handlers)
        handler->lpVtbl->Release(handler);
    return S_OK;
}

ICoreWebView2Controller* make_controller()
{
    static ICoreWebView2ControllerVtbl vtable = [] {
        auto t = com_vtable<ICoreWebView2ControllerVtbl, ICoreWebView2Controller>();
        t.get_CoreWebView2 = &controller_get_view;
        t.put_Bounds = &controller_put_bounds;
        t.put_IsVisible = &controller_put_visible;
        t.MoveFocus = &controller_move_focus;
        t.NotifyParentWindowPositionChanged = &controller_notify_moved;
        t.Close = &controller_close;
        return t;
    }();
    static object<ICoreWebView2Controller> controller{{&vtable}, {&IID_ICoreWebView2Controller}};
    return &controller.face;
}

// ---- the environment ----

HRESULT STDMETHODCALLTYPE environment_create_controller(
    ICoreWebView2Environment*, HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler)
{
    handler->lpVtbl->AddRef(handler);
    later([parent, handler] {
        view_state.parent = parent;
        note(std::string("controller parent-visible=") + (IsWindowVisible(parent) ? "1" : "0"));
        // The frame the shell gave its window, as Windows itself sees it.
        wchar_t class_name[64] = L"";
        GetClassNameW(parent, class_name, 64);
        char styles[64];
        std::snprintf(styles, sizeof styles, " style=0x%08lx ex-style=0x%08lx",
                      static_cast<unsigned long>(GetWindowLongW(parent, GWL_STYLE)),
                      static_cast<unsigned long>(GetWindowLongW(parent, GWL_EXSTYLE)));
        note("parent class=" + utf8(class_name) + styles);
        if (const HRESULT failed = outcome_of("controller"); FAILED(failed)) {
            complete(handler, failed, static_cast<ICoreWebView2Controller*>(nullptr));
            return;
        }
        view_state.child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent, nullptr,
                                           GetModuleHandleW(nullptr), nullptr);
        complete(handler, S_OK, make_controller());
    });
    return S_OK;
}

HRESULT STDMETHODCALLTYPE environment_create_response(ICoreWebView2Environment*, IStream* content, int status,
                                                      LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response)
{
    if (content != nullptr)
        content->lpVtbl->AddRef(content);
    auto* made = new response_object{
        {{&response_table}, {&IID_ICoreWebView2WebResourceResponse}}, content, status, utf8(reason), utf8(headers)};
    *response = hand_out(*made);
    return S_OK;
}

ICoreWebView2Environment* make_environment()
{
    static ICoreWebView2EnvironmentVtbl vtable = [] {
        auto t = com_vtable<ICoreWebView2EnvironmentVtbl, ICoreWebView2Environment>();
        t.CreateCoreWebView2Controller = &environment_create_controller;
        t.CreateWebResourceResponse = &environment_create_response;
        return t;
    }();
    static object<ICoreWebView2Environment> environment{{&vtable}, {&IID_ICoreWebView2Environment}};
    return &environment.face;
}

// The options as the shell filled them in: the custom scheme registrations and the runtime it asks for.
void log_options(ICoreWebView2EnvironmentOptions* options)
{
    if (options == nullptr) {
        note("options none");
        return;
    }
    LPWSTR target = nullptr;
    options->lpVtbl->get_TargetCompatibleBrowserVersion(options, &target);
    note("options target=" + take(target));
    ICoreWebView2EnvironmentOptions4* schemes = nullptr;
    if (FAILED(options->lpVtbl->QueryInterface(options, IID_ICoreWebView2EnvironmentOptions4,
                                               reinterpret_cast<void**>(&schemes)))) {
        note("options no-schemes");
        return;
    }
    UINT32 count = 0;
    ICoreWebView2CustomSchemeRegistration** list = nullptr;
    schemes->lpVtbl->GetCustomSchemeRegistrations(schemes, &count, &list);
    for (UINT32 i = 0; i < count; ++i) {
        ICoreWebView2CustomSchemeRegistration* registration = list[i];
        LPWSTR name = nullptr;
        BOOL secure = FALSE, authority = FALSE;
        UINT32 origin_count = 0;
        LPWSTR* origins = nullptr;
        registration->lpVtbl->get_SchemeName(registration, &name);
        registration->lpVtbl->get_TreatAsSecure(registration, &secure);
        registration->lpVtbl->get_HasAuthorityComponent(registration, &authority);
        registration->lpVtbl->GetAllowedOrigins(registration, &origin_count, &origins);
        std::string allowed;
        for (UINT32 j = 0; j < origin_count; ++j) {
            if (j != 0)
                allowed += ',';
            allowed += take(origins[j]);
        }
        CoTaskMemFree(origins);
        note("scheme " + take(name) + " secure=" + (secure ? "1" : "0") + " authority=" + (authority ? "1" : "0") +
             " origins=" + allowed);
        registration->lpVtbl->Release(registration);
    }
    CoTaskMemFree(list);
    schemes->lpVtbl->Release(schemes);
}

} // namespace

// The loader's entry point, as WebView2.h declares it.
STDAPI CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler)
{
    note("create browser=" + utf8(browserExecutableFolder) + " profile=" + utf8(userDataFolder));
    // What the runtime's processes, started from here, would inherit.
    char modes[64];
    std::snprintf(modes, sizeof modes, "create error-mode process=0x%x thread=0x%lx", GetErrorMode(),
                  static_cast<unsigned long>(GetThreadErrorMode()));
    note(modes);
    // A DLL by name alone: found beside the exe only if the process's search still goes there. The test puts a
    // copy of this DLL there under that name.
    if (HMODULE probe = LoadLibraryW(L"velunor_probe.dll")) {
        note("search by name reaches the exe's folder");
        FreeLibrary(probe);
    } else {
        note("search by name kept to System32");
    }
    log_options(environmentOptions);
    if (environmentCreatedHandler == nullptr)
        return E_POINTER;
    if (const HRESULT failed = outcome_of("create"); FAILED(failed))
        return failed;
    the_view = make_view();
    the_environment = make_environment();
    environmentCreatedHandler->lpVtbl->AddRef(environmentCreatedHandler);
    later([environmentCreatedHandler] {
        const HRESULT result = outcome_of("environment");
        complete(environmentCreatedHandler, result, FAILED(result) ? nullptr : the_environment);
    });
    return S_OK;
}

// Loaded: the error mode the shell loads it under. Unloaded: when, and every object the shell still holds,
// which on the real runtime would be a leak.
extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved)
{
    // A copy loaded under another name (the search probe above) keeps quiet.
    wchar_t file[MAX_PATH] = L"";
    GetModuleFileNameW(self, file, MAX_PATH);
    const wchar_t* name = std::wcsrchr(file, L'\\');
    if (name == nullptr || _wcsicmp(name + 1, L"WebView2Loader.dll") != 0)
        return TRUE;
    if (reason == DLL_PROCESS_ATTACH) {
        char modes[64];
        std::snprintf(modes, sizeof modes, "loaded error-mode process=0x%x thread=0x%lx", GetErrorMode(),
                      static_cast<unsigned long>(GetThreadErrorMode()));
        note(modes);
    } else if (reason == DLL_PROCESS_DETACH) {
        note(reserved != nullptr ? "unloaded at the process's end" : "unloaded before the process's end");
        for (const tracked_object& object : tracked_objects())
            if (*object.refs > 0)
                note("held " + object.kind + " refs=" + std::to_string(*object.refs));
    }
    return TRUE;
}
