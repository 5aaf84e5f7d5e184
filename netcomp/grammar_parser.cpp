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
token_kind next_token_of(compiler_context& context, std::string* name, const NameChar& name_char);

// Ends the parse with the given result.
struct parse_failure {
    int result;
};

// The value of a completed item, sequence or alternatives: the first node of
// its alternative chain, the last node of that chain, and the nodes whose
// next is still -1 (the ends of all of its paths, where a following item is
// attached). The ends are a list linked through the parser's end links: a
// node is an end of one value at a time, and values only hand their lists
// on or join them, so no list needs room of its own.
struct graph_value {
    std::int32_t first = -1;
    std::int32_t tail = -1;
    std::int32_t first_end = -1;
    std::int32_t last_end = -1;
};

// One open alternatives context: a rule body or a group.
struct open_level {
    token_kind opener = token_kind::arrow;   // arrow for a rule body, open_paren or open_bracket for a group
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
    token_kind next_token() { return next_token_of(context_, nullptr, name_chars_); }
    // The text of the name just read.
    std::string last_name() const { return grammar_.token_text(grammar_.token_texts.size() - 1); }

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
        end_links_.reserve(std::min(expected, max_grammar_nodes));
        end_links_.assign(grammar_.nodes.size(), -1);   // nodes made before, if any
        grammar_.token_texts.reserve(expected);
    }

    void parse_text() {
        reserve_nodes();
        depth_ = 1;
        expect(token_kind::keyword_start);
        expect(token_kind::open_paren);
        expect(token_kind::name);
        std::string start_name = last_name();
        expect(token_kind::close_paren);
        expect(token_kind::period);

        bool have_rules = false;
        for (;;) {
            token_kind kind = next_token();
            if (kind == token_kind::end_of_text) break;
            if (kind != token_kind::name) throw parse_failure{1};
            shift();
            std::string rule_name = last_name();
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
        levels_.clear();
        open(token_kind::arrow);
        for (;;) {
            token_kind kind = next_token();
            switch (kind) {
            case token_kind::name: {
                shift();
                const auto& name = grammar_.token_texts.back();   // the name just read
                std::int32_t node = add_node(name.begin, name.length);
                reduce(1);
                action_done();
                complete_word(levels_.back(), node);
                break;
            }
            case token_kind::open_paren:
            case token_kind::open_bracket:
                shift();
                open(kind);
                break;
            case token_kind::bar:
                if (!levels_.back().have_sequence) throw parse_failure{1};
                close_sequence(levels_.back());
                shift();
                break;
            case token_kind::close_paren:
            case token_kind::close_bracket:
            case token_kind::period: {
                open_level& level = levels_.back();
                token_kind closer = level.opener == token_kind::arrow        ? token_kind::period
                                    : level.opener == token_kind::open_paren ? token_kind::close_paren
                                                                             : token_kind::close_bracket;
                if (kind != closer || !level.have_sequence) throw parse_failure{1};
                close_sequence(level);
                shift();
                graph_value value = level.alternatives;
                levels_.pop_back();
                if (kind == token_kind::period) return value.first;
                reduce(3);
                if (kind == token_kind::close_bracket) {
                    // The optional group: an empty choice first, then the
                    // group's own alternatives.
                    std::int32_t empty = add_node(0, 0);
                    grammar_.nodes[empty].alt = value.first;
                    value.first = empty;
                    end_links_[static_cast<std::size_t>(value.last_end)] = empty;
                    value.last_end = empty;
                }
                action_done();
                complete_item(levels_.back(), value);
                break;
            }
            default:
                throw parse_failure{1};
            }
        }
    }

    void open(token_kind opener) {
        levels_.emplace_back();
        levels_.back().opener = opener;
    }

    // A grammar node, and its end link (none yet).
    std::int32_t add_node(std::size_t at, std::size_t length) {
        const std::int32_t node = add_grammar_node(grammar_, at, length);
        end_links_.push_back(-1);
        return node;
    }

    // Every end of the list from `first_end` continues at `position`.
    void attach(std::int32_t first_end, std::int32_t position) {
        for (std::int32_t end = first_end; end != -1; end = end_links_[static_cast<std::size_t>(end)])
            grammar_.nodes[static_cast<std::size_t>(end)].next = position;
    }

    // sequence -> item, or sequence -> sequence item: the item follows every
    // complete path of the sequence; all those paths share the item's nodes.
    void complete_item(open_level& level, const graph_value& item) {
        if (!level.have_sequence) {
            reduce(1);
            level.sequence = item;
            level.have_sequence = true;
        } else {
            reduce(2);
            attach(level.sequence.first_end, item.first);
            level.sequence.first_end = item.first_end;
            level.sequence.last_end = item.last_end;
        }
        action_done();
    }

    // complete_item for a word: its node is the sequence's one end.
    void complete_word(open_level& level, std::int32_t node) {
        if (!level.have_sequence) {
            reduce(1);
            level.sequence.first = node;
            level.sequence.tail = node;
            level.have_sequence = true;
        } else {
            reduce(2);
            attach(level.sequence.first_end, node);
        }
        level.sequence.first_end = node;
        level.sequence.last_end = node;
        action_done();
    }

    // alternatives -> sequence, or alternatives -> alternatives "|" sequence:
    // the sequence's chain goes on at the end of the alternatives' chain.
    void close_sequence(open_level& level) {
        if (!level.have_alternatives) {
            reduce(1);
            level.alternatives = level.sequence;
            level.have_alternatives = true;
        } else {
            reduce(3);
            graph_value& alternatives = level.alternatives;
            std::int32_t last = alternatives.tail;
            while (grammar_.nodes[last].alt != -1) last = grammar_.nodes[last].alt;
            grammar_.nodes[last].alt = level.sequence.first;
            alternatives.tail = level.sequence.tail;
            end_links_[static_cast<std::size_t>(alternatives.last_end)] = level.sequence.first_end;
            alternatives.last_end = level.sequence.last_end;
        }
        action_done();
        level.have_sequence = false;
        level.sequence = graph_value{};
    }

    compiler_context& context_;
    word_network& grammar_;
    int depth_ = 0;
    const name_chars name_chars_;
    // The open levels of the body being read: kept from rule to rule.
    std::vector<open_level> levels_;
    // Next end in the list of ends the node is in, by node; -1 = the last.
    std::vector<std::int32_t> end_links_;
};

}  // namespace

namespace {

// `name` receives a name's text when it is given; the parser reads names
// from the token list instead, and only the few it keeps.
template <typename NameChar>
token_kind next_token_of(compiler_context& context, std::string* name, const NameChar& name_char) {
    word_network& grammar = context.grammar;
    const std::string_view text = grammar.source();
    const char* const data = text.data();
    const std::size_t size = text.size();
    // The position is worked on in a local: every byte read could otherwise
    // be taken to change it.
    std::size_t position = grammar.read_position;
    for (;;) {
        while (position < size && (data[position] == ' ' || data[position] == '\n' || data[position] == '\t'))
            ++position;
        // The text ends at its terminating NUL; the read position stays there.
        if (position >= size || data[position] == '\0') {
            grammar.read_position = position;
            return token_kind::end_of_text;
        }
        const char c = data[position];
        token_kind kind;
        switch (c) {
        case '(': kind = token_kind::open_paren; break;
        case ')': kind = token_kind::close_paren; break;
        case '[': kind = token_kind::open_bracket; break;
        case ']': kind = token_kind::close_bracket; break;
        case '|': kind = token_kind::bar; break;
        case '.': kind = token_kind::period; break;
        default: kind = token_kind::end_of_text; break;
        }
        if (kind != token_kind::end_of_text) {
            grammar.read_position = position + 1;
            return kind;
        }
        if (c == '-' && text.compare(position, 4, "--->") == 0) {
            grammar.read_position = position + 4;
            return token_kind::arrow;
        }
        if (c == 's' && text.compare(position, 5, "start") == 0) {
            grammar.read_position = position + 5;
            return token_kind::keyword_start;
        }
        if (name_char(c)) {
            const std::size_t begin = position;
            ++position;
            while (position < size && name_char(data[position])) ++position;
            grammar.read_position = position;
            const std::size_t length = position - begin;
            if (length > max_name_length) return token_kind::too_long_name;
            try {
                grammar.token_texts.push_back({static_cast<std::uint64_t>(begin), static_cast<std::uint64_t>(length)});
                if (name != nullptr) name->assign(text, begin, length);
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
    return next_token_of(context, &name, per_call_name_chars{});
}

int parse_grammar(compiler_context& context) {
    context.grammar.read_position = 0;
    return parser(context).run();
}

}  // namespace netcomp
