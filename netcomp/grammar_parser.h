// Lexer and parser of the grammar text.
//
// The grammar text is one NUL-free byte string:
//
//   grammar      := "start" "(" name ")" "." rule*
//   rule         := name "--->" alternatives "."
//   alternatives := sequence ( "|" sequence )*
//   sequence     := item item*
//   item         := name | "(" alternatives ")" | "[" alternatives "]"
//
// A name is a run of letters (as the character-classification locale sees
// them) and the characters "-", "'" and "_", at most 31 bytes long. Blanks,
// tabs and line feeds separate tokens; digits and any other byte are skipped.
// A text that starts with "start" is the keyword ("starter" lexes as the
// keyword followed by the name "er"); "--->" is the arrow only where a token
// starts.
#pragma once

#include <string>

namespace netcomp {

struct compiler_context;

enum class token_kind {
    end_of_text,
    keyword_start,
    name,
    arrow,
    open_paren,
    close_paren,
    open_bracket,
    close_bracket,
    bar,
    period,
    too_long_name,   // a name of more than 31 bytes: never part of a valid text
};

// Next token from the read position of the context's grammar text. For a name
// the text is recorded in the token text list and returned in `name`.
token_kind yylex(compiler_context& context, std::string& name);

// Room of the parse stack: it starts at 200 entries and doubles up to this
// many; a text nested so deeply that it needs them all is refused.
inline constexpr int max_parse_depth = 10000;

// Parses the context's grammar text (read position 0) into the rule and node
// tables and, once the whole text is accepted, builds the word network.
// 0 accepted; 1 syntax error, failure of a semantic action or of the network
// construction, or allocation failure; 2 parse stack exhausted. Prints nothing.
int parse_grammar(compiler_context& context);

}  // namespace netcomp
