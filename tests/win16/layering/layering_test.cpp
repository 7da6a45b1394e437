// The source folders depend one way (fixmath <- engine <- the module's parts -> win16 <- the
// host core <- the hosts), the platform's sub-folders too, and their internal headers stay
// inside them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each may include only those at its own rank or below.
const std::vector<std::string> LAYERS = {"kernel", "gdi", "user", "display"};

// Headers a sub-folder keeps to itself (its README names them).
const std::set<std::string> INTERNAL = {
    "kernel/loaded_resources.h",
    "gdi/gdi_state.h",
    "gdi/font.h",
    "gdi/text_run.h",
    "user/window_table.h",
    "user/queue.h",
    "user/dialog_state.h",
    "user/stock_controls.h",
    "user/look.h",
    "user/far_text.h",
    "user/window_system.h",
    "display/live_state.h",
    "display/live_entries.h",
};

int rankOf(const std::string& layer) {
    for (size_t i = 0; i < LAYERS.size(); ++i) {
        if (LAYERS[i] == layer) {
            return int(i);
        }
    }
    return -1;
}

TEST(Layering, SubFoldersDependOneWayAndKeepTheirInternals) {
    const fs::path root = fs::path(ZEDOVA_SOURCE_DIR) / "win16";
    const std::regex include(R"(^\s*#\s*include\s+"win16/([a-z]+)/([A-Za-z0-9_]+\.h)\")");
    int files = 0;
    int includes = 0;
    std::vector<std::string> faults;
    for (const std::string& layer : LAYERS) {
        for (const auto& entry : fs::directory_iterator(root / layer)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") {
                continue;
            }
            ++files;
            std::ifstream in(entry.path());
            const std::string name = layer + "/" + entry.path().filename().string();
            for (std::string line; std::getline(in, line);) {
                std::smatch match;
                if (!std::regex_search(line, match, include)) {
                    continue;
                }
                ++includes;
                const std::string used = match[1].str();
                const std::string header = used + "/" + match[2].str();
                if (rankOf(used) < 0 || rankOf(used) > rankOf(layer)) {
                    faults.push_back(name + " includes " + header + " (" + used +
                                     " may not be used by " + layer + ")");
                } else if (used != layer && INTERNAL.count(header) != 0) {
                    faults.push_back(name + " includes " + header + ", internal to " + used);
                }
            }
        }
    }
    EXPECT_GT(files, 50) << "the platform's sources were not found under " << root;
    EXPECT_GT(includes, 100);
    for (const std::string& fault : faults) {
        ADD_FAILURE() << fault;
    }
}

// What each source folder may include besides itself, as its README says.
const std::map<std::string, std::set<std::string>> FOLDER_USES = {
    {"fixmath", {}},
    {"engine", {"fixmath"}},
    {"slider", {"fixmath", "win16"}},
    {"protocol", {"engine", "fixmath", "win16"}},
    {"dialog", {"engine", "fixmath", "protocol", "slider", "win16"}},
    {"resources", {"dialog", "engine", "fixmath", "protocol", "slider", "win16"}},
    {"win16", {}},
    // The host core includes no host; each host builds on the core alone.
    {"core", {"win16"}},
    {"cli", {"core", "win16"}},
    {"gimp", {"core", "win16"}},
    {"gegl", {"core", "win16"}},
    {"frei0r", {"core", "win16"}},
    {"python", {"core", "win16"}},
};

// Single headers of a folder that another may include though it may not use the folder: the
// fixed-point library asks the platform's processor flags for its path, and nothing else of it.
const std::map<std::string, std::set<std::string>> SINGLE_HEADERS = {
    {"fixmath", {"win16/kernel/processor.h"}},
};

bool singleHeaderAllowed(const std::string& folder, const std::string& header) {
    const auto allowed = SINGLE_HEADERS.find(folder);
    return allowed != SINGLE_HEADERS.end() && allowed->second.count(header) != 0;
}

TEST(Layering, SourceFoldersDependOneWay) {
    const fs::path root = fs::path(ZEDOVA_SOURCE_DIR);
    const std::regex include(R"re(^\s*#\s*include\s+"(([a-z0-9_]+)/[^"]*)")re");
    int includes = 0;
    std::vector<std::string> faults;
    for (const auto& [folder, uses] : FOLDER_USES) {
        if (!fs::exists(root / folder)) {
            continue; // a host not written yet
        }
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") {
                continue;
            }
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);) {
                std::smatch match;
                if (!std::regex_search(line, match, include)) {
                    continue;
                }
                const std::string header = match[1].str();
                const std::string used = match[2].str();
                if (used == folder || FOLDER_USES.count(used) == 0) {
                    continue; // its own, or a library's header
                }
                ++includes;
                if (uses.count(used) == 0 && !singleHeaderAllowed(folder, header)) {
                    faults.push_back(fs::relative(entry.path(), root).string() + " includes " +
                                     used + "/ (" + folder + " may not use " + used + ")");
                }
            }
        }
    }
    EXPECT_GT(includes, 100) << "the sources were not found under " << root;
    for (const std::string& fault : faults) {
        ADD_FAILURE() << fault;
    }
}

// The pure parts' include directory holds their own folders and, of the platform, exactly the
// single headers allowed above: any other include of win16/ fails to compile there.
TEST(Layering, PureIncludeDirectoryHoldsOnlyTheAllowedPlatformHeader) {
    const fs::path pure = fs::path(ZEDOVA_BUILD_DIR) / "pure_include";
    std::set<std::string> found;
    for (auto entry = fs::recursive_directory_iterator(pure);
         entry != fs::recursive_directory_iterator(); ++entry) {
        const std::string name = entry->path().lexically_relative(pure).string();
        if (entry->is_symlink()) {
            found.insert(name);
            entry.disable_recursion_pending(); // a part's own folder, linked whole
        }
    }
    std::set<std::string> expected = {"fixmath", "engine"};
    for (const auto& [folder, headers] : SINGLE_HEADERS) {
        expected.insert(headers.begin(), headers.end());
    }
    EXPECT_EQ(found, expected);
}

} // namespace
