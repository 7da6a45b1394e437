// Dialog templates: parsing the readable template text into a DialogTemplate.
#include "win16/user/dialog_template.h"
#include "win16/user/constants.h"
#include "win16/user/controls.h"
#include "win16/user/quoted_text.h"

#include <cctype>
#include <charconv>
#include <optional>

namespace win16 {

namespace {

// Turns a dialog template's text into a DialogTemplate, one line at a time. parseDialogTemplate
// cuts off a line, tokenize splits it into tokens, and parseLine picks the item by its keyword and
// fills the matching fields, with parseStyle and parseNumbers reading the operands. The helpers
// describe a failure in a problem text, to which parseDialogTemplate adds the line number before
// it stops. The dialog unit conversions at the end stand apart from the parsing.
struct StyleName {
    const char* name;
    uint32_t bits;
};

constexpr StyleName STYLE_NAMES[] = {
    {"WS_OVERLAPPED", WS_OVERLAPPED},
    {"WS_POPUP", WS_POPUP},
    {"WS_CHILD", WS_CHILD},
    {"WS_VISIBLE", WS_VISIBLE},
    {"WS_DISABLED", WS_DISABLED},
    {"WS_CLIPSIBLINGS", WS_CLIPSIBLINGS},
    {"WS_CLIPCHILDREN", WS_CLIPCHILDREN},
    {"WS_CAPTION", WS_CAPTION},
    {"WS_BORDER", WS_BORDER},
    {"WS_DLGFRAME", WS_DLGFRAME},
    {"WS_SYSMENU", WS_SYSMENU},
    {"WS_GROUP", WS_GROUP},
    {"WS_TABSTOP", WS_TABSTOP},
    {"DS_MODALFRAME", DS_MODALFRAME},
    {"DS_SETFONT", DS_SETFONT},
    {"SS_LEFT", SS_LEFT},
    {"SS_CENTER", SS_CENTER},
    {"SS_RIGHT", SS_RIGHT},
    {"SS_NOPREFIX", SS_NOPREFIX},
    {"ES_LEFT", ES_LEFT},
    {"ES_AUTOHSCROLL", ES_AUTOHSCROLL},
    {"BS_PUSHBUTTON", BS_PUSHBUTTON},
    {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON},
    {"BS_CHECKBOX", BS_CHECKBOX},
    {"BS_RADIOBUTTON", BS_RADIOBUTTON},
};

// One line cut into tokens: words, numbers, '|', and quoted strings (kept with a flag).
struct Token {
    std::string text;
    bool quoted = false;
};

// Appends to the token list and fails only on an unclosed quote; whether the tokens make sense is
// left to parseLine.
bool tokenize(std::string_view line, std::vector<Token>* tokens, std::string* problem) {
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '"') {
            Token token{"", true};
            ++i;
            for (;;) {
                if (i >= line.size()) {
                    *problem = "a quoted text is not closed";
                    return false;
                }
                char d = line[i++];
                if (d == '"') {
                    break;
                }
                // A backslash takes the next character as it stands, so \" puts a quote into the
                // text and \n puts a plain n, not a line break.
                if (d == '\\' && i < line.size()) {
                    d = line[i++];
                }
                token.text.push_back(d);
            }
            tokens->push_back(token);
        } else if (c == '|') {
            tokens->push_back({"|", false});
            ++i;
        } else {
            size_t start = i;
            // A word also ends at '|' or a quote, so WS_CHILD|WS_VISIBLE gives three tokens even
            // without spaces.
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])) &&
                   line[i] != '|' && line[i] != '"') {
                ++i;
            }
            tokens->push_back({std::string(line.substr(start, i - start)), false});
        }
    }
    return true;
}

// A 32-bit number: decimal or 0x hex, up to 0xFFFFFFFF (a style's bit pattern) or down to
// -2147483648, summed in 64 bits so that no sign change overflows.
std::optional<int64_t> parseNumber(const Token& token) {
    if (token.quoted || token.text.empty()) {
        return std::nullopt;
    }
    std::string_view s = token.text;
    bool negative = s.front() == '-';
    if (negative) {
        s.remove_prefix(1);
    }
    int base = 10;
    // A bare "0x" is too short to count as hex; it is then read as decimal, stops at the x and is
    // refused.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    // Being unsigned, the value accepts no sign of its own, so a second minus as in "--5" is
    // refused.
    uint32_t value = 0;
    auto [end, failure] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    // The whole token must be used up: "12ab" stops early and fails, as does a number beyond 32
    // bits.
    if (failure != std::errc() || end != s.data() + s.size() || s.empty()) {
        return std::nullopt;
    }
    if (negative && value > 0x80000000u) {
        return std::nullopt;
    }
    return negative ? -int64_t(value) : int64_t(value);
}

// Takes the signed and the unsigned 16-bit range together, -32768 to 65535; 65535 is stored as -1.
std::optional<int16_t> parseShort(const Token& token) {
    std::optional<int64_t> value = parseNumber(token);
    if (!value || *value < -32768 || *value > 65535) {
        return std::nullopt;
    }
    return int16_t(*value); // 32768 to 65535 are the same 16 bits as their negatives
}

// Tokens [first, last) as a style expression.
bool parseStyle(const std::vector<Token>& tokens, size_t first, size_t last, uint32_t* style,
                std::string* problem) {
    *style = 0;
    // Terms and '|' must alternate. This is true where a name or number has to come next, at the
    // start and after each '|'.
    bool wantTerm = true;
    for (size_t i = first; i < last; ++i) {
        const Token& token = tokens[i];
        if (!wantTerm) {
            if (token.text != "|" || token.quoted) {
                *problem = "expected '|' before " + quotedText(token.text) + " in the style";
                return false;
            }
            wantTerm = true;
            continue;
        }
        if (std::optional<int64_t> number = parseNumber(token)) {
            *style |= uint32_t(*number); // a negative number as its 32-bit pattern
        } else {
            bool known = false;
            for (const StyleName& name : STYLE_NAMES) {
                if (!token.quoted && token.text == name.name) {
                    *style |= name.bits;
                    known = true;
                }
            }
            if (!known) {
                *problem = "unknown style " + quotedText(token.text);
                return false;
            }
        }
        wantTerm = false;
    }
    // Also catches an empty token range, since no term has cleared the flag.
    if (wantTerm) {
        *problem = "the style is missing or ends with '|'";
        return false;
    }
    return true;
}

// Writes through the pointers in out, one for each number. Tokens after the last number are not
// looked at, so callers check the line's length themselves, and a failure midway leaves the
// earlier fields already written.
bool parseNumbers(const std::vector<Token>& tokens, size_t first, int16_t* out[], size_t count,
                  std::string* problem) {
    if (tokens.size() < first + count) {
        *problem = "expected " + std::to_string(count) + " numbers";
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        std::optional<int16_t> value = parseShort(tokens[first + i]);
        if (!value) {
            *problem = quotedText(tokens[first + i].text) + " is not a number";
            return false;
        }
        *out[i] = *value;
    }
    return true;
}

// Needs at least one token, which the caller ensures by skipping blank lines.
bool parseLine(const std::vector<Token>& tokens, DialogTemplate* dialog, bool first,
               std::string* problem) {
    // Keywords are bare words: a quoted "DIALOG" is text, not the keyword.
    const std::string& keyword = tokens[0].text;
    const bool dialogKeyword = !tokens[0].quoted && keyword == "DIALOG";
    size_t n = tokens.size();
    // One comparison covers both mistakes: a first line without DIALOG, and DIALOG on a later
    // line.
    if (first != dialogKeyword) {
        *problem = first ? "a template starts with DIALOG" : "DIALOG comes only once, first";
        return false;
    }
    if (tokens[0].quoted) {
        *problem = "an item starts with a keyword, not the quoted text " + quotedText(keyword);
        return false;
    }
    if (keyword == "DIALOG") {
        if (n != 2) {
            *problem = "DIALOG takes one name";
            return false;
        }
        dialog->name = tokens[1].text;
        return true;
    }
    if (keyword == "STYLE") {
        // parseStyle clears the style before it reads, so a second STYLE line replaces the first
        // instead of adding to it.
        return parseStyle(tokens, 1, n, &dialog->style, problem);
    }
    if (keyword == "POSITION" || keyword == "SIZE") {
        bool position = keyword == "POSITION";
        int16_t* fields[] = {position ? &dialog->x : &dialog->cx,
                             position ? &dialog->y : &dialog->cy};
        if (n != 3) {
            *problem = keyword + " takes two numbers";
            return false;
        }
        return parseNumbers(tokens, 1, fields, 2, problem);
    }
    if (keyword == "CAPTION") {
        if (n != 2 || !tokens[1].quoted) {
            *problem = "CAPTION takes one quoted text";
            return false;
        }
        dialog->caption = tokens[1].text;
        return true;
    }
    if (keyword == "FONT") {
        int16_t* fields[] = {&dialog->fontSize};
        if (n != 3 || !tokens[2].quoted) {
            *problem = "FONT takes a size and a quoted name";
            return false;
        }
        dialog->fontName = tokens[2].text;
        return parseNumbers(tokens, 1, fields, 1, problem);
    }
    if (keyword == "CONTROL") {
        // CONTROL "text" id class style... x y cx cy
        if (n < 9 || !tokens[1].quoted) {
            *problem = "CONTROL takes \"text\" id class style x y cx cy";
            return false;
        }
        DialogControl control;
        control.text = tokens[1].text;
        std::optional<int16_t> id = parseShort(tokens[2]);
        if (!id) {
            *problem = quotedText(tokens[2].text) + " is not a control id";
            return false;
        }
        control.id = *id;
        control.className = tokens[3].text;
        int16_t* fields[] = {&control.x, &control.y, &control.cx, &control.cy};
        // The style has no fixed length, so the numbers are counted from the end. In CONTROL "OK"
        // 1 Button WS_CHILD | WS_VISIBLE 10 20 40 14 there are 11 tokens: the style is tokens 4 to
        // 6 and the numbers are 7 to 10.
        if (!parseStyle(tokens, 4, n - 4, &control.style, problem) ||
            !parseNumbers(tokens, n - 4, fields, 4, problem)) {
            return false;
        }
        // Added only once every part has parsed, so the list holds no half-read control.
        dialog->controls.push_back(control);
        return true;
    }
    *problem = "unknown item " + quotedText(keyword);
    return false;
}

} // namespace

// Clears the dialog first. On failure it keeps what was read before the error, so callers should
// use it only when the result is true; error is written only on failure.
bool parseDialogTemplate(std::string_view text, DialogTemplate* dialog, std::string* error) {
    *dialog = DialogTemplate{};
    bool first = true;
    int lineNumber = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack a newline; then the rest of the text is taken and the loop ends.
        // A carriage return before the newline is dropped by tokenize as white space.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Blank and comment lines count too, so the number in an error matches the text.
        ++lineNumber;
        std::vector<Token> tokens;
        std::string problem;
        if (!tokenize(line, &tokens, &problem)) {
            *error = "dialog template line " + std::to_string(lineNumber) + ": " + problem;
            return false;
        }
        // The '#' must begin the line's first token; further along it is part of an ordinary word.
        if (tokens.empty() || (!tokens[0].quoted && tokens[0].text.starts_with("#"))) {
            continue;
        }
        if (!parseLine(tokens, dialog, first, &problem)) {
            *error = "dialog template line " + std::to_string(lineNumber) + ": " + problem;
            return false;
        }
        // Cleared only after an item has parsed, so blank lines and comments may come before
        // DIALOG.
        first = false;
    }
    if (first) {
        *error = "dialog template: empty";
        return false;
    }
    return true;
}

namespace {
// a * b / c rounded to the nearest, halves away from zero.
int mulDivRounded(int a, int b, int c) {
    int product = a * b;
    // Division truncates towards zero, so a negative product is rounded as a positive one and
    // negated: -3 * 6 / 4 gives -((18 + 2) / 4) = -5, the mirror of 5 for 3.
    return product >= 0 ? (product + c / 2) / c : -((-product + c / 2) / c);
}
} // namespace

// Four horizontal units are 6 pixels; a single unit, 1.5 pixels, rounds to 2.
int dialogUnitsToPixelsX(int units) {
    return mulDivRounded(units, 6, 4);
}
// Eight vertical units are 13 pixels; 14 units are 22.75 and round to 23.
int dialogUnitsToPixelsY(int units) {
    return mulDivRounded(units, 13, 8);
}

} // namespace win16
