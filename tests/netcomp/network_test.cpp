// Word network construction: sentence nodes, word list, arcs and arc lists,
// rule inlining, and every check that refuses a grammar.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "netcomp/context.h"
#include "netcomp/grammar_parser.h"
#include "netcomp/network_builder.h"

namespace {

using namespace netcomp;

std::unique_ptr<compiler_context> compile(const std::string& text, int silence_flag = 1) {
    auto context = std::make_unique<compiler_context>();
    context->grammar.text = text;
    context->silence_flag = silence_flag;
    EXPECT_EQ(parse_grammar(*context), 0) << text;
    return context;
}

// The word network as text: sentence nodes (number, "*" when final), words,
// arcs in creation order (from-to:word), each node's arc list (arc numbers).
std::string describe(const word_network& g) {
    std::string out = "nodes";
    for (std::size_t i = 0; i < g.sentence_nodes.size(); ++i)
        out += " " + std::to_string(i + 1) + (g.sentence_nodes[i].final ? "*" : "");
    out += " | words";
    for (const std::string& w : g.words) out += " " + w;
    out += " | arcs";
    for (const network_arc& a : g.arcs) {
        const std::string& word = g.words[static_cast<std::size_t>(a.word - 2)];
        out += " " + std::to_string(a.from) + "-" + std::to_string(a.to) + ":" + word;
    }
    out += " | lists";
    for (std::size_t i = 0; i < g.sentence_nodes.size(); ++i) {
        out += " " + std::to_string(i + 1) + ":";
        for (std::int32_t arc = g.sentence_nodes[i].first_arc; arc != 0;
             arc = g.arcs[static_cast<std::size_t>(arc - 1)].next)
            out += std::to_string(arc) + (g.arcs[static_cast<std::size_t>(arc - 1)].next ? "," : "");
    }
    return out;
}

std::string network(const std::string& rules, int silence_flag = 1) {
    auto context = compile("start( _Entry ). " + rules, silence_flag);
    return describe(context->grammar);
}

TEST(WordNetwork, ExampleWithAlternativesBeforeAWord) {
    auto context = compile("start( _Entry ). _Entry ---> ( ONE | TWO ) END .");
    const word_network& g = context->grammar;
    EXPECT_EQ(describe(g),
              "nodes 1 2* 3 | words _SIL ONE END TWO | arcs 1-3:ONE 3-2:END 1-3:TWO | lists 1:3,1 2: 3:2");
    ASSERT_EQ(g.sentence_nodes.size(), 3u);
    EXPECT_EQ(g.sentence_nodes[0].key, g.rules[0].body);
    EXPECT_EQ(g.sentence_nodes[1].key, -1);
    EXPECT_EQ(g.label(g.nodes[static_cast<std::size_t>(g.sentence_nodes[2].key)]), "END");
    ASSERT_EQ(g.arcs.size(), 3u);
    EXPECT_EQ(g.arcs[0].word, 3);   // word numbers: 2 + position in the word list
    EXPECT_EQ(g.arcs[1].word, 4);
    EXPECT_EQ(g.arcs[2].word, 5);
}

TEST(WordNetwork, BuildsNodesWordsAndArcs) {
    const struct {
        const char* rules;
        int silence_flag;
        const char* expected;
    } cases[] = {
        // The empty choice disappears: its arcs start at the node before it.
        {"_Entry ---> [ A ] B .", 1, "nodes 1 2* 3 | words _SIL B A | arcs 1-2:B 3-2:B 1-3:A | lists 1:3,1 2: 3:2"},
        {"_Entry ---> [ A ] .", 1, "nodes 1* 2* | words _SIL A | arcs 1-2:A | lists 1:1 2:"},
        {"_Entry ---> [ A ] [ B ] C .", 1,
         "nodes 1 2* 3 4 | words _SIL C B A | arcs 1-2:C 1-4:B 3-2:C 4-2:C 3-4:B 1-3:A"
         " | lists 1:6,2,1 2: 3:5,3 4:4"},
        // Every way through empty choices gives its own arc.
        {"_Entry ---> [ [ A ] | [ B ] ] C .", 1,
         "nodes 1 2* 3 | words _SIL C A B | arcs 1-2:C 3-2:C 1-2:C 1-3:A 1-2:C 1-3:B | lists 1:6,5,4,3,1 2: 3:2"},
        {"_Entry ---> A B | C .", 1, "nodes 1 2* 3 | words _SIL A B C | arcs 1-3:A 3-2:B 1-2:C | lists 1:3,1 2: 3:2"},
        {"_Entry ---> A B | C .", 0, "nodes 1 2* 3 | words A B C | arcs 1-3:A 3-2:B 1-2:C | lists 1:3,1 2: 3:2"},
        {"_Entry ---> _SIL A | A .", 1, "nodes 1 2* 3 | words _SIL A | arcs 1-3:_SIL 3-2:A 1-2:A | lists 1:3,1 2: 3:2"},
        // Rules the start rule does not use play no part.
        {"_Entry ---> A . _X ---> B .", 1, "nodes 1 2* | words _SIL A | arcs 1-2:A | lists 1:1 2:"},
    };
    for (const auto& c : cases) EXPECT_EQ(network(c.rules, c.silence_flag), c.expected) << c.rules;
}

TEST(WordNetwork, StartDeclarationAloneGivesOneFinalNode) {
    auto context = compile("start( _Entry ).");
    EXPECT_EQ(describe(context->grammar), "nodes 1* | words _SIL | arcs | lists 1:");
    EXPECT_EQ(context->grammar.sentence_nodes[0].key, -1);
}

// A rule used by the start rule gives the same network as its body written
// in place.
TEST(WordNetwork, InlinesUsedRules) {
    const struct {
        const char* with_rules;
        const char* written_out;
    } cases[] = {
        {"_Entry ---> _A C . _A ---> X | Y .", "_Entry ---> ( X | Y ) C ."},
        {"_Entry ---> ( A | B ) _X . _X ---> C | D E .", "_Entry ---> ( A | B ) ( C | D E ) ."},
        {"_Entry ---> A | _X | B . _X ---> C D | E .", "_Entry ---> A | C D | E | B ."},
        {"_Entry ---> _X _X . _X ---> A | B .", "_Entry ---> ( A | B ) ( A | B ) ."},
        {"_Entry ---> [ _X ] B . _X ---> C | D .", "_Entry ---> [ C | D ] B ."},
        {"_Entry ---> _A . _A ---> _B Q . _B ---> R | [ S ] .", "_Entry ---> ( R | [ S ] ) Q ."},
        {"_Entry ---> _B _A . _A ---> X _B . _B ---> Y | Z .", "_Entry ---> ( Y | Z ) X ( Y | Z ) ."},
        // Several rules of one name: references take the first.
        {"_Entry ---> _X . _X ---> A . _X ---> B .", "_Entry ---> A ."},
        {"_Entry   ---> (M | V6 ) | _KO . _EXITS ---> ( MIRENTU ) . _KO   ---> ( LICHT AN | LICHT AUS ).",
         "_Entry ---> ( M | V6 ) | ( LICHT AN | LICHT AUS ) ."},
    };
    for (const auto& c : cases) EXPECT_EQ(network(c.with_rules), network(c.written_out)) << c.with_rules;
}

// A grammar the checks refuse: the parse fails with the error flag set and
// the grammar tables left as they were; run on those tables again, the
// construction raises the message returned here.
std::string refusal(const std::string& text) {
    compiler_context context;
    context.grammar.text = text;
    context.silence_flag = 1;
    EXPECT_EQ(parse_grammar(context), 1) << text;
    EXPECT_EQ(context.error_flag, 1) << text;
    word_network& g = context.grammar;
    g.references.clear();
    g.sentence_nodes.clear();
    g.words.clear();
    g.arcs.clear();
    try {
        build_network(g, 1);
    } catch (const text_exception& exception) {
        return exception.message;
    }
    return "(accepted)";
}

TEST(WordNetwork, RefusesFaultyRuleSets) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"start(_E). _E ---> _A . _A ---> X _A .", "Error: self referencing in grammar"},
        {"start(_E). _E ---> A | B _E .", "Error: self referencing in grammar"},
        {"start(_E). _E ---> _A . _A ---> _B . _B ---> _A .", "Error: cyclic definition in the grammar"},
        {"start(_E). _E ---> A . _A ---> _B . _B ---> _C . _C ---> _A .", "Error: cyclic definition in the grammar"},
        {"start(_E). _A ---> X . _E ---> Y .", "Error: first rule is not the start symbol"},
        {"start(_E). _E ---> X . _A ---> Y . _E ---> Z .", "Error: allow only one start rule"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.text), c.message) << c.text;
}

// A position must start its chain; a node reached both as an alternative and
// as the continuation of another node cannot be numbered.
TEST(WordNetwork, RefusesParallelNode) {
    word_network g;
    g.start_symbol = "_E";
    g.rules.push_back(grammar_rule{"_E", 0});
    g.text = "AB";
    add_grammar_node(g, 0, 1);
    add_grammar_node(g, 1, 1);
    g.nodes[0].next = 1;
    g.nodes[0].alt = 1;
    try {
        build_network(g, 1);
        FAIL() << "accepted";
    } catch (const text_exception& exception) {
        EXPECT_STREQ(exception.message, "Error: parallel node in sentence node list\n");
    }
}

// Grammars whose networks would grow without bound end with a failure.
TEST(WordNetwork, RefusesNetworksBeyondAnyDevice) {
    auto refused = [](const std::string& text) {
        compiler_context context;
        context.grammar.text = text;
        context.silence_flag = 1;
        int result = parse_grammar(context);
        return std::to_string(result) + "/" + std::to_string(context.error_flag);
    };
    std::string doubling = "start(_E). _E ---> _R0 .";
    for (int i = 0; i < 30; ++i)
        doubling += " _R" + std::to_string(i) + " ---> _R" + std::to_string(i + 1) + " _R" + std::to_string(i + 1) + " .";
    doubling += " _R30 ---> A | B .";
    EXPECT_EQ(refused(doubling), "1/1");

    std::string optional_groups = "start(_E). _E --->";
    for (int i = 0; i < 30; ++i) optional_groups += " [ [ A ] | [ B ] ]";
    EXPECT_EQ(refused(optional_groups + " C ."), "1/1");
}

}  // namespace
