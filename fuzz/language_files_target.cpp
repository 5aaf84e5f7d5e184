// Language files of the network compiler (lexicon, phone set and rules,
// acoustic model) fuzzed inside a copy of the sample kit.
//
// The input is framed (fuzz_support.h): files of the target's list replace
// or remove the kit's files for one run; two more names carry the run's
// grammar text ("grammar") and options ("options", one byte each: variant
// mode, rule transcription, silence, byte order, 8-bit means, 8-bit
// variances, lexicon mode). A name "out/<file>" places a file in the output
// directory (the side models of the 8-bit quantisation).
//
// Built once per file group: QV_FUZZ_FILES lists the accepted names,
// QV_FUZZ_RULE_FILES also accepts the letter rule files "<letter>.olmdtpm",
// QV_FUZZ_LEXICON_MODE is the lexicon mode without an options byte.
#include <cstddef>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "netcomp/netcomp.h"

namespace {

// Words of the sample kit, for inputs without a grammar of their own.
constexpr const char* default_grammar =
    "start( _Entry ).\n"
    "_Entry ---> ( HAUSGEIST | MIRENTU ) | _KO .\n"
    "_EXITS ---> ( MIRENTU ) .\n"
    "_KO ---> ( LICHT [ AN | AUS | _EXITS ] | RADIO ) .\n";

const std::set<std::string>& accepted_names() {
    static const std::set<std::string> names = [] {
        std::set<std::string> made;
        std::istringstream list(QV_FUZZ_FILES);
        for (std::string name; list >> name;) made.insert(name);
        return made;
    }();
    return names;
}

bool rule_file_name(const std::string& name) {
    const std::string suffix = ".olmdtpm";
    if (!QV_FUZZ_RULE_FILES || name.size() <= suffix.size() || name[0] == '.') return false;
    if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            return false;
    return true;
}

netcomp::network_options options_from(const std::string& bytes) {
    netcomp::network_options options;
    options.lexicon_mode = QV_FUZZ_LEXICON_MODE;
    auto byte = [&](std::size_t i, int fallback) {
        return i < bytes.size() ? static_cast<int>(static_cast<unsigned char>(bytes[i])) : fallback;
    };
    options.variant_mode = byte(0, options.variant_mode) % 4;
    options.rule_transcription = byte(1, options.rule_transcription) & 1;
    options.silence = byte(2, options.silence) & 1;
    options.byte_order = byte(3, options.byte_order) & 1;
    options.means_8bit = byte(4, options.means_8bit) & 1;
    options.variances_8bit = byte(5, options.variances_8bit) & 1;
    options.lexicon_mode = byte(6, options.lexicon_mode) % 4;
    return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path kit = fuzz::kit_copy("kit");
    const std::filesystem::path out = fuzz::fresh_folder("out");
    std::string grammar = default_grammar;
    std::string option_bytes;
    fuzz::file_overlay overlay(kit);
    for (const fuzz::framed_file& file : fuzz::split_frames(fuzz::as_text(data, size))) {
        if (file.name == "grammar") {
            grammar = file.bytes;
        } else if (file.name == "options") {
            option_bytes = file.bytes;
        } else if (accepted_names().count(file.name) != 0 && file.name.rfind("out/", 0) == 0) {
            if (!file.remove) fuzz::write_file(out / file.name.substr(4), file.bytes);
        } else if (accepted_names().count(file.name) != 0 || rule_file_name(file.name)) {
            if (file.remove)
                overlay.remove(file.name);
            else
                overlay.put(file.name, file.bytes);
        }
    }
    // compile_network never throws; whatever escapes is a finding.
    const netcomp::network_result result =
        netcomp::compile_network(grammar, kit.string() + "/", options_from(option_bytes), out.string());
    fuzz::show_result(result.messages);
    return 0;
}
