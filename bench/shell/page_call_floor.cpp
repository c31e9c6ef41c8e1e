// The floor of a page's native call: the smallest WebKitGTK window whose page calls a script
// message handler that answers at once. It shows page_calls.html, answers its calls and writes
// the page's report on standard output. Usage: page_call_floor PAGE.html
//
// A call is the command's name, a line feed and the arguments' JSON text; the answer is JSON
// text. power_status answers what veyla's power_status answers on a first start; bench_clock
// times the round trips of one command (call_clock.hpp).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "call_clock.hpp"
#include "process_memory.hpp"

namespace {

veyla::bench::CallClock call_clock;

constexpr std::string_view kPowerStatus =
    R"({"holding":false,"kestrow_on":false,"mode":"always","reasons":[]})";

void send_answer(WebKitScriptMessageReply* reply, JSCValue* message, const std::string& text) {
  JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), text.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

std::string filled(const std::string& arguments) {
  const auto bytes = nlohmann::json::parse(arguments).at("bytes").get<std::size_t>();
  return nlohmann::json(std::string(bytes, 'x')).dump();
}

// {"command": name} starts watching a command's calls; {} answers their round trips.
std::string clock_step(const std::string& arguments) {
  const auto step = nlohmann::json::parse(arguments);
  if (step.contains("command")) {
    call_clock.watch(step["command"].get<std::string>());
    return "null";
  }
  return call_clock.round_trips().dump();
}

gboolean on_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* answer,
                 gpointer) {
  gchar* text = jsc_value_to_string(message);
  const std::string call(text);
  g_free(text);
  const auto line_end = call.find('\n');
  const std::string_view name = std::string_view(call).substr(0, line_end);
  const std::string arguments = line_end == std::string::npos ? "{}" : call.substr(line_end + 1);
  call_clock.arrived(name);
  if (name == "power_status") {
    send_answer(answer, message, std::string(kPowerStatus));
  } else if (name == "bench_fill") {
    send_answer(answer, message, filled(arguments));
  } else if (name == "bench_echo") {
    send_answer(answer, message, arguments);
  } else if (name == "bench_clock") {
    send_answer(answer, message, clock_step(arguments));
  } else if (name == "bench_memory") {
    send_answer(answer, message, veyla::bench::process_memory().dump());
  } else if (name == "bench_report") {
    std::printf("%s\n", arguments.c_str());
    std::fflush(stdout);
    gtk_main_quit();
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 2) {
    std::fputs("usage: page_call_floor PAGE.html\n", stderr);
    return 2;
  }
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::floor", G_CALLBACK(on_call),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "floor", nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  g_object_unref(content);
  gtk_container_add(GTK_CONTAINER(window), view);

  GFile* page = g_file_new_for_commandline_arg(argv[1]);
  gchar* uri = g_file_get_uri(page);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  g_free(uri);
  g_object_unref(page);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
