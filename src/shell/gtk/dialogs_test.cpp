/*
 * Tests the GTK dialogs through a running App. run_app runs the body while the app runs,
 * on_gtk_thread runs a lambda on the GTK thread and returns its result, and wait_until polls a
 * condition. Each message dialog case checks what is shown, simulates a response and checks the
 * answer arrives, and on another thread than the caller of run_app. Further tests answer after the
 * window below has gone and while every pool worker is blocked. A last test checks that the About
 * box carries the name and nothing else.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "shell/gtk/testing/app_runner.hpp"
#include "shell/gtk/testing/widgets.hpp"
#include "shell/gtk/web_window.hpp"

namespace veyla::shell::gtk {
namespace {

using testing::find_child;
using testing::on_gtk_thread;
using testing::run_app;
using testing::shown_windows;
using testing::test_context;
using testing::wait_until;

// One case: the dialog to show, the response to simulate, and the answer expected for it.
struct DialogCase {
  const char* name;
  MessageDialog dialog;
  GtkResponseType response;  // what the user does
  bool answer;
};

class MessageDialogs : public ::testing::TestWithParam<DialogCase> {};

// What the dialog shows, read on the GTK thread.
struct Shown {
  std::string title;
  std::string text;
  GtkMessageType type = GTK_MESSAGE_OTHER;
  std::string yes_label;
  std::string no_label;
};

// Empty when the dialog has no button for the response, as for the YES button of an OK-only
// notice.
std::string button_label(GtkDialog* dialog, GtkResponseType response) {
  GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response);
  return button ? gtk_button_get_label(GTK_BUTTON(button)) : "";
}

TEST_P(MessageDialogs, AnswerOnAWorkerThreadWithoutBlockingTheCaller) {
  const auto& dialog_case = GetParam();
  // The thread calling run_app, which this test takes as the GTK thread.
  const auto gtk_thread = std::this_thread::get_id();
  std::mutex mutex;
  std::optional<bool> answer;
  std::thread::id answered_on;
  run_app({}, test_context(), [&](App& app) {
    app.show_message_dialog(dialog_case.dialog, [&](bool given) {
      std::lock_guard lock(mutex);
      answer = given;
      answered_on = std::this_thread::get_id();
    });
    // The dialog appears asynchronously, so poll for it on the GTK thread.
    ASSERT_TRUE(wait_until([&] {
      return on_gtk_thread(app, [] { return !shown_windows(GTK_TYPE_MESSAGE_DIALOG).empty(); });
    }));
    const auto shown = on_gtk_thread(app, [] {
      auto* dialog = GTK_MESSAGE_DIALOG(shown_windows(GTK_TYPE_MESSAGE_DIALOG).front());
      Shown seen;
      seen.title = gtk_window_get_title(GTK_WINDOW(dialog));
      g_autofree gchar* text = nullptr;
      // "text" comes back as a new copy that g_autofree frees; "message-type" fills the enum
      // directly.
      g_object_get(dialog, "text", &text, "message-type", &seen.type, nullptr);
      seen.text = text ? text : "";
      seen.yes_label = button_label(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
      seen.no_label = button_label(GTK_DIALOG(dialog), GTK_RESPONSE_NO);
      return seen;
    });
    EXPECT_EQ(shown.title, dialog_case.dialog.title);
    EXPECT_EQ(shown.text, dialog_case.dialog.message);
    EXPECT_EQ(shown.type, dialog_case.dialog.kind == MessageDialog::Kind::warning
                              ? GTK_MESSAGE_WARNING
                              : GTK_MESSAGE_INFO);
    // Only yes/no dialogs have labels to compare.
    if (dialog_case.dialog.yes_no) {
      EXPECT_EQ(shown.yes_label, dialog_case.dialog.yes_no->first);
      EXPECT_EQ(shown.no_label, dialog_case.dialog.yes_no->second);
    }
    {
      std::lock_guard lock(mutex);
      // Showing the dialog must neither block nor answer before a response.
      EXPECT_FALSE(answer) << "answered before the user did";
    }
    // gtk_dialog_response emits "response" as a click or a close would.
    on_gtk_thread(app, [response = dialog_case.response] {
      gtk_dialog_response(GTK_DIALOG(shown_windows(GTK_TYPE_MESSAGE_DIALOG).front()), response);
    });
    ASSERT_TRUE(wait_until([&] {
      std::lock_guard lock(mutex);
      return answer.has_value();
    }));
    // The dialog must already be destroyed once the answer is in.
    EXPECT_TRUE(on_gtk_thread(app, [] { return shown_windows(GTK_TYPE_MESSAGE_DIALOG).empty(); }));
  });
  std::lock_guard lock(mutex);
  // Checked after run_app returns, under the lock the callback used.
  EXPECT_EQ(answer, dialog_case.answer);
  EXPECT_NE(answered_on, gtk_thread);
}

TEST(MessageDialog, StillAnswersWhenTheWindowBelowItGoes) {
  std::atomic<bool> answered{false};
  run_app(
      {}, test_context(),
      [&](App& app) {
        auto window = app.build_window({.label = "below", .content = LocalPage{"index.html"}});
        ASSERT_TRUE(window);
        app.show_message_dialog({.title = "Question", .message = "Go on?"},
                                [&](bool) { answered = true; });
        ASSERT_TRUE(wait_until([&] {
          return on_gtk_thread(app, [] { return !shown_windows(GTK_TYPE_MESSAGE_DIALOG).empty(); });
        }));
        // The dialog was made without destroy-with-parent, so it must outlive the window that was
        // below it.
        ASSERT_TRUE((*window)->destroy());
        ASSERT_TRUE(wait_until([&] { return !app.window("below"); }));
        on_gtk_thread(app, [] {
          auto dialogs = shown_windows(GTK_TYPE_MESSAGE_DIALOG);
          ASSERT_FALSE(dialogs.empty()) << "the dialog went with the window, without an answer";
          gtk_dialog_response(GTK_DIALOG(dialogs.front()), GTK_RESPONSE_OK);
        });
        EXPECT_TRUE(wait_until([&] { return answered.load(); }));
      },
      [](App&, RunEvent& event) {
        // The program runs on in its tray when its last window goes.
        if (auto* request = std::get_if<ExitRequest>(&event); request && !request->code) {
          request->prevent = true;
        }
      });
}

// The answer of a confirmed quit must not wait behind pages' engine relays, which can hold every
// worker of the pool for 40 s each.
TEST(MessageDialog, AnswersWhileEveryWorkerOfThePoolIsBusy) {
  std::promise<void> release;
  const auto released = release.get_future().share();
  std::atomic<bool> answered{false};
  run_app({}, test_context(), [&](App& app) {
    // Four tasks per hardware thread and at least 16, to occupy every worker of the pool.
    const unsigned tasks = 4 * std::max(4u, std::thread::hardware_concurrency());
    // Each task holds a copy of the shared future and blocks until release.
    for (unsigned i = 0; i < tasks; ++i) app.spawn([released] { released.wait(); });
    app.show_message_dialog({.title = "Question",
                             .message = "Quit?",
                             .yes_no = std::pair<std::string, std::string>{"Quit", "Stay"}},
                            [&](bool) { answered = true; });
    ASSERT_TRUE(wait_until([&] {
      return on_gtk_thread(app, [] { return !shown_windows(GTK_TYPE_MESSAGE_DIALOG).empty(); });
    }));
    on_gtk_thread(app, [] {
      gtk_dialog_response(GTK_DIALOG(shown_windows(GTK_TYPE_MESSAGE_DIALOG).front()),
                          GTK_RESPONSE_YES);
    });
    // The answer must come within 10 s while the tasks are still blocked.
    EXPECT_TRUE(wait_until([&] { return answered.load(); }, std::chrono::seconds(10)));
    // Releases the blocked tasks so the app can finish.
    release.set_value();
  });
}

// A notice has only an OK button.
const MessageDialog kNotice{.kind = MessageDialog::Kind::info,
                            .title = "Update waits",
                            .message = "Orvet is on; the update installs later."};
const MessageDialog kQuestion{
    .kind = MessageDialog::Kind::warning,
    .title = "Recording in progress",
    .message = "Stop the recording and quit?",
    .yes_no = std::pair<std::string, std::string>{"Stop and quit", "Keep recording"}};

// OK and yes give true; no and closing either kind of dialog give false.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageDialogs,
    ::testing::Values(DialogCase{"ok", kNotice, GTK_RESPONSE_OK, true},
                      DialogCase{"notice_closed", kNotice, GTK_RESPONSE_DELETE_EVENT, false},
                      DialogCase{"yes", kQuestion, GTK_RESPONSE_YES, true},
                      DialogCase{"no", kQuestion, GTK_RESPONSE_NO, false},
                      DialogCase{"question_closed", kQuestion, GTK_RESPONSE_DELETE_EVENT, false}),
    [](const ::testing::TestParamInfo<DialogCase>& param) {
      // The case's name becomes the test's name suffix.
      return std::string(param.param.name);
    });

// What an About box shows, read on the GTK thread: its title and name, every text (not empty) and
// list property that is set, and whether its logo shows anything.
struct AboutShown {
  std::string title;
  std::string name;
  std::vector<std::string> set;
  bool logo_shown = true;
};

// Collects what read_about reports, on the GTK thread.
AboutShown read_about(GtkAboutDialog* about) {
  AboutShown shown{.title = gtk_window_get_title(GTK_WINDOW(about)),
                   .name = gtk_about_dialog_get_program_name(about)};
  for (const char* text : {"version", "comments", "copyright", "license", "website",
                           "website-label", "translator-credits", "logo-icon-name"}) {
    g_autofree gchar* value = nullptr;
    g_object_get(about, text, &value, nullptr);
    // Empty strings count as unset, so the empty logo icon name does not appear.
    if (value && *value) shown.set.push_back(text);
  }
  for (const char* list : {"authors", "documenters", "artists"}) {
    g_auto(GStrv) value = nullptr;
    g_object_get(about, list, &value, nullptr);
    // Any list that is set counts, even an empty one.
    if (value) shown.set.push_back(list);
  }
  // The logo is the box's first image; an icon set or the default window icon counts too.
  GtkWidget* logo = find_child(GTK_WIDGET(about), GTK_TYPE_IMAGE);
  // An image of storage type GTK_IMAGE_EMPTY shows nothing, so no logo.
  shown.logo_shown = logo && gtk_image_get_storage_type(GTK_IMAGE(logo)) != GTK_IMAGE_EMPTY;
  return shown;
}

// The About entry's metadata is the program's name alone: no version, logo, credits or links,
// also while the program has a default window icon to fall back on.
TEST(AboutBox, ShowsTheNameAndNothingElse) {
  auto context = test_context();
  // The fallback can only be ruled out when a default window icon exists.
  ASSERT_TRUE(context.default_window_icon) << "the fallback needs a default window icon";
  run_app({}, context, [&](App& app) {
    // Calls the About menu action directly on the GTK thread, through the app's WindowOwner side.
    on_gtk_thread(app, [&] { dynamic_cast<WindowOwner&>(app).menu_actions().on_about("Veyla"); });
    ASSERT_TRUE(wait_until([&] {
      return on_gtk_thread(app, [] { return !shown_windows(GTK_TYPE_ABOUT_DIALOG).empty(); });
    }));
    const auto shown = on_gtk_thread(app, [] {
      auto about = shown_windows(GTK_TYPE_ABOUT_DIALOG);
      return std::pair(about.size(), read_about(GTK_ABOUT_DIALOG(about.front())));
    });
    // Exactly one About box was opened.
    EXPECT_EQ(shown.first, 1u);
    EXPECT_EQ(shown.second.title, "About Veyla");
    EXPECT_EQ(shown.second.name, "Veyla");
    // No text or list property may be set besides the title and name.
    EXPECT_EQ(shown.second.set, std::vector<std::string>{});
    EXPECT_FALSE(shown.second.logo_shown);
  });
}

}  // namespace
}  // namespace veyla::shell::gtk
