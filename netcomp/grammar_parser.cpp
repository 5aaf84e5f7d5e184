#include "netcomp/grammar_parser.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "netcomp/context.h"
#include "netcomp/network_builder.h"

namespace netcomp {

namespace {

const char* const token_malloc_fail = "Token malloc fail in yylex";

bool is_name_char(char c) {
    // Letters as the selected character-classification locale sees them.
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '\'' || c == '_';
}

// is_name_char of every byte, taken once for a whole text: the locale does
// not change while one text is read.
struct name_chars {
    name_chars() {
        for (int c = 0; c < 256; ++c) table[c] = is_name_char(static_cast<char>(c));
    }
    bool operator()(char c) const { return table[static_cast<unsigned char>(c)]; }
    bool table[256];
};

struct per_call_name_chars {
    bool operator()(char c) const { return is_name_char(c); }
};

template <typename NameChar>
token_kind next_token_of(compiler_context& context, std::string& name, const NameChar& name_char);

// Ends the parse with the given result.
struct parse_failure {
    int result;
};

// The value of a completed item, sequence or alternatives: the first node of
// its alternative chain, the last node of that chain, and the nodes whose
// next is still -1 (the ends of all of its paths, where a following item is
// attached).
struct graph_value {
    std::int32_t first = -1;
    std::int32_t tail = -1;
    std::vector<std::int32_t> ends;
};

// One open alternatives context: a rule body or a group.
struct open_level {
    explicit open_level(token_kind kind) : opener(kind) {}
    token_kind opener;   // arrow for a rule body, open_paren or open_bracket for a group
    bool have_alternatives = false;
    graph_value alternatives;
    bool have_sequence = false;
    graph_value sequence;
};

// Recursive descent over an explicit stack, producing nodes and rules in the
// order a bottom-up (LALR) parser reduces them: a word's node when the word
// has been read, an optional group's empty node when its "]" has been read, a
// rule when its "." has been read. The depth such a parser's stack would
// reach is counted alongside (one entry per shifted token or reduced symbol,
// plus the initial state), so that the same texts run out of stack.
class parser {
public:
    explicit parser(compiler_context& context) : context_(context), grammar_(context.grammar) {}

    int run() {
        try {
            parse_text();
            return 0;
        } catch (const parse_failure& failure) {
            return failure.result;
        } catch (const text_exception& exception) {
            if (exception.message != token_malloc_fail) context_.error_flag = 1;
            return 1;
        } catch (const std::bad_alloc&) {
            context_.error_flag = 1;
            return 1;
        }
    }

private:
    token_kind next_token() { return next_token_of(context_, name_, name_chars_); }

    void shift() {
        if (++depth_ >= max_parse_depth) throw parse_failure{2};
    }
    // A reduction pops the symbols of the right-hand side and pushes one.
    void reduce(int symbols) { depth_ -= symbols - 1; }
    void action_done() {
        if (context_.error_flag) throw parse_failure{1};
    }
    void expect(token_kind kind) {
        if (next_token() != kind) throw parse_failure{1};
        shift();
    }

    // Room for about as many nodes and names as a text of this length makes
    // (a name and its separator take a dozen bytes in a typical grammar):
    // tables that are not moved while they fill. A text of shorter names
    // grows them as usual; room that is not used is never touched.
    void reserve_nodes() {
        const std::size_t expected = grammar_.source().size() / 8 + 16;
        grammar_.nodes.reserve(std::min(expected, max_grammar_nodes));
        grammar_.token_texts.reserve(expected);
    }

    void parse_text() {
        reserve_nodes();
        depth_ = 1;
        expect(token_kind::keyword_start);
        expect(token_kind::open_paren);
        expect(token_kind::name);
        std::string start_name = name_;
        expect(token_kind::close_paren);
        expect(token_kind::period);

        bool have_rules = false;
        for (;;) {
            token_kind kind = next_token();
            if (kind == token_kind::end_of_text) break;
            if (kind != token_kind::name) throw parse_failure{1};
            shift();
            std::string rule_name = name_;
            expect(token_kind::arrow);
            std::int32_t body = parse_body();
            reduce(4);
            grammar_.rules.push_back(grammar_rule{rule_name, body});
            action_done();
            reduce(have_rules ? 2 : 1);
            have_rules = true;
        }
        reduce(have_rules ? 6 : 5);
        // The start declaration is reduced last: every rule is in the table.
        grammar_.start_symbol = start_name;
        build_network(grammar_, context_.silence_flag);
        action_done();
    }

    // Parses alternatives up to and including the rule's closing ".", returns
    // the body's first position.
    std::int32_t parse_body() {
        std::vector<open_level> levels;
        levels.emplace_back(token_kind::arrow);
        for (;;) {
            token_kind kind = next_token();
            switch (kind) {
            case token_kind::name: {
                shift();
                const auto& name = grammar_.token_texts.back();   // the name just read
                std::int32_t node = add_grammar_node(grammar_, name.begin, name.length);
                reduce(1);
                action_done();
                complete_word(levels.back(), node);
                break;
            }
            case token_kind::open_paren:
            case token_kind::open_bracket:
                shift();
                levels.emplace_back(kind);
                break;
            case token_kind::bar:
                if (!levels.back().have_sequence) throw parse_failure{1};
                close_sequence(levels.back());
                shift();
                break;
            case token_kind::close_paren:
            case token_kind::close_bracket:
            case token_kind::period: {
                open_level& level = levels.back();
                token_kind closer = level.opener == token_kind::arrow        ? token_kind::period
                                    : level.opener == token_kind::open_paren ? token_kind::close_paren
                                                                             : token_kind::close_bracket;
                if (kind != closer || !level.have_sequence) throw parse_failure{1};
                close_sequence(level);
                shift();
                graph_value value = std::move(level.alternatives);
                levels.pop_back();
                if (kind == token_kind::period) return value.first;
                reduce(3);
                if (kind == token_kind::close_bracket) {
                    // The optional group: an empty choice first, then the
                    // group's own alternatives.
                    std::int32_t empty = add_grammar_node(grammar_, 0, 0);
                    grammar_.nodes[empty].alt = value.first;
                    value.first = empty;
                    value.ends.push_back(empty);
                }
                action_done();
                complete_item(levels.back(), std::move(value));
                break;
            }
            default:
                throw parse_failure{1};
            }
        }
    }

    // sequence -> item, or sequence -> sequence item: the item follows every
    // complete path of the sequence; all those paths share the item's nodes.
    void complete_item(open_level& level, graph_value&& item) {
        if (!level.have_sequence) {
            reduce(1);
            level.sequence = std::move(item);
            level.have_sequence = true;
        } else {
            reduce(2);
            for (std::int32_t end : level.sequence.ends) grammar_.nodes[end].next = item.first;
            level.sequence.ends = std::move(item.ends);
        }
        action_done();
    }

    // complete_item for a word: the sequence's list of ends keeps its room,
    // so most words allocate nothing.
    void complete_word(open_level& level, std::int32_t node) {
        std::vector<std::int32_t>& ends = level.sequence.ends;
        if (!level.have_sequence) {
            reduce(1);
            level.sequence.first = node;
            level.sequence.tail = node;
            level.have_sequence = true;
        } else {
            reduce(2);
            for (std::int32_t end : ends) grammar_.nodes[end].next = node;
        }
        ends.clear();
        ends.push_back(node);
        action_done();
    }

    // alternatives -> sequence, or alternatives -> alternatives "|" sequence:
    // the sequence's chain goes on at the end of the alternatives' chain.
    void close_sequence(open_level& level) {
        if (!level.have_alternatives) {
            reduce(1);
            level.alternatives = std::move(level.sequence);
            level.have_alternatives = true;
        } else {
            reduce(3);
            graph_value& alternatives = level.alternatives;
            std::int32_t last = alternatives.tail;
            while (grammar_.nodes[last].alt != -1) last = grammar_.nodes[last].alt;
            grammar_.nodes[last].alt = level.sequence.first;
            alternatives.tail = level.sequence.tail;
            std::vector<std::int32_t>& more = level.sequence.ends;
            if (more.size() > alternatives.ends.size()) std::swap(more, alternatives.ends);
            alternatives.ends.insert(alternatives.ends.end(), more.begin(), more.end());
        }
        action_done();
        level.have_sequence = false;
        level.sequence.first = -1;
        level.sequence.tail = -1;
        level.sequence.ends.clear();   // keeps its room for the next sequence
    }

    compiler_context& context_;
    word_network& grammar_;
    std::string name_;
    int depth_ = 0;
    const name_chars name_chars_;
};

}  // namespace

namespace {

template <typename NameChar>
token_kind next_token_of(compiler_context& context, std::string& name, const NameChar& name_char) {
    word_network& grammar = context.grammar;
    const std::string_view text = grammar.source();
    std::size_t& position = grammar.read_position;
    for (;;) {
        while (position < text.size() && (text[position] == ' ' || text[position] == '\n' || text[position] == '\t'))
            ++position;
        // The text ends at its terminating NUL; the read position stays there.
        if (position >= text.size() || text[position] == '\0') return token_kind::end_of_text;
        switch (text[position]) {
        case '(': ++position; return token_kind::open_paren;
        case ')': ++position; return token_kind::close_paren;
        case '[': ++position; return token_kind::open_bracket;
        case ']': ++position; return token_kind::close_bracket;
        case '|': ++position; return token_kind::bar;
        case '.': ++position; return token_kind::period;
        default: break;
        }
        if (text[position] == '-' && text.compare(position, 4, "--->") == 0) {
            position += 4;
            return token_kind::arrow;
        }
        if (text[position] == 's' && text.compare(position, 5, "start") == 0) {
            position += 5;
            return token_kind::keyword_start;
        }
        if (name_char(text[position])) {
            std::size_t begin = position;
            while (position < text.size() && name_char(text[position])) ++position;
            std::size_t length = position - begin;
            if (length > max_name_length) return token_kind::too_long_name;
            try {
                grammar.token_texts.push_back({static_cast<std::uint64_t>(begin), static_cast<std::uint64_t>(length)});
                name.assign(text, begin, length);
            } catch (const std::bad_alloc&) {
                throw text_exception{token_malloc_fail};
            }
            return token_kind::name;
        }
        ++position;   // digits, carriage returns, other punctuation: skipped
    }
}

}  // namespace

token_kind yylex(compiler_context& context, std::string& name) {
    return next_token_of(context, name, per_call_name_chars{});
}

int parse_grammar(compiler_context& context) {
    context.grammar.read_position = 0;
    return parser(context).run();
}

}  // namespace netcomp
