#pragma once

#include "common/url.hpp"

namespace veyla::site {

// True when the URL is one of the embeddable players and widgets the main window may frame.
bool is_embed_url(const Url& url);

}  // namespace veyla::site
