// The HTTP side of the studio, over cpp-httplib.
#include "studio/server.h"

#include <stdexcept>

#include <httplib.h>

#include "studio/security.h"
#include "studio_web.inc"

namespace studio {

namespace {

const char* const token_header = "X-Studio-Token";

// The page loads nothing from elsewhere and runs no inline script; nobody
// may frame it; the token in the address never leaves in a Referer.
void page_headers(httplib::Response& response) {
    response.set_header("Content-Security-Policy",
                        "default-src 'self'; img-src 'self' blob: data:; script-src 'self'; style-src 'self'; "
                        "frame-ancestors 'none'; form-action 'none'; base-uri 'none'");
    response.set_header("X-Frame-Options", "DENY");
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("Referrer-Policy", "no-referrer");
    response.set_header("Cache-Control", "no-store");
}

void refuse(httplib::Response& response, int status, const std::string& why) {
    response.status = status;
    page_headers(response);
    response.set_content(why + "\n", "text/plain; charset=utf-8");
}

}  // namespace

struct server::state {
    server_options options;
    workspace work;
    httplib::Server http;
    access_policy policy;

    // work is built from the member options, not from the moved argument, which needs options
    // declared before work. policy.port stays 0 until bind() fills it in.
    explicit state(server_options o) : options(std::move(o)), work(options.paths) {
        policy.token = make_token();
        policy.listen_host = options.listen;
    }

    // Token, Host, Origin; the answer already set when the request is refused.
    bool admitted(const httplib::Request& request, httplib::Response& response) const {
        if (!host_allowed(policy, request.get_header_value("Host"))) {
            refuse(response, 403, "refused: the Host header does not name this server");
            return false;
        }
        // Clients other than browsers, and plain page loads, may send no Origin, so its absence is
        // no reason to refuse.
        if (request.has_header("Origin") && !origin_allowed(policy, request.get_header_value("Origin"))) {
            refuse(response, 403, "refused: a request from another site");
            return false;
        }
        if (request.get_header_value("Sec-Fetch-Site") == "cross-site") {
            refuse(response, 403, "refused: a request from another site");
            return false;
        }
        // The address parameter wins over the header, and the header over the cookie. An outdated
        // token in the address is therefore refused even when the cookie would match.
        const std::string given = request.has_param("token") ? request.get_param_value("token")
                                  : request.has_header(token_header)
                                      ? request.get_header_value(token_header)
                                      : cookie_value(request.get_header_value("Cookie"), cookie_name(policy));
        if (!same_token(given, policy.token)) {
            refuse(response, 401,
                   "refused: this needs the access token; open the address quorvel studio printed when it started");
            return false;
        }
        // The prefix match lets "application/json; charset=utf-8" through. An HTML form cannot
        // send this type, so a form post does not reach the API.
        if (request.method == "POST" && request.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
            refuse(response, 415, "refused: the API takes application/json");
            return false;
        }
        return true;
    }

    void serve_api(const std::string& name, const httplib::Request& request, httplib::Response& response) {
        // Failed calls arrive here as ordinary answers too, because call() turns its exceptions
        // into a status and a JSON body.
        const api_response answer = work.call(name, request.body);
        response.status = answer.status;
        page_headers(response);
        if (!answer.file_name.empty())
            response.set_header("Content-Disposition", "attachment; filename=\"" + answer.file_name + "\"");
        response.set_content(answer.body, answer.content_type.c_str());
    }

    void routes() {
        http.set_payload_max_length(max_request_bytes);
        // Runs before the routes: Handled ends the request with the answer refuse() has set,
        // Unhandled passes it on. Because the check sits here, a newly added route is covered
        // without any code of its own.
        http.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
            return admitted(request, response) ? httplib::Server::HandlerResponse::Unhandled
                                               : httplib::Server::HandlerResponse::Handled;
        });
        http.Get("/", [this](const httplib::Request& request, httplib::Response& response) {
            page_headers(response);
            // admitted() has already compared this parameter with the token, so the cookie goes to
            // a client that knows it. The page's requests for style, script and API can then do
            // without the token in their addresses.
            if (request.has_param("token"))
                response.set_header("Set-Cookie", cookie_name(policy) + "=" + policy.token +
                                                      "; Path=/; HttpOnly; SameSite=Strict");
            response.set_content(web_index_html, "text/html; charset=utf-8");
        });
        http.Get("/studio.css", [](const httplib::Request&, httplib::Response& response) {
            page_headers(response);
            response.set_content(web_studio_css, "text/css; charset=utf-8");
        });
        http.Get("/studio.js", [](const httplib::Request&, httplib::Response& response) {
            page_headers(response);
            response.set_content(web_studio_js, "text/javascript; charset=utf-8");
        });
        // No icon: an empty answer instead of a 404 in the browser's console.
        http.Get("/favicon.ico", [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
        http.Get("/api/kit", [this](const httplib::Request& request, httplib::Response& response) {
            serve_api("kit", request, response);
        });
        http.Get("/api/config", [this](const httplib::Request& request, httplib::Response& response) {
            serve_api("config", request, response);
        });
        // Names other than the two GET calls go on unchecked to workspace::call(), which answers
        // an unknown one with 404.
        http.Post(R"(/api/([a-z]+))", [this](const httplib::Request& request, httplib::Response& response) {
            const std::string name = request.matches[1];
            if (name == "kit" || name == "config") {
                refuse(response, 405, "use GET for /api/" + name);
                return;
            }
            serve_api(name, request, response);
        });
        http.set_error_handler([](const httplib::Request&, httplib::Response& response) {
            // httplib also comes here for error statuses set by the handlers; their bodies, such
            // as the JSON error of an API call, must be kept.
            if (!response.body.empty()) return;
            const std::string text = response.status == 413 ? "refused: the request is larger than 256 KiB"
                                     : response.status == 404 ? "not found"
                                                              : "the request could not be served";
            response.set_content(text + "\n", "text/plain; charset=utf-8");
        });
    }
};

// The handlers capture the state's this pointer, so routes() runs once the state is at its final
// place on the heap.
server::server(server_options options) : state_(std::make_unique<state>(std::move(options))) { state_->routes(); }

// Defined here because unique_ptr can destroy state only where the type is complete.
server::~server() = default;

int server::bind() {
    // Both ways of binding end in one failure value: bind_to_any_port gives a negative number, and
    // the false of bind_to_port is turned into -1.
    int port = state_->options.port;
    if (port == 0) {
        port = state_->http.bind_to_any_port(state_->options.listen);
    } else if (!state_->http.bind_to_port(state_->options.listen, port)) {
        port = -1;
    }
    if (port <= 0)
        throw std::runtime_error("cannot listen on " + state_->options.listen + " port " +
                                 std::to_string(state_->options.port));
    // The port really taken, which differs from options.port when that is 0. The Host check, the
    // cookie's name and address() read it, so it must be set before run().
    state_->policy.port = port;
    return port;
}

// Serves the socket that bind() opened, so bind() must have succeeded first.
void server::run() { state_->http.listen_after_bind(); }

void server::stop() { state_->http.stop(); }

const std::string& server::token() const { return state_->policy.token; }

int server::port() const { return state_->policy.port; }

std::string server::address() const {
    const std::string& host = state_->policy.listen_host;
    const std::string shown = host == "0.0.0.0" || host == "::" ? "127.0.0.1"
                              : host.find(':') != std::string::npos ? "[" + host + "]"
                                                                    : host;
    return "http://" + shown + ":" + std::to_string(state_->policy.port) + "/?token=" + state_->policy.token;
}

}  // namespace studio
