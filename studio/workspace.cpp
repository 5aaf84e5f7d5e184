// The studio's API calls.
#include "studio/workspace.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "check/check.h"
#include "check/json.h"
#include "check/spelling.h"
#include "config/config_file.h"
#include "diagnostics/diagnostics.h"
#include "inspect/compile.h"
#include "inspect/graph.h"
#include "inspect/phrases.h"
#include "inspect/show.h"
#include "studio/config_text.h"
#include "studio/zip.h"

namespace studio {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr int default_fuzzy = 3;
// The error text in fuzzy_of() spells this limit out, so both must change together.
constexpr int highest_fuzzy = 7;
constexpr std::size_t max_phrase_bytes = 1000;
constexpr std::size_t completion_limit = 12;
// Caps how many phrases are taken from the automaton; phrases_per_slot then caps how many of those
// are shown for one slot.
constexpr std::size_t phrase_list_limit = 2000;
constexpr std::size_t phrases_per_slot = 50;
constexpr std::size_t cached_compiles = 4;

// The compiler's options for a fuzzy level: -z only when the level is not
// the compiler's default, so a card written with the default level is byte
// for byte the one "quorvelcompiler" writes without -z (the information text
// shows -z's value, 0 without it).
std::vector<std::string> fuzzy_options(int fuzzy) {
    if (fuzzy == default_fuzzy) return {};
    return {"-z", std::to_string(fuzzy)};
}

// "__SPEAKERQUALITY_COMMANDS:" -> "SPEAKERQUALITY_COMMANDS"
std::string setting_name(const std::string& key) { return key.substr(2, key.size() - 3); }

// A missing member comes back as a shared null value, so callers treat it like an explicit null.
// The reference otherwise points into request, which must outlive it.
const json& member(const json& request, const char* name) {
    static const json none;
    if (!request.is_object()) throw request_error(400, "the request must be a JSON object");
    auto found = request.find(name);
    return found == request.end() ? none : *found;
}

// The member is required: a missing one arrives as null, which is not a string, and ends in a 400.
// The limit counts bytes, so text with multi-byte characters reaches it sooner.
std::string string_member(const json& request, const char* name, std::size_t limit) {
    const json& value = member(request, name);
    if (!value.is_string()) throw request_error(400, std::string("\"") + name + "\" must be a string");
    const std::string& text = value.get_ref<const std::string&>();
    if (text.size() > limit)
        throw request_error(413, std::string("\"") + name + "\" is longer than " + std::to_string(limit) + " bytes");
    return text;
}

std::string text_of(const json& request) { return string_member(request, "text", max_request_bytes); }

int fuzzy_of(const json& request) {
    const json& value = member(request, "fuzzy");
    if (value.is_null()) return default_fuzzy;
    // Compared as long long, so 4294967299 is refused instead of being cut down to 3 by a
    // conversion to int. A value written as 3.0 is no integer to the JSON library and is refused
    // too.
    if (!value.is_number_integer() || value.get<long long>() < 0 || value.get<long long>() > highest_fuzzy)
        throw request_error(400, "\"fuzzy\" must be a whole number from 0 to 7");
    return value.get<int>();
}

// A phrase or word of a single line: line breaks become blanks.
std::string one_line(std::string text) {
    // A line break left in a phrase would become a line of its own in the configuration, where it
    // could be read as a key. The length stays the same: "\r\n" becomes two blanks.
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

json model_json(const config_model& model) {
    json commands = json::object();
    // JSON object keys are strings, so slot 5 becomes "5", a form edit() accepts again.
    for (const auto& [slot, phrase] : model.commands) commands[std::to_string(slot)] = phrase;
    return {{"settings", model.settings}, {"magic_words", model.magic_words}, {"commands", commands}};
}

std::string read_bytes(const fs::path& path) {
    // Binary mode keeps each "\r\n" as it stands, so config_text sees the file's real line ends.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The card's files by name, in name order.
std::vector<std::pair<std::string, std::string>> card_files(const fs::path& directory) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::directory_iterator(directory))
        if (entry.is_regular_file()) files.emplace_back(entry.path().filename().string(), read_bytes(entry.path()));
    // Directory iteration has no fixed order; sorting gives the zip the same order of files on
    // every platform.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

// One compile and what was derived from it, shared by the calls on the same text and fuzzy level.
// card is empty when the compiler failed or when its output could not be read. In the second case
// status is 0 and card_problem holds the reason. Callers that need the card test it and answer
// with failure().
struct workspace::compiled {
    // Holds the compiled files, which card_zip() may read in a later call, so the directory
    // belongs to the cache entry.
    inspect::temporary_directory scratch;
    std::string text;
    int fuzzy = default_fuzzy;
    inspect::compile_result result;
    std::optional<inspect::inspected_card> card;
    std::string card_problem;
    // Mutable because compile() hands entries out as const. network() fills it in under the lock
    // that call() holds.
    mutable std::optional<json> picture;  // the network call's answer, once drawn

    fs::path card_dir() const { return scratch.path() / "card"; }
    json failure() const {
        return {{"compiled", false}, {"status", result.status}, {"output", result.output},
                {"problem", card_problem}};
    }
};

// The word list is read from paths_, since the argument has been moved from by then. kit() and
// complete() work on this one copy, so later changes to the language directory do not show in
// them.
workspace::workspace(studio_paths paths) : paths_(std::move(paths)), catalogue_(check::list_words(paths_.language_dir)) {}

workspace::~workspace() = default;

api_response workspace::call(const std::string& name, const std::string& body) {
    api_response response;
    try {
        json request = json::object();
        // An empty body, as a GET request has, counts as an empty object.
        if (!body.empty()) {
            if (body.size() > max_request_bytes) throw request_error(413, "the request is larger than 256 KiB");
            // With false as the third argument a syntax error gives a discarded value instead of
            // an exception, so it can be answered with 400 rather than 500.
            request = json::parse(body, nullptr, false);
            if (request.is_discarded()) throw request_error(400, "the request is not valid JSON");
            if (!request.is_object()) throw request_error(400, "the request must be a JSON object");
        }
        // Parsing touches no shared state and is done before the lock. From here on one call runs
        // at a time, which protects the cache and the files written, and also means that a long
        // compile holds up the other calls.
        std::lock_guard<std::mutex> one_at_a_time(busy_);
        json answer;
        if (name == "kit") answer = kit();
        else if (name == "config") answer = load();
        else if (name == "complete") answer = complete(request);
        else if (name == "edit") answer = edit(request);
        else if (name == "check") answer = check(request);
        else if (name == "try") answer = try_phrase(request);
        else if (name == "phrases") answer = phrases(request);
        else if (name == "network") answer = network(request);
        else if (name == "save") answer = save(request);
        else if (name == "write") answer = write_card(request);
        else if (name == "zip") {
            // The zip is bytes, not JSON, so this branch returns before dump(). Type and file name
            // are set after card_zip() has returned; when it throws, the answer is still a JSON
            // error without a download name.
            response.body = card_zip(request);
            response.content_type = "application/zip";
            response.file_name = "card.zip";
            return response;
        } else {
            throw request_error(404, "no such call: " + name);
        }
        response.body = answer.dump();
    } catch (const request_error& wrong) {
        // A request_error brings its own status; the failures handled after it are answered with
        // 500.
        response.status = wrong.status();
        response.body = json{{"error", wrong.what()}}.dump();
    } catch (const diagnostics::failure& failure) {
        response.status = 500;
        response.body = json{{"error", check::describe_failure(failure)}}.dump();
    } catch (const std::exception& problem) {
        response.status = 500;
        response.body = json{{"error", problem.what()}}.dump();
    }
    response.content_type = "application/json";
    return response;
}

json workspace::kit() const {
    json settings = json::array();
    // at() throws for a key that is missing from a table, and the whole call then ends in a 500. A
    // new option key therefore needs its permitted values and its default.
    for (const std::string& key : config::option_table.option_keys)
        settings.push_back({{"key", key},
                            {"name", setting_name(key)},
                            {"values", config::option_table.permitted_values.at(key)},
                            {"default", config::option_table.default_values.at(key)}});
    json answer = check::to_json(catalogue_);
    answer["settings"] = settings;
    answer["fuzzy_default"] = default_fuzzy;
    answer["command_count"] = config::command_count;
    answer["language_dir"] = paths_.language_dir;
    answer["config_path"] = paths_.config_path ? json(*paths_.config_path) : json(nullptr);
    answer["sd_dir"] = paths_.sd_dir ? json(*paths_.sd_dir) : json(nullptr);
    answer["device_limit"] = inspect::device_word_limit;
    return answer;
}

json workspace::load() const {
    std::string text;
    bool exists = false;
    if (paths_.config_path) {
        std::error_code error;
        // With an error_code this returns false instead of throwing. A path that names no file yet
        // gives an empty text with "exists" false, so the page can start a new configuration.
        exists = fs::is_regular_file(*paths_.config_path, error);
        if (exists) {
            if (fs::file_size(*paths_.config_path, error) > max_request_bytes)
                throw request_error(413, *paths_.config_path + " is larger than 256 KiB");
            text = read_bytes(*paths_.config_path);
        }
    }
    return {{"text", text}, {"exists", exists}, {"model", model_json(config_text(text).model())}};
}

json workspace::complete(const json& request) const {
    // The prefix and the names are folded the same way for the comparison, while the answer lists
    // the names as the catalogue spells them.
    const std::string prefix = check::fold_spelling(one_line(string_member(request, "prefix", 100)));
    std::vector<std::string> names = catalogue_.command_words;
    for (const auto& extension : catalogue_.extensions) names.push_back(extension.word);
    std::vector<std::string> starting, containing;
    // The empty prefix would match each name, so it offers nothing instead.
    if (!prefix.empty()) {
        for (const std::string& name : names) {
            const std::string folded = check::fold_spelling(name);
            if (folded.rfind(prefix, 0) == 0) starting.push_back(name);
            else if (folded.find(prefix) != std::string::npos) containing.push_back(name);
        }
    }
    std::sort(starting.begin(), starting.end());
    std::sort(containing.begin(), containing.end());
    // Names that begin with the prefix go before those that merely contain it. With 10 of the
    // first kind and 5 of the second, the limit of 12 keeps all 10 and the first 2 of the others.
    starting.insert(starting.end(), containing.begin(), containing.end());
    if (starting.size() > completion_limit) starting.resize(completion_limit);
    return {{"prefix", prefix}, {"words", starting}};
}

json workspace::edit(const json& request) const {
    // Works on a copy and returns the new text without writing a file, so an exception half-way
    // leaves nothing changed. The parts apply in a fixed order, which means that the place in
    // "replace" refers to the text after settings, magic words and commands were changed.
    config_text text(text_of(request));
    const json& settings = member(request, "settings");
    if (!settings.is_null()) {
        if (!settings.is_object()) throw request_error(400, "\"settings\" must be an object");
        for (const auto& [key, value] : settings.items()) {
            const auto permitted = config::option_table.permitted_values.find(key);
            if (permitted == config::option_table.permitted_values.end())
                throw request_error(400, "no such setting: " + key);
            if (!value.is_string() ||
                std::find(permitted->second.begin(), permitted->second.end(), value.get<std::string>()) ==
                    permitted->second.end())
                throw request_error(400, "not a value of " + key);
            text.set_setting(key, value.get<std::string>());
        }
    }
    const json& magic = member(request, "magic_words");
    if (!magic.is_null()) {
        // An empty array passes and empties the block, while a missing member leaves the block as
        // it is.
        if (!magic.is_array() || magic.size() > 2) throw request_error(400, "\"magic_words\" must list one or two words");
        std::vector<std::string> words;
        for (const auto& word : magic) {
            if (!word.is_string()) throw request_error(400, "\"magic_words\" must list one or two words");
            words.push_back(one_line(word.get<std::string>()));
        }
        text.set_magic_words(words);
    }
    const json& commands = member(request, "commands");
    if (!commands.is_null()) {
        if (!commands.is_object()) throw request_error(400, "\"commands\" must be an object");
        for (const auto& [slot, phrase] : commands.items()) {
            unsigned number = 0;
            // At most two digits reach stoul, so it cannot overflow. Other texts leave number at
            // 0, which the range test refuses: "5" and "05" both give 5, "005" and "x" give an
            // error.
            if (slot.size() <= 2 && !slot.empty() && slot.find_first_not_of("0123456789") == std::string::npos)
                number = static_cast<unsigned>(std::stoul(slot));
            if (number < 1 || number > config::command_count) throw request_error(400, "no such command slot: " + slot);
            if (!phrase.is_string()) throw request_error(400, "a command's phrase must be a string");
            // A phrase of nothing but blanks is trimmed to an empty one, which makes set_command()
            // remove the section.
            text.set_command(number, config::trim_blanks(one_line(phrase.get<std::string>())));
        }
    }
    const json& replace = member(request, "replace");
    if (!replace.is_null()) {
        const json& line = member(replace, "line");
        const json& column = member(replace, "column");
        const json& length = member(replace, "length");
        // Negative numbers, fractions and missing members all fail this test, so the conversions
        // to size_t below cannot wrap.
        if (!line.is_number_unsigned() || !column.is_number_unsigned() || !length.is_number_unsigned())
            throw request_error(400, "\"replace\" needs line, column and length");
        const std::string with = one_line(string_member(replace, "with", 1000));
        if (!text.replace(line.get<std::size_t>(), column.get<std::size_t>(), length.get<std::size_t>(), with))
            throw request_error(409, "the place to replace is not in the text");
    }
    const std::string result = text.text();
    // Tested again on the result, because an edit can make an accepted text grow past the limit.
    if (result.size() > max_request_bytes) throw request_error(413, "the configuration would be larger than 256 KiB");
    return {{"text", result}, {"model", model_json(text.model())}};
}

json workspace::check(const json& request) {
    const std::string text = text_of(request);
    check::check_options options;
    options.fuzzy_level = fuzzy_of(request);
    const std::string name = paths_.config_path ? *paths_.config_path : "configuration";
    const check::report report = check::check_configuration(paths_.language_dir, name, text, options);
    json answer = check::to_json(report, name);
    // Where each finding belongs on the page, and the word it names (the
    // bytes from its column to the next blank), for taking a suggestion.
    const config_text model(text);
    std::vector<std::string> lines;
    {
        std::istringstream in(text);
        // getline takes off the '\n' but leaves the '\r' of a "\r\n" line, which is why '\r' also
        // ends a word below.
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    for (auto& finding : answer["findings"]) {
        const std::size_t line = finding["line"].get<std::size_t>();
        const std::size_t column = finding["column"].get<std::size_t>();
        std::size_t length = 0;
        // A finding whose place is not inside the text keeps the length 0.
        if (line >= 1 && line <= lines.size() && column >= 1 && column <= lines[line - 1].size()) {
            const std::string& content = lines[line - 1];
            // In "open the dor now" a finding at column 10 starts at index 9; the next blank is at
            // index 12, so the length is 3.
            const std::size_t end = content.find_first_of(" \t\r", column - 1);
            length = (end == std::string::npos ? content.size() : end) - (column - 1);
        }
        finding["length"] = length;
        const unsigned command = finding["command"].get<unsigned>();
        // The command number of the finding goes first; the line is looked up when that number is
        // 0.
        finding["section"] = command != 0 ? "command:" + std::to_string(command) : model.section_of_line(line);
    }
    return answer;
}

std::shared_ptr<const workspace::compiled> workspace::compile(const std::string& text, int fuzzy) {
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if ((*it)->text == text && (*it)->fuzzy == fuzzy) {
            // The copied pointer keeps the entry alive while it moves to the front, where the most
            // recently used one belongs. erase() may invalidate the iterator, so the function
            // returns without going on with the loop.
            auto hit = *it;
            cache_.erase(it);
            cache_.push_front(hit);
            return hit;
        }
    }
    auto made = std::make_shared<compiled>();
    made->text = text;
    made->fuzzy = fuzzy;
    const fs::path config = made->scratch.path() / "studio.cfg";
    {
        // The block ends the stream's life, so the file is flushed and closed before the compiler
        // reads it.
        std::ofstream out(config, std::ios::binary);
        out << text;
        if (!out) throw std::runtime_error("cannot write a temporary file below " + made->scratch.path().string());
    }
    made->result = inspect::compile_card(config.string(), paths_.language_dir, made->card_dir().string(),
                                         fuzzy_options(fuzzy));
    if (made->result.status == 0) {
        try {
            made->card.emplace(inspect::read_card(made->card_dir().string()));
        } catch (const inspect::card_error& problem) {
            // Kept instead of thrown, so that this outcome is cached and reported through
            // failure() like a failed compile.
            made->card_problem = problem.what();
        }
    }
    // Failed compiles are kept too, so asking again about the same text does not run the compiler
    // again. A fifth entry pushes out the least recently used one; a caller that still holds its
    // shared_ptr can go on using it.
    cache_.push_front(made);
    if (cache_.size() > cached_compiles) cache_.pop_back();
    return made;
}

std::shared_ptr<const workspace::compiled> workspace::compiled_card(const json& request) {
    const std::string text = text_of(request);
    return compile(text, fuzzy_of(request));
}

json workspace::try_phrase(const json& request) {
    // Read before the compile, so a request without a proper phrase does not cost one.
    const std::string phrase = one_line(string_member(request, "phrase", max_phrase_bytes));
    auto made = compiled_card(request);
    if (!made->card) return made->failure();
    const inspect::phrase_verdict verdict = inspect::test_phrase(*made->card, phrase);
    json answer = inspect::to_json(verdict);
    answer["compiled"] = true;
    answer["description"] = inspect::describe(verdict);
    return answer;
}

json workspace::phrases(const json& request) {
    auto made = compiled_card(request);
    if (!made->card) return made->failure();
    const auto& automaton = made->card->automaton;
    const inspect::phrase_count count = inspect::count_phrases(automaton);
    const auto listed = inspect::list_phrases(automaton, phrase_list_limit);
    std::map<unsigned, std::vector<std::string>> by_slot;
    std::vector<std::string> magic, other;
    for (const auto& words : listed) {
        // The listing gives bare word sequences, so each one is tested against the card to learn
        // what it sets off.
        const inspect::phrase_verdict verdict = inspect::test_words(*made->card, words);
        std::string phrase;
        for (const auto& word : words) phrase += (phrase.empty() ? "" : " ") + word;
        if (verdict.kind == inspect::verdict_kind::magic_word) {
            magic.push_back(phrase);
        } else if (verdict.kind == inspect::verdict_kind::command) {
            // A phrase that fits several slots is filed under the first one in the verdict.
            // Phrases past the limit of 50 are not shown but still count in "listed".
            auto& list = by_slot[verdict.slots.front().slot];
            if (list.size() < phrases_per_slot) list.push_back(phrase);
        } else {
            other.push_back(phrase);
        }
    }
    json slots = json::array();
    for (const auto& [slot, list] : by_slot) slots.push_back({{"slot", slot}, {"phrases", list}});
    // "complete" tells whether the listing holds all phrases: a finite count of 1500 can be listed
    // in full, while 5000 exceeds the limit of 2000 and gives false. The cap on each slot plays no
    // part in it.
    return {{"compiled", true},  {"magic_word", magic}, {"slots", slots}, {"other", other},
            {"count", count.count}, {"endless", count.endless}, {"overflow", count.overflow},
            {"listed", listed.size()}, {"complete", !count.endless && !count.overflow && count.count <= listed.size()}};
}

json workspace::network(const json& request) {
    auto made = compiled_card(request);
    if (!made->card) return made->failure();
    // Drawn once for each cached compile. The answer is kept whatever render_svg() reported, so a
    // missing dot is not looked for again while the entry lives.
    if (made->picture) return *made->picture;
    const auto& decoded = made->card->decoded;
    json answer = {{"compiled", true}, {"sizes", inspect::describe_card(decoded)["network"]}};
    inspect::temporary_directory drawing;
    const fs::path dot_path = drawing.path() / "network.dot";
    const fs::path svg_path = drawing.path() / "network.svg";
    {
        std::ofstream out(dot_path, std::ios::binary);
        out << inspect::word_network_dot(decoded, made->card->network);
    }
    answer["svg"] = nullptr;
    answer["dot_missing"] = false;
    // "svg" stays null unless the picture was written. In the other two cases the page gets the
    // dot source, and "dot_missing" tells an absent program from a failed run.
    switch (inspect::render_svg(dot_path.string(), svg_path.string())) {
        case inspect::render_result::written:
            answer["svg"] = read_bytes(svg_path);
            break;
        case inspect::render_result::dot_missing:
            answer["dot_missing"] = true;
            answer["dot"] = read_bytes(dot_path);
            break;
        case inspect::render_result::dot_failed:
            answer["dot"] = read_bytes(dot_path);
            break;
    }
    made->picture = answer;
    return answer;
}

// Needs paths_.config_path to be set; save() and write_card() test it before they call this.
void workspace::save_text(const std::string& text) const {
    // Written beside the file and moved over it, so an interrupted save
    // leaves the old file whole.
    const fs::path target = *paths_.config_path;
    // Being in the same directory keeps both names on one file system, where a rename can replace
    // the file in one step.
    const fs::path staged = target.string() + ".studio-new";
    {
        std::ofstream out(staged, std::ios::binary | std::ios::trunc);
        out << text;
        // Closing writes out the buffer, so a full disk shows in the test below instead of going
        // unnoticed in the destructor.
        out.close();
        if (!out) throw request_error(500, "cannot write " + staged.string());
    }
    std::error_code error;
    fs::rename(staged, target, error);
    if (error) {
        // The old file is still in place; what goes is the staged copy.
        fs::remove(staged, error);
        throw request_error(500, "cannot write " + target.string());
    }
}

json workspace::save(const json& request) {
    const std::string text = text_of(request);
    if (!paths_.config_path) throw request_error(409, "the studio was started without -c CONFIG: there is no file to save to");
    save_text(text);
    return {{"saved", *paths_.config_path}, {"bytes", text.size()}};
}

json workspace::write_card(const json& request) {
    const std::string text = text_of(request);
    // Read before anything is written, like the test for the card directory, so a refused request
    // leaves the configuration file untouched.
    const int fuzzy = fuzzy_of(request);
    if (!paths_.sd_dir) throw request_error(409, "the studio was started without -s SDDIR: there is no card to write");
    // Declared outside the branch, because the temporary directory must still exist when
    // compile_card() reads the file in it.
    std::optional<inspect::temporary_directory> scratch;
    std::string config;
    if (paths_.config_path) {
        // The text is saved before it is compiled and stays saved when the compile fails;
        // "written" in the answer speaks of the card alone.
        save_text(text);
        config = *paths_.config_path;
    } else {
        scratch.emplace();
        config = (scratch->path() / "studio.cfg").string();
        std::ofstream out(config, std::ios::binary);
        out << text;
    }
    const inspect::compile_result result =
        inspect::compile_card(config, paths_.language_dir, *paths_.sd_dir, fuzzy_options(fuzzy));
    return {{"written", result.status == 0},
            {"status", result.status},
            {"output", result.output},
            {"sd_dir", *paths_.sd_dir},
            {"saved", paths_.config_path ? json(*paths_.config_path) : json(nullptr)}};
}

std::string workspace::card_zip(const json& request) {
    auto made = compiled_card(request);
    // Goes by the compiler's status, not by card, since the files are packed as they were written
    // and need not be decoded.
    if (made->result.status != 0)
        throw request_error(422, "the configuration does not compile (status " + std::to_string(made->result.status) +
                                     "):\n" + made->result.output);
    return stored_zip(card_files(made->card_dir()));
}

}  // namespace studio
