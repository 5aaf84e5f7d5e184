// The studio's HTTP API with plain requests: the server runs in this
// process on a free port, httplib's client talks to it like the page does.
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "inspect/compile.h"
#include "studio/config_text.h"
#include "studio/security.h"
#include "studio/server.h"
#include "tests/support/test_support.h"

namespace {

using nlohmann::json;

// Runs the studio's server on a thread of this process and checks its answers over HTTP, along
// with the files it leaves on disk. The fixture gives each test a new directory, a copy of the
// example configuration and a server of its own; requests then carry that server's token in a
// header or a cookie. Cards are compared as maps from file name to bytes, without the time stamp,
// against one compiled directly. The later tests use a server without files, call the access
// checks themselves, and run the command line program.
const std::string sample_kit = QV_BINARY_ROOT "/sample-kit/";
const std::string example = read_file(QV_SOURCE_ROOT "/examples/example.cfg");

// The information text of boot5500.bin holds the time of the run.
std::string without_time_stamp(std::string bytes) {
    const std::string marker = "   compiled  : ";
    // Erases from behind the marker to the end of its line, so "   compiled  : 12:30\n" keeps the
    // marker and the line end. A card that lacks the marker still differs from one that has it.
    // With no line end after it, erase clips the count at the end of the text.
    const std::size_t at = bytes.find(marker);
    if (at != std::string::npos) bytes.erase(at + marker.size(), bytes.find('\n', at) - at - marker.size());
    return bytes;
}

std::map<std::string, std::string> card_snapshot(const std::string& directory) {
    auto files = directory_snapshot(directory);
    // Goes over all files; those without the marker come back unchanged.
    for (auto& [name, bytes] : files) bytes = without_time_stamp(bytes);
    return files;
}

// The names of the files that differ between two cards (or are in one only).
std::vector<std::string> differences(const std::map<std::string, std::string>& a,
                                     const std::map<std::string, std::string>& b) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : a)
        if (!b.count(name) || b.at(name) != bytes) names.push_back(name);
    // Asks only for presence, as files with other bytes are already listed by the first loop and
    // would appear twice.
    for (const auto& [name, bytes] : b)
        if (!a.count(name)) names.push_back(name);
    return names;
}

// Owns a server and the thread that runs it, from construction to destruction. The thread's lambda
// holds this, so the object must stay where it was built; the fixture therefore keeps it behind a
// unique_ptr.
class running_studio {
public:
    explicit running_studio(studio::server_options options) : server_(std::move(options)) {
        // Bound before the thread starts, so port() is valid as soon as the constructor returns.
        port_ = server_.bind();
        thread_ = std::thread([this] { server_.run(); });
    }
    ~running_studio() {
        // Stop has to come before join, which waits for run() to return. Without the join,
        // destroying a thread that is still joinable would end the whole program.
        server_.stop();
        thread_.join();
    }
    int port() const { return port_; }
    const std::string& token() const { return server_.token(); }
    httplib::Client client() const {
        httplib::Client c("127.0.0.1", port_);
        // Calls such as write compile a card before they answer, so a read may wait up to 60
        // seconds.
        c.set_read_timeout(60, 0);
        return c;
    }
    httplib::Headers headers() const { return {{"X-Studio-Token", token()}}; }
    // A POST of JSON with the token; the answer's status and body.
    httplib::Result post(const std::string& call, const json& body) const {
        // The temporary client lives until the end of this statement; the result owns its response
        // and outlives it.
        return client().Post(("/api/" + call).c_str(), headers(), body.dump(), "application/json");
    }
    // Posts and checks the HTTP status in one step; tests of refusals pass the status they expect.
    json post_json(const std::string& call, const json& body, int status = 200) const {
        auto result = post(call, body);
        EXPECT_TRUE(result) << call;
        // With no answer at all there is nothing to dereference. The failure is already recorded,
        // and the caller gets a null value.
        if (!result) return json();
        EXPECT_EQ(result->status, status) << call << ": " << result->body;
        // With exceptions off, a body that is not JSON gives a discarded value instead of
        // throwing.
        return json::parse(result->body, nullptr, false);
    }

private:
    studio::server server_;
    int port_ = 0;
    std::thread thread_;
};

class StudioApi : public ::testing::Test {
protected:
    // Runs before each test, so files saved by one test are not seen by the next. The card
    // directory is only named here; the write call fills it.
    void SetUp() override {
        directory_ = fresh_directory("studio");
        config_ = directory_ + "/home.cfg";
        card_ = directory_ + "/card";
        write_file(config_, example);
        studio::server_options options;
        // In this order: language directory, configuration, card directory.
        options.paths = {sample_kit, config_, card_};
        studio_ = std::make_unique<running_studio>(options);
    }
    std::string directory_, config_, card_;
    std::unique_ptr<running_studio> studio_;
};

TEST_F(StudioApi, ThePageNeedsTheTokenOnceThenTheCookieCarriesIt) {
    auto client = studio_->client();
    auto bare = client.Get("/");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->status, 401);
    EXPECT_EQ(bare->body.find("<html"), std::string::npos);

    auto page = client.Get(("/?token=" + studio_->token()).c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("Quorvel Studio"), std::string::npos);
    const std::string cookie = page->get_header_value("Set-Cookie");
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'self'"), std::string::npos);

    // The part before the first ';' is the name=value pair a browser sends back; the rest are
    // attributes meant for the browser.
    const std::string pair = cookie.substr(0, cookie.find(';'));
    for (const char* path : {"/studio.js", "/studio.css", "/api/kit", "/api/config"}) {
        auto result = client.Get(path, {{"Cookie", pair}});
        ASSERT_TRUE(result) << path;
        EXPECT_EQ(result->status, 200) << path;
        // The client keeps no cookies, so the same path without the header must be refused again.
        auto refused = client.Get(path);
        EXPECT_EQ(refused->status, 401) << path;
    }
}

TEST_F(StudioApi, RefusesWrongTokensHostsOriginsAndBodies) {
    const std::string port = std::to_string(studio_->port());
    const std::string token = studio_->token();
    std::string wrong = token;
    // Keeps the length and changes only the last digit: '0' becomes '1', anything else becomes
    // '0'.
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    // Already 10 bytes over the limit before the JSON around it is added.
    const std::string big(studio::max_request_bytes + 10, 'x');
    struct request_case {
        const char* what;
        httplib::Headers headers;
        std::string body;
        const char* content_type;
        int status;
    };
    // From the host row on, each row carries the right token, so its status comes from the one
    // thing that is off: 403 for host or origin, 415 for the content type, 400 for the content,
    // 413 for the size. The cookie row has the right token under another port's cookie name. The
    // last row is the counterpart that must pass: localhost in both Host and Origin, with the
    // server's port.
    const std::vector<request_case> cases = {
        {"no token", {}, "{}", "application/json", 401},
        {"wrong token", {{"X-Studio-Token", wrong}}, "{}", "application/json", 401},
        {"short token", {{"X-Studio-Token", token.substr(0, 31)}}, "{}", "application/json", 401},
        {"cookie of another port", {{"Cookie", "quorvel_studio_1=" + token}}, "{}", "application/json", 401},
        {"rebound host name", {{"X-Studio-Token", token}, {"Host", "evil.example:" + port}}, "{}", "application/json", 403},
        {"other port", {{"X-Studio-Token", token}, {"Host", "127.0.0.1:1"}}, "{}", "application/json", 403},
        {"cross-site origin", {{"X-Studio-Token", token}, {"Origin", "http://evil.example"}}, "{}", "application/json", 403},
        {"null origin", {{"X-Studio-Token", token}, {"Origin", "null"}}, "{}", "application/json", 403},
        {"https origin of this host", {{"X-Studio-Token", token}, {"Origin", "https://127.0.0.1:" + port}}, "{}", "application/json", 403},
        {"cross-site fetch", {{"X-Studio-Token", token}, {"Sec-Fetch-Site", "cross-site"}}, "{}", "application/json", 403},
        {"form post", {{"X-Studio-Token", token}}, "text=x", "application/x-www-form-urlencoded", 415},
        {"malformed JSON", {{"X-Studio-Token", token}}, "{\"text\": ", "application/json", 400},
        {"not an object", {{"X-Studio-Token", token}}, "[1, 2]", "application/json", 400},
        {"text not a string", {{"X-Studio-Token", token}}, "{\"text\": 5}", "application/json", 400},
        {"fuzzy out of range", {{"X-Studio-Token", token}}, "{\"text\": \"\", \"fuzzy\": 8}", "application/json", 400},
        {"oversized body", {{"X-Studio-Token", token}}, "{\"text\": \"" + big + "\"}", "application/json", 413},
        {"own origin, localhost", {{"X-Studio-Token", token}, {"Origin", "http://localhost:" + port}, {"Host", "localhost:" + port}},
         "{\"text\": \"\"}", "application/json", 200},
    };
    auto client = studio_->client();
    for (const request_case& c : cases) {
        auto result = client.Post("/api/check", c.headers, c.body, c.content_type);
        ASSERT_TRUE(result) << c.what;
        EXPECT_EQ(result->status, c.status) << c.what << ": " << result->body;
        // A refused body comes with a text that says why; an empty one would leave the page
        // nothing to show.
        if (c.status == 400) {
            EXPECT_NE(json::parse(result->body)["error"].get<std::string>(), "") << c.what;
        }
    }
    // Sent with the right token, so 404 speaks of the unknown call and not of access.
    auto unknown = studio_->post("nothing", json::object());
    EXPECT_EQ(unknown->status, 404);
    auto traversal = client.Get("/../../etc/passwd", studio_->headers());
    EXPECT_EQ(traversal->status, 404);
    // None of the requests above may have touched the configuration on disk.
    EXPECT_EQ(read_file(config_), example);
}

TEST_F(StudioApi, KitConfigCompletionAndEdits) {
    auto client = studio_->client();
    const json kit = json::parse(client.Get("/api/kit", studio_->headers())->body);
    EXPECT_EQ(kit["settings"].size(), 9u);
    EXPECT_EQ(kit["settings"][1]["key"], "__NOISE:");
    // This is the kit's default, not the value in the configuration, where the example has
    // TALKING.
    EXPECT_EQ(kit["settings"][1]["default"], "NORMAL");
    EXPECT_EQ(kit["command_count"], 40);
    EXPECT_EQ(kit["magic_words"][0]["word"], "HAUSGEIST");
    EXPECT_EQ(kit["magic_words"][0]["variants"].size(), 8u);

    const json loaded = json::parse(client.Get("/api/config", studio_->headers())->body);
    EXPECT_EQ(loaded["text"], example);
    // JSON object keys are strings, so slot 7 is found under "7".
    EXPECT_EQ(loaded["model"]["commands"]["7"], "HEIZUNG AUF ZAHL GRAD");

    // The prefix is matched without regard to case and with the umlaut written out: "rollläd"
    // becomes ROLLLAED, which fits ROLLLAEDEN but not ROLLLADEN.
    const json rolls = studio_->post_json("complete", {{"prefix", "rollläd"}});
    // The braces make an array of one word, not a plain string.
    EXPECT_EQ(rolls["words"], (json{"ROLLLAEDEN"}));
    const json roll = studio_->post_json("complete", {{"prefix", "roll"}});
    EXPECT_EQ(roll["words"], (json{"ROLLLADEN", "ROLLLAEDEN", "ROLLO"}));
    // A word that merely contains the typed letters is offered too.
    EXPECT_EQ(studio_->post_json("complete", {{"prefix", "ahl"}})["words"], (json{"ZAHL"}));

    // One request may carry settings, magic words and commands together; the answer's model shows
    // all of them applied.
    const json edited = studio_->post_json(
        "edit", {{"text", example},
                 {"settings", {{"__NOISE:", "LOUD"}}},
                 {"magic_words", {"LUMINA"}},
                 {"commands", {{"5", "rollläden\nhoch"}, {"20", "radio an"}, {"12", ""}}}});
    EXPECT_EQ(edited["model"]["settings"]["__NOISE:"], "LOUD");
    EXPECT_EQ(edited["model"]["magic_words"], (json{"LUMINA"}));
    // The line break in the phrase has become a space, so a phrase cannot bring a further line
    // into the file.
    EXPECT_EQ(edited["model"]["commands"]["5"], "rollläden hoch");
    EXPECT_EQ(edited["model"]["commands"]["20"], "radio an");
    // An empty phrase removes the slot from the model instead of leaving an empty string there.
    EXPECT_FALSE(edited["model"]["commands"].contains("12"));
    // In turn: a value the setting does not have, a key that is no setting, a slot above 40, and
    // three magic words.
    for (const json& wrong : {json{{"text", example}, {"settings", {{"__NOISE:", "BANG"}}}},
                              json{{"text", example}, {"settings", {{"../x", "LOUD"}}}},
                              json{{"text", example}, {"commands", {{"41", "x"}}}},
                              json{{"text", example}, {"magic_words", {"A", "B", "C"}}}})
        studio_->post_json("edit", wrong, 400);
    studio_->post_json("edit", {{"text", example}, {"replace", {{"line", 999}, {"column", 1}, {"length", 1}, {"with", "X"}}}}, 409);
}

TEST_F(StudioApi, CheckFindsTheMisspelledWordAtItsSlotAndTheSuggestionFixesIt) {
    studio::config_text text(example);
    text.set_command(3, "kueche licht ann");
    const json report = studio_->post_json("check", {{"text", text.text()}});
    // Asserted, since the lines below index the first finding, and a const json must have the
    // element asked for.
    ASSERT_EQ(report["errors"], 1) << report.dump(2);
    const json& finding = report["findings"][0];
    EXPECT_EQ(finding["section"], "command:3");
    EXPECT_EQ(finding["line"], 34);
    // In "kueche licht ann" the first word takes columns 1 to 6 and the second 8 to 12, so "ann"
    // begins at 14 and is 3 long.
    EXPECT_EQ(finding["column"], 14);
    EXPECT_EQ(finding["length"], 3);
    ASSERT_FALSE(finding["suggestions"].empty());
    EXPECT_EQ(finding["suggestions"][0], "AN");

    // The finding's line, column and length go back unchanged as the place to replace, so check
    // and edit must count alike.
    const json fixed = studio_->post_json(
        "edit", {{"text", text.text()},
                 {"replace", {{"line", finding["line"]}, {"column", finding["column"]}, {"length", finding["length"]},
                              {"with", finding["suggestions"][0]}}}});
    // Only the three letters at that place changed; the rest keeps its lower case.
    EXPECT_EQ(fixed["model"]["commands"]["3"], "kueche licht AN");
    EXPECT_EQ(studio_->post_json("check", {{"text", fixed["text"]}})["errors"], 0);
}

TEST_F(StudioApi, TriesPhrasesListsThemAndDrawsTheNetwork) {
    const json slot = studio_->post_json("try", {{"text", example}, {"phrase", "heizung auf drei grad"}});
    EXPECT_EQ(slot["accepted"], true) << slot.dump(2);
    EXPECT_EQ(slot["slot"], 7);
    // The slot's phrase is HEIZUNG AUF ZAHL GRAD: "drei" is taken in the place of ZAHL and
    // reported as the number 3.
    EXPECT_EQ(slot["slots"][0]["extensions"][0]["value"], 3);
    const json magic = studio_->post_json("try", {{"text", example}, {"phrase", "Hausgeist"}});
    EXPECT_EQ(magic["as"], "magic word");
    const json rejected = studio_->post_json("try", {{"text", example}, {"phrase", "licht im keller an"}});
    EXPECT_EQ(rejected["accepted"], false);
    // Words count from 1: "licht" and "im" fit, "keller" is the third. The only word that can
    // follow there is WOHNZIMMER.
    EXPECT_EQ(rejected["rejected_at"], 3);
    EXPECT_EQ(rejected["expected"], (json{"WOHNZIMMER"}));
    EXPECT_NE(rejected["description"].get<std::string>().find("rejected at word 3"), std::string::npos);

    // A text that does not compile is still answered with HTTP 200; the failure shows in compiled
    // and in the compiler's status.
    const json broken = studio_->post_json("try", {{"text", "__MAGIC WORD:\nNIEMAND\n"}, {"phrase", "x"}});
    EXPECT_EQ(broken["compiled"], false);
    EXPECT_NE(broken["status"], 0);

    const json phrases = studio_->post_json("phrases", {{"text", example}});
    EXPECT_EQ(phrases["slots"].size(), 12u);
    EXPECT_EQ(phrases["slots"][0]["phrases"], (json{"LICHT IM WOHNZIMMER AN"}));
    EXPECT_EQ(phrases["complete"], true);

    const json network = studio_->post_json("network", {{"text", example}});
    EXPECT_GT(network["sizes"]["entries"].get<int>(), 0);
    EXPECT_EQ(network["sizes"]["limit"], 65535);
    // Passes on machines with and without the dot program: the answer holds either the graph's
    // source or the drawn SVG.
    if (network["dot_missing"] == true)
        EXPECT_NE(network["dot"].get<std::string>().find("digraph"), std::string::npos);
    else
        EXPECT_NE(network["svg"].get<std::string>().find("<svg"), std::string::npos);
}

// Save and write touch only the files named at the start, whatever a
// request carries; a failed write leaves the card as it was.
TEST_F(StudioApi, SavesAndWritesOnlyItsOwnFilesAndTheCardIsTheCompilers) {
    studio::config_text text(example);
    text.set_command(13, "rolllaeden hoch");
    const std::string elsewhere = directory_ + "/elsewhere";
    // The extra fields name other places to write to. The answer and the checks below show that
    // they have no effect.
    const json saved = studio_->post_json(
        "save", {{"text", text.text()}, {"path", elsewhere}, {"config", elsewhere}, {"file", "../x.cfg"}});
    EXPECT_EQ(saved["saved"], config_);
    EXPECT_EQ(read_file(config_), text.text());

    const json written = studio_->post_json("write", {{"text", text.text()}, {"sd_dir", elsewhere}});
    EXPECT_EQ(written["written"], true) << written["output"];
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
    // Where "../x.cfg" would land if it were resolved from the card directory.
    EXPECT_FALSE(std::filesystem::exists(directory_ + "/x.cfg"));

    const std::string reference = directory_ + "/reference";
    // Compiled from the saved configuration into a directory of its own, without the server, so
    // the comparison shows that both ways give the same card.
    ASSERT_EQ(inspect::compile_card(config_, sample_kit, reference).status, 0);
    const auto card = card_snapshot(card_);
    // Two empty snapshots would also compare equal, so the card must hold something first.
    EXPECT_FALSE(card.empty());
    EXPECT_EQ(differences(card, card_snapshot(reference)), std::vector<std::string>{});

    const json failed = studio_->post_json("write", {{"text", "__MAGIC WORD:\nNIEMAND\n"}});
    EXPECT_EQ(failed["written"], false);
    EXPECT_EQ(differences(card_snapshot(card_), card), std::vector<std::string>{});
    // The text is saved even though it does not compile; only the card keeps its former state.
    EXPECT_EQ(read_file(config_), "__MAGIC WORD:\nNIEMAND\n");

    // The ZIP holds the card's files.
    auto zip = studio_->post("zip", {{"text", text.text()}});
    // Uses post and not post_json, because the body is the archive itself.
    ASSERT_TRUE(zip);
    EXPECT_EQ(zip->status, 200);
    EXPECT_EQ(zip->get_header_value("Content-Type"), "application/zip");
    write_file(directory_ + "/card.zip", zip->body);
    const program_result listed = run_program(
        "/usr/bin/python3", {"-c",
                             "import sys, zipfile\n"
                             "z = zipfile.ZipFile(sys.argv[1])\n"
                             "assert z.testzip() is None\n"
                             "print(' '.join(sorted(z.namelist())))\n",
                             directory_ + "/card.zip"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    std::string names;
    // The map runs in name order, which matches Python's sorted for these names.
    for (const auto& [name, bytes] : card) names += (names.empty() ? "" : " ") + name;
    EXPECT_EQ(listed.out, names + "\n");
    // The same text that write answers with written = false gets a 422 here.
    EXPECT_EQ(studio_->post("zip", {{"text", "__MAGIC WORD:\nNIEMAND\n"}})->status, 422);
}

TEST(StudioWithoutFiles, SaveAndWriteSayWhatIsMissing) {
    studio::server_options options;
    options.paths.language_dir = sample_kit;
    running_studio studio(options);
    // With no configuration file or card directory named at the start, the error tells which
    // option was left out.
    EXPECT_NE(studio.post_json("save", {{"text", example}}, 409)["error"].get<std::string>().find("-c CONFIG"),
              std::string::npos);
    EXPECT_NE(studio.post_json("write", {{"text", example}}, 409)["error"].get<std::string>().find("-s SDDIR"),
              std::string::npos);
    // The path exists but only for GET, so a POST gets 405 rather than 404.
    EXPECT_EQ(studio.post("config", json::object())->status, 405);
    auto loaded = studio.client().Get("/api/config", studio.headers());
    // Loading still works without a file and gives an empty text to start from.
    EXPECT_EQ(json::parse(loaded->body)["text"], "");
}

TEST(StudioSecurity, TokensHostsOriginsAndCookies) {
    const std::string a = studio::make_token();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, studio::make_token());
    EXPECT_TRUE(studio::same_token(a, a));
    EXPECT_FALSE(studio::same_token(a + "0", a));
    // Equal, yet refused: an empty token must not open anything, even if the expected one were
    // empty too.
    EXPECT_FALSE(studio::same_token("", ""));

    const studio::access_policy policy{a, "127.0.0.1", 8123};
    // Numeric addresses pass, even ones other than the address listened on, as long as the port is
    // right. Among names only localhost passes, in any letter case. A foreign name can be made to
    // resolve to this machine; a numeric address cannot.
    for (const char* host : {"127.0.0.1:8123", "localhost:8123", "LOCALHOST:8123", "[::1]:8123", "192.168.1.5:8123"})
        EXPECT_TRUE(studio::host_allowed(policy, host)) << host;
    // Refused are a missing or wrong port, foreign names, names that merely begin like localhost
    // or an address, and malformed addresses: 256 is too large for a part, and four parts are
    // needed.
    for (const char* host : {"", "127.0.0.1", "127.0.0.1:80", "evil.example:8123", "localhost.evil:8123",
                             "127.0.0.1.nip.io:8123", "256.0.0.1:8123", "1.2.3:8123", "[::1]"})
        EXPECT_FALSE(studio::host_allowed(policy, host)) << host;
    // A name the server was told to listen on is allowed as well.
    EXPECT_TRUE(studio::host_allowed({a, "studio.lan", 8123}, "studio.lan:8123"));
    EXPECT_TRUE(studio::origin_allowed(policy, "http://localhost:8123"));
    // The scheme must be http and the host must pass as above. An empty origin is refused here,
    // while a request with no Origin header gets through, as the fixture's posts show.
    for (const char* origin : {"null", "https://localhost:8123", "http://evil.example:8123", "file://", ""})
        EXPECT_FALSE(studio::origin_allowed(policy, origin)) << origin;
    EXPECT_EQ(studio::cookie_value("a=1; quorvel_studio_8123=xyz; b=2", "quorvel_studio_8123"), "xyz");
    // The name must match to its end: 81234 begins with 8123 but belongs to another port. Browsers
    // do not keep cookies apart by port, so the name has to.
    EXPECT_EQ(studio::cookie_value("quorvel_studio_81234=xyz", "quorvel_studio_8123"), "");
}

}  // namespace

namespace {

TEST(QuorvelStudioProgram, UsageAndUnreadableLanguageDirectories) {
    const program_result help = run_program(QV_QUORVEL, {"studio", "--help"});
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 looks only at the start, so this tests for a prefix.
    EXPECT_EQ(help.out.rfind("usage: quorvel studio -d LANGUAGE_DIR", 0), 0u) << help.out;
    const program_result listed = run_program(QV_QUORVEL, {"--help"});
    EXPECT_NE(listed.out.find("  studio    a web page to configure, check, try and write a card\n"), std::string::npos);

    const std::string empty = fresh_directory("empty");
    struct usage_case {
        std::vector<std::string> args;
        std::string message;
    };
    // Each of these must fail before serving begins, since a studio that started would keep
    // running instead of exiting. The third message stops at the bracket because the reason
    // follows there. The last address is from a range reserved for documentation, so no machine
    // should be able to bind it.
    const std::vector<usage_case> cases = {
        {{"studio"}, "quorvel studio: -d LANGUAGE_DIR is needed\n"},
        {{"studio", "-d", sample_kit, "--port", "70000"}, "quorvel studio: --port must be from 0 to 65535\n"},
        {{"studio", "-d", empty}, "quorvel studio: " + empty + ": not a usable language directory ("},
        {{"studio", "-d", sample_kit, "--listen", "203.0.113.7"}, "quorvel studio: cannot listen on 203.0.113.7 port 0\n"},
    };
    for (const usage_case& c : cases) {
        const program_result result = run_program(QV_QUORVEL, c.args);
        // Errors give status 2 and go to the error stream, leaving the standard output empty.
        EXPECT_EQ(result.status, 2) << c.message;
        EXPECT_EQ(result.err.rfind(c.message, 0), 0u) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

}  // namespace
