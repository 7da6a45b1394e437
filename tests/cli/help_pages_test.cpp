// The command line's help is the one source: the man page and the README's option tables name
// exactly its options, command by command; and what the README's tour writes in the repository's
// folder is ignored by git.
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace core {
namespace {

namespace fs = std::filesystem;

using Options = std::map<std::string, std::set<std::string>>; // command -> "--amount", "-j" ...

const std::vector<std::string> COMMANDS = {"zedova", "apply", "map", "about", "info"};

std::vector<std::string> linesOf(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> split(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// Every name in `text` that `pattern`'s first group matches.
std::set<std::string> namesIn(const std::string& text, const std::regex& pattern) {
    std::set<std::string> names;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
        names.insert((*it)[1].str());
    }
    return names;
}

// The "(apply, map)" that ends a heading, as command names; none for a heading without one.
std::vector<std::string> commandsOf(const std::string& heading) {
    static const std::regex listed(R"(\(([a-z, ]+)\)\s*$)");
    std::smatch match;
    if (!std::regex_search(heading, match, listed)) {
        return {};
    }
    std::vector<std::string> commands;
    std::istringstream in(match[1].str());
    for (std::string name; std::getline(in, name, ',');) {
        commands.push_back(name.substr(name.find_first_not_of(' ')));
    }
    return commands;
}

// Option lines of a help page: "  -j,--jobs N   ...", "  --quiet   ...".
Options fromHelp() {
    static const std::regex optionLine(R"(^  (-[^ ]+))");
    static const std::regex name(R"((-{1,2}[A-Za-z0-9][A-Za-z0-9-]*))");
    Options options;
    for (const std::string& command : COMMANDS) {
        CommandLine line;
        const std::string arguments = command == "zedova" ? "--help" : "help " + command;
        EXPECT_EQ(parseCommandLine(split(arguments), line), "") << arguments;
        std::set<std::string>& names = options[command];
        std::istringstream in(line.text);
        for (std::string text; std::getline(in, text);) {
            std::smatch match;
            if (std::regex_search(text, match, optionLine)) {
                names.merge(namesIn(match[1].str(), name));
            }
        }
    }
    return options;
}

// The man page's sections "# ... OPTIONS (apply, map)": their items, lines that start "*-".
Options fromManPage() {
    static const std::regex name(R"(\*(-{1,2}[A-Za-z0-9][A-Za-z0-9-]*)\*)");
    Options options;
    std::vector<std::string> commands;
    for (const std::string& line : linesOf(fs::path(ZEDOVA_SOURCE_DIR) / "docs/zedova.1.scd")) {
        if (line.starts_with("# ")) {
            commands = commandsOf(line);
        } else if (line.starts_with("*-")) {
            for (const std::string& command : commands) {
                options[command].merge(namesIn(line, name));
            }
        }
    }
    return options;
}

// The README's "## Options": under each "### ... (apply, map)" a table whose first column names
// the options.
Options fromReadme() {
    static const std::regex name("`(-{1,2}[A-Za-z0-9][A-Za-z0-9-]*)");
    Options options;
    std::vector<std::string> commands;
    bool inOptions = false;
    for (const std::string& line : linesOf(fs::path(ZEDOVA_SOURCE_DIR) / "README.md")) {
        if (line.starts_with("## ")) {
            inOptions = line == "## Options";
            commands.clear();
        } else if (inOptions && line.starts_with("### ")) {
            commands = commandsOf(line);
        } else if (inOptions && line.starts_with("| `")) {
            const std::string first = line.substr(0, line.find(" | ", 2));
            for (const std::string& command : commands) {
                options[command].merge(namesIn(first, name));
            }
        }
    }
    return options;
}

std::string listed(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : " ") + name;
    }
    return text.empty() ? "(none)" : text;
}

TEST(HelpPages, ManPageAndReadmeNameEveryOptionOfTheHelpAndNoOther) {
    const Options help = fromHelp();
    const std::pair<const char*, Options> documents[] = {{"docs/zedova.1.scd", fromManPage()},
                                                         {"README.md", fromReadme()}};
    for (const std::string& command : COMMANDS) {
        ASSERT_GT(help.at(command).size(), 1u) << command << "'s help lists no options";
        for (const auto& [document, options] : documents) {
            const auto found = options.find(command);
            const std::set<std::string> named =
                found == options.end() ? std::set<std::string>{} : found->second;
            std::set<std::string> missing, extra;
            std::set_difference(help.at(command).begin(), help.at(command).end(), named.begin(),
                                named.end(), std::inserter(missing, missing.end()));
            std::set_difference(named.begin(), named.end(), help.at(command).begin(),
                                help.at(command).end(), std::inserter(extra, extra.end()));
            EXPECT_TRUE(missing.empty())
                << document << " lacks " << command << "'s " << listed(missing);
            EXPECT_TRUE(extra.empty()) << document << " gives " << command << " " << listed(extra)
                                       << ", which its help does not have";
        }
    }
}

// --- the tour's files ------------------------------------------------------------------------

// The README's shell lines, continuations joined and comments dropped.
std::vector<std::string> readmeCommands() {
    std::vector<std::string> commands;
    bool inCode = false;
    std::string pending;
    for (const std::string& line : linesOf(fs::path(ZEDOVA_SOURCE_DIR) / "README.md")) {
        if (line.starts_with("```")) {
            inCode = !inCode && line == "```sh";
            continue;
        }
        if (!inCode) {
            continue;
        }
        std::string text = line.substr(0, line.find(" #"));
        if (!text.empty() && text.back() == '\\') {
            pending += text.substr(0, text.size() - 1) + " ";
            continue;
        }
        commands.push_back(pending + text);
        pending.clear();
    }
    return commands;
}

// What a tour command writes in the folder it runs in: its output, screenshot and redirection,
// when its input is one the repository has (or stdin); placeholders such as IN are left out.
std::vector<std::string> writtenBy(const std::string& command) {
    const size_t at = command.find("build/zedova ");
    if (at == std::string::npos) {
        return {};
    }
    std::string rest = command.substr(at + std::string("build/zedova ").size());
    std::vector<std::string> written;
    if (const size_t redirect = rest.find(" > "); redirect != std::string::npos) {
        written.push_back(split(rest.substr(redirect + 3)).at(0));
        rest = rest.substr(0, redirect);
    }
    CommandLine line;
    if (!parseCommandLine(split(rest), line).empty() || line.command == Command::help) {
        return {};
    }
    const bool known = line.input.empty() || line.input == "-" ||
                       fs::exists(fs::path(ZEDOVA_SOURCE_DIR) / line.input);
    if (!known || !line.inputs.empty()) {
        return {};
    }
    if (!line.output.empty() && line.output != "-") {
        written.push_back(line.output);
    }
    if (!line.screenshot.empty()) {
        written.push_back(line.screenshot);
    }
    // A script's own screenshot steps write beside it, in the same folder.
    if (!line.script.empty()) {
        static const std::regex step(R"(^screenshot (\S+))");
        for (const std::string& text : linesOf(fs::path(ZEDOVA_SOURCE_DIR) / line.script)) {
            std::smatch match;
            if (std::regex_search(text, match, step)) {
                written.push_back(match[1].str());
            }
        }
    }
    return written;
}

bool gitIgnores(const std::string& path) {
    const std::string command = "git -C '" ZEDOVA_SOURCE_DIR "' check-ignore -q '" + path + "'";
    return std::system(command.c_str()) == 0;
}

TEST(HelpPages, WhatTheTourWritesIsIgnoredByGit) {
    if (std::system("git -C '" ZEDOVA_SOURCE_DIR "' rev-parse --git-dir >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "the sources are not a git checkout";
    }
    std::set<std::string> written;
    for (const std::string& command : readmeCommands()) {
        for (const std::string& file : writtenBy(command)) {
            written.insert(file);
        }
    }
    // The tour's own: the sample filtered, the dialog's and the About box's screenshots.
    for (const char* file : {"chelsea-ripples.png", "closing.png", "about.png", "cat.png"}) {
        EXPECT_TRUE(written.contains(file)) << file << " was not found among the tour's files";
    }
    for (const std::string& file : written) {
        EXPECT_TRUE(gitIgnores(file)) << "the tour leaves " << file << " in the repository";
    }
}

} // namespace
} // namespace core
