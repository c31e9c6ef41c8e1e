#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace veyla {

struct RecordMember {
  std::string_view name;
  nlohmann::json::value_t type;  // boolean or string
};

// Reads a whole settings text as one record. Accepted forms, with white space around the value:
// an object holding every member once and of its type (other members are skipped), or an array of
// exactly the members' values in order. A member given twice, a missing or mistyped member, a
// byte-order mark, invalid UTF-8 and any text after the value are refused (nullopt).
// On success the values come back in the order of `members`.
std::optional<std::vector<nlohmann::json>> read_record(std::string_view text,
                                                       std::span<const RecordMember> members);

}  // namespace veyla
