/*
 * Builds the failure values that libraries throw and turns a failure or warning into console text.
 * Outside callers get a failure only through the four factories, which pair each kind with its
 * status; print_failure then picks stream and wording by that kind. Nothing here ends the process,
 * so the caller must take the exit status from status().
 */
#include "diagnostics/diagnostics.h"

#include <utility>

#include "platform/platform.h"

namespace diagnostics {

const std::string& program_version() {
    // Built once, on the first call, so the returned reference stays valid for later callers.
    static const std::string version = std::string("v2.004") + platform::version_suffix;
    return version;
}

failure::failure(failure_kind kind, int status, std::string message)
    : kind_(kind), status_(status), message_(std::move(message)) {}

failure failure::error(int code, std::string message) { return {failure_kind::error, code, std::move(message)}; }

// The message stays empty, so what() gives "" and only the status tells internal errors apart.
failure failure::internal_error(int code) { return {failure_kind::internal_error, code, ""}; }

failure failure::file_not_found(std::string path) {
    return {failure_kind::file_not_found, file_not_found_status, std::move(path)};
}

failure failure::listing_not_opened(std::string path) {
    return {failure_kind::listing_not_opened, listing_not_opened_status, std::move(path)};
}

// Changes a copy, leaving the original as it was; a second call replaces the earlier detail.
failure failure::with_detail(std::string detail) const {
    failure copy = *this;
    copy.detail_ = std::move(detail);
    return copy;
}

void print_failure(const failure& failure, std::ostream& out, std::ostream& err) {
    if (!failure.detail().empty()) err << failure.detail() << std::endl;
    switch (failure.kind()) {
    // Both file kinds return early, skipping the EC line and the closing line below.
    case failure_kind::file_not_found:
        err << "File : \"" << failure.message() << " \" not found" << std::endl;
        return;
    case failure_kind::listing_not_opened:
        err << "File : \"" << failure.message() << " \" can not be opened" << std::endl;
        return;
    case failure_kind::error:
        out << "\n " << " ! Error: " << failure.message() << std::endl;
        out << " EC:" << failure.status() << std::endl;
        break;
    case failure_kind::internal_error:
        out << "\n Internal Error" << std::endl;
        out << " Please report this bug" << std::endl;
        out << " EC:" << failure.status() << std::endl;
        break;
    }
    out << "\n " << program_name << " has is ended with errors." << std::endl;
}

void print_warning(const warning& warning, std::ostream& out) {
    out << "\n " << " !!!! Warning !!!!" << std::endl;
    out << "  " << warning.message << std::endl;
    out << "  WC:" << warning.code << std::endl;
}

}  // namespace diagnostics
