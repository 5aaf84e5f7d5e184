// The card decoder on the sample card, on spoiled copies of it and on cards
// cut short: a clean card_error naming the file, never a read out of bounds.
#include <gtest/gtest.h>

#include "inspect/show.h"
#include "tests/inspect/inspect_test_support.h"

using namespace inspect_test;

namespace {

// The files of the sample configuration's card, compiled in this process.
inspect::card_bytes sample_card_files() {
    std::string dir = fresh_directory("sample");
    inspect::compile_result result =
        inspect::compile_card(QV_SOURCE_ROOT "/examples/example.cfg", sample_kit, dir + "/SD");
    // An EXPECT because an ASSERT cannot be used in a function that returns a value. After a
    // failed compilation the function goes on and returns whatever files exist.
    EXPECT_EQ(result.status, 0) << result.output;
    inspect::card_bytes files;
    // A file the compiler did not write is left out of the map instead of being entered empty; the
    // decoder tells a missing file from a short one.
    for (const auto& name : inspect::card_file_names())
        if (file_exists(dir + "/SD/" + name)) files[name] = read_file(dir + "/SD/" + name);
    return files;
}

// The index counts 16-bit words, not bytes, and the low byte goes first. Writing 65000 (0xFDE8) at
// index 8 puts E8 into byte 16 and FD into byte 17. The word must already exist, as the string is
// not extended.
void put_word(std::string& bytes, std::size_t index, std::uint16_t value) {
    bytes[2 * index] = static_cast<char>(value & 0xFF);
    bytes[2 * index + 1] = static_cast<char>(value >> 8);
}
std::uint16_t get_word(const std::string& bytes, std::size_t index) {
    // Without the casts to unsigned char, a byte from 0x80 up could be negative where char is
    // signed and would fill the upper bits of the result with ones.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[2 * index]) |
                                      static_cast<unsigned char>(bytes[2 * index + 1]) << 8);
}

// Only card_error is turned into text. Any other exception leaves this function and fails the
// calling test, which the truncation test relies on.
std::string decode_error(const inspect::card_bytes& files) {
    try {
        inspect::decode_card(files);
    } catch (const inspect::card_error& error) {
        return error.what();
    }
    return "(decoded)";
}

}  // namespace

TEST(CardDecoder, SampleCardDescribed) {
    inspect::card card = inspect::decode_card(sample_card_files());
    nlohmann::json d = inspect::describe_card(card);
    std::vector<std::string> settings;
    for (const auto& s : d["settings"]) settings.push_back(s["value"]);
    EXPECT_EQ(settings, (std::vector<std::string>{"5", "TALKING", "MODERATE", "YES", "NO", "MEDIUM", "LOW", "HIGH",
                                                   "STANDARD"}));
    EXPECT_EQ(d["fuzzy"], 3);
    ASSERT_EQ(d["magic_words"].size(), 1u);
    EXPECT_EQ(d["magic_words"][0]["word"], "HAUSGEIST");
    EXPECT_EQ(d["magic_words"][0]["variants"], nlohmann::json({"HAUSGEIZ", "HAUSMEISTER", "RAUSGEIST"}));
    ASSERT_EQ(d["commands"].size(), 12u);
    EXPECT_EQ(d["commands"][0], nlohmann::json({{"slot", 1}, {"words", {"LICHT", "IM", "WOHNZIMMER", "AN"}}}));
    // The extension takes one place among the words. It is at index 2 here, and its place is given
    // as 3 because places count from one, as slots do.
    EXPECT_EQ(d["commands"][6]["words"], nlohmann::json({"HEIZUNG", "AUF", "<extension 256>", "GRAD"}));
    EXPECT_EQ(d["commands"][6]["extension"], nlohmann::json({{"number", 256}, {"place", 3}}));
    ASSERT_EQ(d["extensions"].size(), 1u);
    // The number of values is taken from the kit's source, so adding a number word there needs no
    // change here.
    EXPECT_EQ(d["extensions"][0]["values"].size(), zahl_values().size());
    EXPECT_EQ(d["network"]["words"], card.words.size());
    EXPECT_EQ(d["network"]["entries"], card.net.entries.size());
    ASSERT_TRUE(d["information"].is_string());
    EXPECT_NE(d["information"].get<std::string>().find("  MagicWord:  HAUSGEIST\n"), std::string::npos);
}

// Cut short at every length, the files whose size the decoder can check
// always give a card_error; the others decode or fail, never crash.
TEST(CardDecoder, EveryTruncationIsACleanError) {
    const inspect::card_bytes whole = sample_card_files();
    for (const std::string name : {"boot5501.bin", "boot5521.bin", "boot5503.bin", "boot5516.bin"}) {
        SCOPED_TRACE(name);
        // Stops one byte short of the full size, since the complete file decodes.
        for (std::size_t length = 0; length < whole.at(name).size(); ++length) {
            inspect::card_bytes files = whole;
            files[name].resize(length);
            EXPECT_THROW(inspect::decode_card(files), inspect::card_error) << length;
        }
    }
    for (const std::string name : {"boot5502.bin", "boot5500.bin"}) {
        // Steps of 7 bytes try odd and even lengths alike without decoding the card for every
        // length.
        for (std::size_t length = 0; length < whole.at(name).size(); length += 7) {
            inspect::card_bytes files = whole;
            files[name].resize(length);
            // The result is dropped on purpose: a shorter word list or information text may still
            // decode, and only an exception other than card_error fails here.
            decode_error(files);
        }
    }
}

TEST(CardDecoder, SpoiledCardsNameFileAndFault) {
    const inspect::card_bytes whole = sample_card_files();
    // Word 2 of the network file is its entry count. It is read from the card so that the expected
    // message follows the sample.
    const std::size_t entries = get_word(whole.at("boot5501.bin"), 2);
    // Offsets in the network file count from the word after the leading length word, hence the 1
    // added. The block found there starts with the triphone, and its third word is the first
    // successor, which the cases below overwrite.
    const std::size_t entry0 = 1 + get_word(whole.at("boot5501.bin"), 8);  // word index of entry 0's block
    struct spoiled {
        std::function<void(inspect::card_bytes&)> spoil;
        std::string message;
    };
    // The counts written out here (195 triphones, 2825 words, 60 words in the list) belong to the
    // sample card and change with the sample configuration or kit. They fit together: 2825 words
    // are 5650 bytes, so one added byte makes 5651. An offset of 65000 is reported as word 65001
    // because of the leading length word.
    const std::vector<spoiled> cases = {
        {[](auto& f) { f.erase("boot5501.bin"); }, "boot5501.bin: is missing"},
        {[](auto& f) { f.erase("boot5502.bin"); }, "boot5502.bin: is missing"},
        {[](auto& f) { f.erase("boot5521.bin"); }, "boot5521.bin: is missing"},
        {[&](auto& f) { put_word(f["boot5501.bin"], entry0 + 2, 60000); },
         "boot5501.bin: entry 0 lists entry 60000, but the network has " + std::to_string(entries) + " entries"},
        {[&](auto& f) { put_word(f["boot5501.bin"], entry0, 9999); },
         "boot5501.bin: entry 0 uses triphone 9999, but the network has 195 triphones"},
        {[&](auto& f) { put_word(f["boot5501.bin"], 8, 65000); },
         "boot5501.bin: ends after 2825 words, before the triphone of entry 0 (word 65001)"},
        {[](auto& f) { f["boot5501.bin"] += '\0'; },
         "boot5501.bin: has 5651 bytes, not a whole number of 16-bit words"},
        {[](auto& f) { f["boot5502.bin"] += "EXTRA\n"; },
         "boot5501.bin: counts 60 words, but the word list boot5502.bin has 61"},
        {[](auto& f) { put_word(f["boot5521.bin"], 0, 41); },
         "boot5521.bin: has 41 command entries in its header, not 40"},
        {[](auto& f) { f["boot5521.bin"] += std::string(2, '\0'); },
         "boot5521.bin: has 1 word after the fuzzy level"},
        {[](auto& f) { put_word(f["boot5521.bin"], 6, 3); },
         "boot5521.bin: lists 3 magic words, more than two"},
        {[](auto& f) { f["boot5516.bin"][4] = 2; },
         "boot5516.bin: has a byte order flag that is neither 0 nor 1"},
    };
    for (const auto& c : cases) {
        // Each case spoils its own copy, so that faults do not add up and hide one another.
        inspect::card_bytes files = whole;
        c.spoil(files);
        EXPECT_EQ(decode_error(files), c.message);
    }
}

// A card written most significant byte first (flag 0 in boot5516.bin)
// decodes to the same network.
TEST(CardDecoder, ByteOrderFromTheSwitchFile) {
    const inspect::card_bytes little = sample_card_files();
    inspect::card_bytes big = little;
    // Only these two files are swapped; the command table keeps its byte order whatever the flag
    // says.
    for (const std::string name : {"boot5501.bin", "boot5503.bin"})
        for (std::size_t i = 0; i + 1 < big[name].size(); i += 2) std::swap(big[name][i], big[name][i + 1]);
    // Byte 4 holds the flag. The swap and the flag must change together, or the words would be
    // read in the wrong order.
    big["boot5516.bin"][4] = 0;
    inspect::inspected_card a(inspect::decode_card(little)), b(inspect::decode_card(big));
    EXPECT_FALSE(b.decoded.little_endian);
    // Comparing the accepted phrases, not the bytes, shows that the whole network was read
    // correctly. The listing has no limit here, which needs a network without loops.
    EXPECT_EQ(accepted_set(a), accepted_set(b));
}

// A hostile network whose word leads back to where it started: the phrases
// are endless; counting says so and listing stops at its limit.
TEST(CardDecoder, LoopingNetworkIsEndless) {
    // Writes the words low byte first. This card has no boot5516.bin to state a byte order, and
    // the decoder then reads it in this order.
    auto words = [](std::initializer_list<std::uint16_t> list) {
        std::string bytes;
        for (std::uint16_t w : list) {
            bytes += static_cast<char>(w & 0xFF);
            bytes += static_cast<char>(w >> 8);
        }
        return bytes;
    };
    inspect::card_bytes files;
    // Words count from 0, so word 1 in the network below is A.
    files["boot5502.bin"] = "_SIL\nA\n";
    // length, models, E=1, W=2, S=1, T=1, start at 8, final at 11, entry 0 at 14:
    // start block 0 1 0, final block 0 1 0, entry 0: triphone 0, word end with
    // successor 0, word 1.
    files["boot5501.bin"] = words({18, 1, 1, 2, 1, 1, 8, 11, 14, 0, 1, 0, 0, 1, 0, 0, 0x8001, 0, 1});
    std::string table = words({40, 1, 5, 0, 0, 1, 0});
    // All 40 command entries stay zero. That is why the phrase tested at the end is accepted by
    // the network yet belongs to no slot.
    for (int i = 0; i < 40; ++i) table += words({0});
    table += words({0, 0, 65524, 4, 0, 1, 1, 6, 1, 3, 2, 3});
    files["boot5521.bin"] = table;
    inspect::inspected_card card(inspect::decode_card(files));
    EXPECT_TRUE(inspect::count_phrases(card.automaton).endless);
    // The limit is what ends this listing. The phrases come shortest first, one more A each time.
    auto listed = inspect::list_phrases(card.automaton, 3);
    EXPECT_EQ(listed, (std::vector<phrase>{{"A"}, {"A", "A"}, {"A", "A", "A"}}));
    // With no limit the listing could not end, so it is refused with an exception instead of being
    // started.
    EXPECT_THROW(inspect::list_phrases(card.automaton, std::nullopt), std::invalid_argument);
    // The phrase is given in lower case and reported in upper case.
    EXPECT_EQ(inspect::describe(inspect::test_phrase(card, "a a")),
              "A A: accepted by the network, but it is no command slot's phrase");
}
