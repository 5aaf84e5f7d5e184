// Who may talk to the studio.
//
// The server answers on a local port, which every web page the user has open
// can reach too. So every request must show the access token printed at the
// start (in the address on the first page load, then in a cookie or the
// X-Studio-Token header), its Host header must name the server itself (a
// DNS-rebinding page has its own name there) and its Origin, when the browser
// sends one, must be the server's own (no cross-site requests).
#pragma once

#include <string>

namespace studio {

// 32 hex digits, 128 bits from the platform's random source.
std::string make_token();

// Compares in time independent of where the texts differ.
bool same_token(const std::string& given, const std::string& token);

struct access_policy {
    std::string token;
    std::string listen_host;  // as the server was told to listen ("127.0.0.1")
    int port = 0;
};

// The Host header names this server: the listening host, localhost or an IP
// address literal (names other than these can be rebound), with its port.
bool host_allowed(const access_policy& policy, const std::string& host);
// An Origin header: "http://" and an allowed host.
bool origin_allowed(const access_policy& policy, const std::string& origin);

// The value of a cookie in a Cookie header; "" when it is not there.
std::string cookie_value(const std::string& header, const std::string& name);
// The cookie that carries the token for this port (cookies are shared by
// all ports of a host).
std::string cookie_name(const access_policy& policy);

}  // namespace studio
