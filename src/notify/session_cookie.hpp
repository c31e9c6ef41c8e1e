#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include "common/url.hpp"
#include "shell/app_handle.hpp"

namespace veyla::notify {

// The value of the first cookie named exactly "tw_session" that the main window's web view holds
// for the site. Nullopt when there is no main window, the cookie store fails, nobody is signed
// in, or a stop is requested before the store answers.
std::optional<std::string> session_cookie(const shell::AppHandle& app, const Url& site,
                                          const std::stop_token& stop);

}  // namespace veyla::notify
