#pragma once

#include <string>
#include <string_view>

namespace veyla::url_internal {

// The sets of bytes that each part of a URL writes as "%XX". Every byte from 0x80 up is in
// every set, so UTF-8 text is encoded as its bytes. Each set holds the ones before it.
enum class EncodeSet {
  c0_control,     // C0 controls, DEL and above: opaque paths and hosts
  fragment,       // and space " < > `
  query,          // c0_control and space " # < >
  special_query,  // query and ', for the special schemes
  path,           // query and ? ^ ` { }
  userinfo,       // path and / : ; = @ [ \ ] |
  form,           // userinfo and $ % & + , ! ' ( ) ~: application/x-www-form-urlencoded
};

bool in_encode_set(char c, EncodeSet set);

// Appends `text` with every byte of `set` written as "%XX" (upper-case hex).
void append_percent_encoded(std::string& out, std::string_view text, EncodeSet set);

bool is_hex_digit(char c);

// "%XX" becomes the byte it names; a "%" that starts no escape stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace veyla::url_internal
