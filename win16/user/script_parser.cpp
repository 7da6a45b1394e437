// Reading input scripts: each line a step, each step its timed events.
#include "win16/user/constants.h"
#include "win16/user/keyboard_layout.h"
#include "win16/user/quoted_text.h"
#include "win16/user/script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <sstream>

namespace win16 {

namespace {

constexpr uint32_t STEP_MS = 10;
constexpr int DEFAULT_DRAG_MS = 200;
// A drag is played a move a millisecond: a minute of moves is already more than any dialog
// needs, and bounds what one line can cost while it plays.
constexpr int DRAG_MS_LIMIT = 60000;
// Times are compared as unsigned time since the start; well inside 32 bits.
constexpr uint64_t SCRIPT_MS_LIMIT = 0x7FFFFFFF;
// What one line may hold, so that no step's cost grows with what a file can put on a line: a
// dialog's fields take a few dozen characters.
constexpr size_t LINE_LIMIT = 4096; // [bytes]
constexpr size_t TYPE_LIMIT = 1000; // [characters] of one type step

struct NamedKey {
    const char* name;
    uint16_t virtualKey;
};

constexpr NamedKey KEY_NAMES[] = {
    {"Tab", VK_TAB},    {"Enter", VK_RETURN},  {"Return", VK_RETURN},  {"Escape", VK_ESCAPE},
    {"Esc", VK_ESCAPE}, {"Space", VK_SPACE},   {"Backspace", VK_BACK}, {"Delete", VK_DELETE},
    {"Del", VK_DELETE}, {"Insert", VK_INSERT}, {"Home", VK_HOME},      {"End", VK_END},
    {"Left", VK_LEFT},  {"Right", VK_RIGHT},   {"Up", VK_UP},          {"Down", VK_DOWN},
};

// Equal sizes are settled first, so one index serves both words. The casts matter because
// std::tolower is undefined for a negative char.
bool sameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Takes the whole word or nothing: 12 and -12 pass, while 12x, +12, an empty word and a number too
// large for int give nullopt.
std::optional<int> parseInt(std::string_view word) {
    int value = 0;
    auto [end, failure] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (failure != std::errc() || end != word.data() + word.size()) {
        return std::nullopt;
    }
    return value;
}

// Builds the events of one script, step by step, keeping the time.
class Builder {
  public:
    explicit Builder(Script& script) : script(script) {}

    // Stamps its copy with the current time and line. The clock does not move here: events
    // appended with no pass between them share one time and differ only by their order in the
    // list.
    void event(ScriptEvent e) {
        e.at = uint32_t(time); // parseScript refuses a script whose time passes the limit
        e.line = line;
        script.events.push_back(e);
    }
    void pass(uint32_t ms) { time += ms; }
    void move(const ScriptPosition& p) {
        ScriptEvent e;
        e.kind = ScriptEvent::Kind::Move;
        e.from = e.to = p;
        event(e);
    }
    // Also keeps the state that hold tests, and the line of the latest press for parseScript's
    // error about a button left down.
    void button(bool down) {
        ScriptEvent e;
        e.kind = ScriptEvent::Kind::Button;
        e.down = down;
        event(e);
        buttonDown = down;
        if (down) {
            downLine = line;
        }
    }
    void key(uint16_t virtualKey, bool down) {
        ScriptEvent e;
        e.kind = ScriptEvent::Kind::Key;
        e.virtualKey = virtualKey;
        e.down = down;
        event(e);
    }
    // Modifiers down, the key down, 1 ms, the key up, modifiers up; then a step's time.
    void stroke(uint16_t virtualKey, const std::vector<uint16_t>& modifiers) {
        for (uint16_t m : modifiers) {
            key(m, true);
        }
        key(virtualKey, true);
        pass(1);
        key(virtualKey, false);
        // Released in reverse order: Ctrl+Shift+A lets go of A, then Shift, then Ctrl.
        for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) {
            key(*m, false);
        }
        pass(STEP_MS - 1);
    }

    Script& script;
    uint64_t time = 0; // [ms]; 64 bits, so that a long step is caught before it wraps
    int line = 0;
    bool buttonDown = false;
    int downLine = 0;
};

// One line of a script: its text, its words, and how many words the step has read.
struct StepLine {
    std::string_view text;
    std::vector<std::string> words;
    // Index of the next unread word; it starts past words[0], the step's name.
    size_t at = 1;
    bool more() const { return at < words.size(); }
    const std::string& name() const { return words[0]; }
};

bool fail(std::string* problem, std::string reason) {
    *problem = std::move(reason);
    return false;
}

// The end of a step that reads words: nothing may follow them.
bool endOfStep(const StepLine& step, std::string* problem) {
    return !step.more() || fail(problem, "too many words");
}

bool readCoordinate(StepLine& step, int* coordinate, std::string* problem) {
    std::optional<int> value = step.more() ? parseInt(step.words[step.at]) : std::nullopt;
    if (!value) {
        return fail(problem, "expected a position: X Y or @ID X Y");
    }
    if (*value < -32768 || *value > 32767) {
        return fail(problem,
                    quotedText(step.words[step.at]) + " is not a position (-32768 to 32767)");
    }
    *coordinate = *value;
    ++step.at;
    return true;
}

// For @-1 5 6 this sets relative, control -1, x 5 and y 6. Without the @, relative and control
// keep the caller's values, so a fresh ScriptPosition means screen pixels.
bool readPosition(StepLine& step, ScriptPosition* p, std::string* problem) {
    if (step.more() && step.words[step.at].starts_with("@")) {
        const std::string& word = step.words[step.at];
        std::optional<int> id = parseInt(std::string_view(word).substr(1));
        if (!id) {
            return fail(problem, quotedText(word) + " is not a control id");
        }
        // Signed and unsigned spellings of a 16-bit id are both accepted and stored as written: -1
        // stays -1, 65535 stays 65535.
        if (*id < -32768 || *id > 0xFFFF) {
            return fail(problem, quotedText(word) + " is not a control id (ids are 16-bit)");
        }
        p->relative = true;
        p->control = *id;
        ++step.at;
    }
    return readCoordinate(step, &p->x, problem) && readCoordinate(step, &p->y, problem);
}

// Sets no upper limit: dragStep applies its own, and a long pause is caught by parseScript's check
// of the clock.
bool readMilliseconds(StepLine& step, int* ms, std::string* problem) {
    std::optional<int> value = step.more() ? parseInt(step.words[step.at]) : std::nullopt;
    if (!value || *value < 0) {
        return fail(problem, "expected a time in milliseconds");
    }
    *ms = *value;
    ++step.at;
    return true;
}

bool parseKeyName(const std::string& name, uint16_t* virtualKey, std::vector<uint16_t>* modifiers,
                  std::string* problem) {
    std::string_view rest = name;
    for (;;) {
        size_t plus = rest.find('+');
        if (plus == std::string_view::npos || plus + 1 == rest.size()) {
            break;
        }
        std::string_view modifier = rest.substr(0, plus);
        uint16_t held = 0;
        if (sameWord(modifier, "Shift")) {
            held = VK_SHIFT;
        } else if (sameWord(modifier, "Ctrl") || sameWord(modifier, "Control")) {
            held = VK_CONTROL;
        } else if (sameWord(modifier, "Alt")) {
            held = VK_MENU;
        } else {
            return fail(problem, "unknown modifier " + quotedText(modifier));
        }
        // Each at most once: a key is pressed with at most three modifiers.
        if (std::find(modifiers->begin(), modifiers->end(), held) != modifiers->end()) {
            return fail(problem, "the modifier " + quotedText(modifier) + " is given twice");
        }
        modifiers->push_back(held);
        rest.remove_prefix(plus + 1);
    }
    for (const NamedKey& key : KEY_NAMES) {
        if (sameWord(rest, key.name)) {
            *virtualKey = key.virtualKey;
            return true;
        }
    }
    if (rest.size() == 1 && std::isalnum(static_cast<unsigned char>(rest[0]))) {
        *virtualKey = uint16_t(std::toupper(static_cast<unsigned char>(rest[0])));
        return true;
    }
    return fail(problem, "unknown key " + quotedText(rest));
}

// The text after the step's name: quoted, or the rest of the line as it stands.
std::string restOfLine(const StepLine& step) {
    // The name is the line's first word, so its first occurrence is the right one even if the text
    // repeats it: in "type type x" the rest starts at index 4.
    const size_t after = step.text.find(step.name()) + step.name().size();
    std::string_view rest = step.text.substr(std::min(after, step.text.size()));
    while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) {
        rest.remove_prefix(1);
    }
    // This also drops the carriage return left by a CR LF line ending.
    while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back()))) {
        rest.remove_suffix(1);
    }
    // Done after the trimming, so blanks inside the quotes survive. One pair goes and inner quotes
    // stay; an empty pair gives an empty string, which type and paste refuse.
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') {
        rest = rest.substr(1, rest.size() - 2);
    }
    return std::string(rest);
}

// move P, click P
bool moveStep(Builder& b, StepLine& step, std::string* problem) {
    ScriptPosition p;
    if (!readPosition(step, &p, problem)) {
        return false;
    }
    b.move(p);
    // A click starting at 0 moves at 0, presses at 10, releases at 20, and the next step starts at
    // 30.
    if (step.name() == "click") {
        b.pass(STEP_MS);
        b.button(true);
        b.pass(STEP_MS);
        b.button(false);
    }
    b.pass(STEP_MS);
    return endOfStep(step, problem);
}

// down, up
bool buttonStep(Builder& b, StepLine& step, std::string* problem) {
    b.button(step.name() == "down");
    b.pass(STEP_MS);
    return endOfStep(step, problem);
}

// drag P0 P1 [MS]: one move event of MS steps, played a step a millisecond.
bool dragStep(Builder& b, StepLine& step, std::string* problem) {
    ScriptPosition from;
    ScriptPosition to;
    int ms = DEFAULT_DRAG_MS;
    // Operands are read left to right, each advancing step.at; the time is read only if a word
    // remains, else ms keeps its default.
    if (!readPosition(step, &from, problem) || !readPosition(step, &to, problem) ||
        (step.more() && !readMilliseconds(step, &ms, problem))) {
        return false;
    }
    if (ms > DRAG_MS_LIMIT) {
        return fail(problem, "a drag lasts at most " + std::to_string(DRAG_MS_LIMIT) + " ms, not " +
                                 std::to_string(ms));
    }
    b.move(from);
    b.pass(STEP_MS);
    b.button(true);
    // The k-th move lies k/steps of the way, which has no meaning for zero steps, so a drag of 0
    // ms becomes one plain move.
    if (ms == 0) {
        b.move(to);
    } else {
        // Starting at 0 with 200 ms: press at 10, moves from 11 to 210, release at 220, next step
        // at 230.
        b.pass(1);
        ScriptEvent e;
        e.kind = ScriptEvent::Kind::Move;
        e.from = from;
        e.to = to;
        e.steps = ms;
        b.event(e);
        b.pass(uint32_t(ms - 1));
    }
    b.pass(STEP_MS);
    b.button(false);
    b.pass(STEP_MS);
    return endOfStep(step, problem);
}

// hold MS, wait MS
bool pauseStep(Builder& b, StepLine& step, std::string* problem) {
    int ms = 0;
    if (!readMilliseconds(step, &ms, problem)) {
        return false;
    }
    if (step.name() == "hold" && !b.buttonDown) {
        return fail(problem, "hold needs the button down");
    }
    b.pass(uint32_t(ms));
    return endOfStep(step, problem);
}

// type TEXT
bool typeStep(Builder& b, StepLine& step, std::string* problem) {
    const std::string text = restOfLine(step);
    if (text.empty()) {
        return fail(problem, "type needs a text");
    }
    if (text.size() > TYPE_LIMIT) {
        return fail(problem, "type takes at most " + std::to_string(TYPE_LIMIT) +
                                 " characters, not " + std::to_string(text.size()) +
                                 " (split the text over several steps)");
    }
    for (char c : text) {
        std::optional<KeyStroke> stroke = strokeForCharacter(c);
        if (!stroke) {
            return fail(problem, "the keyboard cannot type " + quotedText(std::string(1, c)));
        }
        std::vector<uint16_t> modifiers;
        if (stroke->shift) {
            modifiers.push_back(VK_SHIFT);
        }
        b.stroke(stroke->virtualKey, modifiers);
    }
    return true;
}

// paste TEXT
bool pasteStep(Builder& b, StepLine& step, std::string* problem) {
    ScriptEvent e;
    e.kind = ScriptEvent::Kind::Clipboard;
    e.text = restOfLine(step);
    if (e.text.empty()) {
        return fail(problem, "paste needs a text");
    }
    // Shares its time with the key presses that follow, so only its earlier place in the list puts
    // the text ahead of Ctrl+V.
    b.event(e);
    b.stroke('V', {VK_CONTROL});
    return true;
}

// key NAME
bool keyStep(Builder& b, StepLine& step, std::string* problem) {
    uint16_t virtualKey = 0;
    std::vector<uint16_t> modifiers;
    if (step.words.size() != 2) {
        return fail(problem, "key takes one name, such as Tab or Shift+Tab");
    }
    if (!parseKeyName(step.words[1], &virtualKey, &modifiers, problem)) {
        return false;
    }
    b.stroke(virtualKey, modifiers);
    return true;
}

// screenshot FILE [window]
bool screenshotStep(Builder& b, StepLine& step, std::string* problem) {
    const size_t count = step.words.size();
    if (count < 2 || count > 3 || (count == 3 && step.words[2] != "window")) {
        return fail(problem, "screenshot takes a file name and optionally \"window\"");
    }
    // The picture is always a PNG; a name that says otherwise would mislead whoever opens it.
    const std::string& name = step.words[1];
    const size_t dot = name.find_last_of('.');
    // A dot followed by a slash belongs to a directory: out.d/shot has no extension and is
    // refused, while out/shot.PNG passes.
    std::string extension = dot == std::string::npos || name.find('/', dot) != std::string::npos
                                ? std::string()
                                : name.substr(dot);
    for (char& c : extension) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    if (extension != ".png") {
        return fail(problem,
                    "screenshot " + quotedText(name) + ": a screenshot is a PNG; name it .png");
    }
    ScriptEvent e;
    e.kind = ScriptEvent::Kind::Screenshot;
    e.text = step.words[1];
    e.wholeScreen = count == 2;
    // No time is added, so the next step starts at this same millisecond.
    b.event(e);
    return true;
}

struct StepKind {
    const char* name;
    bool (*parse)(Builder&, StepLine&, std::string*);
};

// Names that share a function are told apart inside it by step.name(). Unlike key names, step
// names must match in case.
constexpr StepKind STEP_KINDS[] = {
    {"move", moveStep},
    {"click", moveStep},
    {"down", buttonStep},
    {"up", buttonStep},
    {"drag", dragStep},
    {"hold", pauseStep},
    {"wait", pauseStep},
    {"type", typeStep},
    {"paste", pasteStep},
    {"key", keyStep},
    {"screenshot", screenshotStep},
};

bool parseStep(Builder& b, StepLine& step, std::string* problem) {
    for (const StepKind& kind : STEP_KINDS) {
        if (step.name() == kind.name) {
            return kind.parse(b, step, problem);
        }
    }
    return fail(problem, "unknown step " + quotedText(step.name()));
}

} // namespace

bool parseScript(std::string_view text, Script* script, std::string* error) {
    *script = Script{};
    Builder b(*script);
    auto lineError = [&](int line, const std::string& problem) {
        *error = "script line " + std::to_string(line) + ": " + problem;
        return false;
    };
    while (!text.empty()) {
        size_t end = text.find('\n');
        StepLine step{text.substr(0, end), {}};
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++b.line;
        if (step.text.size() > LINE_LIMIT) {
            return lineError(b.line, "a line holds at most " + std::to_string(LINE_LIMIT) +
                                         " bytes, not " + std::to_string(step.text.size()));
        }
        std::istringstream stream{std::string(step.text)};
        for (std::string word; stream >> word;) {
            step.words.push_back(word);
        }
        if (step.words.empty() || step.name().starts_with("#")) {
            continue;
        }
        std::string problem;
        if (!parseStep(b, step, &problem)) {
            return lineError(b.line, problem);
        }
        if (b.time > SCRIPT_MS_LIMIT) {
            return lineError(b.line, "the script would last longer than " +
                                         std::to_string(SCRIPT_MS_LIMIT) + " ms");
        }
    }
    if (b.buttonDown) {
        return lineError(b.downLine, "the button goes down here and never comes up");
    }
    script->length = uint32_t(b.time);
    return true;
}

} // namespace win16
