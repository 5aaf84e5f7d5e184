// The built quorvel's card subcommands as a user runs them: exact output and
// status on the sample card, and on cards that are cut short or incomplete.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/inspect/inspect_test_support.h"
#include "tools/quorvel/subcommands.h"

using namespace inspect_test;

namespace {

// The sample configuration's card in a fresh directory of the test; returns
// the directory holding it as "SD".
std::string sample_card() {
    // SD is a relative path and the compiler runs in dir, so the card ends up at dir/SD, where the
    // tests below read and damage it.
    std::string dir = fresh_directory("quorvel");
    program_result r = run_program(QV_COMPILER, {"-d", sample_kit, "-c", QV_SOURCE_ROOT "/examples/example.cfg", "-s", "SD"}, dir);
    // An ASSERT would not compile here, because the function returns a value. After a failed
    // compile the caller therefore goes on, and this message with the compiler's output is the
    // first one to read.
    EXPECT_EQ(r.status, 0) << r.out;
    return dir;
}

}  // namespace

TEST(QuorvelShow, SampleCard) {
    std::string dir = sample_card();
    program_result r = run_program(QV_QUORVEL, {"show", "SD"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The expected text stops inside the list of extension values; the rest of the output is
    // checked by the fragments below. Slot 7 shows its number word as the extension, not as one of
    // the words it stands for.
    const std::string head =
        "Card SD\n"
        "\n"
        "Settings\n"
        "  __ROOMSIZE:                   5\n"
        "  __NOISE:                      TALKING\n"
        "  __CONFIRMTIME:                MODERATE\n"
        "  __CONFIRMSOUND:               YES\n"
        "  __EXECSOUND:                  NO\n"
        "  __DYNAMIC:                    MEDIUM\n"
        "  __SPEAKERQUALITY_COMMANDS:    LOW\n"
        "  __SPEAKERQUALITY_ACTIVATION:  HIGH\n"
        "  __DISPLAY:                    STANDARD\n"
        "  fuzzy level                   3\n"
        "\n"
        "Magic words\n"
        "  HAUSGEIST  variants: HAUSGEIZ, HAUSMEISTER, RAUSGEIST\n"
        "\n"
        "Command slots\n"
        "    1  LICHT IM WOHNZIMMER AN\n"
        "    2  LICHT IM WOHNZIMMER AUS\n"
        "    3  KUECHE LICHT AN\n"
        "    4  KUECHE LICHT AUS\n"
        "    5  ROLLLADEN HOCH\n"
        "    6  ROLLLADEN RUNTER\n"
        "    7  HEIZUNG AUF <extension 256> GRAD\n"
        "    8  HEIZUNG AUS\n"
        "    9  RADIO LAUTER\n"
        "   10  RADIO LEISER\n"
        "   11  GARAGENTOR OEFFNE\n"
        "   12  ALLES AUS\n"
        "\n"
        "Extension 256 values\n"
        "  NULL 0, EINS 1, ZWEI 2, DREI 3, VIER 4, FUENF 5, SECHS 6, SIEBEN 7, ACHT 8,\n";
    // Comparing the cut text instead of asking for a prefix makes a failure print both texts.
    // Output shorter than head is no problem for substr and simply compares unequal.
    EXPECT_EQ(r.out.substr(0, head.size()), head);
    // The counts belong to this sample network, so a change to the example configuration, the kit
    // or the compiler's network can move them.
    EXPECT_NE(r.out.find("\nNetwork (least significant byte first)\n"
                         "  entries                   587     of 65535\n"
                         "  words                     60      of 65535\n"),
              std::string::npos);
    // A card without scale.bin is still shown with status 0, unlike one without boot5501.bin,
    // which the last test expects to end in status 2.
    EXPECT_NE(r.out.find("  scale.bin     missing\n"), std::string::npos);
    EXPECT_NE(r.out.find("\nInformation text\n-----"), std::string::npos);
    // Nothing may follow the closing rule of 53 dashes, and the blank after AUS is part of the
    // expected text.
    EXPECT_TRUE(r.out.ends_with("  Command12:      ALLES AUS \n" + std::string(53, '-') + "\n"));

    program_result json = run_program(QV_QUORVEL, {"show", "SD", "--json"}, dir);
    EXPECT_EQ(json.status, 0);
    // The sample slots run from 1 without a gap and the array counts from 0, so index 6 is slot 7,
    // the command with the extension.
    EXPECT_EQ(nlohmann::json::parse(json.out)["commands"][6]["extension"]["number"], 256);
}

TEST(QuorvelAccept, PhrasesAndStatus) {
    std::string dir = sample_card();
    // Lower case and the umlaut are converted before matching, and the answers show the converted
    // words: Küche comes back as KUECHE.
    program_result all = run_program(QV_QUORVEL, {"accept", "SD", "hausgeist", "Küche licht an",
                                                  "heizung auf zwanzig grad", "HAUSMEISTER"}, dir);
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(all.out,
              "HAUSGEIST: accepted as the magic word\n"
              "KUECHE LICHT AN: accepted as command slot 3\n"
              "HEIZUNG AUF ZWANZIG GRAD: accepted as command slot 7, word 3 ZWANZIG = 20\n"
              "HAUSMEISTER: accepted as a variant of the magic word HAUSGEIST\n");

    // These are three different outcomes: a phrase that ends too early, a word the card does not
    // know, and a phrase the network takes although no slot has it.
    program_result some = run_program(QV_QUORVEL, {"accept", "SD", "licht im", "licht im keller", "mirentu"}, dir);
    EXPECT_EQ(some.status, 1);
    EXPECT_EQ(some.out,
              "LICHT IM: rejected after word 2: the phrase is not complete; could follow: WOHNZIMMER\n"
              "LICHT IM KELLER: rejected at word 3 KELLER (not a word of this card); could follow: WOHNZIMMER\n"
              "MIRENTU: accepted by the network, but it is no command slot's phrase\n");
    // A rejection is an answer on standard output with status 1; the error stream stays empty,
    // unlike with the status 2 failures.
    EXPECT_EQ(some.err, "");

    // One phrase a line on standard input (a blank line is none), in this process.
    std::istringstream in("radio lauter\n\nradio\n");
    std::ostringstream out, err;
    quorvel::streams io{in, out, err};
    // The full path is needed because this call runs in the test's own process, not in a child
    // started in dir. Without phrase arguments the phrases come from the input stream.
    EXPECT_EQ(quorvel::run({"accept", dir + "/SD", "--json"}, io), 0);
    nlohmann::json answers = nlohmann::json::parse(out.str());
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0]["slot"], 9);
    // RADIO alone is accepted without belonging to a slot, and the run still returned 0, so such
    // an answer does not by itself raise the status.
    EXPECT_EQ(answers[1]["as"], "no slot");
}

TEST(QuorvelPhrases, CountAndList) {
    std::string dir = sample_card();
    program_result count = run_program(QV_QUORVEL, {"phrases", "SD", "--count"}, dir);
    EXPECT_EQ(count.status, 0);
    // The count covers what the network accepts, not just the twelve commands: ALLES KELVARO,
    // listed below, is no slot's phrase.
    EXPECT_EQ(count.out, "180\n");
    program_result list = run_program(QV_QUORVEL, {"phrases", "SD", "--limit", "3"}, dir);
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, "ALLES AUS\nALLES KELVARO\nALLES MIRENTU\n");
    // The note about the cut list goes to the error stream, so standard output holds nothing but
    // phrases.
    EXPECT_EQ(list.err, "quorvel phrases: 3 of 180 phrases listed\n");
}

TEST(QuorvelGraph, DotSvgAndConfiguration) {
    std::string dir = sample_card();
    program_result dot = run_program(QV_QUORVEL, {"graph", "SD", "-o", "network.dot"}, dir);
    EXPECT_EQ(dot.status, 0) << dot.err;
    std::string text = read_file(dir + "/network.dot");
    EXPECT_TRUE(text.starts_with("digraph word_network {\n"));
    EXPECT_NE(text.find("[label=\"WOHNZIMMER\"]"), std::string::npos);

    program_result phones = run_program(QV_QUORVEL, {"graph", "SD", "--phones", "-o", "phones.dot"}, dir);
    EXPECT_EQ(phones.status, 0);
    EXPECT_TRUE(read_file(dir + "/phones.dot").starts_with("digraph phone_network {\n"));

    // The ending of the output name selects the format, and an unknown one is an error with status
    // 2.
    program_result png = run_program(QV_QUORVEL, {"graph", "SD", "-o", "network.png"}, dir);
    EXPECT_EQ(png.status, 2);
    EXPECT_EQ(png.err, "quorvel graph: network.png: the picture is written as .svg or .dot\n");

    // A configuration is compiled elsewhere: the directory gets only the picture.
    std::string other = fresh_directory("graph-config");
    program_result config = run_program(
        QV_QUORVEL, {"graph", "--config", QV_SOURCE_ROOT "/examples/example.cfg", "-d", sample_kit, "-o", "c.dot"},
        other);
    EXPECT_EQ(config.status, 0) << config.err;
    // Configuration and kit are those of sample_card, so the picture must match the one drawn from
    // the finished card byte for byte.
    EXPECT_EQ(read_file(other + "/c.dot"), text);
    EXPECT_EQ(directory_snapshot(other).size(), 1u);

    // Where the shell finds no dot program the SVG check is skipped and the test still passes.
    if (run_program("/bin/sh", {"-c", "command -v dot"}).status == 0) {
        program_result svg = run_program(QV_QUORVEL, {"graph", "SD", "-o", "network.svg"}, dir);
        EXPECT_EQ(svg.status, 0) << svg.err;
        EXPECT_NE(read_file(dir + "/network.svg").find("<svg"), std::string::npos);
    }
}

TEST(QuorvelCards, UnreadableCardsAreStatus2) {
    // Declared ahead of the cases because their lambdas capture it by reference; they see the
    // directory assigned in the loop, not the empty string it holds now.
    std::string dir;
    // One damaged card: spoil runs between building the card and calling the command, and err is
    // the complete expected error text.
    struct hostile {
        std::vector<std::string> args;
        std::function<void()> spoil;
        std::string err;
    };
    // Word positions count from 0. Cutting to 101 bytes leaves half a word over; cutting to 100
    // leaves words 0 to 49, so the entry that starts at word 50 is the first one lacking.
    const std::vector<hostile> cases = {
        {{"show", "nowhere"}, [] {}, "quorvel show: nowhere: is no directory\n"},
        {{"accept", "SD", "radio"}, [&] { std::remove((dir + "/SD/boot5501.bin").c_str()); },
         "quorvel accept: SD: boot5501.bin: is missing\n"},
        {{"phrases", "SD"}, [&] { write_file(dir + "/SD/boot5521.bin", read_file(dir + "/SD/boot5521.bin").substr(0, 101)); },
         "quorvel phrases: SD: boot5521.bin: has 101 bytes, not a whole number of 16-bit words\n"},
        {{"show", "SD"}, [&] { write_file(dir + "/SD/boot5521.bin", read_file(dir + "/SD/boot5521.bin").substr(0, 100)); },
         "quorvel show: SD: boot5521.bin: ends after 50 words, before command entry 11 (word 50)\n"},
        {{"graph", "SD", "-o", "x.dot"}, [&] { write_file(dir + "/SD/boot5501.bin", ""); },
         "quorvel graph: SD: boot5501.bin: ends after 0 words, before the length word (word 0)\n"},
    };
    for (const auto& c : cases) {
        // The card is built anew so that one case's damage does not carry over to the next, and it
        // must exist before spoil changes it.
        dir = sample_card();
        c.spoil();
        program_result r = run_program(QV_QUORVEL, c.args, dir);
        EXPECT_EQ(r.status, 2) << c.err;
        // Empty standard output means that the fault is reported before any part of a result is
        // printed.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}
