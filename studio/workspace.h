// What the studio's page asks of the server, as functions from JSON
// requests to JSON answers, so they can be tested without sockets.
//
// The workspace holds the three places the studio was started with: the
// language directory, the configuration file and the card (SD) directory.
// No request ever names a path: a request carries the configuration's text,
// and only save and write touch the two files the user named.
//
// Trying phrases and drawing the network need a compiled card: the text is
// compiled into a temporary directory of the workspace's own (never the
// user's card), and the result kept for the same text and fuzzy level, so
// typing a sentence does not compile again.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "check/words.h"

namespace studio {

// The largest configuration text and request body taken.
inline constexpr std::size_t max_request_bytes = 256 * 1024;

struct studio_paths {
    std::string language_dir;
    std::optional<std::string> config_path;  // load and save; none: the text lives in the page only
    std::optional<std::string> sd_dir;       // write card; none: only the ZIP download
};

// A request the workspace does not take: the HTTP status and a message for
// the page.
class request_error : public std::runtime_error {
public:
    request_error(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

// The answer to an API call: status, content type and body.
struct api_response {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
    std::string file_name;  // for a download: the name the browser saves it as
};

class workspace {
public:
    // Reads the language directory's word catalogue; diagnostics::failure
    // when it cannot be read.
    explicit workspace(studio_paths paths);
    ~workspace();
    workspace(const workspace&) = delete;
    workspace& operator=(const workspace&) = delete;

    const studio_paths& paths() const { return paths_; }

    // An API call by name ("kit", "config", "complete", "edit", "check",
    // "try", "phrases", "network", "save", "write", "zip") with the request
    // body (JSON; "" for the calls without one). Never throws: a malformed
    // body is a 400, an unknown name a 404, with {"error": message}.
    api_response call(const std::string& name, const std::string& body);

    // The calls themselves; request_error for a request that does not fit.
    nlohmann::json kit() const;
    nlohmann::json load() const;
    nlohmann::json complete(const nlohmann::json& request) const;
    nlohmann::json edit(const nlohmann::json& request) const;
    nlohmann::json check(const nlohmann::json& request);
    nlohmann::json try_phrase(const nlohmann::json& request);
    nlohmann::json phrases(const nlohmann::json& request);
    nlohmann::json network(const nlohmann::json& request);
    nlohmann::json save(const nlohmann::json& request);
    nlohmann::json write_card(const nlohmann::json& request);
    std::string card_zip(const nlohmann::json& request);

private:
    struct compiled;
    std::shared_ptr<const compiled> compile(const std::string& text, int fuzzy);
    std::shared_ptr<const compiled> compiled_card(const nlohmann::json& request);
    void save_text(const std::string& text) const;

    studio_paths paths_;
    check::word_catalogue catalogue_;
    // One call at a time: the compiler runs in this process and its console
    // output is taken from the standard streams while it runs.
    std::mutex busy_;
    std::list<std::shared_ptr<const compiled>> cache_;  // most recent first
};

}  // namespace studio
