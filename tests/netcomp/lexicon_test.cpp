// Pronunciation lexicon and phone set on builder-made kits: lookups, several
// pronunciations, shared word beginnings, letter codes, letter-to-sound
// rules, and damaged LNG-12.bin files that must fail cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "netcomp/lexicon.h"
#include "tests/netcomp/kit_runs.h"

namespace {

using namespace netcomp;

using namespace kit_runs;

// The sources of a kit of the two phones a (code 0) and b (code 1) with the
// given lexicon lines.
sources two_phone_sources(const std::string& dict) {
    sources s = example_sources();
    s["lexicon.dict"] = dict;
    s["phones.txt"] = "a b\n";
    s["model.cfg"] = "sets = 2\n";
    return s;
}

// One lexicon line: the word and its phones as a and b.
void add_dict_line(std::string& dict, const std::string& word, const phone_string& phones) {
    dict += word;
    for (std::uint8_t p : phones) dict += p ? " b" : " a";
    dict += '\n';
}

// Phones a 0, b 1. ABCE has three pronunciations; ABCD/ABCE and ONE/ONES
// share their beginnings (share bytes).
std::string plain_kit(const std::string& name, const std::string& letters = "") {
    sources s = two_phone_sources("ABCD a\nABCE b\nABCE a b\nABCE b a\nONE a\nONES b\n");
    if (!letters.empty()) s["letters.txt"] = letters;
    return build_language_kit(name, s);
}

// Letter-to-sound rules: z = "t s", o, t; e is spoken at the start of a word
// or after an unvoiced phone, silent otherwise; ' is silent. The lexicon
// stores ZOE as the rules' "t s o" plus an inserted e.
sources rule_sources() {
    sources s = example_sources();
    s["phones.txt"] = "t s o e tcl\n";
    s["letters.txt"] = "z o e t ' Z O E T\n";
    s["lexicon.dict"] = "ZOE t s o e\nTE t e\n";
    s["phoneset.txt"] = "t_s UNVOICED\no VOICED\ne VOICED\nt UNVOICED\n_ NO_ATTRIBUTE\n";
    s["rules.txt"] = "@against-rules\nz -> t_s\no -> o\ne prev1=# -> e\ne hist1=UNVOICED -> e\ne -> _\nt -> t\n' -> _\n";
    s["model.cfg"] = model_cfg(exact_tables());
    return s;
}

struct lookup_case {
    const char* word;
    int k;
    int result;
    phone_string phones;
};

void expect_lookups(pron_lexicon& lex, std::initializer_list<lookup_case> cases) {
    for (const lookup_case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " k=" + std::to_string(c.k));
        phone_string out{9, 9};
        EXPECT_EQ(lex_lookup(lex, c.word, c.k, out), c.result);
        EXPECT_EQ(out, c.phones);
    }
}

TEST(Lexicon, LookupsWithoutRules) {
    std::string kit = plain_kit("lex-plain");
    ASSERT_NE(read_file(kit + "LNG-12.bin").find('\xFD'), std::string::npos);   // ABCE takes "ABC" of ABCD
    pron_lexicon lex;
    ASSERT_EQ(lex_load(lex, kit, "", "", 2), 0);
    EXPECT_EQ(lex_phone_count(lex), 2);
    expect_lookups(lex, {
                            {"ABCD", 1, 0, {0}},
                            {"abce", 1, 0, {1}},       // lower case finds the upper-case entry
                            {"AbCe", 3, 0, {1, 0}},
                            {"ABCE", 4, 4, {}},        // no fourth: the (empty) rule transcription
                            {"ONES", 1, 0, {1}},
                            {"ONE", 1, 0, {0}},
                            {"ON", 1, 4, {}},
                            {"ONESS", 1, 4, {}},
                            {"ONE", 0, 0, {}},         // rule transcription only
                            {"ONE1", 1, 1, {}},        // '1' is no letter
                        });

    int count = -1;
    EXPECT_EQ(lex_count_pronunciations(lex, "abce", count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(lex_count_pronunciations(lex, "ABC", count), 0);
    EXPECT_EQ(count, 0);

    phone_string out;
    ASSERT_EQ(lex_lookup(lex, "ABCE", 1, out), 0);
    EXPECT_EQ(lex_next_pronunciation(lex, out), 0);
    EXPECT_EQ(out, (phone_string{0, 1}));
    EXPECT_EQ(lex_next_pronunciation(lex, out), 0);
    EXPECT_EQ(out, (phone_string{1, 0}));
    EXPECT_EQ(lex_next_pronunciation(lex, out), 4);
    EXPECT_EQ(out, phone_string{});
    // After a rule-only lookup the first lexicon entry comes next.
    ASSERT_EQ(lex_lookup(lex, "ABCE", 0, out), 0);
    EXPECT_EQ(lex_next_pronunciation(lex, out), 0);
    EXPECT_EQ(out, phone_string{1});

    pron_lexicon fresh;
    ASSERT_EQ(lex_load(fresh, kit, "", "", 2), 0);
    EXPECT_EQ(lex_next_pronunciation(fresh, out), 1);   // no current word
}

// A lexicon of several hundred entries: 150 words whose beginnings are
// shared, with one to three pronunciations each whose scripts keep bytes of
// the one before.
std::string checkpoint_word(int k) { return std::string("QU") + char('A' + k / 26) + char('A' + k % 26); }
phone_string checkpoint_pronunciation(int k, int j) {
    phone_string phones;
    for (int i = 0; i < 2 + (k + j) % 4; ++i) phones.push_back(static_cast<std::uint8_t>((k * 7 + j * 13) >> i & 1));
    return phones;
}
constexpr int checkpoint_words = 150;
sources checkpoint_sources(int words = checkpoint_words) {
    std::string dict;
    for (int k = words - 1; k >= 0; --k)   // the builder sorts the words
        for (int j = 0; j <= k % 3; ++j) add_dict_line(dict, checkpoint_word(k), checkpoint_pronunciation(k, j));
    return two_phone_sources(dict);
}

// Only every 64th entry is kept decoded: every word and pronunciation of the
// checkpoint lexicon, whose pronunciations of one word straddle those
// checkpoints, is found as written, and the words in between are not.
TEST(Lexicon, LookupsAcrossCheckpoints) {
    const auto word = checkpoint_word;
    const auto pronunciation = checkpoint_pronunciation;
    const int words = checkpoint_words;
    sources s = checkpoint_sources();
    std::string kit = build_language_kit("lex-checkpoints", s);
    pron_lexicon lex;
    ASSERT_EQ(lex_load(lex, kit, "", "", 2), 0);
    for (int k = words - 1; k >= 0; k -= 1) {
        SCOPED_TRACE(word(k));
        int count = -1;
        EXPECT_EQ(lex_count_pronunciations(lex, word(k), count), 0);
        EXPECT_EQ(count, k % 3 + 1);
        phone_string out;
        for (int j = 0; j <= k % 3; ++j) {
            EXPECT_EQ(lex_lookup(lex, word(k), j + 1, out), 0);
            EXPECT_EQ(out, pronunciation(k, j));
        }
        EXPECT_EQ(lex_lookup(lex, word(k), k % 3 + 2, out), 4);
        ASSERT_EQ(lex_lookup(lex, word(k), 1, out), 0);
        for (int j = 1; j <= k % 3; ++j) {
            EXPECT_EQ(lex_next_pronunciation(lex, out), 0);
            EXPECT_EQ(out, pronunciation(k, j));
        }
        EXPECT_EQ(lex_next_pronunciation(lex, out), 4);
        for (const std::string& missing : {word(k) + "A", word(k).substr(0, 3), word(k) + "Z"}) {
            EXPECT_EQ(lex_count_pronunciations(lex, missing, count), 0);
            EXPECT_EQ(count, 0) << missing;
        }
    }
}

// The compile step checks the scripts of the grammar's words, then looks
// them up in the same order and may drop the decoded entries between
// look-ups: the first entries the check found serve the look-ups that follow
// it, skipping words without an entry, and look-ups in another order or
// after the entries were dropped find the same pronunciations.
TEST(Lexicon, LookupsAfterTheScriptCheckAndAfterDroppingDecodedEntries) {
    const auto word = checkpoint_word;
    const auto pronunciation = checkpoint_pronunciation;
    std::string kit = build_language_kit("lex-remembered", checkpoint_sources());
    pron_lexicon lex;
    ASSERT_EQ(lex_load(lex, kit, "", "", 2), 0);
    // Grammar order: every 7th word from the back, with a silence word and
    // words without an entry among them.
    std::vector<std::string> words{"_SIL"};
    for (int k = checkpoint_words - 1; k >= 0; k -= 7) {
        words.push_back(word(k));
        if (k % 3 == 0) words.push_back(word(k) + "A");
    }
    ASSERT_TRUE(lex_scripts_intact(lex, words));
    const auto expect_word = [&](const std::string& w) {
        SCOPED_TRACE(w);
        phone_string out;
        if (w == "_SIL" || w.size() > 4) {
            EXPECT_EQ(lex_lookup(lex, w, 1, out), w == "_SIL" ? 1 : 4);
            return;
        }
        const int k = (w[2] - 'A') * 26 + (w[3] - 'A');
        for (int j = 0; j <= k % 3; ++j) {
            EXPECT_EQ(lex_lookup(lex, w, j + 1, out), 0);
            EXPECT_EQ(out, pronunciation(k, j));
        }
        ASSERT_EQ(lex_lookup(lex, w, 1, out), 0);
        for (int j = 1; j <= k % 3; ++j) {
            EXPECT_EQ(lex_next_pronunciation(lex, out), 0);
            EXPECT_EQ(out, pronunciation(k, j));
        }
        EXPECT_EQ(lex_next_pronunciation(lex, out), 4);
    };
    for (const std::string& w : words) expect_word(w);
    lex_release_decoded(lex);
    for (auto w = words.rbegin(); w != words.rend(); ++w) expect_word(*w);
    ASSERT_TRUE(lex_scripts_intact(lex, words));
    lex_release_decoded(lex);
    for (const std::string& w : words) expect_word(w);
}

// Long words and long scripts among short ones: most entries take 16 bytes
// and more of their own for the word and for the script, many 64 and more,
// so the load copies them in several pieces or walks them byte by byte,
// between short entries it walks in blocks; the checkpoints among them must
// hold every byte. Words of a group share a stem of up to 40 letters, and a
// word's second pronunciation keeps all of the first's script.
std::string long_word(int k) {
    std::string w;
    for (int i = 0; i < (k / 8) * 5 % 41; ++i) w += char('A' + (k / 8 + i) % 26);   // the group's stem
    w += char('A' + k / 26 % 26);
    w += char('A' + k % 26);
    const int own = k % 4 == 0 ? k % 5 : 15 + k * 7 % 25;
    for (int i = 0; i < own; ++i) w += char('A' + (k + 3 * i) % 26);
    return w;
}
phone_string long_pronunciation(int k, int j) {
    phone_string phones;
    const int count = k % 4 == 0 ? 1 + k % 3 : 9 + k * 13 % 9 + (k % 7 == 1 ? 40 : 0);
    for (int i = 0; i < count; ++i) phones.push_back(static_cast<std::uint8_t>((k + i * i) % 3 == 0));
    if (j > 0) phones.push_back(1);
    return phones;
}

TEST(Lexicon, LookupsOfLongWordsAndScripts) {
    constexpr int words = 500;
    std::string dict;
    for (int k = 0; k < words; ++k)
        for (int j = 0; j <= k % 2; ++j) add_dict_line(dict, long_word(k), long_pronunciation(k, j));
    std::string kit = build_language_kit("lex-long", two_phone_sources(dict));
    pron_lexicon lex;
    ASSERT_EQ(lex_load(lex, kit, "", "", 2), 0);
    for (int k = 0; k < words; ++k) {
        SCOPED_TRACE(long_word(k));
        phone_string out;
        for (int j = 0; j <= k % 2; ++j) {
            EXPECT_EQ(lex_lookup(lex, long_word(k), j + 1, out), 0);
            EXPECT_EQ(out, long_pronunciation(k, j));
        }
        EXPECT_EQ(lex_lookup(lex, long_word(k), k % 2 + 2, out), 4);
    }
}

// Words of every length from 1 to 20 letters, each with as many phones (a
// script of 2 to 40 bytes), looked up as written in the grammar: in upper,
// lower and mixed case (the upper case is taken 16 bytes at a time, the
// last group gathered from fewer), and with bytes that have no letter code
// (no rule transcription: the look-up fails). The scripts are checked and
// applied 16 bytes at a time, the last group counting only its own bytes.
std::string length_word(int n) {
    std::string w;
    for (int i = 0; i < n; ++i) w += char('A' + (n + 5 * i) % 26);
    return w;
}
phone_string length_pronunciation(int n) {
    phone_string phones;
    for (int i = 0; i < n; ++i) phones.push_back(static_cast<std::uint8_t>((n + i * i) % 3 == 0));
    return phones;
}

TEST(Lexicon, LookupsOfEveryLengthInAnyCase) {
    constexpr int longest = 20;
    std::string dict;
    for (int n = 1; n <= longest; ++n) add_dict_line(dict, length_word(n), length_pronunciation(n));
    std::string kit = build_language_kit("lex-lengths", two_phone_sources(dict));
    pron_lexicon lex;
    ASSERT_EQ(lex_load(lex, kit, "", "", 2), 0);
    std::vector<std::string> words;
    for (int n = 1; n <= longest; ++n) {
        std::string lower = length_word(n), mixed = length_word(n);
        for (std::size_t i = 0; i < lower.size(); ++i) {
            lower[i] = static_cast<char>(lower[i] - 'A' + 'a');
            if (i % 3 == 1) mixed[i] = lower[i];
        }
        words.insert(words.end(), {length_word(n), lower, mixed});
    }
    ASSERT_TRUE(lex_scripts_intact(lex, words));
    for (const std::string& w : words) {
        SCOPED_TRACE(w);
        phone_string out{9};
        EXPECT_EQ(lex_lookup(lex, w, 1, out), 0);
        EXPECT_EQ(out, length_pronunciation(static_cast<int>(w.size())));
        EXPECT_EQ(lex_lookup(lex, w, 2, out), 4);
        EXPECT_EQ(out, phone_string{});
    }
    // No entry (empty rule transcription), and bytes without a letter code
    // before, at and after the 16th.
    for (const std::string w : {"c", "Qz", "abcdefghijklmnopqrstuvwxy"}) {
        phone_string out{9};
        EXPECT_EQ(lex_lookup(lex, w, 1, out), 4) << w;
        EXPECT_EQ(out, phone_string{}) << w;
    }
    for (const std::string w : {"a-", "1", "abc'", "abcdefghijklmno1", "abcdefghijklmnopq r", "\xC4" "BC"}) {
        phone_string out{9};
        EXPECT_EQ(lex_lookup(lex, w, 1, out), 1) << w;
        EXPECT_EQ(out, phone_string{}) << w;
    }
}

// The script of a lone word of 20 phones (40 bytes, no keep count: the
// first entry) with one operation or phone byte spoilt at a time, in the
// first group of 16 bytes, at its end, in the second and in the last,
// shorter one: a phone past the list fails the script check and the look-up;
// a substitute or an insert past its place is complete as a script, and
// fails the look-up without rules (only insertions at most at the end fit).
TEST(Lexicon, SpoiltOperationsAnywhereInALongScript) {
    std::string dict;
    add_dict_line(dict, "ZZ", length_pronunciation(20));
    std::string kit = build_language_kit("lex-spoilt", two_phone_sources(dict));
    const std::string original = read_file(kit + "LNG-12.bin");
    // Byte count, separator, "ZZ", script head, 20 inserts.
    ASSERT_EQ(original.size(), 48u);
    ASSERT_EQ(static_cast<unsigned char>(original[7]), 0x80u + 40);
    struct spoilt {
        const char* name;
        std::size_t byte;   // into the script: 2 * phone for its operation, + 1 for its phone
        char value;
        bool complete;
    };
    const spoilt cases[] = {
        {"phone past the list, first", 1, '\x02', false},
        {"phone past the list, eighth", 15, '\x05', false},
        {"phone past the list, ninth", 17, '\x02', false},
        {"phone past the list, last", 39, '\xFE', false},
        {"substitute, first", 0, '\x40', true},
        {"substitute, twelfth", 22, '\x4B', true},
        {"delete, last", 38, '\x13', true},
        {"insert past its place, eighth", 14, '\x88', true},
        {"insert past its place, last", 38, '\x94', true},
    };
    for (const spoilt& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = original;
        bytes[8 + c.byte] = c.value;
        write_file(kit + "LNG-12.bin", bytes);
        pron_lexicon lex;
        ASSERT_EQ(lex_load(lex, kit, "", "", 2), 0);
        EXPECT_EQ(lex_scripts_intact(lex, {"zz"}), c.complete);
        phone_string out{9};
        EXPECT_EQ(lex_lookup(lex, "zz", 1, out), 1);
        EXPECT_EQ(out, phone_string{});
    }
    write_file(kit + "LNG-12.bin", original);
    pron_lexicon lex;
    ASSERT_EQ(lex_load(lex, kit, "", "", 2), 0);
    EXPECT_TRUE(lex_scripts_intact(lex, {"zz"}));
    phone_string out;
    EXPECT_EQ(lex_lookup(lex, "zz", 1, out), 0);
    EXPECT_EQ(out, length_pronunciation(20));
}

// Broken framing is found when a look-up walks the entry's segment, wherever
// the entry lies in it: near the start of a long segment (where the walk
// takes most entries a block of bytes at a time) and in its last entry
// (where it goes byte by byte). Every word of the checkpoint lexicon begins
// with "QU", so all its entries are one segment: the load succeeds, and
// every look-up fails as a damaged entry does. Its 150 words make a segment
// of 300 entries and some 3 KB; the first 60 alone make one of 120 entries
// and some 1.2 KB, small enough for its walk to decode its first block on
// the way, which damage after that block must not leave in use.
TEST(Lexicon, BrokenFramingFailsTheLookUpsOfItsSegment) {
    for (const int words : {checkpoint_words, 60}) {
        SCOPED_TRACE(std::to_string(words) + " words");
        std::string kit = build_language_kit("lex-framing-" + std::to_string(words), checkpoint_sources(words));
        const std::string original = read_file(kit + "LNG-12.bin");
        int entry_count = 0;
        for (int k = 0; k < words; ++k) entry_count += k % 3 + 1;
        // Entry starts: after each separator (data from byte 4, separator first).
        std::vector<std::size_t> starts;
        for (std::size_t i = 4; i < original.size(); ++i)
            if (static_cast<std::uint8_t>(original[i]) == 0xFF) starts.push_back(i + 1);
        ASSERT_EQ(starts.size(), static_cast<std::size_t>(entry_count));
        const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(original[i]); };
        const auto has_share = [&](std::size_t start) { return byte(start) >= 0x81 && byte(start) <= 0xFE; };
        const auto head_of = [&](std::size_t start) {
            std::size_t i = start + (has_share(start) ? 1 : 0);
            while (byte(i) < 0x80) ++i;
            return i;
        };
        // An entry with a share byte, a byte of its own word and a keep count.
        const auto suitable = [&](std::size_t start) {
            const std::size_t head = head_of(start);
            return has_share(start) && head > start + 1 && byte(head) > 0x81 && byte(head + 1) < 0x40;
        };
        std::size_t early = 0, last = 0;
        for (std::size_t e = 10; e < starts.size() && !early; ++e)
            if (suitable(starts[e])) early = starts[e];
        for (std::size_t e = starts.size() - 1; e > 0 && !last; --e)
            if (suitable(starts[e])) last = starts[e];
        ASSERT_TRUE(early && last);
        ASSERT_LT(original.size() - last, 64u);

        struct damage {
            const char* name;
            std::function<void(std::string& bytes, std::size_t start)> apply;
        };
        const damage cases[] = {
            {"share longer than the word before", [](std::string& b, std::size_t start) { b[start] = '\x81'; }},
            {"zero byte in the word", [](std::string& b, std::size_t start) { b[start + 1] = '\0'; }},
            {"no script head", [&](std::string& b, std::size_t start) { b[head_of(start)] = '\xFF'; }},
            {"script past the entry", [&](std::string& b, std::size_t start) { b[head_of(start)] = '\xFE'; }},
            {"keep count past the script before", [&](std::string& b, std::size_t start) { b[head_of(start) + 1] = '\x3F'; }},
        };
        for (std::size_t start : {early, last}) {
            for (const damage& d : cases) {
                SCOPED_TRACE(std::string(d.name) + (start == early ? ", early entry" : ", last entry"));
                std::string bytes = original;
                d.apply(bytes, start);
                write_file(kit + "LNG-12.bin", bytes);
                pron_lexicon lex;
                ASSERT_EQ(lex_load(lex, kit, "", "", 2), 0);
                int count = -1;
                EXPECT_EQ(lex_count_pronunciations(lex, checkpoint_word(0), count), 1);
                phone_string out{9};
                EXPECT_EQ(lex_lookup(lex, checkpoint_word(words - 1), 1, out), 1);
                EXPECT_EQ(out, phone_string{});
                EXPECT_FALSE(lex_scripts_intact(lex, {checkpoint_word(words / 2)}));
            }
        }
        write_file(kit + "LNG-12.bin", original);
        pron_lexicon lex;
        ASSERT_EQ(lex_load(lex, kit, "", "", 2), 0);
        EXPECT_TRUE(lex_scripts_intact(lex, {checkpoint_word(0), checkpoint_word(words / 2), checkpoint_word(words - 1)}));
    }
}

TEST(Lexicon, WideLettersAreStoredAsCodes) {
    sources s = two_phone_sources("\xC4X a\nAB b\nXA a b\n");
    s["letters.txt"] = "A B \xC4 X\n";
    std::string kit = build_language_kit("lex-wide", s);
    pron_lexicon lex;
    ASSERT_EQ(lex_load(lex, kit, "", "", 2), 0);
    EXPECT_EQ(lex.wide_letters, 1);
    expect_lookups(lex, {
                            {"\xC4X", 1, 0, {0}},
                            {"ab", 1, 0, {1}},
                            {"XA", 1, 0, {0, 1}},
                            {"\xC5X", 1, 1, {}},
                        });
    int count = -1;
    EXPECT_EQ(lex_count_pronunciations(lex, "\xC5X", count), 1);
}

TEST(Lexicon, LetterToSoundRules) {
    std::string kit = build_language_kit("lex-rules", rule_sources());
    pron_lexicon lex;
    ASSERT_EQ(lex_load(lex, kit, "", "", 0), 0);
    expect_lookups(lex, {
                            {"zoe", 0, 0, {0, 1, 2}},     // t_s gives two phones; e silent after o
                            {"ZOE", 1, 0, {0, 1, 2, 3}},  // the entry inserts e
                            {"e", 0, 0, {3}},             // one letter: nothing around it
                            {"te", 0, 0, {0, 3}},         // e after an unvoiced phone
                            {"t'o", 0, 0, {0, 2}},        // ' adds nothing
                            {"TOT", 1, 4, {0, 2, 0}},     // not in the lexicon: the rule transcription
                        });

    // Closure and burst for stop consonants of the rule transcription.
    pron_lexicon closure;
    ASSERT_EQ(lex_load(closure, kit, "", "", 1), 0);
    expect_lookups(closure, {{"to", 0, 0, {4, 0, 2}}});

    // Every letter needs its rule file; the apostrophe's is "up.olmdtpm".
    std::filesystem::remove(kit + "up.olmdtpm");
    pron_lexicon without;
    EXPECT_EQ(lex_load(without, kit, "", "", 0), 1);
    pron_lexicon no_rules;
    EXPECT_EQ(lex_load(no_rules, kit, "", "", 2), 0);   // not needed without the rules
}

// The rules through the program: lexicon mode 0, first lexicon pronunciation.
TEST(Lexicon, RulesThroughTheCompiler) {
    std::string kit = build_language_kit("lex-rules-run", rule_sources());
    run r = compile("lex-rules-run", kit, "start( _Entry ).\n_Entry ---> ZOE .\n",
                    {"", "1", "0", "0", "1", "0", "0", "0"});
    EXPECT_EQ(r.result.out, success);
    EXPECT_EQ(words_of(r.out_dir + "/boot5503.bin"), words({255, 0, 1, 2, 3}));
    // The rules cannot be asked for while lexicon mode switches them off.
    run refused = compile("lex-rules-refused", kit, "start( _Entry ).\n_Entry ---> ZOE .\n",
                          {"", "1", "1", "0", "1", "0", "0", "2"});
    EXPECT_EQ(refused.result.out, does_not_fit);
}

// Damaged LNG-12.bin files made from a builder-made one. Its data is
//   FF 'E' 'N' 'D' 82 80 03 FF 'O' 'N' 'E' 82 80 00 FF 'T' 'W' 'O' 84 80 01 81 02
// (23 bytes after the 32-bit byte count).
TEST(Lexicon, DamagedLexiconFailsCleanly) {
    sources s = example_sources();
    s["model.cfg"] = model_cfg(exact_tables());
    std::string kit = build_language_kit("lex-damaged", s);
    const std::string original = read_file(kit + "LNG-12.bin");
    ASSERT_EQ(original.size(), 27u);
    ASSERT_EQ(original.substr(4, 4), "\xFF" "END");

    struct damage {
        const char* name;
        std::size_t position;   // file offset (data byte + 4)
        std::string bytes;
        std::string expected;
    };
    const damage cases[] = {
        {"byte count past the file", 0, std::string("\x18\x00\x00\x00", 4), files_missing},
        {"entry without script head", 0, std::string("\x12\x00\x00\x00", 4), files_missing},
        {"script past its data", 0, std::string("\x16\x00\x00\x00", 4), files_missing},
        {"no separator first", 4, "A", files_missing},
        {"share longer than the word before", 12, "\xFB", files_missing},   // ONE becomes share 5 of END
        {"keep count past the script before", 9, "\x05", files_missing},
        {"insert without its phone", 22, "\x83", files_missing},
        {"zero byte in a word", 6, std::string("\x00", 1), files_missing},
        // Loads, but TWO's script inserts at position 5 of a 1-phone output.
        {"position past the phones", 25, "\x85", does_not_fit},
    };
    for (const damage& d : cases) {
        SCOPED_TRACE(d.name);
        std::string bytes = original;
        bytes.replace(d.position, d.bytes.size(), d.bytes);
        if (std::string(d.name) == "insert without its phone") bytes.replace(0, 4, std::string("\x16\x00\x00\x00", 4));
        write_file(kit + "LNG-12.bin", bytes);
        run r = compile("lex-damaged", kit, example_grammar);
        EXPECT_EQ(r.result.out, d.expected);
        EXPECT_EQ(r.result.status, 1);
    }

    // A keep count that fits: TWO's script becomes the first 2 bytes of ONE's
    // (insert o at 0) and "insert u at 1": TWO = o u.
    std::string kept = original;
    kept.replace(22, 4, std::string("\x83\x02\x81\x02", 4));
    write_file(kit + "LNG-12.bin", kept);
    run r = compile("lex-kept", kit, example_grammar);
    EXPECT_EQ(r.result.out, success);
    EXPECT_EQ(words_of(r.out_dir + "/boot5503.bin"), words({255, 0, 3, 0, 2}));
}

// The framing of an entry is checked once a look-up needs its segment, the
// operations of a script once a grammar names its word. Damage to the script
// of a word the grammar names ends the run as a damaged lexicon always did
// ("Files missing", before any line of the compile); the same damage in a
// word it does not name leaves that run alone. END, ONE and TWO share no
// letters, so each entry is a segment of its own: broken framing of TWO
// fails the look-ups that need TWO's segment, which is the last one, so the
// search for the grammar's silence word _SIL (after every letter) needs it
// too, and every run ends. The data is that of DamagedLexiconFailsCleanly:
//   FF 'E' 'N' 'D' 82 80 03 FF 'O' 'N' 'E' 82 80 00 FF 'T' 'W' 'O' 84 80 01 81 02
TEST(Lexicon, DamagedScriptMattersOnlyToTheWordsOfTheGrammar) {
    sources s = example_sources();
    s["model.cfg"] = model_cfg(exact_tables());
    std::string kit = build_language_kit("lex-named", s);
    const std::string original = read_file(kit + "LNG-12.bin");
    ASSERT_EQ(original.size(), 27u);

    const std::string with_two = "start( _Entry ).\n_Entry ---> TWO END .\n";
    const std::string without_two = "start( _Entry ).\n_Entry ---> ONE END .\n";
    struct damage {
        const char* name;
        std::size_t position;   // file offset (data byte + 4)
        std::string bytes;
        std::string damaged_word;
        bool framing = false;   // the segment of the damaged word is unreadable
    };
    const damage cases[] = {
        {"phone code past the phone list", 24, "\x04", "TWO"},   // TWO: insert phone 4 of o t u e
        {"phone byte missing", 22, "\x83", "TWO"},                // TWO: 80 01 81, the last insert without phone
        {"substitute without phone", 22, "\x83\x80\x01\x40", "TWO"},   // TWO: 80 01 40
        {"phone code far past the list", 17, "\xFE", "ONE"},     // ONE: insert phone 254
        {"zero byte in a word", 20, std::string("\x00", 1), "TWO", true},
        {"script past its entry", 22, "\x86", "TWO", true},
    };
    for (const damage& d : cases) {
        SCOPED_TRACE(d.name);
        std::string bytes = original;
        bytes.replace(d.position, d.bytes.size(), d.bytes);
        write_file(kit + "LNG-12.bin", bytes);
        pron_lexicon lex;
        const std::string word = d.damaged_word;
        ASSERT_EQ(lex_load(lex, kit, "", "", 2), 0);
        phone_string out{9};
        EXPECT_EQ(lex_lookup(lex, word, 1, out), 1);
        EXPECT_EQ(out, phone_string{});
        ASSERT_EQ(lex_lookup(lex, word, 0, out), 0);
        EXPECT_EQ(lex_next_pronunciation(lex, out), 1);
        EXPECT_EQ(lex_lookup(lex, "END", 1, out), 0);
        EXPECT_EQ(out, phone_string{3});
        EXPECT_FALSE(lex_scripts_intact(lex, {"end", word}));
        // FOUR would lie between END and ONE: ONE's anchor tells it is not
        // there, and no search goes near TWO.
        EXPECT_TRUE(lex_scripts_intact(lex, {"end", "four"}));
        const std::string named = word == "ONE" ? example_grammar : with_two;
        const std::string unnamed = word == "ONE" ? with_two : without_two;
        run r = compile("lex-named", kit, named);
        EXPECT_EQ(r.result.out, files_missing);
        EXPECT_EQ(r.result.status, 1);
        EXPECT_TRUE(std::filesystem::is_empty(r.out_dir));
        EXPECT_EQ(lex_scripts_intact(lex, {"end", "_sil"}), !d.framing);
        run other = compile("lex-unnamed", kit, unnamed);
        EXPECT_EQ(other.result.out, d.framing ? files_missing : success);
        EXPECT_EQ(other.result.status, d.framing ? 1 : 0);
    }
}

// A lexicon of several segments: six groups of words with first letters of
// their own (B, D, F, H, J, L), each sharing its first two letters within
// the group, and the one-letter word C with three entries between B and D.
// Every group's first entry shares nothing with the one before, so it begins
// a segment, and so does each entry of C (a share of one letter is never
// written). Every pronunciation begins "o t t o", so every script after the
// first keeps bytes of the one before: one keep chain through all segments.
constexpr int segment_groups = 6, segment_group_words = 70;
std::string segment_word(int g, int i) {
    return std::string(1, char('B' + 2 * g)) + "Q" + char('A' + i / 26) + char('A' + i % 26);
}
phone_string segment_pronunciation(int g, int i) {
    phone_string phones{0, 1, 1, 0};
    for (int j = 0; j <= (g + i) % 3; ++j) phones.push_back(static_cast<std::uint8_t>((g * 5 + i * 3 + j) % 4));
    return phones;
}
const std::vector<phone_string> one_letter_pronunciations = {{0, 1, 1, 0, 2}, {0, 1, 1, 0, 3}, {0, 1, 1, 0, 2, 2}};
// Entry number of word i of group g in file order.
std::size_t segment_entry(int g, int i) { return g * segment_group_words + (g > 0 ? 3 : 0) + i; }

std::string segment_kit(const std::string& name) {
    std::string dict, words;
    const char* const phone_names[] = {"o", "t", "u", "e"};
    const auto line = [&](const std::string& word, const phone_string& phones) {
        dict += word;
        for (std::uint8_t p : phones) dict += std::string(" ") + phone_names[p];
        dict += '\n';
    };
    for (int g = 0; g < segment_groups; ++g)
        for (int i = 0; i < segment_group_words; ++i) {
            line(segment_word(g, i), segment_pronunciation(g, i));
            words += segment_word(g, i) + "\n";
        }
    for (const phone_string& phones : one_letter_pronunciations) line("C", phones);
    sources s = example_sources();
    s["words.txt"] = words + "C\n";
    s["lexicon.dict"] = dict;
    s["model.cfg"] = model_cfg(exact_tables());
    return build_language_kit(name, s);
}

// Where the entries of an LNG-12.bin start, and where their script heads are.
struct entry_layout {
    std::vector<std::size_t> starts, heads;
};
entry_layout layout_of(const std::string& file) {
    entry_layout l;
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(file[i]); };
    for (std::size_t i = 4; i + 1 < file.size(); ++i)
        if (byte(i) == 0xFF) {
            l.starts.push_back(i + 1);
            std::size_t h = i + 1 + (byte(i + 1) >= 0x81 && byte(i + 1) <= 0xFE ? 1 : 0);
            while (h < file.size() && byte(h) < 0x80) ++h;
            l.heads.push_back(h);
        }
    return l;
}

// Every word and pronunciation is found as written, looked up first thing
// after a load (its scripts resolved through every segment before it) and
// after the look-ups of the words after it; the three entries of C, each an
// anchor, count and follow one another; the words between are not found.
TEST(Lexicon, LookupsAcrossSegmentsAndKeepChains) {
    const std::string kit = segment_kit("lex-segments");
    const std::string file = read_file(kit + "LNG-12.bin");
    const entry_layout l = layout_of(file);
    ASSERT_EQ(l.starts.size(), std::size_t{segment_groups * segment_group_words + 3});
    std::size_t anchors = 0, kept = 0;
    for (std::size_t e = 0; e < l.starts.size(); ++e) {
        const auto first = static_cast<std::uint8_t>(file[l.starts[e]]);
        anchors += first < 0x81;
        kept += static_cast<std::uint8_t>(file[l.heads[e] + 1]) < 0x40;
    }
    EXPECT_EQ(anchors, std::size_t{segment_groups + 3});
    EXPECT_EQ(kept, l.starts.size() - 1);   // all but the first keep bytes

    const auto check_word = [&](pron_lexicon& lex, const std::string& word, const std::vector<phone_string>& all) {
        SCOPED_TRACE(word);
        int count = -1;
        EXPECT_EQ(lex_count_pronunciations(lex, word, count), 0);
        EXPECT_EQ(count, static_cast<int>(all.size()));
        phone_string out;
        for (std::size_t k = all.size(); k >= 1; --k) {
            EXPECT_EQ(lex_lookup(lex, word, static_cast<int>(k), out), 0);
            EXPECT_EQ(out, all[k - 1]);
        }
        EXPECT_EQ(lex_lookup(lex, word, static_cast<int>(all.size()) + 1, out), 4);
        ASSERT_EQ(lex_lookup(lex, word, 0, out), 0);
        for (const phone_string& phones : all) {
            EXPECT_EQ(lex_next_pronunciation(lex, out), 0);
            EXPECT_EQ(out, phones);
        }
        EXPECT_EQ(lex_next_pronunciation(lex, out), 4);
        for (const std::string& missing : {word + "A", word.substr(0, word.size() - 1), word + "Z"}) {
            EXPECT_EQ(lex_count_pronunciations(lex, missing, count), 0);
            EXPECT_EQ(count, 0) << missing;
        }
    };
    pron_lexicon warm;
    ASSERT_EQ(lex_load(warm, kit, "", "", 2), 0);
    check_word(warm, "C", one_letter_pronunciations);
    for (int g = segment_groups - 1; g >= 0; --g)
        for (int i = segment_group_words - 1; i >= 0; --i) {
            const std::vector<phone_string> all{segment_pronunciation(g, i)};
            pron_lexicon cold;
            ASSERT_EQ(lex_load(cold, kit, "", "", 2), 0);
            check_word(cold, segment_word(g, i), all);
            check_word(warm, segment_word(g, i), all);
        }
    pron_lexicon cold;
    ASSERT_EQ(lex_load(cold, kit, "", "", 2), 0);
    check_word(cold, "C", one_letter_pronunciations);
}

// Broken framing fails the look-ups that need its segment: those of the
// words in it, and those whose keep chain runs through it. A grammar naming
// such a word ends as a damaged lexicon does ("Files missing"); damage in a
// segment after the word's, which its look-ups never need, leaves the run
// alone. The grammar names HQBE (group 3, the H words); its scripts keep
// bytes through every segment before it.
TEST(Lexicon, DamageMattersOnlyToTheSegmentsALookUpNeeds) {
    const std::string kit = segment_kit("lex-segment-damage");
    const std::string original = read_file(kit + "LNG-12.bin");
    const entry_layout l = layout_of(original);
    const std::string word = segment_word(3, 30);
    const std::string grammar = "start( _Entry ).\n_Entry ---> " + word + " .\n";

    enum where { own_segment, chain_segment, later_segment };
    const auto entry_of = [&](where w, int i) {
        return segment_entry(w == own_segment ? 3 : w == chain_segment ? 1 : 4, i);
    };
    struct damage {
        const char* name;
        std::function<void(std::string& bytes, std::size_t entry)> apply;
        int entry_in_group;   // 0: the group's anchor
    };
    const damage damages[] = {
        {"share longer than the word before", [&](std::string& b, std::size_t e) { b[l.starts[e]] = '\x81'; }, 50},
        {"zero byte in the word", [&](std::string& b, std::size_t e) { b[l.starts[e] + 1] = '\0'; }, 50},
        {"script past the entry", [&](std::string& b, std::size_t e) { b[l.heads[e]] = '\xFE'; }, 50},
        {"keep count past the script before", [&](std::string& b, std::size_t e) { b[l.heads[e] + 1] = '\x3F'; }, 50},
        {"anchor's keep count past the script before",
         [&](std::string& b, std::size_t e) { b[l.heads[e] + 1] = '\x3F'; }, 0},
    };
    for (const damage& d : damages) {
        for (where w : {own_segment, chain_segment, later_segment}) {
            SCOPED_TRACE(std::string(d.name) + (w == own_segment     ? ", the word's segment"
                                                : w == chain_segment ? ", a segment of its keep chain"
                                                                     : ", a later segment"));
            const std::size_t e = entry_of(w, d.entry_in_group);
            std::string bytes = original;
            d.apply(bytes, e);
            write_file(kit + "LNG-12.bin", bytes);
            const bool fails = w != later_segment;
            pron_lexicon lex;
            ASSERT_EQ(lex_load(lex, kit, "", "", 2), 0);
            EXPECT_EQ(lex_scripts_intact(lex, {word}), !fails);
            phone_string out;
            EXPECT_EQ(lex_lookup(lex, word, 1, out), fails ? 1 : 0);
            if (!fails) {
                EXPECT_EQ(out, segment_pronunciation(3, 30));
            }
            run r = compile("lex-segment-damage", kit, grammar);
            EXPECT_EQ(r.result.out, fails ? files_missing : success);
            EXPECT_EQ(r.result.status, fails ? 1 : 0);
        }
    }
    write_file(kit + "LNG-12.bin", original);
}

// Every phone the lexicon or the rules give must be named by LNG-13.bin;
// otherwise the boundary phone "sp" (code = number of names) or nothing would
// stand in its place. The example lexicon uses the codes 0 to 3 of "o t u e";
// END is "e". The rules' phones are checked at load, the lexicon's when a
// grammar names their word.
TEST(Lexicon, PhoneListMustNameEveryPhone) {
    struct phone_case {
        const char* name;
        sources kit;
        std::function<void(const std::string& kit)> damage;
        std::string lexicon_mode;
        bool loads;   // the lexicon loads, a lookup of END fails
    };
    const auto remove_list = [](const std::string& kit) { std::filesystem::remove(kit + "LNG-13.bin"); };
    const auto empty_list = [](const std::string& kit) { write_file(kit + "LNG-13.bin", ""); };
    const auto short_list = [](const std::string& kit) { write_file(kit + "LNG-13.bin", "o\nt\nu\n"); };
    sources rules_without_closure = rule_sources();
    rules_without_closure["phones.txt"] = "t s o e\n";   // closures (mode 1) need "tcl" as well
    const phone_case cases[] = {
        {"lexicon, phone list missing", example_sources(), remove_list, "2", true},
        {"lexicon, phone list empty", example_sources(), empty_list, "2", true},
        {"lexicon, phone list one short", example_sources(), short_list, "2", true},
        {"rules, phone list lacks a closure", rules_without_closure, [](const std::string&) {}, "1", false},
        {"rules, phone list lacks a rule phone", rule_sources(),
         [](const std::string& kit) { write_file(kit + "LNG-13.bin", "t\ns\no\ntcl\n"); }, "1", false},
    };
    for (const phone_case& c : cases) {
        SCOPED_TRACE(c.name);
        sources s = c.kit;
        s["model.cfg"] = model_cfg(exact_tables());
        std::string kit = build_language_kit("lex-phones", s);
        c.damage(kit);
        pron_lexicon lex;
        EXPECT_EQ(lex_load(lex, kit, "", "", std::stoi(c.lexicon_mode)), c.loads ? 0 : 1);
        if (c.loads) {
            phone_string out;
            EXPECT_EQ(lex_lookup(lex, "END", 1, out), 1);
        }
        run r = compile("lex-phones", kit, "start( _Entry ).\n_Entry ---> END .\n",
                        {"", "1", "0", "0", "1", "0", "0", c.lexicon_mode});
        EXPECT_EQ(r.result.out, files_missing);
        EXPECT_EQ(r.result.status, 1);
    }
}

}  // namespace
