// Scripted time and input: parsing scripts, and the virtual clock that plays them.
#include "win16/user/script.h"
#include "win16/display/screen.h"
#include "win16/user/clipboard.h"
#include "win16/user/constants.h"
#include "win16/user/dialogs.h"
#include "win16/user/keyboard_layout.h"
#include "win16/user/window.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <sstream>

namespace win16 {

namespace {

// Turns script text into a list of timed events, then plays them against a clock that moves only
// when the application asks for the time or waits. parseScript splits the text into lines, and
// parseStep checks each one and records its events through Builder, which holds the running time
// and line number. ScriptedInput starts the script at the first waitForInput, not at construction,
// so event times count from that moment. Its polling, time and waiting calls all go through
// deliverDue, which applies due events in order. The first event that fails fills `failed`, which
// stops delivery for good and is the reason ended gives.
constexpr uint32_t STEP_MS = 10;
constexpr int DEFAULT_DRAG_MS = 200;

struct NamedKey {
    const char* name;
    uint16_t virtualKey;
};

// Matched without regard to case. Single letters and digits are not listed, as parseKeyName
// handles them itself.
constexpr NamedKey KEY_NAMES[] = {
    {"Tab", VK_TAB},    {"Enter", VK_RETURN},  {"Return", VK_RETURN},  {"Escape", VK_ESCAPE},
    {"Esc", VK_ESCAPE}, {"Space", VK_SPACE},   {"Backspace", VK_BACK}, {"Delete", VK_DELETE},
    {"Del", VK_DELETE}, {"Insert", VK_INSERT}, {"Home", VK_HOME},      {"End", VK_END},
    {"Left", VK_LEFT},  {"Right", VK_RIGHT},   {"Up", VK_UP},          {"Down", VK_DOWN},
};

bool sameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        // The casts matter: std::tolower is undefined for negative values, which a plain char can
        // hold.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::optional<int> parseInt(const std::string& word) {
    int value = 0;
    auto [end, failure] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word must be a number: "12px" stops early and is refused, as are an empty word and
    // a value too large for int.
    if (failure != std::errc() || end != word.data() + word.size()) {
        return std::nullopt;
    }
    return value;
}

// Builds the events of one script, step by step, keeping the time.
class Builder {
  public:
    explicit Builder(Script& script) : script(script) {}

    // Stamps the event with the current time and line. Time never goes back, so the list stays in
    // playing order, and events of equal time keep the order they were added in.
    void event(ScriptEvent e) {
        e.at = time;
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
    void button(bool down) {
        ScriptEvent e;
        e.kind = ScriptEvent::Kind::Button;
        e.down = down;
        event(e);
        buttonDown = down;
        // Remembers the line of the latest press, for the error about a button that never comes
        // up.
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
        for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) {
            key(*m, false);
        }
        // Together with the 1 ms above this makes one full step: a stroke begun at 100 presses at
        // 100, releases at 101 and ends at 110.
        pass(STEP_MS - 1);
    }

    Script& script;
    uint32_t time = 0;
    int line = 0;
    bool buttonDown = false;
    int downLine = 0;
};

struct Words {
    std::vector<std::string> list;
    // Starts at 1 because word 0 is the step's name.
    size_t at = 1;
    bool more() const { return at < list.size(); }
};

// Reads "X Y" or "@ID X Y" and moves past the words it used, so drag can call it twice in a row.
bool readPosition(Words& words, ScriptPosition* p, std::string* problem) {
    if (words.more() && words.list[words.at].starts_with("@")) {
        std::optional<int> id = parseInt(words.list[words.at].substr(1));
        if (!id) {
            *problem = "\"" + words.list[words.at] + "\" is not a control id";
            return false;
        }
        p->relative = true;
        p->control = int16_t(*id);
        ++words.at;
    }
    for (int* coordinate : {&p->x, &p->y}) {
        std::optional<int> value =
            words.more() ? parseInt(words.list[words.at]) : std::optional<int>();
        if (!value) {
            *problem = "expected a position: X Y or @ID X Y";
            return false;
        }
        *coordinate = *value;
        ++words.at;
    }
    return true;
}

bool readMilliseconds(Words& words, int* ms, std::string* problem) {
    // The check for a remaining word comes first, so a missing time gives the same message as a
    // malformed one.
    std::optional<int> value = words.more() ? parseInt(words.list[words.at]) : std::optional<int>();
    if (!value || *value < 0) {
        *problem = "expected a time in milliseconds";
        return false;
    }
    *ms = *value;
    ++words.at;
    return true;
}

bool parseKeyName(const std::string& name, uint16_t* virtualKey, std::vector<uint16_t>* modifiers,
                  std::string* problem) {
    std::string_view rest = name;
    for (;;) {
        size_t plus = rest.find('+');
        // A plus at the very end belongs to the key, not to a modifier: "Ctrl++" leaves "+" as the
        // key name, which is then reported as unknown.
        if (plus == std::string_view::npos || plus + 1 == rest.size()) {
            break;
        }
        std::string_view modifier = rest.substr(0, plus);
        if (sameWord(modifier, "Shift")) {
            modifiers->push_back(VK_SHIFT);
        } else if (sameWord(modifier, "Ctrl") || sameWord(modifier, "Control")) {
            modifiers->push_back(VK_CONTROL);
        } else if (sameWord(modifier, "Alt")) {
            modifiers->push_back(VK_MENU);
        } else {
            *problem = "unknown modifier \"" + std::string(modifier) + "\"";
            return false;
        }
        // "Ctrl+Shift+a" goes round twice, collecting control and then shift, and leaves "a" for
        // the lookup below.
        rest.remove_prefix(plus + 1);
    }
    for (const NamedKey& key : KEY_NAMES) {
        if (sameWord(rest, key.name)) {
            *virtualKey = key.virtualKey;
            return true;
        }
    }
    // Virtual key codes of letters and digits equal their upper-case ASCII codes, so "a" and "A"
    // name the same key and neither adds Shift.
    if (rest.size() == 1 && std::isalnum(static_cast<unsigned char>(rest[0]))) {
        *virtualKey = uint16_t(std::toupper(static_cast<unsigned char>(rest[0])));
        return true;
    }
    *problem = "unknown key \"" + std::string(rest) + "\"";
    return false;
}

// The text after the step's name: quoted, or the rest of the line as it stands.
std::string restOfLine(std::string_view line, size_t after) {
    std::string_view rest = line.substr(std::min(after, line.size()));
    while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) {
        rest.remove_prefix(1);
    }
    while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back()))) {
        rest.remove_suffix(1);
    }
    // Quotes let a text keep spaces at its ends. Only the outer pair is removed, and quotes inside
    // stay; a single quote mark alone is itself the text.
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') {
        rest = rest.substr(1, rest.size() - 2);
    }
    return std::string(rest);
}

bool typeText(Builder& b, const std::string& text, std::string* problem) {
    for (char c : text) {
        // The keyboard layout decides the key, so a character it has no stroke for is a parse
        // error rather than a surprise during play.
        std::optional<KeyStroke> stroke = strokeForCharacter(c);
        if (!stroke) {
            *problem = "the keyboard cannot type \"" + std::string(1, c) + "\"";
            return false;
        }
        std::vector<uint16_t> modifiers;
        if (stroke->shift) {
            modifiers.push_back(VK_SHIFT);
        }
        b.stroke(stroke->virtualKey, modifiers);
    }
    return true;
}

bool parseStep(Builder& b, std::string_view line, Words& words, std::string* problem) {
    const std::string& name = words.list[0];
    // Only white space can stand before the name, so the first match is the step's name itself.
    size_t afterName = line.find(name) + name.size();
    if (name == "move" || name == "click") {
        ScriptPosition p;
        if (!readPosition(words, &p, problem)) {
            return false;
        }
        b.move(p);
        if (name == "click") {
            // A click begun at 0 moves at 0, presses at 10, releases at 20 and ends at 30, leaving
            // a step between the events.
            b.pass(STEP_MS);
            b.button(true);
            b.pass(STEP_MS);
            b.button(false);
        }
        b.pass(STEP_MS);
    } else if (name == "down" || name == "up") {
        b.button(name == "down");
        b.pass(STEP_MS);
    } else if (name == "drag") {
        ScriptPosition from;
        ScriptPosition to;
        int ms = DEFAULT_DRAG_MS;
        if (!readPosition(words, &from, problem) || !readPosition(words, &to, problem) ||
            (words.more() && !readMilliseconds(words, &ms, problem))) {
            return false;
        }
        b.move(from);
        b.pass(STEP_MS);
        b.button(true);
        // One move for each millisecond, with the target worked out at play time from step i of
        // ms. The default drag begun at 0 presses at 10, moves from 11 to 210 and releases at 220.
        for (int i = 1; i <= ms; ++i) {
            b.pass(1);
            ScriptEvent e;
            e.kind = ScriptEvent::Kind::Move;
            e.from = from;
            e.to = to;
            e.step = i;
            e.steps = ms;
            b.event(e);
        }
        // The loop adds nothing for a zero time, so one move is needed to bring the pointer to the
        // end before the release.
        if (ms == 0) {
            b.move(to);
        }
        b.pass(STEP_MS);
        b.button(false);
        b.pass(STEP_MS);
    } else if (name == "hold" || name == "wait") {
        int ms = 0;
        if (!readMilliseconds(words, &ms, problem)) {
            return false;
        }
        // Apart from this check hold and wait are the same; wait is also accepted while the button
        // is down.
        if (name == "hold" && !b.buttonDown) {
            *problem = "hold needs the button down";
            return false;
        }
        b.pass(uint32_t(ms));
        return !words.more() || (*problem = "too many words", false);
    } else if (name == "type" || name == "paste") {
        // Taken from the line rather than from the words, which would lose the spacing inside the
        // text.
        std::string text = restOfLine(line, afterName);
        if (text.empty()) {
            *problem = name + " needs a text";
            return false;
        }
        if (name == "type") {
            return typeText(b, text, problem);
        }
        ScriptEvent e;
        e.kind = ScriptEvent::Kind::Clipboard;
        e.text = text;
        // The clipboard event and the first key of Ctrl+V have the same time, so it must be added
        // first for the paste to find the text.
        b.event(e);
        b.stroke('V', {VK_CONTROL});
        return true;
    } else if (name == "key") {
        uint16_t virtualKey = 0;
        std::vector<uint16_t> modifiers;
        if (words.list.size() != 2 ||
            !parseKeyName(words.list[1], &virtualKey, &modifiers, problem)) {
            // A wrong word count skips parseKeyName and leaves the problem empty; a message from
            // parseKeyName is kept.
            if (problem->empty()) {
                *problem = "key takes one name, such as Tab or Shift+Tab";
            }
            return false;
        }
        b.stroke(virtualKey, modifiers);
        return true;
    } else if (name == "screenshot") {
        if (words.list.size() < 2 || words.list.size() > 3 ||
            (words.list.size() == 3 && words.list[2] != "window")) {
            *problem = "screenshot takes a file name and optionally \"window\"";
            return false;
        }
        ScriptEvent e;
        e.kind = ScriptEvent::Kind::Screenshot;
        e.text = words.list[1];
        // Two words mean the whole screen; a third, "window", selects the active window. The step
        // takes no time.
        e.wholeScreen = words.list.size() == 2;
        b.event(e);
        return true;
    } else {
        *problem = "unknown step \"" + name + "\"";
        return false;
    }
    // Reached by the pointer steps only; the others check their words or take the rest of the
    // line, and return above.
    if (words.more()) {
        *problem = "too many words";
        return false;
    }
    return true;
}

} // namespace

bool parseScript(std::string_view text, Script* script, std::string* error) {
    *script = Script{};
    Builder b(*script);
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a final newline the rest of the text is the last line, and clearing it ends the
        // loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Counts blank and comment lines too, so that error messages give the line's real place in
        // the script.
        ++b.line;
        Words words;
        std::istringstream stream{std::string(line)};
        for (std::string word; stream >> word;) {
            words.list.push_back(word);
        }
        if (words.list.empty() || words.list[0].starts_with("#")) {
            continue;
        }
        std::string problem;
        if (!parseStep(b, line, words, &problem)) {
            *error = "script line " + std::to_string(b.line) + ": " + problem;
            return false;
        }
    }
    // Checked once at the end, because a press and its release may be on different lines with
    // other steps between them.
    if (b.buttonDown) {
        *error = "script line " + std::to_string(b.downLine) +
                 ": the button goes down here and never comes up";
        return false;
    }
    // Includes the time that passes after the last event, such as a closing wait.
    script->length = b.time;
    return true;
}

ScriptedInput::ScriptedInput(Script s, uint32_t startTicks)
    : script(std::move(s)), clock(startTicks) {}

// Each poll costs one millisecond, so an application that loops without waiting still reaches the
// next event.
uint32_t ScriptedInput::poll() {
    ++clock;
    deliverDue();
    return clock;
}

// Asking for the time does not advance it, but delivers whatever is already due.
uint32_t ScriptedInput::now() {
    deliverDue();
    return clock;
}

bool ScriptedInput::waitForInput() {
    if (!started) {
        started = true;
        start = clock;
    }
    // False means that no input will come any more; ended then tells why.
    if (!failed.empty() || finished()) {
        return false;
    }
    // Times are compared as time since the start, so a wrap of the tick count is harmless.
    uint32_t at = script.events[next].at;
    // Jumps straight to the next event: started at 5000 with the clock at 5005, an event at 20
    // sets it to 5020. An event already due leaves the clock alone, so it never runs backwards.
    if (at > uint32_t(clock - start)) {
        clock = uint32_t(start + at);
    }
    deliverDue();
    return true;
}

std::string ScriptedInput::ended() const {
    if (!failed.empty()) {
        return failed;
    }
    std::string where;
    // Names the open dialog, since a script often ends early because a dialog still waits for an
    // answer.
    if (HWND dialog = activeDialog(); dialog != HWND{}) {
        char caption[128] = "";
        GetWindowText(dialog, caption, sizeof caption);
        where = std::string(" in the dialog \"") + caption + "\"";
    }
    return "the input script ended while the application waited for input" + where;
}

void ScriptedInput::deliverDue() {
    // The unsigned subtraction holds across a wrap: a start of 0xFFFFFFF0 and a clock of 5 give 21
    // ms elapsed.
    while (started && failed.empty() && !finished() &&
           script.events[next].at <= uint32_t(clock - start)) {
        // Moves on before applying, so no event is delivered twice.
        const ScriptEvent& event = script.events[next++];
        if (!apply(event)) {
            return;
        }
    }
}

namespace {
std::optional<POINT> resolve(const ScriptPosition& p) {
    if (!p.relative) {
        return POINT{int16_t(p.x), int16_t(p.y)};
    }
    // Looked up when the event is played, so the control must exist in the dialog active at that
    // moment. The offset counts from the control's top-left corner on the screen.
    HWND control = GetDlgItem(activeDialog(), p.control);
    if (control == HWND{}) {
        return std::nullopt;
    }
    RECT r;
    GetWindowRect(control, &r);
    return POINT{int16_t(r.left + p.x), int16_t(r.top + p.y)};
}
} // namespace

bool ScriptedInput::apply(const ScriptEvent& event) {
    std::string where = "script line " + std::to_string(event.line) + ": ";
    switch (event.kind) {
    case ScriptEvent::Kind::Move: {
        // Resolved again for every step of a drag, so a control that moves meanwhile shifts the
        // rest of the path.
        std::optional<POINT> from = resolve(event.from);
        std::optional<POINT> to = resolve(event.to);
        if (!from || !to) {
            int16_t id = !from ? event.from.control : event.to.control;
            failed = where + "no control with id " + std::to_string(id) + " in the active dialog";
            return false;
        }
        // Rounded to the nearest pixel along the line, halves away from the start.
        auto along = [&](int a, int b) {
            // From 10 to 5 at step 1 of 2, the span is -5 and half is 1, giving 10 - 3 = 7 for the
            // exact 7.5. The signs are split because integer division cuts towards zero.
            int span = (b - a) * event.step;
            int half = event.steps / 2;
            return a + (span >= 0 ? (span + half) / event.steps : -((-span + half) / event.steps));
        };
        deliverMouseMove(along(from->x, to->x), along(from->y, to->y));
        return true;
    }
    case ScriptEvent::Kind::Button:
        deliverButton(event.down);
        return true;
    case ScriptEvent::Kind::Key:
        deliverKey(event.virtualKey, event.down);
        return true;
    case ScriptEvent::Kind::Clipboard:
        setClipboardText(event.text);
        return true;
    case ScriptEvent::Kind::Screenshot: {
        std::string problem = event.wholeScreen ? screenshotScreen(event.text)
                                                : screenshotWindow(event.text, GetActiveWindow());
        if (!problem.empty()) {
            failed = where + "screenshot " + event.text + ": " + problem;
            return false;
        }
        return true;
    }
    }
    return true;
}

} // namespace win16
