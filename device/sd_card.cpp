// SD-card file set: the directory the device boots from, the language files
// it needs under their device names, and the readable information text at
// the end of "boot5500.bin".
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "device/device_image.h"
#include "formats/card_files.h"
#include "formats/language_files.h"
#include "platform/platform.h"

namespace device {

namespace {

using diagnostics::failure;
namespace code = diagnostics::code;

const std::string dashed_line(53, '-');

// The 25-byte calendar form "Www Mmm dd hh:mm:ss yyyy\n" of the local time,
// always with English names whatever locale the network compiler selected.
std::string time_stamp() {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    if (local == nullptr) return "??? ??? ?? ??:??:?? ????\n";
    char text[64];
    std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", days[local->tm_wday % 7],
                  months[local->tm_mon % 12], local->tm_mday, local->tm_hour, local->tm_min, local->tm_sec,
                  1900 + local->tm_year);
    return text;
}

// One line of the information text: the text and a line feed, into the
// stream's buffer (the text goes to the card in one write, flushed once it
// is complete; a line a time cost a call to the system each). A write the
// card refuses ends the run with error 22 naming the card's path.
void text_line(std::ofstream& stream, const std::string& shown_path, const std::string& text) {
    errno = 0;
    stream << text << '\n';
    if (!stream) throw not_written(shown_path, last_system_error());
}

void listing_lines(std::ofstream& stream, const text_list& lines) {
    for (const auto& line : lines) {
        stream << "  " << line << '\n';
        if (!stream) return;  // the caller checks the stream and names the file
    }
}

}  // namespace

std::error_code last_system_error() {
    if (errno == 0) return std::make_error_code(std::errc::io_error);
    return {errno, std::generic_category()};
}

failure not_written(const std::string& path, const std::error_code& reason) {
    return failure::error(code::file_not_written, "File : \"" + path + " \" can not be written")
        .with_detail(path + ": " + reason.message());
}

void make_sd_card_directory(const std::string& directory) {
    bool made = platform::make_directory(directory);
    std::error_code ignored;
    // A regular file of that name is not a directory the files can go into.
    if (!made || !std::filesystem::is_directory(directory, ignored))
        throw failure::error(code::make_dir, " Couldnot make dir" + directory + "or no access rights, needed for Quorvel");
}

void copy_file(const std::string& source, const std::string& target) { copy_file(source, target, target); }

void copy_file(const std::string& source, const std::string& target, const std::string& shown_target) {
    // Only a regular file is copied: a device such as /dev/zero would fill
    // the card, a FIFO would wait for ever. Anything else, and a source that
    // opens but cannot be read, counts as missing.
    std::error_code reason;
    switch (platform::copy_regular_file(source, target, reason)) {
    case platform::copy_result::copied:
        return;
    case platform::copy_result::source_missing:
        throw failure::error(code::file_missing, "File : \"" + source + " \" not found\n");
    case platform::copy_result::target_failed:
        break;
    }
    throw not_written(shown_target, reason);
}

void write_settings_listing(std::ofstream& stream, const text_list& settings_listing) {
    if (!stream.is_open()) throw failure::internal_error(code::settings_stream);
    listing_lines(stream, settings_listing);
}

void write_recognition_listing(std::ofstream& stream, const text_list& recognition_listing) {
    if (!stream.is_open()) throw failure::internal_error(code::recognition_stream);
    listing_lines(stream, recognition_listing);
}

void write_sd_card_files(const std::string& source_directory, const card_paths& card,
                         const information_text& information) {
    using formats::card_copies;
    auto copy = [&](const formats::card_copy& file) {
        card.before(card_stage::copy, file.target);
        copy_file(source_directory + file.source, card.written(file.target), card.shown(file.target));
    };
    for (std::size_t i = 0; i < formats::copies_before_information_text; ++i) copy(card_copies[i]);

    // The text goes at the end of the fresh copy of LNG-0.bin.
    card.before(card_stage::information_text, formats::information_file);
    const std::string stamp = time_stamp();
    const std::string shown = card.shown(formats::information_file);
    // Text mode: the Windows build gets CR LF line ends in the information text.
    errno = 0;
    std::ofstream text(card.written(formats::information_file), std::ios::out | std::ios::app);
    if (!text.is_open()) throw not_written(shown, last_system_error());

    text_line(text, shown, "\n\n" + dashed_line);
    text_line(text, shown, " User specific");
    text_line(text, shown, std::string("   Tool      : ") + diagnostics::program_name);
    text_line(text, shown, "   Version   : " + diagnostics::program_version());
    text_line(text, shown, "   compiled  : " + stamp);
    text_line(text, shown, "   fuzzy     : " + std::to_string(information.fuzzy_given));
    // Each listing: a closing rule, a blank line, its heading, its lines.
    auto section = [&](const char* heading, void (*write)(std::ofstream&, const text_list&),
                       const text_list& lines) {
        text_line(text, shown, dashed_line + "\n\n");
        text_line(text, shown, dashed_line);
        text_line(text, shown, heading);
        errno = 0;
        write(text, lines);
        if (!text) throw not_written(shown, last_system_error());
    };
    section(" User Settings ", write_settings_listing, information.settings_listing);
    section(" Speech Recognition ", write_recognition_listing, information.recognition_listing);
    text_line(text, shown, dashed_line);
    errno = 0;
    if (!text.flush()) throw not_written(shown, last_system_error());

    for (std::size_t i = formats::copies_before_information_text; i < std::size(card_copies); ++i)
        copy(card_copies[i]);

    errno = 0;
    text.close();
    if (text.fail()) throw not_written(shown, last_system_error());
}

}  // namespace device
