/*
 * Builds the updater that talks to the release site. make_site_updater reads the manifest endpoint
 * and a Base64-wrapped minisign public key from the "updater" plugin settings, and hands them,
 * with the running version, to SiteUpdater. check fetches the manifest and lets read_manifest
 * judge it; download fetches the package and runs verify on it. install runs verify again before
 * install_package writes into the program folder, so bytes handed to install get the same checks
 * wherever they came from. Every failure comes back as text in std::expected.
 */
#include "update/site_updater.hpp"

#include "notify/notify_feed.hpp"
#include "platform/http_client.hpp"
#include "update/install_package.hpp"
#include "update/manifest.hpp"
#include "update/minisign_files.hpp"
#include "update/minisign_verify.hpp"
#include "update/platform_key.hpp"

namespace veyla::update {

namespace {

using std::chrono::minutes;
using std::chrono::seconds;

// Far above any release of this program; a package is held in memory whole.
constexpr std::size_t kMaxPackageBytes = std::size_t{512} << 20;
// The manifest request gets seconds; the package download, up to kMaxPackageBytes, gets minutes.
constexpr seconds kManifestTimeout{30};
constexpr minutes kPackageTimeout{15};

// Any 2xx status is success; every other status is reported with its number.
bool is_success(long status) { return status >= 200 && status <= 299; }

// What scripts/release signs a package as: its version and the platform it was built for.
std::string release_comment(std::string_view version, std::string_view platform_key) {
  // For example, version "9.0.0" on platform "linux-x86_64" gives "veyla 9.0.0 linux-x86_64".
  return "veyla " + std::string(version) + " " + std::string(platform_key);
}

// A signature proves only that the key signed some package; its trusted comment binds it to one
// release, so an older release or another machine's build can't be served as the offered one.
std::expected<void, std::string> check_signed_as(std::string_view trusted_comment,
                                                 std::string_view offered) {
  // An exact match, with no trimming or prefix test, so "veyla 9.0.0 linux-x86_64 beta" is
  // refused.
  if (trusted_comment == offered) return {};
  return std::unexpected("the package is signed as \"" + std::string(trusted_comment) +
                         "\", but the offered release is \"" + std::string(offered) + "\"");
}

// Every member but http_ is const and fixed at construction, so one instance checks against the
// same key, version and platform throughout.
class SiteUpdater final : public shell::Updater {
 public:
  SiteUpdater(std::string endpoint, minisign::PublicKey key, SemVer running_version,
              std::filesystem::path program_folder, platform::HttpClient http)
      : endpoint_(std::move(endpoint)),
        key_(key),
        running_version_(std::move(running_version)),
        platform_key_(running_platform_key()),
        program_folder_(std::move(program_folder)),
        http_(std::move(http)) {}

  // The client's error is passed on unchanged, and a non-2xx status becomes its own message.
  std::expected<std::optional<shell::UpdateRelease>, std::string> check() override {
    const platform::HttpRequest request{
        .url = endpoint_, .timeout = kManifestTimeout, .max_reply_bytes = kMaxManifestBytes};
    auto reply = http_.send(request);
    if (!reply) return std::unexpected(reply.error());
    if (!is_success(reply->status)) {
      return std::unexpected("Manifest request failed with status: " +
                             std::to_string(reply->status));
    }
    // read_manifest receives the running version and platform key, so it decides whether a release
    // is offered at all. An empty optional means none is offered.
    return read_manifest(reply->body, running_version_, platform_key_);
  }

  std::expected<std::vector<std::uint8_t>, std::string> download(
      const shell::UpdateRelease& release) override {
    const platform::HttpRequest request{.url = release.package_url,
                                        .headers = {{"Accept", "application/octet-stream"}},
                                        .timeout = kPackageTimeout,
                                        .max_reply_bytes = kMaxPackageBytes};
    auto reply = http_.send(request);
    if (!reply) return std::unexpected(reply.error());
    if (!is_success(reply->status)) {
      return std::unexpected("Download request failed with status: " +
                             std::to_string(reply->status));
    }
    // Copies the reply body into bytes. Verification runs on this copy, which is the one returned.
    std::vector<std::uint8_t> package(reply->body.begin(), reply->body.end());
    // A package that fails verification is discarded here, so a caller of download never receives
    // unverified bytes.
    if (auto verified = verify(release, package); !verified) {
      return std::unexpected(verified.error());
    }
    return package;
  }

  std::expected<void, std::string> install(const shell::UpdateRelease& release,
                                           std::span<const std::uint8_t> package) override {
    // The span may come from anywhere, not only from download, so the full verification is
    // repeated before anything is unpacked.
    if (auto verified = verify(release, package); !verified) return verified;
    auto installed = install_package(package, program_folder_);
    if (!installed) return std::unexpected(installed.error());
    return {};
  }

 private:
  // The package is the release's, signed by the update key, and takes the program forward.
  std::expected<void, std::string> verify(const shell::UpdateRelease& release,
                                          std::span<const std::uint8_t> package) const {
    // A version that does not parse gets the same refusal as an older or equal one. It is checked
    // before the signature, so such a release is refused even with a valid signature.
    if (const auto offered = SemVer::parse(release.version);
        !offered || *offered <= running_version_) {
      return std::unexpected("version " + release.version +
                             " is not newer than the running version " +
                             running_version_.to_string());
    }
    // The manifest carries the .minisig text Base64-encoded. The label goes into the error, for
    // example "the release's signature is not Base64".
    auto signature = minisign::decode_base64_text(release.signature, "release's signature");
    if (!signature) return std::unexpected(signature.error());
    // On success, minisign::verify yields the signature's trusted comment, which is then matched
    // against this release.
    const auto trusted_comment = minisign::verify(package, *signature, key_);
    if (!trusted_comment) return std::unexpected(trusted_comment.error());
    // For release "9.0.0" this machine requires the comment "veyla 9.0.0 <platform key>" exactly.
    return check_signed_as(*trusted_comment, release_comment(release.version, platform_key_));
  }

  const std::string endpoint_;
  const minisign::PublicKey key_;
  const SemVer running_version_;
  const std::string platform_key_;  // the manifest's entry for this machine
  const std::filesystem::path program_folder_;
  platform::HttpClient http_;
};

// A missing pointer and a non-string value give the same message, naming `what`.
std::expected<std::string, std::string> text_setting(const nlohmann::json& settings,
                                                     const nlohmann::json::json_pointer& where,
                                                     std::string_view what) {
  if (!settings.contains(where) || !settings.at(where).is_string()) {
    return std::unexpected("the updater's settings have no " + std::string(what));
  }
  return settings.at(where).get<std::string>();
}

}  // namespace

std::expected<std::unique_ptr<shell::Updater>, std::string> make_site_updater(
    const shell::AppContext& context, const std::filesystem::path& program_folder) {
  const auto found = context.app_config.plugins.find("updater");
  if (found == context.app_config.plugins.end()) {
    return std::unexpected("the updater has no settings");
  }
  const auto& settings = found->second;
  // Only the first entry of the endpoints array is read.
  auto endpoint = text_setting(settings, "/endpoints/0"_json_pointer, "manifest endpoint");
  if (!endpoint) return std::unexpected(endpoint.error());
  auto pubkey = text_setting(settings, "/pubkey"_json_pointer, "public key");
  if (!pubkey) return std::unexpected(pubkey.error());
  // The pubkey setting is a whole minisign public key file in Base64: it is decoded first, then
  // parsed.
  auto key_file = minisign::decode_base64_text(*pubkey, "updater's public key");
  if (!key_file) return std::unexpected(key_file.error());
  auto key = minisign::read_public_key(*key_file);
  if (!key) return std::unexpected(key.error());

  // The package version serves both as the user agent's version and as the bar a release must
  // pass.
  const auto version = context.package.version;
  auto http = platform::HttpClient::create(notify::feed_user_agent(version.to_string()));
  if (!http) return std::unexpected(http.error());
  return std::make_unique<SiteUpdater>(std::move(*endpoint), *key, version, program_folder,
                                       std::move(*http));
}

}  // namespace veyla::update
