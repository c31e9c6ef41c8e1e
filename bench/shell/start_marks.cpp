// Time marks of a WebKitGTK program's start, for the start-up benchmark's breakdown. Loaded with
// LD_PRELOAD into the program under test (WebKit's own processes inherit it), it prints a line
//   start-mark SECONDS ROLE: STEP
// to standard error at each step, SECONDS on the monotonic clock that the benchmark's own
// time.monotonic() reads. The programs themselves are not changed and pay nothing in other runs.
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <ctime>
#include <set>
#include <string>

namespace {

std::string& role() {
  static std::string name;
  return name;
}

// Each step once per process: the first time is the one on the start's path.
void mark(const std::string& step) {
  static std::set<std::string> seen;
  if (!seen.insert(step).second) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(stderr, "start-mark %ld.%09ld %s: %s\n", static_cast<long>(now.tv_sec), now.tv_nsec,
               role().c_str(), step.c_str());
}

using Hook = gboolean (*)(GSignalInvocationHint*, guint, const GValue*, gpointer);

void on_every(GType type, const char* signal, Hook hook) {
  g_type_class_ref(type);  // its signals exist once its class does
  if (guint id = g_signal_lookup(signal, type)) {
    g_signal_add_emission_hook(id, 0, hook, nullptr, nullptr);
  } else {
    mark(std::string("no signal ") + signal);
  }
}

template <const char* Step>
gboolean mark_step(GSignalInvocationHint*, guint, const GValue*, gpointer) {
  mark(Step);
  return TRUE;
}

constexpr char kDisplayOpened[] = "display opened (gtk_init done)";
constexpr char kRegistered[] = "application registered on the session bus";
constexpr char kWebProcessAsked[] = "web process about to launch";
constexpr char kDocumentLoaded[] = "document loaded (DOM ready)";

// GTK calls a widget's draw directly unless a handler listens: this one makes it visible.
gboolean on_view_draw(GtkWidget*, cairo_t*, gpointer) {
  mark("view drawn after the commit");
  return FALSE;
}

gboolean on_load_changed(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  switch (static_cast<WebKitLoadEvent>(g_value_get_enum(&values[1]))) {
    case WEBKIT_LOAD_STARTED:
      mark("load started");
      break;
    case WEBKIT_LOAD_COMMITTED:
      mark("load committed");
      g_signal_connect_after(g_value_get_object(&values[0]), "draw", G_CALLBACK(on_view_draw),
                             nullptr);
      break;
    case WEBKIT_LOAD_FINISHED:
      mark("load finished");
      break;
    case WEBKIT_LOAD_REDIRECTED:
      break;
  }
  return TRUE;
}

gboolean on_map_event(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  if (GTK_IS_WINDOW(g_value_get_object(&values[0]))) mark("window mapped");
  return TRUE;
}

std::string process_name() {
  char name[64] = {};
  if (FILE* comm = std::fopen("/proc/self/comm", "r")) {
    if (!std::fgets(name, sizeof name, comm)) name[0] = '\0';
    std::fclose(comm);
  }
  std::string text(name);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

void watch_program() {
  on_every(GDK_TYPE_DISPLAY_MANAGER, "display-opened", mark_step<kDisplayOpened>);
  on_every(G_TYPE_APPLICATION, "startup", mark_step<kRegistered>);
  on_every(WEBKIT_TYPE_WEB_CONTEXT, "initialize-web-extensions", mark_step<kWebProcessAsked>);
  on_every(WEBKIT_TYPE_WEB_VIEW, "load-changed", on_load_changed);
  on_every(GTK_TYPE_WIDGET, "map-event", on_map_event);
}

void watch_web_process() {
  // The page type belongs to the web-extension side of the library: found by name, not header.
  using GetType = GType (*)();
  if (auto page_type = reinterpret_cast<GetType>(dlsym(RTLD_DEFAULT, "webkit_web_page_get_type"))) {
    on_every(page_type(), "document-loaded", mark_step<kDocumentLoaded>);
  }
}

__attribute__((constructor)) void start() {
  const std::string name = process_name();
  if (name.starts_with("WebKitWebProces")) {
    role() = "web process";
  } else if (name.starts_with("WebKitNetwork")) {
    role() = "network process";
  } else {
    role() = "program";
  }
  mark("libraries loaded, main() next");
  if (role() == "program") watch_program();
  if (role() == "web process") watch_web_process();
}

}  // namespace
