// Complete runs of quorvelcompiler on a language kit made by quorvel-langkit:
// every file of the SD-card directory, as the device will read it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "platform/platform.h"
#include "tests/device/device_test_helpers.h"

namespace fs = std::filesystem;
using text_list = std::vector<std::string>;

namespace {

// Runs the real compiler program on a small language kit and checks what lands on the card. The
// kit is built once for the suite by make_kit; each case then writes its own configuration, runs
// the program in a fresh directory and compares the file names, the copied files, the information
// text and the command table. Expected word indices cannot be fixed beforehand, so word_index_of
// reads them from the "boot5502.bin" of the same run. A second test checks the run that stops
// because the card directory cannot be made. The constant here fills unused slots of the table.
constexpr std::int32_t empty = 0xFFFF;

// The eight language files that only travel to the card, with bytes a text
// conversion would spoil.
const std::pair<const char*, const char*> card_copies[] = {
    {"LNG-15.bin", "boot5524.bin"}, {"LNG-0.bin", "boot5500.bin"},  {"LNG-16.bin", "boot5517.bin"},
    {"LNG-17.bin", "boot5518.bin"}, {"LNG-18.bin", "boot5519.bin"}, {"LNG-19.bin", "boot5520.bin"},
    {"LNG-20.bin", "boot5505.bin"}, {"LNG-40.bin", "boot5523.bin"},
};
// The length 5 is needed because the first byte is zero, which would end a plain literal at once.
// The source name in the middle makes the copies differ, so two files swapped on the card are
// noticed.
std::string copy_bytes(const std::string& name) { return std::string("\x00\x01\r\n\x1a", 5) + name + "\xff\n"; }

// A small German vocabulary: magic words KELVIN and HALLO with seven variants
// each, the exit word MIRENTU, the extension ZAHL (EINS ZWEI DREI).
std::string make_kit() {
    std::map<std::string, std::string> sources;
    const text_list words = {"LICHT", "AN",     "AUS",   "STUFE", "EINS",  "ZWEI",    "DREI",  "MIRENTU",
                             "KELVIN", "KELWIN", "KELVEN", "HELVIN", "KEVIN", "KALVIN", "KELVINO", "KELVA",
                             "HALLO", "HALO",   "HALLU", "HELLO", "HULLO", "HALLE",   "HALLI", "HALLA"};
    std::string word_list, lexicon;
    // One phone for each letter used in the words. A word with a new letter makes phone.at throw,
    // and the letter and its phone must also be added to "letters.txt" and "phones.txt" below.
    const std::map<char, std::string> phone = {{'A', "a"}, {'E', "e"}, {'I', "i"}, {'O', "o"}, {'U', "u"},
                                               {'L', "l"}, {'K', "k"}, {'T', "t"}, {'S', "s"}, {'N', "n"},
                                               {'V', "v"}, {'H', "h"}, {'W', "w"}, {'R', "r"}, {'D', "d"},
                                               {'Z', "ts"}, {'F', "f"}, {'C', "x"}, {'M', "m"}};
    for (const auto& word : words) {
        word_list += word + "\n";
        lexicon += word;
        // Spells the word out letter by letter: ZWEI becomes the line "ZWEI ts w e i".
        for (char c : word) lexicon += " " + phone.at(c);
        lexicon += "\n";
    }
    sources["words.txt"] = word_list;
    sources["lexicon.dict"] = lexicon;
    sources["phones.txt"] = "a e i o u l k t s n v h w r d ts f x m\n";
    sources["letters.txt"] = "A C D E F H I K L M N O R S T U V W Z\n";
    // Each line is a magic word followed by its seven variants. Their order matters: the expected
    // tables name the last three at the default fuzzy level and the first five at level 7.
    sources["magic.txt"] =
        "KELVIN KELWIN KELVEN HELVIN KEVIN KALVIN KELVINO KELVA\n"
        "HALLO HALO HALLU HELLO HULLO HALLE HALLI HALLA\n";
    sources["extensions.txt"] = "ZAHL zahl\n";
    // The grammar comes first, up to @END, then the value of each spoken word. Those values end up
    // in the extension section of the table.
    sources["zahl.ext"] = "( EINS | ZWEI | DREI )\n@END\nEINS 1\nZWEI 2\nDREI 3\n";
    sources["model.cfg"] = "seed = 7\n";
    for (const auto& [from, to] : card_copies) sources[std::string("copies/") + from] = copy_bytes(from);
    return build_language_kit("device-run", sources);
}

// Word index as the device sees it: 0-based line of the word in
// "boot5502.bin", the later line when a word appears twice; 0 when absent.
using word_lookup = std::function<std::int32_t(const std::string&)>;
// Needs the card path with its closing slash. The returned function shares ownership of the map,
// so it stays usable after this function has returned.
word_lookup word_index_of(const std::string& card) {
    auto index = std::make_shared<std::map<std::string, std::int32_t>>();
    std::string data = read_file(card + "boot5502.bin");
    std::int32_t line = 0;
    // Each line counts, empty ones too, because the index is the line's position. A last line
    // without a line end is taken up to the end of the data.
    for (std::size_t start = 0; start < data.size(); ++line) {
        std::size_t end = data.find('\n', start);
        if (end == std::string::npos) end = data.size();
        std::string word = data.substr(start, end - start);
        // Drops the CR of a CR LF line end, so that lookups by the bare word succeed.
        if (!word.empty() && word.back() == '\r') word.pop_back();
        (*index)[word] = line;
        start = end + 1;
    }
    return [index](const std::string& word) {
        auto found = index->find(word);
        return found == index->end() ? 0 : found->second;
    };
}

std::vector<std::int32_t> join(std::initializer_list<std::vector<std::int32_t>> parts) {
    std::vector<std::int32_t> words;
    for (const auto& part : parts) words.insert(words.end(), part.begin(), part.end());
    return words;
}

// Writes a length and the words for each of the 40 commands; a command not named takes the single
// word 0.
std::vector<std::int32_t> command_section(const std::map<int, std::vector<std::int32_t>>& entries) {
    std::vector<std::int32_t> words;
    for (int number = 1; number <= 40; ++number) {
        auto entry = entries.find(number);
        words.push_back(entry == entries.end() ? 0 : static_cast<std::int32_t>(entry->second.size()));
        if (entry != entries.end()) words.insert(words.end(), entry->second.begin(), entry->second.end());
    }
    return words;
}

const std::vector<std::int32_t> header = {40, 1, 5, 0, 0, 1};
const std::vector<std::int32_t> default_settings = {-12, 4, 0, 1, 1, 6, 1, 3, 2};
// The order is that of the settings in the information text and in the table. default_values and
// the setting_values of each case are matched to it by position, so a change here must be made in
// all of them.
const text_list option_keys = {"__ROOMSIZE:",   "__NOISE:",   "__CONFIRMTIME:",
                               "__CONFIRMSOUND:", "__EXECSOUND:", "__DYNAMIC:",
                               "__SPEAKERQUALITY_COMMANDS:", "__SPEAKERQUALITY_ACTIVATION:", "__DISPLAY:"};
const text_list default_values = {"4", "NORMAL", "FAST", "YES", "YES", "MINIMAL", "VERYLOW", "MEDIUM", "STANDARD"};

// Gives the text the line ends a file written in text mode has: CR LF on Windows, unchanged
// elsewhere.
std::string text_mode(const std::string& text) {
    if (!platform::is_windows) return text;
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The information text without its time stamp.
std::string information_text(int fuzzy, const text_list& values, const text_list& recognition) {
    const std::string dashes(53, '-');
    // The stamp is taken out together with its own line end, yet a line end remains after
    // "compiled  : ", since the file has a second one there.
    std::string text = "\n\n" + dashes + "\n User specific\n   Tool      : QuorvelCompiler\n   Version   : v2.004" +
                       platform::version_suffix + "\n   compiled  : \n   fuzzy     : " + std::to_string(fuzzy) +
                       "\n" + dashes + "\n\n\n" + dashes + "\n User Settings \n";
    // Pads each key to 30 columns: "__ROOMSIZE:" has 11 characters and gets 19 spaces. A key
    // longer than 30 would make the unsigned subtraction wrap around. The values list must hold as
    // many entries as there are keys.
    for (std::size_t i = 0; i < option_keys.size(); ++i)
        text += "  " + option_keys[i] + std::string(30 - option_keys[i].size(), ' ') + values[i] + "\n";
    text += dashes + "\n\n\n" + dashes + "\n Speech Recognition \n";
    for (const auto& line : recognition) text += "  " + line + "\n";
    return text_mode(text + dashes + "\n");
}

// The table is a function, not a list, because its word indices are known only after the run. The
// field fuzzy_given is what the summary and the information text show: 0 without the option,
// although the table then ends in 3.
struct run_case {
    const char* name;
    std::string config;
    std::vector<std::string> options;
    int fuzzy_given;
    unsigned words_used;  // summary line
    text_list setting_values;
    text_list recognition;
    std::function<std::vector<std::int32_t>(const word_lookup&)> table;
};

class SdCardRun : public ::testing::Test {
protected:
    // Building the kit once spares each test the work; the tests only pass its path to the
    // program.
    static void SetUpTestSuite() { kit_ = new std::string(make_kit()); }
    static void TearDownTestSuite() { delete kit_; }
    static std::string* kit_;
};
std::string* SdCardRun::kit_ = nullptr;

TEST_F(SdCardRun, CompleteFileSet) {
    const run_case cases[] = {
        {"defaults only",
         "__MAGIC WORD:\nKelvin\n__COMMAND1:\nLicht an\n__COMMAND2:\nLicht aus\n",
         {},
         0,
         8,
         default_values,
         {"MagicWord:  KELVIN", "Command1:      LICHT AN ", "Command2:      LICHT AUS "},
         [](const word_lookup& i) {
             // At the default level three variants are in use, the last three of the seven. With
             // KELVIN, LICHT, AN, AUS and the exit word that makes the 8 words of the summary. The
             // configuration has mixed case, the report and the lookup capitals.
             return join({header, {1, i("KELVIN")}, {3, i("KALVIN"), i("KELVINO"), i("KELVA")},
                          command_section({{1, {i("LICHT"), i("AN")}}, {2, {i("LICHT"), i("AUS")}}}), {0}, {0},
                          default_settings, {3}});
         }},
        {"all nine settings given",
         "__ROOMSIZE:\n0\n__NOISE:\nEXTREME\n__CONFIRMTIME:\nPARALYZED\n__CONFIRMSOUND:\nNO\n__EXECSOUND:\nNO\n"
         "__DYNAMIC:\nOFF\n__SPEAKERQUALITY_COMMANDS:\nEXACT\n__SPEAKERQUALITY_ACTIVATION:\nEVERYTHING\n"
         "__DISPLAY:\nNOTHING\n__MAGIC WORD:\nKELVIN\n__COMMAND1:\nLICHT AN\n",
         {},
         0,
         7,
         {"0", "EXTREME", "PARALYZED", "NO", "NO", "OFF", "EXACT", "EVERYTHING", "NOTHING"},
         {"MagicWord:  KELVIN", "Command1:      LICHT AN "},
         [](const word_lookup& i) {
             // All nine settings differ from the defaults: room size 0 gives -24, EXTREME 8,
             // PARALYZED 20, both NO 0, OFF 128, EXACT 6, EVERYTHING 0 and NOTHING 0.
             return join({header, {1, i("KELVIN")}, {3, i("KALVIN"), i("KELVINO"), i("KELVA")},
                          command_section({{1, {i("LICHT"), i("AN")}}}), {0}, {0},
                          {-24, 8, 20, 0, 0, 128, 6, 0, 0}, {3}});
         }},
        {"two magic words, fuzzy level 7",
         "__MAGIC WORD:\nKELVIN\nHALLO\n__COMMAND1:\nLICHT AN\n",
         {"-z", "7"},
         7,
         19 - 7,
         default_values,
         {"MagicWord:  KELVIN", "Command1:      LICHT AN "},
         [](const word_lookup& i) {
             // Level 7 brings in all seven variants of both words, but a group holds at most five.
             // Two magic words, 14 variants, LICHT, AN and the exit word are 19; the summary shows
             // this less the level given, 12. The information text names only the first magic
             // word.
             return join({header, {2, i("KELVIN"), i("HALLO")},
                          {5, i("KELWIN"), i("KELVEN"), i("HELVIN"), i("KEVIN"), i("KALVIN")},
                          {5, i("HALO"), i("HALLU"), i("HELLO"), i("HULLO"), i("HALLE")},
                          command_section({{1, {i("LICHT"), i("AN")}}}), {0}, {0}, default_settings, {7}});
         }},
        {"an extension alone and two commands sharing it",
         "__MAGIC WORD:\nKELVIN\n__COMMAND1:\nZAHL\n__COMMAND2:\nLICHT AN\n__COMMAND3:\nSTUFE ZAHL\n",
         {},
         0,
         11,
         default_values,
         {"MagicWord:  KELVIN", "Command1:      ZAHL ", "Command2:      LICHT AN ", "Command3:      STUFE ZAHL "},
         [](const word_lookup& i) {
             // Commands 1 and 3 hold fillers in the command section, and each has its own group
             // after it, with positions 0 and 2. STUFE stands before the extension, so the count
             // there is 1. The extension itself is written once for both.
             return join({header, {1, i("KELVIN")}, {3, i("KALVIN"), i("KELVINO"), i("KELVA")},
                          command_section({{1, {empty}}, {2, {i("LICHT"), i("AN")}}, {3, {empty, empty}}}),
                          {2, 0, 256, 0, 256, empty, empty, empty, empty, 2, 256, 1, i("STUFE"), 256, empty, empty,
                           empty},
                          {1, 256, 3},
                          // pairs in ascending word index order
                          [&] {
                              // The map sorts by word index, which depends on the run, so the
                              // values are listed in the order of their indices and not as 1, 2, 3
                              // by assumption.
                              std::map<std::int32_t, std::int32_t> pairs = {
                                  {i("EINS"), 1}, {i("ZWEI"), 2}, {i("DREI"), 3}};
                              std::vector<std::int32_t> words;
                              for (const auto& p : pairs) words.push_back(p.first);
                              for (const auto& p : pairs) words.push_back(p.second);
                              return words;
                          }(),
                          default_settings, {3}});
         }},
        {"a command equal to a variant needs the second grammar pass",
         "__MAGIC WORD:\nKELVIN\n__COMMAND1:\nKELVA\n__COMMAND2:\nLICHT AN\n",
         {},
         0,
         7,
         default_values,
         {"MagicWord:  KELVIN", "Command1:      KELVA ", "Command2:      LICHT AN "},
         [](const word_lookup& i) {
             // KELVA is now a command, so it leaves the variant group, which drops from three to
             // two. It still counts once among the 7 words used.
             return join({header, {1, i("KELVIN")}, {2, i("KALVIN"), i("KELVINO")},
                          command_section({{1, {i("KELVA")}}, {2, {i("LICHT"), i("AN")}}}), {0}, {0},
                          default_settings, {3}});
         }},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string work = fresh_directory("device-run");
        write_file(work + "/device.cfg", c.config);
        std::vector<std::string> args = {"-d", *kit_, "-c", "device.cfg", "-s", "SD"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        program_result run = run_program(QV_COMPILER, args, work);
        // Stops here on a failed run, because the checks below read files that only a complete run
        // leaves.
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        // The spelling of the last line is part of the expected output and must match the
        // program's letter for letter.
        const std::string summary = "\n " + std::to_string(c.words_used) + " words used.\n Fuzzy parameter: " +
                                    std::to_string(c.fuzzy_given) +
                                    "\n\n QuorvelCompiler has been sucessfully ended\n";
        EXPECT_NE(run.out.find(summary), std::string::npos) << run.out;

        const std::string card = work + "/SD/";
        std::set<std::string> files;
        for (const auto& entry : fs::directory_iterator(card)) files.insert(entry.path().filename().string());
        // Compares the whole directory, 21 names, so a surplus entry such as a staging directory
        // left behind fails just as a missing file does.
        EXPECT_EQ(files, (std::set<std::string>{"boot5500.bin", "boot5501.bin", "boot5502.bin", "boot5503.bin",
                                                "boot5505.bin", "boot5506.bin", "boot5507.bin", "boot5508.bin",
                                                "boot5509.bin", "boot5510.bin", "boot5511.bin", "boot5512.bin",
                                                "boot5513.bin", "boot5516.bin", "boot5517.bin", "boot5518.bin",
                                                "boot5519.bin", "boot5520.bin", "boot5521.bin", "boot5523.bin",
                                                "boot5524.bin"}));
        for (const auto& [from, to] : card_copies) {
            const std::string copied = read_file(card + to);
            EXPECT_EQ(copied.substr(0, copy_bytes(from).size()), copy_bytes(from)) << to;
            // "boot5500.bin" has the information text after the copied bytes, so only its
            // beginning is compared above; the other seven must match to the last byte.
            if (std::string(to) != "boot5500.bin") {
                EXPECT_EQ(copied, copy_bytes(from)) << to;
            }
        }

        std::string text = read_file(card + "boot5500.bin").substr(copy_bytes("LNG-0.bin").size());
        const std::string label = text_mode("   compiled  : ");
        const std::size_t at = text.find(label);
        ASSERT_NE(at, std::string::npos) << text;
        // A stamp has 24 characters and a line end, which is two bytes long on Windows.
        const std::size_t stamp_size = 24 + text_mode("\n").size();
        EXPECT_TRUE(is_calendar_stamp(text.substr(at + label.size(), stamp_size)))
            << text;
        // Once its form is checked, the stamp is cut out, as it changes with each run; the rest
        // can then be compared as a whole.
        text.erase(at + label.size(), stamp_size);
        EXPECT_EQ(text, information_text(c.fuzzy_given, c.setting_values, c.recognition));

        EXPECT_EQ(read_file(card + "boot5521.bin"), table_bytes(c.table(word_index_of(card))));
    }
}

// What the user sees when the card directory cannot be made: error 10 before
// the network compiler runs. (Files the card refuses are tested with the
// driver's card hooks: a run writes into a staging directory first.)
TEST_F(SdCardRun, UnmakeableCardDirectoryIsError10) {
    const std::string work = fresh_directory("device-run-failure");
    write_file(work + "/device.cfg", "__MAGIC WORD:\nKELVIN\n__COMMAND1:\nLICHT AN\n");
    // A regular file stands where the parent of the card directory would have to be, so "file/SD"
    // cannot be created.
    write_file(work + "/file", "not a directory");
    program_result run = run_program(QV_COMPILER, {"-d", *kit_, "-c", "device.cfg", "-s", "file/SD"}, work);
    EXPECT_EQ(run.status, 10);
    const std::string block = error_block(" Couldnot make dirfile/SD/or no access rights, needed for Quorvel", 10);
    // Guards the subtraction below: with shorter output the unsigned difference would wrap around
    // and substr would throw.
    ASSERT_GE(run.out.size(), block.size());
    EXPECT_EQ(run.out.substr(run.out.size() - block.size()), block);
    EXPECT_EQ(run.out.find("Language files"), std::string::npos);
}

}  // namespace
