/*
 * Parses a command line against a template such as FILE/A,VOL=V/K,LOOP/S. ParseTemplate turns the
 * template into items, Tokenize cuts the line into tokens, and ParseArgs assigns each token to an
 * item by keyword or by position. For the line: song V=32 loop, the tokens are song, V=, 32 and
 * loop, and the results are "song", "32" and -1. The strings live in a Parsed object hung on the
 * RDArgs, so the result pointers hold until ReleaseParsedArgs or the next successful parse with
 * the same RDArgs.
 */
#include "read_args.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct TemplateItem {
    std::vector<std::string> names;  // the keyword and its aliases
    bool keyword = false;            // /K: only with its keyword
    bool required = false;           // /A
    bool isSwitch = false;           // /S
};

struct Token {
    std::string text;
    bool quoted = false;
};

/// What a successful parse owns: the strings the result array points at.
struct Parsed {
    std::vector<std::string> values;
};

// Ignores case, but the whole word has to match: an abbreviated keyword is not recognised.
bool SameWord(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool ParseTemplate(const char* templ, std::vector<TemplateItem>* items) {
    std::string text = templ;
    size_t start = 0;
    // The test is <= so that an empty last entry is still visited. An empty template or a trailing
    // comma therefore reaches the empty-name check below and is refused.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        std::string entry = text.substr(start, end - start);
        TemplateItem item;
        size_t slash = entry.find('/');
        std::string names = entry.substr(0, slash);
        // Steps from slash to slash: in FILE/A/K the slashes are at 4 and 6, and the letter after
        // each sets a flag. A slash with nothing behind it makes the template bad.
        for (size_t s = slash; s != std::string::npos; s = entry.find('/', s + 1)) {
            if (s + 1 >= entry.size()) return false;
            switch (std::toupper(static_cast<unsigned char>(entry[s + 1]))) {
                case 'K':
                    item.keyword = true;
                    break;
                case 'A':
                    item.required = true;
                    break;
                case 'S':
                    item.isSwitch = true;
                    break;
                default:
                    return false;  // modifiers this parser does not offer
            }
        }
        size_t n = 0;
        while (n <= names.size()) {
            size_t e = names.find('=', n);
            if (e == std::string::npos) e = names.size();
            // An empty name, as in =V or VOL=, makes the whole template bad.
            if (e == n) return false;
            item.names.push_back(names.substr(n, e - n));
            n = e + 1;
        }
        items->push_back(item);
        start = end + 1;
    }
    return !items->empty();
}

/// Splits one line into tokens: blanks separate, double quotes group, and
/// inside quotes *" gives a quote, *N a line feed, *E an escape, ** a star.
bool Tokenize(const char* buffer, int32_t length, std::vector<Token>* tokens) {
    int32_t i = 0;
    while (i < length && buffer[i] != '\n' && buffer[i] != '\0') {
        char c = buffer[i];
        if (c == ' ' || c == '\t') {
            ++i;
            continue;
        }
        Token token;
        if (c == '"') {
            token.quoted = true;
            ++i;
            bool closed = false;
            while (i < length && buffer[i] != '\n' && buffer[i] != '\0') {
                char q = buffer[i];
                if (q == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                // A star before any other character, or as the last one in the buffer, falls
                // through and is kept as it stands.
                if (q == '*' && i + 1 < length) {
                    char e = buffer[i + 1];
                    if (e == '"') {
                        token.text += '"';
                        i += 2;
                        continue;
                    }
                    if (e == 'N' || e == 'n') {
                        token.text += '\n';
                        i += 2;
                        continue;
                    }
                    if (e == 'E' || e == 'e') {
                        token.text += '\x1b';
                        i += 2;
                        continue;
                    }
                    if (e == '*') {
                        token.text += '*';
                        i += 2;
                        continue;
                    }
                }
                token.text += q;
                ++i;
            }
            // A quote has to close on its own line; ParseArgs reports this as unmatched quotes.
            if (!closed) return false;
        } else {
            // An equals sign ends a keyword, so that KEY=value and KEY="value" both split.
            while (i < length && buffer[i] != ' ' && buffer[i] != '\t' && buffer[i] != '\n' &&
                   buffer[i] != '\0') {
                token.text += buffer[i];
                // The equals sign stays on the token, so KEY=value becomes KEY= and value.
                // ParseArgs cuts the sign off again before it looks the keyword up.
                if (buffer[i++] == '=') break;
            }
        }
        tokens->push_back(token);
    }
    return true;
}

// Returns the item's index in template order, which is also its slot in the result array, or -1.
// If two items share a name, the first one wins.
int FindKeyword(const std::vector<TemplateItem>& items, const std::string& word) {
    for (size_t i = 0; i < items.size(); ++i) {
        for (const std::string& name : items[i].names) {
            if (SameWord(name, word)) return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

RDArgs* ParseArgs(const char* templ, intptr_t* results, RDArgs* args, int32_t* error) {
    if (templ == nullptr || results == nullptr || args == nullptr) {
        *error = ERROR_REQUIRED_ARG_MISSING;
        return nullptr;
    }
    std::vector<TemplateItem> items;
    if (!ParseTemplate(templ, &items)) {
        *error = ERROR_BAD_TEMPLATE;
        return nullptr;
    }
    // Without a buffer source there is no command line to read on this host,
    // and the parser never prompts: the line is empty.
    std::vector<Token> tokens;
    if (args->RDA_Source.CS_Buffer != nullptr) {
        int32_t from = args->RDA_Source.CS_CurChr;
        int32_t length = args->RDA_Source.CS_Length;
        // A read position outside the buffer counts as the end of it, which gives an empty line.
        if (from < 0 || from > length) from = length;
        if (!Tokenize(args->RDA_Source.CS_Buffer + from, length - from, &tokens)) {
            *error = ERROR_UNMATCHED_QUOTES;
            return nullptr;
        }
    }

    auto* parsed = new Parsed;
    parsed->values.reserve(tokens.size());
    std::vector<int> filled(items.size(), 0);
    std::vector<intptr_t> switches(items.size(), 0);
    std::vector<size_t> valueIndex(items.size(), SIZE_MAX);
    // Every failure from here on leaves through this, which frees the strings. The result array
    // and RDA_Private are written only after the last check, so a failed parse leaves both as they
    // were.
    auto fail = [&](int32_t code) -> RDArgs* {
        delete parsed;
        *error = code;
        return nullptr;
    };

    for (size_t t = 0; t < tokens.size(); ++t) {
        const Token& token = tokens[t];
        int item = -1;
        std::string value;
        bool hasValue = false;
        // Quoting keeps a word from being taken as a keyword: "loop" in quotes is a plain value
        // even if LOOP is a switch.
        if (!token.quoted) {
            size_t equals = token.text.find('=');
            std::string word = token.text.substr(0, equals);
            item = FindKeyword(items, word);
            if (item >= 0 && equals != std::string::npos && equals + 1 < token.text.size()) {
                value = token.text.substr(equals + 1);
                hasValue = true;
            }
        }
        if (item >= 0) {
            if (items[item].isSwitch) {
                filled[item] = 1;
                switches[item] = -1;  // DOSTRUE
                continue;
            }
            if (!hasValue) {
                if (t + 1 >= tokens.size()) return fail(ERROR_KEY_NEEDS_ARG);
                // The next token is taken whatever it says, even if it spells a keyword itself.
                // The increment also keeps the loop from handling it a second time.
                value = tokens[++t].text;
            }
        } else {
            // A value without a keyword goes to the first open positional item.
            for (size_t i = 0; i < items.size(); ++i) {
                // Items marked /K or /S are passed over, and so are those already filled by
                // keyword. With FILE,TO and the line: FILE a b, the b therefore lands in TO.
                if (!filled[i] && !items[i].keyword && !items[i].isSwitch) {
                    item = static_cast<int>(i);
                    break;
                }
            }
            if (item < 0) return fail(ERROR_TOO_MANY_ARGS);
            value = token.text;
        }
        parsed->values.push_back(value);
        filled[item] = 1;
        // An index is kept rather than a pointer. If a keyword comes twice, the later value takes
        // over the slot and the earlier string just stays unused in the list.
        valueIndex[item] = parsed->values.size() - 1;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        // Only what the line supplied counts here; a value the caller preset in the result array
        // does not satisfy /A.
        if (items[i].required && !filled[i]) return fail(ERROR_REQUIRED_ARG_MISSING);
    }
    for (size_t i = 0; i < items.size(); ++i) {
        if (!filled[i]) continue;  // keeps the caller's preset
        // The pointers are taken only now, when no more strings will be added, so the list can no
        // longer move them. Switches have no value index and give -1.
        results[i] = valueIndex[i] != SIZE_MAX
                         ? reinterpret_cast<intptr_t>(parsed->values[valueIndex[i]].c_str())
                         : switches[i];
    }
    // Frees the strings of an earlier parse with this RDArgs, so result pointers from that parse
    // end here. RDA_Private must be null or come from ParseArgs, because it is deleted as a
    // Parsed.
    ReleaseParsedArgs(args);
    args->RDA_Private = parsed;
    return args;
}

void ReleaseParsedArgs(RDArgs* args) {
    if (args == nullptr) return;
    delete static_cast<Parsed*>(args->RDA_Private);
    // Clearing the pointer makes a second release harmless and lets the RDArgs be used again.
    args->RDA_Private = nullptr;
}
