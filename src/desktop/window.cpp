/*
 * Runs a GTK window around a WebKit page and carries calls and events between the page and the
 * application. A call arrives as a script message on the main thread, runs on a pool thread
 * through the registry, and its answer returns to the main thread to be evaluated in the page;
 * events from the shell take that same last step. Because alive_ is used on the main thread alone,
 * it needs no lock. The end of Main has a fixed order: release waiting dialogs, join the starter,
 * drain the pool, then shut the application down.
 */
#include "desktop/window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "app/app.hpp"
#include "app/bridge.hpp"
#include "base/log.hpp"
#include "desktop/bridge_script.hpp"
#include "desktop/startup_trace.hpp"
#include "desktop/updater.hpp"
#include "serve/assets.hpp"
#include "serve/instance.hpp"
#include "serve/serve.hpp"

namespace desktop {

namespace {

// The name is spelled out again in kStartURI and in the decide-policy test; a change has to reach
// all three.
constexpr const char* kScheme = "kestrova";
constexpr const char* kStartURI = "kestrova://app/";
constexpr int kWidth = 1024;
constexpr int kHeight = 768;
// The colour behind the page: red 27, green 38, blue 54, alpha 1 of 255.
constexpr GdkRGBA kBackground = {27 / 255.0, 38 / 255.0, 54 / 255.0, 1 / 255.0};

using Json = bridge::Json;

// Connects a C++ callable to a signal; the callable lives as long as the
// connection.
template <class F>
void connect(gpointer object, const char* signal, F fn) {
  // The signal can fire long after connect has returned, so the callable goes on the heap; GLib
  // deletes it through the destroy notify when the connection ends. The trampoline takes the
  // widget and the data alone, so this suits signals such as activate that have no further
  // arguments and no return value.
  auto* heap = new std::function<void()>(std::move(fn));
  g_signal_connect_data(
      object, signal, G_CALLBACK(+[](GtkWidget*, gpointer data) { (*static_cast<std::function<void()>*>(data))(); }),
      heap, [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
      static_cast<GConnectFlags>(0));
}

// One bound call from the page, on its way to a worker and back.
struct Call {
  // Goes back to the page unchanged in __settle; received lets only numbers through.
  Json id;
  std::string method;
  Json args;
};

// Holds the toplevel, the web view inside it and the pool that runs the page's calls. Workers and
// their queued answers carry a plain pointer to this object, so Finish has to run before it is
// destroyed.
class Window {
 public:
  Window(app::App& app, const bridge::Registry& registry, instance::SingleInstance& lock)
      : app_(app), registry_(registry), lock_(lock) {
    // The -1 sets no limit on the number of threads, so a slow call does not hold up the others.
    pool_ = g_thread_pool_new(runCall, this, -1, FALSE, nullptr);
    build();
  }

  ~Window() {
    if (window_ != nullptr) gtk_widget_destroy(window_);
  }

  GtkWindow* Gtk() const { return GTK_WINDOW(window_); }
  bool Alive() const { return alive_; }

  // Main thread: delivers an event to the page.
  void Emit(const std::string& name, const Json& args) {
    if (!alive_) return;
    // The script gives -1 while window.kestrova does not exist, otherwise the number of listeners.
    // Since __emit spreads its args, a value that is not an array is wrapped: 5 becomes [5].
    std::string script = "window.kestrova ? window.kestrova.__emit(" + bridge::Dump(Json(name)) + ", " +
                         bridge::Dump(args.is_array() ? args : Json::array({args})) + ") : -1";
    if (!serve::TraceOpened()) {
      evaluate(script);
      return;
    }
    // The answer comes after this function has returned, so the text for the trace is copied to
    // the heap and the callback frees it.
    auto* label = new std::string(bridge::Dump(args));
    webkit_web_view_evaluate_javascript(
        view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* res, gpointer data) {
          std::unique_ptr<std::string> what(static_cast<std::string*>(data));
          GError* err = nullptr;
          JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), res, &err);
          // A failed evaluation leaves v null and an unready page gives -1; both count as not
          // delivered. A result of 0 means the page was there but had no listener for the event.
          if (v != nullptr && jsc_value_is_number(v) && jsc_value_to_int32(v) >= 0) {
            serve::TraceLine(fmt::format("event reached the page ({} listeners)", jsc_value_to_int32(v)),
                             Json::parse(*what));
          } else {
            serve::TraceLine("event not delivered (page not ready)", Json::parse(*what));
          }
          if (v != nullptr) g_object_unref(v);
          g_clear_error(&err);
        },
        label);
  }

  // Main thread: the system print dialog for the page.
  void Print() {
    if (!alive_) return;
    WebKitPrintOperation* op = webkit_print_operation_new(view_);
    webkit_print_operation_run_dialog(op, GTK_WINDOW(window_));
    g_object_unref(op);
  }

  // Main thread: a modal error dialog; returns when it is dismissed.
  void ErrorDialog(const std::string& title, const std::string& message) {
    // The text goes through "%s" because the function expects a printf format: a title such as
    // "50% done" would otherwise be read as one.
    GtkWidget* dialog = gtk_message_dialog_new(alive_ ? GTK_WINDOW(window_) : nullptr, GTK_DIALOG_MODAL,
                                               GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    // Returns on any response, also on the one sent before a quit, and leaves the dialog standing,
    // hence the destroy after it.
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
  }

  // After the main loop: no more calls are taken, running ones finish, and
  // answers still queued for the main thread are dropped.
  void Finish() {
    // Cleared first, so that the answers run off below find it false and evaluate nothing in the
    // page.
    alive_ = false;
    // FALSE lets calls already queued still run, and TRUE waits for them. Workers can queue
    // answers until this returns, so the main thread's queue is emptied only afterwards.
    if (pool_ != nullptr) g_thread_pool_free(pool_, FALSE, TRUE);
    // A message from the page can still come in while the loop below runs; received sees the null
    // and drops the call.
    pool_ = nullptr;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

 private:
  // window_ must exist before paintBackground and buildMenu, which use it, and view_ before the
  // load and the signals connected to it.
  void build() {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), (std::string("Kestrova · ") + app_.AppVersion()).c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), kWidth, kHeight);
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    paintBackground();

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window_), box);
    // The web view first, and its page asked for at once: the engine's
    // processes start while the rest of the window is made.
    GtkWidget* view = buildView();
    webkit_web_view_load_uri(view_, kStartURI);
    startup::Mark("page load started");
    // The order of packing sets the layout, not the order of making: the menu takes its natural
    // height at the top and the view, with expand and fill set, gets the rest.
    gtk_box_pack_start(GTK_BOX(box), buildMenu(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), view, TRUE, TRUE, 0);

    g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                       // Asks for the same orderly quit as the menu item. Were FALSE returned, GTK
                       // would destroy the window at once, while window_ and view_ still point to
                       // it and calls may be running.
                       static_cast<Window*>(self)->lock_.Quit();
                       return TRUE;  // the window goes with the application, after shutdown
                     }),
                     this);
    if (startup::Enabled()) {
      g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                         static_cast<Window*>(self)->traceLoad(event);
                       }),
                       this);
    }
    if (serve::TraceOpened()) {
      g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                         // By this event the bridge script has run, so the probe finds
                         // window.kestrova in place.
                         if (event == WEBKIT_LOAD_FINISHED) static_cast<Window*>(self)->probe();
                       }),
                       this);
    }
    gtk_widget_show_all(window_);
    startup::Mark("window shown");
  }

  // Diagnostics (KESTROVA_TRACE=1): the page calls a few methods through
  // its bridge, the way the page's own code does, and the answers are traced.
  void probe() {
    // settle turns a rejection into a value, so one failed call does not stop those after it: each
    // entry reads {ok: ...} or {error: ...}. The second AppVersion call passes one argument more
    // than the first, which shows how a differing count is answered.
    static constexpr const char* kProbe = R"JS(
      const settle = (p) => p.then((v) => ({ ok: v }), (e) => ({ error: e }));
      return JSON.stringify({
        version: await settle(window.kestrova.call("AppVersion", [])),
        drivers: await settle(window.kestrova.call("ListDrivers", [])),
        wrongCount: await settle(window.kestrova.call("AppVersion", [1])),
        print: PRINT ? await settle(window.kestrova.call("PrintWindow", [])) : undefined,
      });)JS";
    // With PRINT false the print entry is undefined, and JSON.stringify leaves it out of the
    // trace.
    std::string body = std::string("const PRINT = ") + (serve::ProbePrint() ? "true" : "false") + ";" + kProbe;
    // WebKit runs the text as the body of an async function, which is why it may use await and
    // return at its top level; the callback gets the settled value.
    webkit_web_view_call_async_javascript_function(
        view_, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* res, gpointer) {
          GError* err = nullptr;
          JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, &err);
          if (v != nullptr && jsc_value_is_string(v)) {
            gchar* text = jsc_value_to_string(v);
            // The false turns exceptions off, since one must not pass through the C code that
            // calls this; unreadable text gives a discarded value.
            serve::TraceLine("page probe", Json::parse(text, nullptr, false));
            g_free(text);
          } else {
            serve::TraceLine("page probe failed", Json(err != nullptr ? err->message : "no answer"));
          }
          if (v != nullptr) g_object_unref(v);
          g_clear_error(&err);
        },
        nullptr);
  }

  // kBackground is almost transparent, so the colour set here, behind the view, is the one that
  // shows; the two are the same and should change together. The provider is attached to this
  // window's style context alone, so dialogs keep the theme's colours.
  void paintBackground() {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "window.kestrova { background-color: rgb(27, 38, 54); }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_style_context_add_class(gtk_widget_get_style_context(window_), "kestrova");
    g_object_unref(css);
  }

  GtkWidget* buildMenu() {
    GtkWidget* bar = gtk_menu_bar_new();
    GtkAccelGroup* accel = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(window_), accel);
    // The window holds its own reference, so accel stays valid for the items added below.
    g_object_unref(accel);

    auto submenu = [&](const char* label) {
      GtkWidget* top = gtk_menu_item_new_with_mnemonic(label);
      GtkWidget* menu = gtk_menu_new();
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
      gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
      return menu;
    };
    // A key of 0 means no shortcut, as for the update item.
    auto item = [&](GtkWidget* menu, const char* label, guint key, GdkModifierType mods, std::function<void()> fn) {
      GtkWidget* it = gtk_menu_item_new_with_mnemonic(label);
      if (key != 0) gtk_widget_add_accelerator(it, "activate", accel, key, mods, GTK_ACCEL_VISIBLE);
      connect(it, "activate", std::move(fn));
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), it);
    };
    auto separator = [](GtkWidget* menu) { gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new()); };
    // The command is kept as a plain pointer, which holds because WebKit's command names are
    // string literals. view_ is read when the item is chosen.
    auto editing = [this](const char* command) {
      return [this, command] { webkit_web_view_execute_editing_command(view_, command); };
    };

    GtkWidget* appMenu = submenu("_Kestrova");
    item(appMenu, "_Quit", GDK_KEY_q, GDK_CONTROL_MASK, [this] { lock_.Quit(); });

    GtkWidget* edit = submenu("_Edit");
    item(edit, "_Undo", GDK_KEY_z, GDK_CONTROL_MASK, editing(WEBKIT_EDITING_COMMAND_UNDO));
    item(edit, "_Redo", GDK_KEY_z, static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK),
         editing(WEBKIT_EDITING_COMMAND_REDO));
    separator(edit);
    item(edit, "Cu_t", GDK_KEY_x, GDK_CONTROL_MASK, editing(WEBKIT_EDITING_COMMAND_CUT));
    item(edit, "_Copy", GDK_KEY_c, GDK_CONTROL_MASK, editing(WEBKIT_EDITING_COMMAND_COPY));
    item(edit, "_Paste", GDK_KEY_v, GDK_CONTROL_MASK, editing(WEBKIT_EDITING_COMMAND_PASTE));
    separator(edit);
    item(edit, "Select _All", GDK_KEY_a, GDK_CONTROL_MASK, editing(WEBKIT_EDITING_COMMAND_SELECT_ALL));

    GtkWidget* help = submenu("_Help");
    item(help, "Check for Updates…", 0, static_cast<GdkModifierType>(0), [this] { app_.CheckForUpdates(); });
    return bar;
  }

  GtkWidget* buildView() {
    WebKitWebContext* context = webkit_web_context_get_default();
    // The default context belongs to the process and outlives a Window, and a scheme is registered
    // on it once, so the flag is static.
    if (!schemeRegistered_) {
      webkit_web_context_register_uri_scheme(context, kScheme, serveAsset, nullptr, nullptr);
      WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
      webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
      webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
      schemeRegistered_ = true;
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The script goes into the top frame only: a frame embedded in the page gets no
    // window.kestrova.
    WebKitUserScript* script =
        webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    // Connected before the handler is registered, so that no message comes in unheard. The part
    // after the colons must be the handler name that the bridge script posts to.
    g_signal_connect(content, "script-message-received::kestrova",
                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
                       JSCValue* value = webkit_javascript_result_get_js_value(result);
                       gchar* text = jsc_value_to_string(value);
                       static_cast<Window*>(self)->received(text != nullptr ? text : "");
                       g_free(text);
                     }),
                     this);
    webkit_user_content_manager_register_script_message_handler(content, "kestrova");
    // Done before the view exists, so the first page load already carries the watch script.
    if (startup::Enabled()) traceStartup(content);

    WebKitSettings* settings = viewSettings();
    // The context and the content manager can be given only at construction. The view takes its
    // own references, so the ones held here are dropped right after.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                         content, "settings", settings, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    startup::Mark("web view created");
    webkit_web_view_set_background_color(view_, &kBackground);
    // The page stays inside the application: any navigation to another
    // scheme (a link to a web site, a stray redirect) is refused.
    g_signal_connect(view_, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer) -> gboolean {
                       // A response decision is an object of another type, without a navigation
                       // action to ask for; FALSE leaves it to WebKit's default.
                       if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
                       WebKitNavigationAction* action =
                           webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                       const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                       if (uri != nullptr && g_str_has_prefix(uri, "kestrova:") &&
                           type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
                         return FALSE;
                       }
                       webkit_policy_decision_ignore(decision);
                       return TRUE;
                     }),
                     nullptr);
    return GTK_WIDGET(view_);
  }

  // Tracing: the page reports its stages once the drivers' table is drawn,
  // and the web process's spawn and the page's loading are noted.
  void traceStartup(WebKitUserContentManager* content) {
    WebKitUserScript* watch =
        webkit_user_script_new(startup::kWatchScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, watch);
    webkit_user_script_unref(watch);
    // A handler of its own keeps these reports apart from the bridge's calls: they never reach
    // received.
    g_signal_connect(content, (std::string("script-message-received::") + startup::kHandler).c_str(),
                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
                       gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
                       startup::PageReport(text != nullptr ? text : "");
                       g_free(text);
                     }),
                     nullptr);
    webkit_user_content_manager_register_script_message_handler(content, startup::kHandler);
    // The signal sits on the context shared by the whole process, so the static connects it once;
    // a second connection would write the stage twice.
    static bool once = [] {
      g_signal_connect(webkit_web_context_get_default(), "initialize-web-extensions",
                       G_CALLBACK(+[](WebKitWebContext*, gpointer) { startup::Mark("web process starting"); }),
                       nullptr);
      return true;
    }();
    (void)once;
  }

  void traceLoad(WebKitLoadEvent event) {
    static constexpr const char* kEvents[] = {"page load: started", "page load: redirected", "page load: committed",
                                              "page load: finished"};
    // WebKit numbers the events from 0 (started) to 3 (finished), in the order of kEvents; the
    // test keeps a value outside the table from indexing it.
    if (event >= 0 && event < 4) startup::Mark(kEvents[event]);
  }

  // Without a GPU the web view's OpenGL is Mesa's software renderer: each
  // process then loads LLVM and compiles shaders before its first frame,
  // seconds on a busy machine, to draw what the CPU draws directly anyway.
  static WebKitSettings* viewSettings() {
    WebKitSettings* settings = webkit_settings_new();
    if (!gpuPresent()) {
      webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    return settings;
  }

  // A GPU the kernel offers for rendering (a DRM render node); the
  // KESTROVA_GPU variable overrides the guess (0 or 1).
  static bool gpuPresent() {
    // A set variable decides by itself: "0" means no GPU and other text, even "no", means there is
    // one. An empty value counts as unset and the device directory is looked at.
    if (const char* v = std::getenv("KESTROVA_GPU"); v != nullptr && *v != '\0') return std::string_view(v) != "0";
    GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
    if (dir == nullptr) return false;
    // An entry such as renderD128 counts and card0 does not, because a device that only drives a
    // display can have a card node too.
    bool found = false;
    while (const char* name = g_dir_read_name(dir)) found = found || g_str_has_prefix(name, "renderD");
    g_dir_close(dir);
    return found;
  }

  static void serveAsset(WebKitURISchemeRequest* request, gpointer) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    startup::Mark("asset requested", path != nullptr ? path : "");
    // A request without a path is looked up as the root.
    const assets::Asset* a = assets::Find(path != nullptr ? path : "/");
    if (a == nullptr) {
      GError* err = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path != nullptr ? path : "");
      webkit_uri_scheme_request_finish_error(request, err);
      g_error_free(err);
      return;
    }
    // The stream reads the asset's bytes in place, with no copy and no free function, so they must
    // stay valid for as long as WebKit reads, which can be after this function returns.
    GInputStream* stream = g_memory_input_stream_new_from_data(a->data, static_cast<gssize>(a->size), nullptr);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(a->size), a->mime);
    g_object_unref(stream);
  }

  // Main thread: one message from the page, {id, method, args} as JSON text.
  void received(const std::string& text) {
    Json message = Json::parse(text, nullptr, false);
    // Without a numeric id there is no promise to settle, so such a message can only be logged.
    if (message.is_discarded() || !message.is_object() || !message.contains("id") || !message["id"].is_number()) {
      base::Logf("bridge: ignored a malformed message from the page");
      return;
    }
    // A missing or non-text method stays empty and is still passed on: the registry's reply then
    // settles the promise, which would otherwise wait in the page for good.
    auto* call = new Call{message["id"], "", Json::array()};
    if (message.contains("method") && message["method"].is_string()) call->method = message["method"];
    if (message.contains("args")) call->args = message["args"];
    if (startup::Enabled()) startup::Mark("bridge call received", call->method);
    if (pool_ == nullptr) {
      delete call;
      return;
    }
    // From here the call belongs to the worker, which deletes it through its unique_ptr.
    g_thread_pool_push(pool_, call, nullptr);
  }

  // Worker thread: runs the method and sends the answer to the main thread.
  static void runCall(gpointer data, gpointer self) {
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    auto* me = static_cast<Window*>(self);
    // Several workers can be in here at the same moment, so the bound methods have to bear
    // concurrent calls.
    auto out = me->registry_.Reply(call->method, call->args);
    // For id 7 and the result "1.0" the script becomes window.kestrova.__settle(7, true, "1.0");
    // an error puts false and its text in the last two places.
    std::string script = "window.kestrova.__settle(" + bridge::Dump(call->id);
    if (out) {
      script += ", true, ";
      script += *out;  // the result's JSON text, ASCII only: it can stand in the script as it is
    } else {
      script += ", false, " + bridge::Dump(Json(out.error().What()));
    }
    script += ')';
    if (startup::Enabled()) startup::Mark("bridge call answered", call->method);
    // alive_ is tested inside the closure, on the main thread, because the window may have
    // finished between the queueing and the run.
    instance::OnMainThread([me, script = std::move(script), method = call->method] {
      if (startup::Enabled()) startup::Mark("bridge answer sent", method);
      if (me->alive_) me->evaluate(script);
    });
  }

  // Returns before the script has run, and its result or error is not looked at.
  void evaluate(const std::string& script) {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }

  // The three references must outlive the window; Main declares their objects before it, so they
  // are destroyed after it.
  app::App& app_;
  const bridge::Registry& registry_;
  instance::SingleInstance& lock_;
  GtkWidget* window_ = nullptr;
  // Borrowed: the view is a child of window_ and goes with it.
  WebKitWebView* view_ = nullptr;
  GThreadPool* pool_ = nullptr;
  bool alive_ = true;  // main thread only
  static inline bool schemeRegistered_ = false;
};

// The application's context in the window. Every operation may be called
// from any thread; the work is done on the main thread.
class WindowShell : public app::Shell {
 public:
  WindowShell(Window& window, instance::SingleInstance& lock) : window_(window), lock_(lock) {}

  // The closure gets its own copy of the name, as the caller's text may be gone by the time it
  // runs.
  void EmitEvent(std::string_view name, const nlohmann::ordered_json& args) override {
    if (serve::TraceOpened()) serve::TraceLine(fmt::format("event {}", name), args);
    instance::OnMainThread([this, name = std::string(name), args] { window_.Emit(name, args); });
  }

  void ShowErrorDialog(std::string_view title, std::string_view message) override {
    // Shared with the closure: when Close ends the wait first, the caller leaves, and a closure
    // that finishes later still has a flag to set.
    auto done = std::make_shared<bool>(false);
    instance::OnMainThread([this, done, title = std::string(title), message = std::string(message)] {
      window_.ErrorDialog(title, message);
      // Taken only once the dialog is gone, so Close is not blocked while it is up. Setting the
      // flag under the lock keeps the waiter from missing the notification between its test and
      // its sleep.
      std::lock_guard lock(mu_);
      *done = true;
      changed_.notify_all();
    });
    std::unique_lock lock(mu_);
    // closed_ covers a dialog that is still queued when the main loop ends; without it the caller
    // could wait forever, and Main with it when it joins the starter.
    changed_.wait(lock, [&] { return *done || closed_; });
  }

  void Quit() override { lock_.Quit(); }

  void PrintWindow() override {
    instance::OnMainThread([this] { window_.Print(); });
  }

  // The main loop has ended: nobody waits for a dialog any more.
  void Close() {
    std::lock_guard lock(mu_);
    closed_ = true;
    changed_.notify_all();
  }

 private:
  Window& window_;
  instance::SingleInstance& lock_;
  std::mutex mu_;
  std::condition_variable changed_;
  bool closed_ = false;
};

}  // namespace

// A variable that is set but empty counts as missing. One that names a display which does not
// answer passes the first test and fails in gtk_init_check.
bool DisplayAvailable() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) return false;
  return gtk_init_check(nullptr, nullptr);
}

int Main(const std::vector<std::string>& files) {
  startup::Mark("gtk ready");
  instance::SingleInstance lock;
  std::string why;
  switch (lock.Register(&why)) {
    case instance::Role::Remote:
      // Another instance is already running: it gets the files, and this process ends with the
      // result of the handover, before a window or an application is made.
      return lock.HandOver(files);
    case instance::Role::Alone:
      base::Logf("single-instance lock unavailable ({}); running without it", why);
      break;
    case instance::Role::Primary:
      break;
  }
  // Changes nothing when GTK is already initialised, as after DisplayAvailable; it matters for a
  // caller that skipped that check.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("Error: cannot open the display\n", stderr);
    return 1;
  }
  // The page is always dark; so is the menu bar around it.
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  serve::StopOnSignals(lock);
  // A quit while a modal dialog (print, error) runs its own loop ends the
  // dialog first, as if it had been cancelled.
  lock.BeforeQuit([] {
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w != nullptr; w = w->next) {
      if (GTK_IS_DIALOG(w->data)) gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_DELETE_EVENT);
    }
    // Frees the list alone; the windows in it belong to GTK.
    g_list_free(windows);
  });

  auto updates = std::make_shared<updater::GtkUpdater>();
  app::Options options;
  options.updater = updates;
  auto app = app::NewApp(options);
  bridge::Registry registry = bridge::ForApp(*app);
  startup::Mark("single instance registered, application made");
  Window window(*app, registry, lock);
  // The application needs the updater in its options, before there is a window, so the parent is
  // set afterwards, yet before the starter thread can cause a check.
  updates->SetParent(window.Gtk());
  auto shell = std::make_shared<WindowShell>(window, lock);

  auto open = [&](std::vector<std::string> paths) {
    if (serve::TraceOpened()) serve::TraceLine("opened", Json(paths));
    app->handleOpenedFiles(std::move(paths));
  };
  // Files from the command line are handed over one at a time, before the starter thread exists,
  // so the application has them when its startup begins.
  for (const auto& f : files) open({f});

  // Startup has a thread of its own because it may show an error dialog and wait for the answer,
  // which needs the main loop below to be running.
  std::thread starter([&] {
    app->startup(shell);
    startup::Mark("application started");
  });
  instance::Callbacks routes;
  routes.secondLaunch = [&](std::vector<std::string> args) { open(instance::filterDDDPaths(args)); };
  routes.openFile = [&](std::string path) { open({std::move(path)}); };
  // Stays here until the application quits. The routes capture locals by reference, which holds
  // because those outlive this call.
  lock.Run(std::move(routes));

  // Comes before the join: the starter may be waiting for a dialog that the ended loop will no
  // longer show.
  shell->Close();
  starter.join();
  // Lets the page's running calls finish while the application is still up; shutdown follows only
  // then.
  window.Finish();
  // Read before shutdown, so the exit code tells how the start went and not what shutdown leaves
  // behind.
  bool started = app->store().has_value();
  app->shutdown(shell);
  return started ? 0 : 1;  // a failed start has shown its dialog
}

}  // namespace desktop
