// The grammar text as the compiler builds it from a configuration and a
// language kit, and every failure of the grammar stage, seen through the
// grammar_dump program: exact standard output, standard error, exit status
// and grammar text.
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "formats/scramble.h"
#include "tests/grammar/grammar_test_support.h"
#include "tests/support/special_files.h"

using namespace grammar_test;

namespace {

// Builds a language kit in a work directory, feeds it with a configuration to the compiler through
// dump_grammar, and compares the result with exact text. The tests cover accepted configurations,
// refused ones, the limit on word numbers, damaged or endless language files, and unusual stored
// forms that still read. Where a test changes a kit, it does so between build_kit and
// dump_grammar, and builds the kit again for the next case. Two tests also start the compiler
// itself to show that a refused run leaves no card directory.
std::string config(const std::vector<std::string>& lines) { return joined(lines) + "\n"; }

// Written in lower case while the expected grammar is in upper case, so the cases using it also
// cover the conversion. Two commands share the first word LICHT, which gives the optimizer
// something to merge.
const std::vector<std::string> licht_an_aus_radio = {"__MAGIC WORD:", "hallo",    "__COMMAND1:", "licht an",
                                                     "__COMMAND2:",   "licht aus", "__COMMAND3:", "radio"};
// The entry rule at the default fuzzy level: the magic word, three variants and the exit word
// MIRENTU, or else a command through _KO. A different -z value changes the number of variants, so
// those cases spell the rule out.
const std::string entry_default = "_Entry   ---> (HALLO | WALLO | BALLO | KALLO | MIRENTU ) | _KO .";
// Left out of the expected text when state detection is off, either through -n or because the
// vocabulary has no exit word.
const std::string exits = "_EXITS ---> ( MIRENTU ) .";
// The blanks and empty lines are part of the expected text. The rule is a fixed frame around the
// tokens of the extension file, each with a blank before it, so a file with the single token EINS
// gives " EINS" in the same frame.
const std::string zahl_rule = "ZAHL ---> (    \n ( EINS | ZWEI | DREI )\n\n).";

// One accepted configuration; grammar holds the complete expected text line by line, so an extra
// or missing rule fails the case.
struct grammar_case {
    const char* name;
    std::vector<std::string> config;
    std::vector<std::string> options;
    std::vector<std::string> grammar;
};

TEST(GrammarText, IsWrittenAsExpected) {
    const std::string work = work_directory();
    const std::string language = build_kit(work, "basic");
    // With the optimizer, commands with the same first word share one alternative, and _EXITS
    // joins the words that may follow; with -o, commands stay whole, one to a line. Commands come
    // out in the order of their numbers, so __COMMAND2 precedes __COMMAND10 although it stands
    // later in the configuration. A second HALLO is added after MIRENTU without a second set of
    // variants. In the second-pass case WALLO is itself a command, so it disappears from the entry
    // rule and two variants remain.
    const std::vector<grammar_case> cases = {
        {"without optimizer",
         {"__MAGIC WORD:", "HALLO", "__COMMAND1:", "LICHT AN", "__COMMAND2:", "LICHT AUS"},
         {"-o"},
         {"start( _Entry ).", entry_default, exits, "_KO   ---> (", "      LICHT AN |", "      LICHT AUS )."}},
        {"optimized",
         licht_an_aus_radio,
         {},
         {"start( _Entry ).", entry_default, exits, "_KO   ---> (", "     LICHT [  AN |  AUS | _EXITS  ] | ",
          "     RADIO )."}},
        {"optimized without state detection",
         licht_an_aus_radio,
         {"-n"},
         {"start( _Entry ).", entry_default, "_KO   ---> (", "     LICHT (  AN |  AUS ) | ", "     RADIO )."}},
        {"fuzzy level 0",
         {"__MAGIC WORD:", "HALLO", "__COMMAND1:", "RADIO"},
         {"-z", "0"},
         {"start( _Entry ).", "_Entry   ---> (HALLO | MIRENTU ) | _KO .", exits, "_KO   ---> (", "     RADIO )."}},
        {"fuzzy level 7",
         {"__MAGIC WORD:", "HALLO", "__COMMAND1:", "RADIO"},
         {"-z", "7"},
         {"start( _Entry ).",
          "_Entry   ---> (HALLO | WALLO | BALLO | KALLO | HALO | HELLO | HULLA | HOLLO | MIRENTU ) | _KO .", exits,
          "_KO   ---> (", "     RADIO )."}},
        {"fuzzy level above 7 acts as 7",
         {"__MAGIC WORD:", "HALLO", "__COMMAND1:", "RADIO"},
         {"-z", "12"},
         {"start( _Entry ).",
          "_Entry   ---> (HALLO | WALLO | BALLO | KALLO | HALO | HELLO | HULLA | HOLLO | MIRENTU ) | _KO .", exits,
          "_KO   ---> (", "     RADIO )."}},
        {"one extension used twice gets one rule",
         {"__MAGIC WORD:", "HALLO", "__COMMAND1:", "RADIO ZAHL", "__COMMAND2:", "LICHT ZAHL"},
         {},
         {"start( _Entry ).", entry_default, exits, "_KO   ---> (", "     RADIO ( ZAHL | _EXITS )  | ",
          "     LICHT ( ZAHL | _EXITS )  ).", zahl_rule}},
        {"extension without optimizer",
         {"__MAGIC WORD:", "HALLO", "__COMMAND1:", "RADIO ZAHL", "__COMMAND2:", "LICHT ZAHL"},
         {"-o"},
         {"start( _Entry ).", entry_default, exits, "_KO   ---> (", "      RADIO ZAHL |", "      LICHT ZAHL ).",
          zahl_rule}},
        {"duplicates pass without optimizer",
         {"__MAGIC WORD:", "HALLO", "__COMMAND1:", "LICHT AN", "__COMMAND2:", "LICHT AN"},
         {"-o"},
         {"start( _Entry ).", entry_default, exits, "_KO   ---> (", "      LICHT AN |", "      LICHT AN )."}},
        {"second pass leaves out the variant a one-word command uses",
         {"__MAGIC WORD:", "HALLO", "__COMMAND1:", "WALLO", "__COMMAND2:", "LICHT AN"},
         {},
         {"start( _Entry ).", "_Entry   ---> (HALLO | BALLO | KALLO | MIRENTU ) | _KO .", exits, "_KO   ---> (",
          "     WALLO | ", "     LICHT ( AN | _EXITS )  )."}},
        {"the same magic word twice is taken twice",
         {"__MAGIC WORD:", "HALLO", "HALLO", "__COMMAND1:", "RADIO"},
         {},
         {"start( _Entry ).", "_Entry   ---> (HALLO | WALLO | BALLO | KALLO | MIRENTU | HALLO ) | _KO .", exits,
          "_KO   ---> (", "     RADIO )."}},
        {"no magic word line leaves the entry rule and the exit rule empty",
         {"__MAGIC WORD:", "__COMMAND1:", "RADIO"},
         {},
         {"start( _Entry ).", "_Entry   ---> ( ) | _KO .", "_EXITS ---> (  ) .", "_KO   ---> (", "     RADIO )."}},
        {"last block of two lines without a later colon keeps its first line",
         {"__MAGIC WORD:", "HALLO", "__COMMAND1:", "LICHT AN", "RADIO"},
         {},
         {"start( _Entry ).", entry_default, exits, "_KO   ---> (", "     LICHT ( AN | _EXITS )  )."}},
        {"header of command 10 is not one of command 1",
         {"__MAGIC WORD:", "HALLO", "__COMMAND10:", "RADIO", "__COMMAND2:", "LICHT AN"},
         {"-o"},
         {"start( _Entry ).", entry_default, exits, "_KO   ---> (", "      LICHT AN |", "      RADIO )."}},
        {"unknown words pass unnumbered and unchanged",
         {"__MAGIC WORD:", "HALLO", "__COMMAND1:", "GRUEN LICHT AN AUS RADIO LICHT"},
         {"-o"},
         {"start( _Entry ).", entry_default, exits, "_KO   ---> (", "      GRUEN LICHT AN AUS RADIO LICHT )."}},
    };
    for (const grammar_case& c : cases) {
        // The configuration and options are what differ between cases, so one kit serves the whole
        // table.
        dump_result r = dump_grammar(work, language, config(c.config), c.options);
        // The program's own output is added to a failure here, because it holds the error message
        // that explains an unexpected status.
        EXPECT_EQ(r.run.status, 0) << c.name << r.run.out << r.run.err;
        // Nothing may follow the preamble: grammar_dump exits as soon as the grammar text is
        // ready, before summary or closing lines.
        EXPECT_EQ(r.run.out, preamble()) << c.name;
        EXPECT_EQ(r.run.err, "") << c.name;
        EXPECT_EQ(r.grammar, joined(c.grammar)) << c.name;
    }
}

// No exit word in the vocabulary: the stabiliser goes off (warning 20 on
// Linux); a magic word missing from the word list is left out (warning 5).
TEST(GrammarText, LimitedVocabularyWarns) {
    const std::string work = work_directory();
    const std::string language = build_kit(work, "limited");
    dump_result r = dump_grammar(work, language,
                                 config({"__MAGIC WORD:", "HALLO", "__COMMAND1:", "LICHT AN", "__COMMAND2:", "LICHT AUS"}));
    // Collected in the order in which the run prints them, warning 20 before warning 5.
    std::string warnings;
    if (platform::warn_limited_vocabulary) warnings += warning_block(" *** Used Glossant is limited *** ", 20);
    warnings += warning_block("Used Glossant is compatible, but may not use all features of QuorvelCompiler!", 5);
    EXPECT_EQ(r.run.status, 0);
    EXPECT_EQ(r.run.out, preamble() + warnings);
    // Standard error says which word the fixed text of warning 5 is about.
    EXPECT_EQ(r.run.err, "warning 5: word HALLO is not in the vocabulary (LNG-41.bin)\n");
    // HALLO is absent, so the rule starts with its first variant, and neither MIRENTU nor an
    // _EXITS rule appears. The square brackets around AN and AUS remain, whereas -n turns them
    // into round ones, so a missing exit word does not give the same text as switching state
    // detection off.
    EXPECT_EQ(r.grammar, joined({"start( _Entry ).", "_Entry   ---> (WALLO | BALLO | KALLO ) | _KO .", "_KO   ---> (",
                                 "     LICHT [  AN |  AUS ] )."}));
}

// One refused configuration. Several failures share a status, such as 5 for four different magic
// word errors, so block is needed to tell them apart.
struct failure_case {
    const char* name;
    std::vector<std::string> config;
    std::vector<std::string> options;
    std::string block;
    int status;
};

TEST(GrammarText, ConfigurationErrorsEndTheRun) {
    const std::string work = work_directory();
    const std::string language = build_kit(work, "basic");
    // The limit of five counts numbered words. GRUEN is unknown and takes no number, so the seven
    // words of the long phrase count as six and fail, while GRUEN LICHT AN AUS RADIO LICHT counts
    // as five and passes in the test above. The duplicate case has two blanks between LICHT and
    // AN, which shows that commands are compared after runs of blanks are reduced. These cases run
    // with the optimizer on; with -o a duplicate command is accepted.
    const std::vector<failure_case> cases = {
        {"no magic word section", {"__COMMAND1:", "RADIO"}, {}, error_block("Wrong grammar for Magic Word", 5), 5},
        {"magic word header last", {"__COMMAND1:", "RADIO", "__MAGIC WORD:"}, {},
         error_block("Magic Word is missing", 5), 5},
        {"three magic words", {"__MAGIC WORD:", "HALLO", "HALLO", "HALLO", "__COMMAND1:", "RADIO"}, {},
         error_block("Too many Magic Words", 5), 5},
        {"magic word not in the table", {"__MAGIC WORD:", "RADIO", "__COMMAND1:", "LICHT AN"}, {},
         error_block(">RADIO< isnot a valid magic word in your vocab", 15), 15},
        {"settings line inside the magic word section", {"__MAGIC WORD:", "HALLO", "__NOISE:", "__COMMAND1:", "RADIO"},
         {}, error_block(">__NOISE:< isnot a valid magic word in your vocab", 15), 15},
        {"six numbered words", {"__MAGIC WORD:", "HALLO", "__COMMAND1:", "GRUEN LICHT AN AUS RADIO ZAHL LICHT"}, {},
         error_block("Too long word-sequence (Max 5 words):  GRUEN LICHT AN AUS RADIO ZAHL LICHT", 8), 8},
        {"two phrase lines", {"__MAGIC WORD:", "HALLO", "__COMMAND1:", "LICHT AN", "LICHT AUS", "__COMMAND2:", "RADIO"},
         {}, error_block("Too many slots for __COMMAND1:", 9), 9},
        // The lines of a block are checked before the block is error 9.
        {"second phrase line too long",
         {"__MAGIC WORD:", "HALLO", "__COMMAND1:", "LICHT AN", "GRUEN LICHT AN AUS RADIO ZAHL LICHT", "RADIO"}, {},
         error_block("Too long word-sequence (Max 5 words):  GRUEN LICHT AN AUS RADIO ZAHL LICHT", 8), 8},
        {"extension outside the vocabulary in a second phrase line",
         {"__MAGIC WORD:", "HALLO", "__COMMAND1:", "LICHT AN", "LICHT FARBE", "__COMMAND2:", "RADIO"}, {},
         error_block("Numbers are not fully in vocabulary", 17), 17},
        {"duplicate command", {"__MAGIC WORD:", "HALLO", "__COMMAND1:", "LICHT AN", "__COMMAND3:", "LICHT  AN"}, {},
         error_block("Duplicate Command \" LICHT AN \"", 13), 13},
        {"extension word outside the vocabulary", {"__MAGIC WORD:", "HALLO", "__COMMAND1:", "LICHT FARBE"}, {},
         error_block("Numbers are not fully in vocabulary", 17), 17},
        {"one-word command equal to the magic word", {"__MAGIC WORD:", "HALLO", "__COMMAND1:", "HALLO"}, {},
         error_block("Magic word cannot be used for a command.", 18), 18},
        {"one-word command equal to an exit word", {"__MAGIC WORD:", "HALLO", "__COMMAND1:", "MIRENTU"}, {},
         error_block("Magic word cannot be used for a command.", 18), 18},
    };
    for (const failure_case& c : cases) {
        dump_result r = dump_grammar(work, language, config(c.config), c.options);
        EXPECT_EQ(r.run.status, c.status) << c.name;
        // The error block follows the preamble directly, so no warning or partial result may come
        // between them.
        EXPECT_EQ(r.run.out, preamble() + c.block) << c.name;
        // Messages that name no line or word point to quorvel check.
        const bool hinted = c.status == 5 || c.status == 17 || c.status == 18;
        // The hint repeats the paths of this run. The kit path was passed without a final slash,
        // and the slash in the hint is the one the compiler adds.
        EXPECT_EQ(r.run.err, hinted ? "hint: quorvel check -d " + language + "/ -c " + work +
                                          "/device.cfg shows the line and the word\n"
                                    : "")
            << c.name;
        // An empty text shows that the run ended before the grammar was handed over.
        EXPECT_EQ(r.grammar, "") << c.name;
    }
}

// --- Word numbers and extension numbers ---------------------------------------

// A kit whose extension ZAHL has `values` spoken values (QXAA, QXAB, ...).
std::string kit_with_extension(const std::string& name, int values) {
    // The word list has to hold every word the kit uses: the magic word with its variants, the
    // exit word MIRENTU and the command words WERT, RADIO and LAUTER. The extension values are
    // appended below.
    std::string words = "HALLO\nHOLLO\nHULLA\nHELLO\nHALO\nKALLO\nBALLO\nWALLO\nMIRENTU\nWERT\nRADIO\nLAUTER\n";
    // Filled in step by the loop: alternatives becomes the grammar part of the extension file,
    // pairs the list of values behind its @END marker.
    std::string alternatives, pairs;
    for (int i = 0; i < values; ++i) {
        // The two letters count in base 26, so the words are distinct for up to 676 values. For i
        // = 27 both 27 / 26 and 27 % 26 are 1, which gives QXBB; the last of 247 values, i = 246,
        // gives 9 and 12, hence QXJM.
        const std::string word = std::string("QX") + static_cast<char>('A' + i / 26) + static_cast<char>('A' + i % 26);
        // A value word missing from the vocabulary would end the run with error 17 before the
        // number limit is reached.
        words += word + "\n";
        // The bar goes before every word but the first, so the list neither starts nor ends with
        // an operator.
        alternatives += (i ? " | " : "") + word;
        pairs += word + " " + std::to_string(i) + "\n";
    }
    // The file zahl.ext consists of the grammar tokens, the marker @END and then one word with its
    // value on each line.
    return build_language_kit(name, {{"words.txt", words},
                                     {"magic.txt", "HALLO HOLLO HULLA HELLO HALO KALLO BALLO WALLO\n"},
                                     {"extensions.txt", "ZAHL zahl\n"},
                                     {"zahl.ext", "( " + alternatives + " )\n@END\n" + pairs},
                                     {"lexicon.dict", "HALLO h a l o\n"},
                                     {"letters.txt", "H A L O\n"},
                                     {"phones.txt", "h a l o\n"},
                                     {"model.cfg", "\n"}});
}

// Word numbers count from 0 (silence, the entry words, then the command and
// extension words); extension numbers start at 256. Here silence, HALLO,
// three variants, MIRENTU and WERT take 0 to 6, the values 7 to 6 + n, RADIO
// and LAUTER the two after: n = 247 ends at 255, one more would make LAUTER
// look like an extension on the card.
TEST(GrammarText, WordNumbersMustStayBelowTheExtensionNumbers) {
    // WERT ZAHL comes first so that the extension values take their numbers before RADIO and
    // LAUTER. The words of the second command are then the ones pushed towards the limit.
    const std::string commands = "__MAGIC WORD:\nHALLO\n__COMMAND1:\nWERT ZAHL\n__COMMAND2:\nRADIO LAUTER\n";
    const std::string work = work_directory();
    // With 247 values the last one gets 6 + 247 = 253, RADIO 254 and LAUTER 255, which uses all
    // 256 numbers from 0 to 255.
    const dump_result fits = dump_grammar(work, kit_with_extension("largest-extension", 247), commands);
    EXPECT_EQ(fits.run.status, 0) << fits.run.out;
    // Looking for the second command is enough here: it holds the two highest word numbers and
    // must still be in the grammar.
    EXPECT_NE(fits.grammar.find("RADIO ( LAUTER"), std::string::npos) << fits.grammar;

    // One value more moves RADIO to 255 and LAUTER to 256, the first extension number. That makes
    // 257 words counted from 0, the figure in the message.
    const std::string too_many = kit_with_extension("too-large-extension", 248);
    const std::string block = error_block(
        "Too many words for the device: the grammar numbers 257 words (magic words with variants, command words, "
        "extension values), only 256 fit below the extension numbers; use fewer or smaller extensions or fewer "
        "different command words",
        23);
    const dump_result refused = dump_grammar(work, too_many, commands);
    EXPECT_EQ(refused.run.status, 23);
    EXPECT_EQ(refused.run.out, preamble() + block);
    EXPECT_EQ(refused.run.err, "");
    // The refusal comes before the grammar text is handed over, so the dump stays empty.
    EXPECT_EQ(refused.grammar, "");
    // The compiler stops before anything is written.
    write_file(work + "/device.cfg", commands);
    // The compiler itself is started here because grammar_dump ends before the stages that write
    // to the card. The relative names device.cfg and card belong to the work directory passed
    // last.
    const program_result run = run_program(QV_COMPILER, {"-d", too_many, "-c", "device.cfg", "-s", "card"}, work);
    EXPECT_EQ(run.status, 23);
    EXPECT_EQ(run.out, preamble() + block);
    EXPECT_FALSE(std::filesystem::exists(work + "/card"));
}

// --- Damaged language directories ------------------------------------------

// An extension file in the stored form: line n scrambled with key 7 + n.
std::string extension_file(const std::vector<std::string>& lines) {
    std::string bytes;
    // Restarts with every file, because the key depends on the line's position within its own
    // file.
    unsigned key = formats::scramble::first_line_key;
    // The key moves on after each line, empty ones included, so the first line uses 7 and the
    // third uses 9. The line feed is added after the scrambling and stays readable as the end of
    // the line.
    for (const std::string& line : lines) bytes += formats::scramble::encode_line(line, key++) + "\n";
    return bytes;
}

std::string magic_table_file(const std::vector<std::string>& lines) {
    std::string bytes;
    // Unlike an extension file, the table uses one key for all its lines. A blank at the end of a
    // line matters to the callers: it finishes the last field.
    for (const std::string& line : lines) bytes += formats::scramble::encode_line(line, formats::scramble::table_key) + "\n";
    return bytes;
}

// One kind of damage and the complete output it must cause. The function damage receives the
// directory of a freshly built kit and changes it in place.
struct damage_case {
    const char* name;
    std::function<void(const std::string& language)> damage;
    std::vector<std::string> config;
    std::string out;  // after the preamble; "<lang>" stands for the language directory
    std::string err;
    int status;
};

std::string with_language(std::string text, const std::string& language) {
    // The length 6 is that of the placeholder. The search starts at the front again after each
    // replacement, so the path put in must not contain the placeholder itself, or the loop would
    // not end.
    for (std::size_t at; (at = text.find("<lang>")) != std::string::npos;) text.replace(at, 6, language);
    return text;
}

TEST(GrammarText, DamagedLanguageFilesEndTheRun) {
    const std::string work = work_directory();
    // The command has to name ZAHL, because that is what makes the compiler open the extension
    // file damaged in many of the cases.
    const std::vector<std::string> uses_zahl = {"__MAGIC WORD:", "HALLO", "__COMMAND1:", "RADIO ZAHL"};
    // A missing file is reported on standard error with status 2, while a malformed one puts an
    // error block on standard output and the line with its reason on standard error. The extension
    // list is the exception: missing or starting with an empty line, it gives error 21. Its path
    // has a double slash in the messages, and the texts must keep it. In the last size case the
    // second line has 6 + 65536 = 65542 bytes, more than the 65536 allowed.
    const std::vector<damage_case> cases = {
        {"magic word table missing", [](const std::string& l) { std::filesystem::remove(l + "/LNG-21.bin"); },
         uses_zahl, "", "File : \"<lang>/LNG-21.bin \" not found\n", 2},
        {"magic word table token not a number",
         [](const std::string& l) { write_file(l + "/LNG-21.bin", "30 x2 40\n"); }, uses_zahl,
         error_block("File : \"<lang>/LNG-21.bin \" not in proper format", 16),
         "File : \"<lang>/LNG-21.bin \" line 1: stored character \"x2\" is not a decimal number\n", 16},
        // Found while the table is read, whichever magic word the
        // configuration names.
        {"magic word row with five variants",
         [](const std::string& l) {
             write_file(l + "/LNG-21.bin", magic_table_file({"HALLO A B C D E F ", "ANDERS A B C D E "}));
         },
         uses_zahl, error_block("File : \"<lang>/LNG-21.bin \" not in proper format", 16),
         "File : \"<lang>/LNG-21.bin \" line 2: magic word ANDERS has 5 sound-alike variants, at least 6 are "
         "needed\n",
         16},
        {"extension file missing", [](const std::string& l) { std::filesystem::remove(l + "/zahl"); }, uses_zahl, "",
         "File : \"<lang>/zahl \" not found\n", 2},
        {"extension list missing", [](const std::string& l) { std::filesystem::remove(l + "/LNG-43.bin"); },
         uses_zahl, error_block("This Version of quorvelcompiler needs Glossant > V2.026", 21), "", 21},
        {"extension list starting with an empty line",
         [](const std::string& l) { write_file(l + "/LNG-43.bin", "\nZAHL zahl\n"); }, uses_zahl,
         error_block("This Version of quorvelcompiler needs Glossant > V2.026", 21), "", 21},
        {"extension list line of blanks", [](const std::string& l) { write_file(l + "/LNG-43.bin", "ZAHL zahl\n   \n"); },
         uses_zahl, error_block("File : \"<lang>//LNG-43.bin \" not in proper format", 16),
         "File : \"<lang>//LNG-43.bin \" line 2: a line of blanks only (the list ends at an empty line)\n", 16},
        {"extension without file name", [](const std::string& l) { write_file(l + "/LNG-43.bin", "ZAHL\n"); },
         uses_zahl, error_block("File : \"<lang>//LNG-43.bin \" not in proper format", 16),
         "File : \"<lang>//LNG-43.bin \" line 1: extension ZAHL: \"\" is not a plain file name of the language "
         "directory\n",
         16},
        {"extension file outside the language directory",
         [](const std::string& l) { write_file(l + "/LNG-43.bin", "FARBE farbe\nZAHL ../../etc/passwd\n"); }, uses_zahl,
         error_block("File : \"<lang>//LNG-43.bin \" not in proper format", 16),
         "File : \"<lang>//LNG-43.bin \" line 2: extension ZAHL: \"../../etc/passwd\" is not a plain file name of "
         "the language directory\n",
         16},
        {"vocabulary word listed as an extension",
         [](const std::string& l) { write_file(l + "/LNG-43.bin", "ZAHL zahl\nLICHT farbe\n"); },
         {"__MAGIC WORD:", "HALLO", "__COMMAND1:", "RADIO ZAHL", "__COMMAND2:", "LICHT AN"},
         error_block("File : \"<lang>//LNG-43.bin \" not in proper format", 16),
         "File : \"<lang>//LNG-43.bin \" line 2: extension LICHT is a word of the vocabulary LNG-41.bin\n", 16},
        {"extension list line too long",
         [](const std::string& l) { write_file(l + "/LNG-43.bin", "ZAHL zahl\nFARBE " + std::string(65536, 'f') + "\n"); },
         uses_zahl,
         error_block("File : \"<lang>//LNG-43.bin \" too large: line 2 is longer than 65536 bytes", 24), "", 24},
        {"blank in a grammar token",
         [](const std::string& l) { write_file(l + "/zahl", extension_file({"EINS ZWEI", "@END", "EINS 1"})); },
         uses_zahl, error_block("File : \"<lang>/zahl \" not in proper format", 16),
         "File : \"<lang>/zahl \" line 1: a grammar token with a blank\n", 16},
        {"value not a number",
         [](const std::string& l) { write_file(l + "/zahl", extension_file({"EINS", "@END", "EINS 1a"})); },
         uses_zahl, error_block("File : \"<lang>/zahl \" not in proper format", 16),
         "File : \"<lang>/zahl \" line 3: the value of EINS is not a decimal number of 32 bits\n", 16},
        {"value beyond 32 bits",
         [](const std::string& l) { write_file(l + "/zahl", extension_file({"EINS", "@END", "EINS 2147483648"})); },
         uses_zahl, error_block("File : \"<lang>/zahl \" not in proper format", 16),
         "File : \"<lang>/zahl \" line 3: the value of EINS is not a decimal number of 32 bits\n", 16},
        {"value word listed twice",
         [](const std::string& l) { write_file(l + "/zahl", extension_file({"EINS", "@END", "EINS 1", "EINS 2"})); },
         uses_zahl, error_block("File : \"<lang>/zahl \" not in proper format", 16),
         "File : \"<lang>/zahl \" line 4: spoken word EINS has a second value\n", 16},
        {"operator inside a longer token",
         [](const std::string& l) { write_file(l + "/zahl", extension_file({"(EINS", "|", "ZWEI", ")", "@END"})); },
         uses_zahl, error_block("File : \"<lang>/zahl \" not in proper format", 16),
         "File : \"<lang>/zahl \" line 1: grammar token \"(EINS\" joins an operator to other characters\n", 16},
        {"damaged extension in a second phrase line",
         [](const std::string& l) { write_file(l + "/zahl", extension_file({"(EINS", "|", "ZWEI", ")", "@END"})); },
         {"__MAGIC WORD:", "HALLO", "__COMMAND1:", "RADIO AN", "RADIO ZAHL", "RADIO AUS"},
         error_block("File : \"<lang>/zahl \" not in proper format", 16),
         "File : \"<lang>/zahl \" line 1: grammar token \"(EINS\" joins an operator to other characters\n", 16},
        {"value word outside the grammar tokens",
         [](const std::string& l) {
             write_file(l + "/zahl", extension_file({"(", "EINS", "|", "ZWEI", ")", "@END", "EINS 1", "DREI 3"}));
         },
         uses_zahl, error_block("File : \"<lang>/zahl \" not in proper format", 16),
         "File : \"<lang>/zahl \" line 8: spoken word DREI is not among the grammar tokens\n", 16},
    };
    for (const damage_case& c : cases) {
        // Builds the kit again for each case, because the damage of the case before would
        // otherwise still be in the directory and could be reported first.
        const std::string language = build_kit(work, "basic");
        // Must come between building and running: the build would undo the damage, and the run has
        // to see it.
        c.damage(language);
        dump_result r = dump_grammar(work, language, config(c.config));
        EXPECT_EQ(r.run.status, c.status) << c.name;
        // The directory is known only at run time, so the placeholder in the expected texts is
        // filled in here.
        EXPECT_EQ(r.run.out, preamble() + with_language(c.out, language)) << c.name;
        EXPECT_EQ(r.run.err, with_language(c.err, language)) << c.name;
        EXPECT_EQ(r.grammar, "") << c.name;
    }
}

// A damaged extension file ends the compiler's run before anything is
// written to the card (it used to be found after the network was written).
TEST(GrammarText, DamagedExtensionFileStopsBeforeTheCard) {
    const std::string work = work_directory();
    const std::string language = build_kit(work, "basic");
    // Tokens and marker are in order and the fault sits in the last value line, so the whole file
    // has to be checked before the run may go on.
    write_file(language + "/zahl", extension_file({"(", "EINS", "|", "ZWEI", ")", "@END", "EINS 1", "DREI 3"}));
    write_file(work + "/device.cfg", config({"__MAGIC WORD:", "HALLO", "__COMMAND1:", "RADIO ZAHL"}));
    // No working directory is passed, so the configuration and the card are given with their full
    // paths.
    program_result r = run_program(QV_COMPILER, {"-d", language, "-c", work + "/device.cfg", "-s", work + "/SD"});
    EXPECT_EQ(r.status, 16);
    EXPECT_EQ(r.out, preamble() + error_block("File : \"" + language + "/zahl \" not in proper format", 16));
    EXPECT_EQ(r.err, "File : \"" + language + "/zahl \" line 8: spoken word DREI is not among the grammar tokens\n");
    // A directory left behind would mean that the run had begun to write its result before it
    // checked the extension.
    EXPECT_FALSE(std::filesystem::exists(work + "/SD"));
}

// A language file that is a FIFO or a link to /dev/zero is never waited for
// or read without end: it is missing (the extension list then is error 21).
TEST(GrammarText, EndlessLanguageFilesCountAsMissing) {
    const std::string work = work_directory();
    const std::vector<std::string> uses_zahl = {"__MAGIC WORD:", "HALLO", "__COMMAND1:", "RADIO ZAHL"};
    struct endless_case {
        const char* file;
        std::string out;
        std::string err;
        int status;
    };
    // The files are read at different points of the run, so each row checks another reader. The
    // results match those of files that are really absent, with error 21 for the extension list
    // and status 2 for the others.
    const std::vector<endless_case> cases = {
        {"LNG-41.bin", "", "File : \"<lang>/LNG-41.bin \" not found\n", 2},
        {"LNG-21.bin", "", "File : \"<lang>/LNG-21.bin \" not found\n", 2},
        {"LNG-43.bin", error_block("This Version of quorvelcompiler needs Glossant > V2.026", 21), "", 21},
        {"zahl", "", "File : \"<lang>/zahl \" not found\n", 2},
    };
    // Each kind of endless file is tried in the place of each language file, on a kit built for
    // that pair.
    for (const endless_kind& kind : endless_kinds) {
        for (const endless_case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + " " + c.file);
            // The kit builder would write into the FIFO of the case before.
            std::filesystem::remove_all(work + "/basic");
            const std::string language = build_kit(work, "basic");
            // The skip leaves the whole test, not just this pair, so the remaining pairs are not
            // tried once a special file cannot be made.
            if (!kind.make(language + "/" + c.file)) GTEST_SKIP() << "no FIFOs or /dev/zero here";
            // A reader that opened the FIFO and waited, or read /dev/zero to its end, would not
            // return from this call.
            dump_result r = dump_grammar(work, language, config(uses_zahl));
            EXPECT_EQ(r.run.status, c.status);
            EXPECT_EQ(r.run.out, preamble() + with_language(c.out, language));
            EXPECT_EQ(r.run.err, with_language(c.err, language));
        }
    }
}

// Stored forms the readers accept beyond what the kit builder writes.
TEST(GrammarText, ReadersTolerateOtherStoredForms) {
    const std::string work = work_directory();
    const std::vector<std::string> commands = {"__MAGIC WORD:", "HALLO", "__COMMAND1:", "RADIO ZAHL"};
    // One change to the stored files that must still give a usable grammar, which is not in every
    // case the usual one.
    struct tolerated {
        const char* name;
        std::function<void(const std::string&)> change;
        std::vector<std::string> grammar;
    };
    // The result of the undamaged kit for these commands. Rows that expect it show that the
    // changed form is read as if nothing had been altered.
    const std::vector<std::string> usual = {"start( _Entry ).", entry_default, exits, "_KO   ---> (",
                                            "     RADIO ( ZAHL | _EXITS )  ).", zahl_rule};
    // In the row of six, the line does not end in a blank, so WALLO is not a finished field. At
    // the default level the variants are taken from positions 6, 5 and 4 of the row; position 6 is
    // now empty, which leaves BALLO and KALLO. The extension file without a marker consists of
    // grammar tokens alone and needs no values.
    const std::vector<tolerated> cases = {
        {"carriage returns before the line feeds",
         [](const std::string& l) {
             // These three files cover the different stored forms: the magic word table, the plain
             // extension list and a scrambled extension file.
             for (const char* name : {"/LNG-21.bin", "/LNG-43.bin", "/zahl"}) {
                 std::string bytes = read_file(l + name), crlf;
                 // Writes the file anew character by character, so that each line feed gains a
                 // carriage return and all other bytes stay as they are.
                 for (char c : bytes) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
                 write_file(l + name, crlf);
             }
         },
         usual},
        {"runs of blanks, a negative token, a later row of the same word",
         [](const std::string& l) {
             // This row would supply X as every variant. The expected grammar has WALLO, BALLO and
             // KALLO, so the later row for HALLO must win.
             std::string earlier = formats::scramble::encode_line("HALLO X X X X X X X ", formats::scramble::table_key);
             // 'H' - 42 - 256 stands for the same character as 'H' - 42.
             std::string row = std::to_string(int('H') - 42 - 256) + "   " +
                               formats::scramble::encode_line("ALLO A B C D KALLO BALLO WALLO ", formats::scramble::table_key);
             // Adds blanks at both ends of the table and an empty line between the rows, which
             // must not end the reading before the second row.
             write_file(l + "/LNG-21.bin", "  " + earlier + "\n\n" + row + "  \n");
         },
         usual},
        {"unfinished last field makes a row of six variants, which has no position 6",
         [](const std::string& l) {
             // Seven variants are listed, but without a blank at the end the seventh does not
             // count. Six are still enough for the row to be accepted.
             write_file(l + "/LNG-21.bin", magic_table_file({"HALLO A B C D KALLO BALLO WALLO"}));
         },
         {"start( _Entry ).", "_Entry   ---> (HALLO | BALLO | KALLO | MIRENTU ) | _KO .", exits, "_KO   ---> (",
          "     RADIO ( ZAHL | _EXITS )  ).", zahl_rule}},
        {"extension file with empty lines, repeated marker and a value without word",
         [](const std::string& l) {
             // The empty line, the second @END and the value 5 without a word leave no trace in
             // the rule. Two blanks before a value and a negative value such as -2 are accepted as
             // well.
             write_file(l + "/zahl", extension_file({"(", "", "EINS", "|", "ZWEI", ")", "@END", "@END", " 5",
                                                     "EINS  1", "ZWEI -2"}));
         },
         {"start( _Entry ).", entry_default, exits, "_KO   ---> (", "     RADIO ( ZAHL | _EXITS )  ).",
          "ZAHL ---> (    \n ( EINS | ZWEI )\n\n)."}},
        {"extension file without marker",
         [](const std::string& l) { write_file(l + "/zahl", extension_file({"EINS"})); },
         {"start( _Entry ).", entry_default, exits, "_KO   ---> (", "     RADIO ( ZAHL | _EXITS )  ).",
          "ZAHL ---> (    \n EINS\n\n)."}},
    };
    for (const tolerated& c : cases) {
        // Starts from a fresh kit, so that a file changed by one case does not carry over into the
        // next.
        const std::string language = build_kit(work, "basic");
        c.change(language);
        dump_result r = dump_grammar(work, language, config(commands));
        // Shows what the run printed when a stored form is refused after all, since that message
        // names the file and often the line.
        EXPECT_EQ(r.run.status, 0) << c.name << r.run.out << r.run.err;
        EXPECT_EQ(r.run.out, preamble()) << c.name;
        EXPECT_EQ(r.grammar, joined(c.grammar)) << c.name;
    }
}

}  // namespace
