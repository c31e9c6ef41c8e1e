/*
 * Reads the start page back from the asset table and checks what the page script needs. It checks
 * the single stored, compressed entry, the CRLF line ends, the element ids and texts, and
 * substrings of the script.
 */
#include "config/asset_table.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/identity.hpp"

namespace veyla::config {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class StartPage : public ::testing::Test {
 protected:
  shell::AssetTable table = build_asset_table();
  // A missing page reads as empty text, so the tests fail on content checks instead of
  // dereferencing an empty optional.
  std::string page = table.read("/index.html").value_or("");
};

TEST_F(StartPage, IsTheOnlyAssetAndCarriesNoContentHashes) {
  std::vector<std::string> paths;
  for (const auto& [path, bytes] : table.entries) paths.push_back(path);
  EXPECT_THAT(paths, ElementsAre("/index.html"));
  // The read page is larger than the stored entry, so read() returns expanded bytes.
  EXPECT_LT(table.entries.at("/index.html").size(), page.size()) << "stored compressed";
  EXPECT_THAT(table.global_hashes, IsEmpty());
  EXPECT_THAT(table.page_hashes, IsEmpty());
}

TEST_F(StartPage, IsEnglishHtmlTitledVeylaWithCrlfLineEnds) {
  ASSERT_TRUE(page.starts_with("<!DOCTYPE html>\r\n")) << page.substr(0, 40);
  EXPECT_THAT(page, HasSubstr("<html lang=\"en\">"));
  EXPECT_THAT(page, HasSubstr("<title>Veyla</title>"));
  // The ASSERT above has already confirmed the page opens with "<!DOCTYPE html>\r\n". The first
  // '\n' is therefore past byte 0, and page[at - 1] stays in range.
  for (std::size_t at = page.find('\n'); at != std::string::npos; at = page.find('\n', at + 1)) {
    ASSERT_EQ(page[at - 1], '\r') << "bare line feed at byte " << at;
  }
}

TEST_F(StartPage, HasTheElementsTheScriptUsesWithTheirTexts) {
  EXPECT_THAT(page, HasSubstr("id=\"status\" class=\"status\">Opening your dashboard\u2026"));
  EXPECT_THAT(page, HasSubstr("id=\"offline\" class=\"offline hidden\">"));
  EXPECT_THAT(page, HasSubstr("Can't reach Veyla. Check your internet connection. We'll keep "
                              "trying."));
  EXPECT_THAT(page, HasSubstr("<button id=\"retry\" type=\"button\">Try again</button>"));
  EXPECT_THAT(page, HasSubstr(".hidden {\r\n    display: none;"));
}

TEST_F(StartPage, ScriptProbesTheSiteThenReplacesItselfOrRetries) {
  const std::vector<std::string> pieces = {
      "const VEYLA = (window.__TW_DESKTOP__ && window.__TW_DESKTOP__.veyla) || \"https://" +
          std::string(site_host()) + "\";",
      "let timer = null;",
      "clearTimeout(timer);",
      R"(fetch(VEYLA + "/favicon.svg?t=" + Date.now(), { mode: "no-cors", cache: "no-store" }))",
      R"(location.replace(VEYLA + "/desktop");)",
      R"(document.getElementById("status").classList.add("hidden");)",
      R"(document.getElementById("offline").classList.remove("hidden");)",
      "timer = setTimeout(go, 5000);",
      R"(document.getElementById("retry").addEventListener("click", go);)",
      R"(window.addEventListener("online", go);)",
      "  go();\r\n</script>",
  };
  // Each piece is matched on its own as a substring, so this checks presence, not the order of the
  // pieces.
  for (const auto& piece : pieces) EXPECT_THAT(page, HasSubstr(piece));
}

}  // namespace
}  // namespace veyla::config
