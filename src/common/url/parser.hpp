#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/url.hpp"

namespace veyla::url_internal {

// The basic URL parser as a state machine, one state per step of reading the input.
class Parser {
 public:
  // `input` read on its own (base null) or as a reference against `base`.
  static std::optional<Url> parse(std::string_view input, const Url* base);

 private:
  enum class State {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
  };
  enum class Step { next, failed };

  Parser(std::string input, const Url* base);
  std::optional<Url> run();
  Step step(int c);

  Step scheme_start(int c);
  Step scheme(int c);
  Step no_scheme(int c);
  Step special_relative_or_authority(int c);
  Step path_or_authority(int c);
  Step relative(int c);
  Step relative_slash(int c);
  Step special_authority_slashes(int c);
  Step special_authority_ignore_slashes(int c);
  Step authority(int c);
  Step host(int c);
  Step port(int c);
  Step file(int c);
  Step file_slash(int c);
  Step file_host(int c);
  Step path_start(int c);
  Step path(int c);
  Step opaque_path(int c);
  Step query(int c);
  Step fragment(int c);

  void set_scheme(std::string scheme);
  std::string_view remaining() const;
  bool rest_starts_with_drive_letter() const;
  void copy_authority_from_base();
  void shorten_path();
  void start_query();
  void start_fragment();
  Step parse_host_buffer(State next);

  const std::string input_;
  const Url* const base_;
  std::ptrdiff_t pos_ = 0;  // may step back before the start, to read it again
  State state_ = State::scheme_start;
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;

  Url url_;               // its path is written out as it grows, "/" before each segment
  bool special_ = false;  // the scheme is one of the special ones
};

}  // namespace veyla::url_internal
