// Window classes: registration of the module's classes beside the stock ones, looked up by name.
#include "win16/user/stock_controls.h"
#include "win16/user/window.h"
#include "win16/user/window_system.h"
#include "win16/user/window_table.h"

#include <cctype>

namespace win16 {

// Orders names without regard to case and keeps the window classes, which live in a table owned by
// the window system. stockClasses builds a table of the built-in classes, each marked as stock,
// while RegisterClass and UnregisterClass change the table that classes() reaches. Registration
// refuses a name that findClass already finds, stock names included, so a module cannot replace a
// class. Removal looks at the live windows as well as the record, so a class stays as long as a
// window uses its name.
bool CaselessLess::operator()(const std::string& a, const std::string& b) const {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // tolower is defined only for unsigned char values and EOF, so a char above 127, negative
        // where char is signed, has to be cast first.
        int ca = std::tolower(static_cast<unsigned char>(a[i]));
        int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) {
            return ca < cb;
        }
    }
    // With equal beginnings the shorter name comes first: "Edit" sorts before "EditBox".
    return a.size() < b.size();
}

// Two names are equal when neither sorts before the other, so "EDIT" equals "Edit" by the same
// folding that orders them.
bool equalsCaseless(const std::string& a, const std::string& b) {
    CaselessLess less;
    return !less(a, b) && !less(b, a);
}

namespace {

ClassRecord stockClass(const char* name, WNDPROC procedure, uint16_t background) {
    ClassRecord record;
    record.name = name;
    record.fields.windowProc = procedure;
    record.fields.className = nullptr;
    record.fields.background = HBRUSH(background);
    record.fields.cursor = HCURSOR(IDC_ARROW);
    record.stock = true;
    return record;
}

ClassTable& classes() {
    return windowSystem().classes;
}

bool classInUse(const std::string& name) {
    for (const Window* window : liveWindows()) {
        if (equalsCaseless(window->className, name)) {
            return true;
        }
    }
    return false;
}

} // namespace

ClassTable stockClasses() {
    ClassTable stock;
    // Dialogs and labels on the window colour, buttons on the face (constants.h).
    for (ClassRecord record : {stockClass("Static", staticProcedure, COLOR_WINDOW + 1),
                               stockClass("Edit", editProcedure, COLOR_WINDOW + 1),
                               stockClass("Button", buttonProcedure, COLOR_BTNFACE + 1),
                               stockClass(DIALOG_CLASS, dialogProcedure, COLOR_WINDOW + 1),
                               stockClass(STOP_ICON_CLASS, stopIconProcedure, 0)}) {
        stock.emplace(record.name, record);
    }
    return stock;
}

// The result points into the table itself, so it must not be kept past the removal of that class.
const ClassRecord* findClass(const std::string& name) {
    auto found = classes().find(name);
    return found == classes().end() ? nullptr : &found->second;
}

bool RegisterClass(const WNDCLASS* windowClass) {
    if (windowClass == nullptr || windowClass->className == nullptr ||
        windowClass->windowProc == nullptr || findClass(windowClass->className) != nullptr) {
        return false;
    }
    ClassRecord record;
    record.fields = *windowClass;
    record.name = windowClass->className;
    record.fields.className = nullptr; // the caller's string need not outlive the call
    record.fields.menuName = nullptr;
    classes().emplace(record.name, record);
    return true;
}

bool UnregisterClass(const char* className, HINSTANCE instance) {
    if (className == nullptr) {
        return false;
    }
    auto found = classes().find(className);
    // Only the instance that registered a class can remove it, and stock classes stay whoever
    // asks.
    if (found == classes().end() || found->second.stock ||
        found->second.fields.instance != instance || classInUse(found->second.name)) {
        return false;
    }
    classes().erase(found);
    return true;
}

} // namespace win16
