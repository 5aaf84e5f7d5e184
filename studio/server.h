// The studio's HTTP server: the page, its script and style, and the API of
// the workspace behind the access checks (studio/security.h).
#pragma once

#include <memory>
#include <string>

#include "studio/workspace.h"

namespace studio {

struct server_options {
    studio_paths paths;
    std::string listen = "127.0.0.1";
    int port = 0;  // 0: a free port
};

class server {
public:
    // Reads the language directory (diagnostics::failure when it cannot be
    // read); listens only after bind().
    explicit server(server_options options);
    ~server();
    server(const server&) = delete;
    server& operator=(const server&) = delete;

    // Takes the port; std::runtime_error when it cannot be had. Returns the
    // port.
    int bind();
    // Answers requests until stop() is called (from another thread).
    void run();
    void stop();

    const std::string& token() const;
    int port() const;
    // The address to open: "http://HOST:PORT/?token=TOKEN".
    std::string address() const;

private:
    struct state;
    std::unique_ptr<state> state_;
};

}  // namespace studio
