// Lexer and parser of the grammar text: tokens, accepted language, the node
// graph of each construct, result codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netcomp/context.h"
#include "netcomp/grammar_parser.h"

namespace {

using namespace netcomp;

struct parsed {
    int result;
    int error_flag;
    compiler_context context;
};

// Parses the text as the compile step does (silence flag set).
std::unique_ptr<parsed> parse(const std::string& text) {
    auto p = std::make_unique<parsed>();
    p->context.grammar.text = text;
    p->context.silence_flag = 1;
    p->result = parse_grammar(p->context);
    p->error_flag = p->context.error_flag;
    return p;
}

// The tokens of a text: names as themselves, the others as their symbols.
std::string tokens(const std::string& text) {
    compiler_context context;
    context.grammar.text = text;
    std::string out, name;
    for (;;) {
        token_kind kind = yylex(context, name);
        if (!out.empty()) out += ' ';
        switch (kind) {
        case token_kind::end_of_text: return out + "<end>";
        case token_kind::keyword_start: out += "<start>"; break;
        case token_kind::name: out += name; break;
        case token_kind::arrow: out += "<arrow>"; break;
        case token_kind::open_paren: out += "("; break;
        case token_kind::close_paren: out += ")"; break;
        case token_kind::open_bracket: out += "["; break;
        case token_kind::close_bracket: out += "]"; break;
        case token_kind::bar: out += "|"; break;
        case token_kind::period: out += "."; break;
        case token_kind::too_long_name: out += "<too long>"; break;
        }
    }
}

TEST(GrammarLexer, SplitsTextIntoTokens) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"start( _Entry ).", "<start> ( _Entry ) . <end>"},
        {"start(_Entry).", "<start> ( _Entry ) . <end>"},
        {"_A ---> B|C.", "_A <arrow> B | C . <end>"},
        {"A--->B", "A--- B <end>"},                 // the dashes join the name, ">" is skipped
        {"START Start", "START Start <end>"},       // the keyword is lower case only
        {"startX starter", "<start> X <start> er <end>"},
        {"restart _start", "restart _start <end>"},   // only where a token begins
        {"A1B", "A B <end>"},
        {"O'NEIL A-B __COMMAND", "O'NEIL A-B __COMMAND <end>"},
        {"\tA\r\nB\n\n[C]", "A B [ C ] <end>"},
        {"A > ; 42 B", "A B <end>"},
        {"---->", "---- <end>"},
        {"---> -->", "<arrow> -- <end>"},
        {"", "<end>"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE <end>"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF x", "<too long> x <end>"},
    };
    for (const auto& c : cases) EXPECT_EQ(tokens(c.text), c.expected) << c.text;
}

TEST(GrammarLexer, StopsAtEmbeddedNul) {
    EXPECT_EQ(tokens(std::string("A\0B", 3)), "A <end>");
}

TEST(GrammarParser, AcceptsAndRejectsTexts) {
    const struct {
        const char* text;
        int result;
    } cases[] = {
        {"start( _Entry ).", 0},
        {"start(_Entry). _Entry ---> A | B .", 0},
        {"start( _Entry ).\n_Entry   ---> (M | V6 ) | _KO .\n_KO   ---> (\n      LICHT AN |\n      LICHT AUS ).", 0},
        {"start(_Entry). _Entry ---> [ A ( B | C ) ] D .", 0},
        {"start(_Entry). _Entry ---> A . _X ---> B .", 0},
        {"start(_Entry). _Entry ---> .", 1},
        {"start(_Entry). _Entry ---> [ ] .", 1},
        {"start(_Entry). _Entry ---> ( ) .", 1},
        {"start(_Entry). _Entry ---> A | .", 1},
        {"start(_Entry). _Entry ---> | A .", 1},
        {"start(_Entry). _Entry ---> ( A .", 1},
        {"start(_Entry). _Entry ---> ( A ] .", 1},
        {"start(_Entry). _Entry ---> A ) .", 1},
        {"start(_Entry). _Entry ---> A", 1},
        {"start(_Entry). _Entry ---> A . start(_Entry).", 1},
        {"start(_Entry). _Entry ---> A . )", 1},
        {"start(_Entry). start(_Entry).", 1},
        {"start(_Entry). A--->B .", 1},
        {"start(_Entry) _Entry ---> A .", 1},
        {"start(). _Entry ---> A .", 1},
        {"_Entry ---> A .", 1},
        {"", 1},
        {"START(_Entry). _Entry ---> A .", 1},
        {"start(_Entry). _Entry ---> START Start .", 0},
        {"start(_Entry). _Entry ---> startX .", 1},       // keyword inside a body
        {"start(_Entry). _Entry ---> ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE .", 0},   // 31 characters
        {"start(_Entry). _Entry ---> ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF .", 1},  // 32 characters
        {"start(ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF). A ---> B .", 1},
    };
    for (const auto& c : cases) {
        auto p = parse(c.text);
        EXPECT_EQ(p->result, c.result) << c.text;
        if (c.result != 0) {
            EXPECT_EQ(p->error_flag, 0) << c.text;   // a syntax error is silent
        }
    }
}

// Node table as "label:next:alt" per node in creation order ("" = empty label).
std::string node_links(const std::string& body) {
    auto p = parse("start(_E). _E ---> " + body + " . _Unused ---> Z .");
    EXPECT_EQ(p->result, 0) << body;
    std::string out;
    const word_network& g = p->context.grammar;
    for (const grammar_node& n : g.nodes) {
        if (g.label(n) == "Z") break;
        if (!out.empty()) out += ' ';
        out += std::string(g.label(n)) + ":" + std::to_string(n.next) + ":" + std::to_string(n.alt);
    }
    return out + " body=" + std::to_string(p->context.grammar.rules[0].body);
}

TEST(GrammarParser, BuildsNodeGraphInReductionOrder) {
    const struct {
        const char* body;
        const char* expected;
    } cases[] = {
        {"( ONE | TWO ) THREE", "ONE:2:1 TWO:2:-1 THREE:-1:-1 body=0"},
        {"[ A ] B", "A:2:-1 :2:0 B:-1:-1 body=1"},
        {"ONE | TWO | THREE", "ONE:-1:1 TWO:-1:2 THREE:-1:-1 body=0"},
        {"A B C", "A:1:-1 B:2:-1 C:-1:-1 body=0"},
        // The item follows every path of the sequence; the paths share it.
        {"( A | B C ) D", "A:3:1 B:2:-1 C:3:-1 D:-1:-1 body=0"},
        {"[ A | B ] [ C ] D", "A:4:1 B:4:-1 :4:0 C:5:-1 :5:3 D:-1:-1 body=2"},
        {"( A | B ) | C", "A:-1:1 B:-1:2 C:-1:-1 body=0"},
        {"[ [ A ] ]", "A:-1:-1 :-1:0 :-1:1 body=2"},
    };
    for (const auto& c : cases) EXPECT_EQ(node_links(c.body), c.expected) << c.body;
}

TEST(GrammarParser, RecordsRulesAndStartSymbol) {
    auto p = parse("start( _Entry ). _Entry ---> A _X . _X ---> B .");
    ASSERT_EQ(p->result, 0);
    const word_network& g = p->context.grammar;
    EXPECT_EQ(g.start_symbol, "_Entry");
    ASSERT_EQ(g.rules.size(), 2u);
    EXPECT_EQ(g.rules[0].name, "_Entry");
    EXPECT_EQ(g.rules[0].body, 0);
    EXPECT_EQ(g.rules[1].name, "_X");
    EXPECT_EQ(g.rules[1].body, 2);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < g.token_texts.size(); ++i) names.push_back(g.token_text(i));
    EXPECT_EQ(names, (std::vector<std::string>{"_Entry", "_Entry", "A", "_X", "_X", "B"}));
}

// Nesting as deep as the parse stack allows: the stack holds the initial
// state, the five symbols of the start declaration, the rule's name and
// arrow, one "(" per level, the word and the closing ")" of the innermost
// group.
TEST(GrammarParser, RefusesNestingBeyondTheParseStack) {
    auto nested = [](int levels) {
        return "start(_E). _E ---> " + std::string(levels, '(') + " A " + std::string(levels, ')') + " .";
    };
    EXPECT_EQ(parse(nested(9989))->result, 0);
    EXPECT_EQ(parse(nested(9990))->result, 2);
    EXPECT_EQ(parse(nested(20000))->result, 2);
    // A sequence keeps the stack flat however long it is.
    std::string words;
    for (int i = 0; i < 100000; ++i) words += i % 2 ? " A" : " B";
    auto p = parse("start(_E). _E --->" + words + " .");
    EXPECT_EQ(p->result, 0);
    EXPECT_EQ(p->context.grammar.sentence_nodes.size(), 100001u);
}

TEST(GrammarParser, FailsWithErrorFlagWhenTheFlagIsAlreadySet) {
    compiler_context context;
    context.grammar.text = "start(_E). _E ---> A .";
    context.error_flag = 1;
    EXPECT_EQ(parse_grammar(context), 1);
    EXPECT_EQ(context.grammar.nodes.size(), 1u);   // the first action ends the parse
}

}  // namespace
