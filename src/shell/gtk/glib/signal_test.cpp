/*
 * Tests connect_signal on a small GObject type with one detailed signal without a return value and
 * one that returns an int. The tests check that arguments and return values pass through and that
 * detail filtering works. They check that the heap-held callable lives exactly as long as the
 * connection, using a shared_ptr token's use count, and that move-only and lvalue callables are
 * both kept. Refused connections are checked through the critical messages they log, captured by
 * swapping the default log handler.
 */
#include "shell/gtk/glib/signal.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/gtk/glib/object_ref.hpp"

namespace veyla::shell::gtk {
namespace {

// A GObject with two signals: "said" (int, text), detailed, without a return value, and
// "asked" (int) -> int.
struct Speaker {
  GObject parent;
};
struct SpeakerClass {
  GObjectClass parent_class;
};

GType speaker_type() {
  // The static local registers the type on the first call only, since GLib refuses a second
  // registration of the same type name.
  static const GType type = [] {
    return g_type_register_static_simple(
        G_TYPE_OBJECT, "VeylaTestSpeaker", sizeof(SpeakerClass),
        [](gpointer klass, gpointer) {
          const GType self = G_TYPE_FROM_CLASS(klass);
          // G_SIGNAL_DETAILED is what lets handlers connect to "said::loud" and emitters pass a
          // detail.
          g_signal_new("said", self, GSignalFlags(G_SIGNAL_RUN_LAST | G_SIGNAL_DETAILED), 0,
                       nullptr, nullptr, nullptr, G_TYPE_NONE, 2, G_TYPE_INT, G_TYPE_STRING);
          g_signal_new("asked", self, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_INT,
                       1, G_TYPE_INT);
        },
        sizeof(Speaker), nullptr, GTypeFlags(0));
  }();
  return type;
}

GObjectRef<GObject> new_speaker() {
  return GObjectRef<GObject>(static_cast<GObject*>(g_object_new(speaker_type(), nullptr)));
}

// Critical messages of the default log domain, collected while it lives.
class Criticals {
 public:
  Criticals() {
    // The previous default handler is kept so the destructor can put it back; `this` is the user
    // data the lambda reads.
    previous_ = g_log_set_default_handler(
        [](const gchar*, GLogLevelFlags level, const gchar* message, gpointer self) {
          if (level & G_LOG_LEVEL_CRITICAL) {
            static_cast<Criticals*>(self)->seen.emplace_back(message);
          }
        },
        this);
  }
  ~Criticals() { g_log_set_default_handler(previous_, nullptr); }
  // Not copyable, since the installed handler points at this object.
  Criticals(const Criticals&) = delete;
  Criticals& operator=(const Criticals&) = delete;

  // Messages in the order they were logged, so the tests can index them.
  std::vector<std::string> seen;

 private:
  GLogFunc previous_;
};

TEST(ConnectSignal, TheCallableGetsTheInstanceAndTheSignalsArguments) {
  auto speaker = new_speaker();
  GObject* got_instance = nullptr;
  int got_number = 0;
  std::string got_text;
  const gulong handler = connect_signal<void(GObject*, gint, const char*)>(
      speaker.get(), "said", [&](GObject* instance, gint number, const char* text) {
        got_instance = instance;
        got_number = number;
        got_text = text;
      });
  ASSERT_NE(handler, 0u);

  g_signal_emit_by_name(speaker.get(), "said", 7, "seven");

  EXPECT_EQ(got_instance, speaker.get());
  EXPECT_EQ(got_number, 7);
  EXPECT_EQ(got_text, "seven");
}

TEST(ConnectSignal, TheCallablesValueIsTheSignalsValue) {
  auto speaker = new_speaker();
  connect_signal<gint(GObject*, gint)>(speaker.get(), "asked",
                                       [](GObject*, gint question) { return question * 2; });

  gint answer = 0;
  // A signal's return value comes back through the pointer after the arguments: 21 * 2 = 42.
  g_signal_emit_by_name(speaker.get(), "asked", 21, &answer);

  EXPECT_EQ(answer, 42);
}

TEST(ConnectSignal, TheCallableIsDestroyedWhenTheHandlerIsDisconnected) {
  auto speaker = new_speaker();
  auto token = std::make_shared<int>(0);
  int calls = 0;
  const gulong handler = connect_signal<void(GObject*, gint, const char*)>(
      speaker.get(), "said", [token, &calls](GObject*, gint, const char*) { ++calls; });
  EXPECT_EQ(token.use_count(), 2);  // the connection's copy

  g_signal_emit_by_name(speaker.get(), "said", 1, "one");
  g_signal_handler_disconnect(speaker.get(), handler);

  // Disconnecting released the connection's copy through the destroy notify.
  EXPECT_EQ(token.use_count(), 1);
  g_signal_emit_by_name(speaker.get(), "said", 2, "two");
  EXPECT_EQ(calls, 1);
}

TEST(ConnectSignal, TheCallableIsDestroyedWhenTheInstanceIsFinalized) {
  auto speaker = new_speaker();
  auto token = std::make_shared<int>(0);
  connect_signal<gint(GObject*, gint)>(speaker.get(), "asked",
                                       [token](GObject*, gint) { return 0; });
  EXPECT_EQ(token.use_count(), 2);

  // This drops the only reference, finalizing the speaker, and finalization disconnects its
  // handlers and destroys their callables.
  speaker.reset();

  EXPECT_EQ(token.use_count(), 1);
}

TEST(ConnectSignal, KeepsAMoveOnlyCallableAndACopyOfAnLvalue) {
  auto speaker = new_speaker();
  auto owned = std::make_unique<int>(5);
  connect_signal<gint(GObject*, gint)>(
      speaker.get(), "asked",
      [owned = std::move(owned)](GObject*, gint question) { return question + *owned; });
  int seen = 0;
  auto counter = [&seen](GObject*, gint number, const char*) { seen += number; };
  // An lvalue is copied into the heap, but the copy still captures `seen` by reference, so its
  // additions show here.
  connect_signal<void(GObject*, gint, const char*)>(speaker.get(), "said", counter);

  gint answer = 0;
  g_signal_emit_by_name(speaker.get(), "asked", 1, &answer);
  g_signal_emit_by_name(speaker.get(), "said", 3, "three");

  // 1 + 5 from the owned int gives 6, and the copied counter added 3.
  EXPECT_EQ(answer, 6);
  EXPECT_EQ(seen, 3);
}

TEST(ConnectSignal, TakesADetailedSignal) {
  auto speaker = new_speaker();
  std::vector<std::string> heard;
  connect_signal<void(GObject*, gint, const char*)>(
      speaker.get(), "said::loud",
      [&](GObject*, gint, const char* text) { heard.emplace_back(text); });

  // A handler connected with a detail runs only for emissions with that detail, so "whispered" is
  // not heard.
  g_signal_emit_by_name(speaker.get(), "said::quiet", 1, "whispered");
  g_signal_emit_by_name(speaker.get(), "said::loud", 2, "shouted");

  EXPECT_EQ(heard, std::vector<std::string>{"shouted"});
}

TEST(ConnectSignal, RefusesASignalTheInstanceDoesNotHaveOrAHandlerOfAnotherShape) {
  auto speaker = new_speaker();
  auto token = std::make_shared<int>(0);
  Criticals criticals;

  EXPECT_EQ(connect_signal<void(GObject*)>(speaker.get(), "shouted", [token](GObject*) {}), 0u);
  EXPECT_EQ(connect_signal<void(GObject*, gint)>(speaker.get(), "said", [token](GObject*, gint) {}),
            0u);
  EXPECT_EQ(
      connect_signal<void(GObject*, gint)>(speaker.get(), "asked", [token](GObject*, gint) {}), 0u);

  // Each refusal returned before the callable was copied to the heap, so the temporaries were all
  // destroyed.
  EXPECT_EQ(token.use_count(), 1);  // nothing kept
  ASSERT_EQ(criticals.seen.size(), 3u);
  EXPECT_EQ(criticals.seen[0], "connect_signal: VeylaTestSpeaker has no signal shouted");
  EXPECT_EQ(
      criticals.seen[1],
      "connect_signal: a handler of VeylaTestSpeaker::said takes 3 arguments besides the user "
      "data and doesn't return a value, not 2 and none");
  // "asked" has one parameter plus the instance, which makes 2, but it returns an int and the
  // handler returns nothing.
  EXPECT_EQ(criticals.seen[2],
            "connect_signal: a handler of VeylaTestSpeaker::asked takes 2 arguments besides the "
            "user data and returns a value, not 2 and none");
}

}  // namespace
}  // namespace veyla::shell::gtk
