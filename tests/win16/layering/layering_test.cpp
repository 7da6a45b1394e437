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
    "kernel/kernel_state.h",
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
    "display/display_state.h",
};

// Each layer's state record, which the platform object above all layers owns: only the
// platform's own files (win16/ itself) include them from outside their folder.
const std::set<std::string> STATE_RECORDS = {
    "kernel/kernel_state.h",
    "gdi/gdi_state.h",
    "user/window_system.h",
    "display/display_state.h",
};

// The rank is the position in LAYERS, so the order of that list is the rule itself: kernel is 0
// and display is 3. A folder not listed gives -1, which callers must test for, since -1 would
// otherwise pass as lower than every rank.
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
    // Captures the sub-folder and the header's file name. Only quoted includes that start with
    // win16/ and go exactly one folder deep match; other lines are passed over and not counted.
    const std::regex include(R"(^\s*#\s*include\s+"win16/([a-z]+)/([A-Za-z0-9_]+\.h)\")");
    int files = 0;
    int includes = 0;
    std::vector<std::string> faults;
    for (const std::string& layer : LAYERS) {
        // Looks only at files directly in the sub-folder, not in folders below it. A missing
        // folder throws and so fails the test.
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
                // For gdi, at rank 1, a kernel header passes and a user header, at rank 2, is a
                // fault. An unlisted sub-folder is a fault for everyone. This is tested before the
                // internal headers, so one include gives at most one fault.
                if (rankOf(used) < 0 || rankOf(used) > rankOf(layer)) {
                    faults.push_back(name + " includes " + header + " (" + used +
                                     " may not be used by " + layer + ")");
                } else if (used != layer && INTERNAL.count(header) != 0) {
                    // The rank is fine here, but the header is private: user may include gdi in
                    // general, yet not gdi/font.h, which gdi's own files may.
                    faults.push_back(name + " includes " + header + ", internal to " + used);
                }
            }
        }
    }
    // An empty fault list would also come from a wrong path or a pattern that matches nothing, so
    // these minimums make sure that something was really read.
    EXPECT_GT(files, 50) << "the platform's sources were not found under " << root;
    EXPECT_GT(includes, 100);
    // Each fault is a failure of its own that doesn't stop the test, so one run lists them all.
    for (const std::string& fault : faults) {
        ADD_FAILURE() << fault;
    }
}

// The platform object (win16/ itself) stands above every layer: it may include any layer and
// their state records but no other internal header, and no layer includes it.
TEST(Layering, ThePlatformObjectStandsAboveEveryLayer) {
    const fs::path root = fs::path(ZEDOVA_SOURCE_DIR) / "win16";
    const std::regex layerHeader(R"(^\s*#\s*include\s+"win16/([a-z]+)/([A-Za-z0-9_]+\.h)\")");
    const std::regex topHeader(R"(^\s*#\s*include\s+"win16/([A-Za-z0-9_]+\.h)\")");
    std::vector<std::string> faults;
    int platformFiles = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") {
            continue;
        }
        const std::string name = fs::relative(entry.path(), root).string();
        const bool top = entry.path().parent_path() == root;
        platformFiles += top ? 1 : 0;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            std::smatch match;
            if (top && std::regex_search(line, match, layerHeader)) {
                const std::string header = match[1].str() + "/" + match[2].str();
                if (rankOf(match[1].str()) < 0) {
                    faults.push_back(name + " includes " + header + ", of no layer");
                } else if (INTERNAL.count(header) != 0 && STATE_RECORDS.count(header) == 0) {
                    faults.push_back(name + " includes " + header + ", internal to its layer");
                }
            } else if (!top && std::regex_search(line, match, topHeader)) {
                faults.push_back(name + " includes win16/" + match[1].str() +
                                 " (no layer may use the platform object)");
            }
        }
    }
    EXPECT_GE(platformFiles, 2) << "win16/platform.h and .cpp were not found under " << root;
    for (const std::string& fault : faults) {
        ADD_FAILURE() << fault;
    }
}

// What each source folder may include besides itself, as its README says.
const std::map<std::string, std::set<std::string>> FOLDER_USES = {
    {"fixmath", {}},
    {"engine", {"fixmath"}},
    {"slider", {"fixmath", "win16"}},
    // The records both sides agree on, byte for byte: the one folder the module's side and the
    // host core both include (and, of the platform, only the far pointer; see below).
    {"abi", {}},
    {"protocol", {"abi", "engine", "fixmath", "win16"}},
    {"dialog", {"engine", "fixmath", "protocol", "slider", "win16"}},
    {"resources", {"dialog", "engine", "fixmath", "protocol", "slider", "win16"}},
    {"win16", {}},
    // The host core includes no host; each host builds on the core alone.
    {"core", {"abi", "win16"}},
    {"cli", {"core", "win16"}},
    {"gimp", {"core", "win16"}},
    {"gegl", {"core", "win16"}},
    {"frei0r", {"core", "win16"}},
    {"python", {"core", "win16"}},
};

// Single headers of a folder that another may include though it may not use the folder: the
// fixed-point library asks the platform's processor flags for its path, and nothing else of it;
// the shared records hold far pointers, and know nothing else of the platform.
const std::map<std::string, std::set<std::string>> SINGLE_HEADERS = {
    {"fixmath", {"win16/kernel/processor.h"}},
    {"abi", {"win16/kernel/far_ptr.h"}},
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
// fixed-point library's single header allowed above: any other include of win16/ fails there.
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
    const std::set<std::string>& fixmathHeaders = SINGLE_HEADERS.at("fixmath");
    expected.insert(fixmathHeaders.begin(), fixmathHeaders.end());
    EXPECT_EQ(found, expected);
}

} // namespace
