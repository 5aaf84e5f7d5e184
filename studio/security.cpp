// Token, Host and Origin checks.
#include "studio/security.h"

#include <algorithm>
#include <cctype>
#include <random>

namespace studio {

namespace {

bool is_ipv4_literal(const std::string& name) {
    int parts = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = name.find('.', start);
        const std::string part = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // An empty part, as in "1..2.3", is refused before stoi sees it, and three digits at most
        // keep stoi in range.
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(part) > 255)
            return false;
        ++parts;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts == 4;
}

bool is_ipv6_literal(const std::string& name) {
    // The search starts behind the opening bracket, and the first character outside the set must
    // be the closing one. The size test refuses "[]".
    return name.size() > 2 && name.front() == '[' && name.back() == ']' &&
           name.find_first_not_of("0123456789abcdefABCDEF:.", 1) == name.size() - 1;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

std::string make_token() {
    std::random_device source;  // /dev/urandom on Linux, the system's CSPRNG on Windows
    static const char digits[] = "0123456789abcdef";
    std::string token;
    // Each 32-bit draw gives eight hex digits, lowest four bits first, so four draws make the 32
    // digits.
    for (int i = 0; i < 4; ++i) {
        std::uint32_t bits = source();
        for (int k = 0; k < 8; ++k, bits >>= 4) token += digits[bits & 0xF];
    }
    return token;
}

bool same_token(const std::string& given, const std::string& token) {
    // An unset token matches nothing; otherwise an empty given text would equal it.
    if (token.empty()) return false;
    // A different length already decides the result, yet the loop still runs over the whole token,
    // reading 0 where given has ended, so there is no early exit.
    unsigned char difference = given.size() == token.size() ? 0 : 1;
    for (std::size_t i = 0; i < token.size(); ++i)
        difference |= static_cast<unsigned char>(token[i] ^ (i < given.size() ? given[i] : 0));
    return difference == 0;
}

bool host_allowed(const access_policy& policy, const std::string& host) {
    const std::string given = lower(host);
    const std::size_t colon = given.rfind(':');
    std::string name = given;
    std::string port;
    // The last colon starts the port unless a ']' follows it: "[::1]:8080" splits into "[::1]" and
    // "8080", while the colons in a bare "[::1]" belong to the address.
    if (colon != std::string::npos && given.find(']', colon) == std::string::npos) {
        name = given.substr(0, colon);
        port = given.substr(colon + 1);
    }
    // A Host without a port means HTTP's default port, so it passes when the server listens on 80.
    if (port.empty() ? policy.port != 80 : port != std::to_string(policy.port)) return false;
    return name == lower(policy.listen_host) || name == "localhost" || is_ipv4_literal(name) || is_ipv6_literal(name);
}

bool origin_allowed(const access_policy& policy, const std::string& origin) {
    const std::string scheme = "http://";
    return origin.size() > scheme.size() && lower(origin.substr(0, scheme.size())) == scheme &&
           host_allowed(policy, origin.substr(scheme.size()));
}

std::string cookie_value(const std::string& header, const std::string& name) {
    std::size_t start = 0;
    while (start < header.size()) {
        std::size_t end = header.find(';', start);
        if (end == std::string::npos) end = header.size();
        std::string pair = header.substr(start, end - start);
        const std::size_t first = pair.find_first_not_of(' ');
        // The blanks after a ';' go before the names are compared. The value starts after the
        // first '=', so further ones stay in it, and the first cookie of that name wins.
        pair = first == std::string::npos ? "" : pair.substr(first);
        const std::size_t equals = pair.find('=');
        if (equals != std::string::npos && pair.substr(0, equals) == name) return pair.substr(equals + 1);
        start = end + 1;
    }
    return "";
}

std::string cookie_name(const access_policy& policy) { return "quorvel_studio_" + std::to_string(policy.port); }

}  // namespace studio
