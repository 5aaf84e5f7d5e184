/*
 * Converts a check report and a word catalogue into JSON values, filling the inner arrays first
 * and then wrapping them in one object. ordered_json keeps keys in insertion order, so rearranging
 * the initialisers changes the output.
 */
#include "check/json.h"

namespace check {

nlohmann::ordered_json to_json(const report& report, const std::string& config_name) {
    // Starting from array() makes a report without findings give [] instead of null.
    nlohmann::ordered_json findings = nlohmann::ordered_json::array();
    for (const finding& found : report.findings) {
        findings.push_back({{"line", found.line},
                            {"column", found.column},
                            {"severity", found.level == severity::error ? "error" : "warning"},
                            {"id", found.id},
                            {"code", found.code},
                            {"command", found.command},
                            {"text", found.text},
                            {"suggestions", found.suggestions}});
    }
    // The totals include omitted findings and can exceed the array's length: 12000 errors with
    // 10000 kept give errors 12000, omitted 2000.
    return {{"file", config_name},
            {"errors", report.errors()},
            {"warnings", report.warnings()},
            {"omitted", report.omitted_errors + report.omitted_warnings},
            {"findings", findings}};
}

nlohmann::ordered_json to_json(const word_catalogue& catalogue) {
    nlohmann::ordered_json magic = nlohmann::ordered_json::array();
    for (const magic_word_entry& entry : catalogue.magic_words)
        magic.push_back({{"word", entry.word}, {"in_vocabulary", entry.in_vocabulary}, {"variants", entry.variants}});
    nlohmann::ordered_json extensions = nlohmann::ordered_json::array();
    for (const extension_entry& entry : catalogue.extensions) {
        nlohmann::ordered_json values = nlohmann::ordered_json::array();
        for (const auto& [word, value] : entry.values) values.push_back({{"word", word}, {"value", value}});
        nlohmann::ordered_json item = {{"word", entry.word}, {"file", entry.file}, {"values", values}};
        // front() and back() need a non-empty list, so an extension without values gets neither
        // key. The two are true bounds only if the list is ordered by value.
        if (!entry.values.empty()) {
            item["minimum"] = entry.values.front().second;
            item["maximum"] = entry.values.back().second;
        }
        // The key is absent when there is no problem, so readers must test for it.
        if (!entry.problem.empty()) item["problem"] = entry.problem;
        extensions.push_back(item);
    }
    return {{"pattern", catalogue.pattern},
            {"command_words", catalogue.command_words},
            {"magic_words", magic},
            {"extensions", extensions}};
}

}  // namespace check
