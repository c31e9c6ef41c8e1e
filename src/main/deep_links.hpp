#pragma once

#include <atomic>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/url.hpp"
#include "shell/app.hpp"

namespace veyla::program {

// The deep-link plug-in's new-URL event: a JSON array of URL texts, all valid or none is opened.
void on_deep_link_urls(shell::App& app, const nlohmann::json& payload,
                       std::atomic<bool>& reload_pending);

// Brings the main window forward and opens the link's permitted page in it.
void open_deep_link(shell::App& app, const Url& url, std::atomic<bool>& reload_pending);

// A second start of the program hands its arguments here, in the running instance.
void on_second_instance(shell::App& app, const std::vector<std::string>& arguments);

}  // namespace veyla::program
