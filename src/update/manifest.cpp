/*
 * Turns the update manifest's JSON text into the release to offer for one platform, if any.
 * read_manifest caps the size, parses, and checks each top-level member's presence and type
 * through required_member and optional_member, which share find_member and build their error paths
 * with member_path. read_platform_entry looks up this platform only once the offered version, with
 * a leading "v" dropped, compares greater than the running one. Each lookup returns a pointer into
 * the parsed json, which read_manifest keeps alive until the strings are copied out.
 */
#include "update/manifest.hpp"

#include <nlohmann/json.hpp>

#include "common/json_bounded.hpp"

namespace veyla::update {

namespace {

using json = nlohmann::json;

// Each name is quoted, and a non-empty parent is joined to it with a dot: ("", platforms) gives
// "platforms", and that parent with linux-x86_64 gives "platforms"."linux-x86_64".
std::string member_path(std::string_view parent, std::string_view name) {
  std::string path(parent);
  if (!path.empty()) path += '.';
  return path + '"' + std::string(name) + '"';
}

// Every type but object is named "a text", as strings are the only other type this file asks for.
std::string_view type_name(json::value_t type) {
  return type == json::value_t::object ? "an object" : "a text";
}

// The member `name` of `object`, which sits at `parent`. An optional member that is absent or
// null gives nullptr, as JSON writers commonly say "none" either way.
std::expected<const json*, std::string> find_member(const json& object, std::string_view parent,
                                                    std::string_view name, json::value_t type,
                                                    bool required) {
  const std::string path = member_path(parent, name);
  const auto found = object.find(name);
  // Null counts as absent only for optional members. A required member set to null goes on to the
  // type check and is reported as not a text or not an object.
  if (found == object.end() || (!required && found->is_null())) {
    if (required) return std::unexpected("the update manifest has no " + path);
    return nullptr;
  }
  if (found->type() != type) {
    return std::unexpected("the update manifest's " + path + " is not " +
                           std::string(type_name(type)));
  }
  // The pointer is into `object`, so it is only good while that json lives.
  return &*found;
}

std::expected<const json*, std::string> required_member(const json& object, std::string_view parent,
                                                        std::string_view name, json::value_t type) {
  return find_member(object, parent, name, type, true);
}

std::expected<const json*, std::string> optional_member(const json& object, std::string_view parent,
                                                        std::string_view name, json::value_t type) {
  return find_member(object, parent, name, type, false);
}

std::expected<shell::UpdateRelease, std::string> read_platform_entry(
    const json& platforms, std::string_view platform_key, std::string version,
    std::optional<std::string> notes) {
  // This check runs apart from required_member so that a missing platform gets its own message
  // naming the platform, not a dotted path.
  if (!platforms.contains(platform_key)) {
    return std::unexpected("the update manifest has no entry for " + std::string(platform_key));
  }
  const std::string platforms_path = member_path("", "platforms");
  const auto entry =
      required_member(platforms, platforms_path, platform_key, json::value_t::object);
  if (!entry) return std::unexpected(entry.error());
  const std::string path = member_path(platforms_path, platform_key);
  // The signature stays the manifest's Base64 text; nothing here decodes it.
  const auto url = required_member(**entry, path, "url", json::value_t::string);
  if (!url) return std::unexpected(url.error());
  const auto signature = required_member(**entry, path, "signature", json::value_t::string);
  if (!signature) return std::unexpected(signature.error());
  return shell::UpdateRelease{.version = std::move(version),
                              .notes = std::move(notes),
                              .package_url = (*url)->get<std::string>(),
                              .signature = (*signature)->get<std::string>()};
}

}  // namespace

std::expected<std::optional<shell::UpdateRelease>, std::string> read_manifest(
    std::string_view text, const SemVer& running_version, std::string_view platform_key) {
  // The size is checked before parsing, so no text over 1048576 bytes ever reaches the parser.
  if (text.size() > kMaxManifestBytes) {
    return std::unexpected("the update manifest is larger than " +
                           std::to_string(kMaxManifestBytes) + " bytes");
  }
  const json manifest = parse_bounded_json(text);
  // A parse failure comes back as a discarded value, not an exception.
  if (manifest.is_discarded()) return std::unexpected("the update manifest is not JSON");
  if (!manifest.is_object()) return std::unexpected("the update manifest is not a JSON object");

  // The whole shape is checked before the versions are compared, so a broken manifest shows
  // even while the program is up to date.
  const auto version = required_member(manifest, "", "version", json::value_t::string);
  if (!version) return std::unexpected(version.error());
  const auto notes = optional_member(manifest, "", "notes", json::value_t::string);
  if (!notes) return std::unexpected(notes.error());
  const auto pub_date = optional_member(manifest, "", "pub_date", json::value_t::string);
  if (!pub_date) return std::unexpected(pub_date.error());
  const auto platforms = required_member(manifest, "", "platforms", json::value_t::object);
  if (!platforms) return std::unexpected(platforms.error());

  // This is a view into the manifest; it is copied into a std::string only when a release is
  // returned.
  std::string_view version_text = (*version)->get_ref<const std::string&>();
  // Only a lower-case v is dropped, so "V0.6.42" fails to parse.
  if (version_text.starts_with('v')) version_text.remove_prefix(1);
  const auto offered = SemVer::parse(version_text);
  if (!offered) {
    return std::unexpected("the update manifest's \"version\" is not a semantic version");
  }
  // Equal or older means no update. Against a running 0.6.41, 0.6.41+build.7 compares equal and
  // 0.6.41-rc.1 lower, so both give nullopt.
  if (*offered <= running_version) return std::nullopt;

  std::optional<std::string> release_notes;
  // Absent and null notes both leave the release without notes.
  if (*notes) release_notes = (*notes)->get<std::string>();
  return read_platform_entry(**platforms, platform_key, std::string(version_text),
                             std::move(release_notes));
}

}  // namespace veyla::update
