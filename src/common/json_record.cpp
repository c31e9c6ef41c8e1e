#include "common/json_record.hpp"

#include <algorithm>
#include <set>
#include <string>

namespace veyla {

namespace {

using nlohmann::json;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_member(std::span<const RecordMember> members, const std::string& name) {
  return std::ranges::any_of(members, [&](const RecordMember& m) { return m.name == name; });
}

std::optional<std::vector<json>> from_object(const json& object,
                                             std::span<const RecordMember> members) {
  std::vector<json> values;
  for (const RecordMember& member : members) {
    const auto found = object.find(member.name);
    if (found == object.end() || found->type() != member.type) return std::nullopt;
    values.push_back(*found);
  }
  return values;
}

std::optional<std::vector<json>> from_array(const json& array,
                                            std::span<const RecordMember> members) {
  if (array.size() != members.size()) return std::nullopt;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (array[i].type() != members[i].type) return std::nullopt;
  }
  return std::vector<json>(array.begin(), array.end());
}

}  // namespace

std::optional<std::vector<json>> read_record(std::string_view text,
                                             std::span<const RecordMember> members) {
  // The parser would skip a byte-order mark, but it is not JSON white space.
  if (text.starts_with(kByteOrderMark)) return std::nullopt;

  // The parser keeps the last of repeated keys, so repeats are caught as the keys go by. Depth 1
  // holds the keys of the outermost object; other members are dropped there.
  std::set<std::string> seen;
  bool repeated = false;
  const json::parser_callback_t watch_keys = [&](int depth, json::parse_event_t event,
                                                 json& parsed) {
    if (depth != 1 || event != json::parse_event_t::key) return true;
    const std::string& name = parsed.get_ref<const std::string&>();
    if (!is_member(members, name)) return false;
    repeated = repeated || !seen.insert(name).second;
    return true;
  };
  const json value = json::parse(text, watch_keys, /*allow_exceptions=*/false);

  if (value.is_discarded() || repeated) return std::nullopt;
  if (value.is_object()) return from_object(value, members);
  if (value.is_array()) return from_array(value, members);
  return std::nullopt;
}

}  // namespace veyla
