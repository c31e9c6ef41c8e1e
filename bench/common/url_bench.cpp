// Parsing the URLs the program meets (site pages, deep links, embeds, engine pages, an
// international host) with Url beside GLib's GUri on the same texts, the parser Url was built on
// before; Url must not be the slower one.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <array>
#include <string_view>

#include "common/url.hpp"

namespace {

constexpr std::array<const char*, 8> kUrls = {
    "https://app.tolvaren.com/app/x/posts?tab=new#top",
    "https://app.tolvaren.com/staff/app/abc/settings/app",
    "tolvarenveyla://open?path=/app/x/inbox&msg=Hello+there%21",
    "https://www.youtube.com/embed/dQw4w9WgXcQ?autoplay=1",
    "https://www.google.com/maps?q=Berlin&output=embed",
    "http://127.0.0.1:8796/orvet/scenes?view=sound",
    "https://b\xC3\xBC"
    "cher.example/katalog/%C3%A4rger",
    "blob:https://app.tolvaren.com/5f1c-22a0-4e1b",
};

void BM_UrlParse(benchmark::State& state) {
  for (auto _ : state) {
    for (const char* text : kUrls) benchmark::DoNotOptimize(veyla::Url::parse(text));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kUrls.size()));
}
BENCHMARK(BM_UrlParse);

void BM_GUriParse(benchmark::State& state) {
  for (auto _ : state) {
    for (const char* text : kUrls) {
      GUri* uri = g_uri_parse(text, G_URI_FLAGS_ENCODED, nullptr);
      benchmark::DoNotOptimize(uri);
      if (uri) g_uri_unref(uri);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kUrls.size()));
}
BENCHMARK(BM_GUriParse);

// A deep link's page: a path joined onto the site's base URL.
void BM_UrlJoin(benchmark::State& state) {
  const veyla::Url base = *veyla::Url::parse("https://app.tolvaren.com/");
  for (auto _ : state) benchmark::DoNotOptimize(base.join("/app/x/posts"));
}
BENCHMARK(BM_UrlJoin);

void BM_GUriJoin(benchmark::State& state) {
  GUri* base = g_uri_parse("https://app.tolvaren.com/", G_URI_FLAGS_ENCODED, nullptr);
  for (auto _ : state) {
    GUri* joined = g_uri_parse_relative(base, "/app/x/posts", G_URI_FLAGS_ENCODED, nullptr);
    benchmark::DoNotOptimize(joined);
    if (joined) g_uri_unref(joined);
  }
  g_uri_unref(base);
}
BENCHMARK(BM_GUriJoin);

}  // namespace
