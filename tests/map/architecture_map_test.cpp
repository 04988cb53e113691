// Holds the includes of src/ and include/ to the folder map in ARCHITECTURE.md, which stays the
// only statement of which folder may use which: each include must be one the map allows, and no
// two folders may reach each other, neither in the map nor in the includes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kRoot = SOURCE_ROOT;

using Graph = std::map<std::string, std::set<std::string>>;

struct Row {
  std::string library;  // "corvane", or the row's mark: "worker only", "setvane" or "both"
  std::set<std::string> may_use;
  std::set<std::string> with_folders;  // "`runtime` with its folders"
  bool every_library_folder = false;
  bool net_snmp = false;  // may include Net-SNMP's headers
};

struct Map {
  std::map<std::string, Row> rows;  // by folder: "snmp/ber" under src/, "include/corvane"
  std::vector<std::string> problems;
};

std::vector<std::string> backticked(const std::string& text) {
  std::vector<std::string> names;
  static const std::regex kName("`([^`]+)`");
  for (std::sregex_iterator it(text.begin(), text.end(), kName), end; it != end; ++it) {
    std::string name = (*it)[1];
    while (!name.empty() && name.back() == '/') name.pop_back();
    names.push_back(name);
  }
  return names;
}

std::vector<std::string> cells(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  std::string cell;
  std::getline(in, cell, '|');  // before the first bar
  while (std::getline(in, cell, '|')) out.push_back(cell);
  return out;
}

// Rows are `| \`folder/\` | what lives there (mark) | may use |`. A folder of the last column
// followed by "with its folders" brings the folders below it; "every folder of the library" means
// the rows without a mark; the folders that the sentence "Every corvane folder may include …"
// names are allowed to those rows and to the worker program's.
Map read_map() {
  Map map;
  std::ifstream in(kRoot / "ARCHITECTURE.md");
  std::string line;
  std::vector<std::string> for_every_corvane_folder;
  while (std::getline(in, line)) {
    if (line.find("Every corvane folder may include") != std::string::npos) {
      for_every_corvane_folder = backticked(line);
      continue;
    }
    if (line.rfind("| `", 0) != 0) continue;
    const std::vector<std::string> row = cells(line);
    const std::vector<std::string> folder = backticked(row.at(0));
    if (row.size() < 3 || folder.size() != 1) {
      map.problems.push_back("unreadable map row: " + line);
      continue;
    }
    Row entry;
    entry.library = "corvane";
    for (const char* mark : {"worker only", "setvane", "both"})
      if (row[1].find(std::string("(") + mark + ")") != std::string::npos) entry.library = mark;
    for (const std::string& name : backticked(row[2])) entry.may_use.insert(name);
    entry.every_library_folder = row[2].find("every folder of the library") != std::string::npos;
    entry.net_snmp = row[2].find("Net-SNMP") != std::string::npos;
    static const std::regex kWithFolders("`([^`]+)` with its folders");
    for (std::sregex_iterator it(row[2].begin(), row[2].end(), kWithFolders), end; it != end; ++it)
      entry.with_folders.insert((*it)[1]);
    map.rows[folder[0]] = entry;
  }
  for (auto& [folder, row] : map.rows) {
    if (row.library == "corvane" || row.library == "worker only")
      row.may_use.insert(for_every_corvane_folder.begin(), for_every_corvane_folder.end());
    for (const auto& [other, other_row] : map.rows) {
      const bool below =
          std::any_of(row.with_folders.begin(), row.with_folders.end(),
                      [&](const std::string& top) { return other.rfind(top + "/", 0) == 0; });
      if (below || (row.every_library_folder && other_row.library == "corvane"))
        row.may_use.insert(other);
    }
    row.may_use.erase(folder);
    for (const std::string& used : row.may_use)
      if (map.rows.count(used) == 0)
        map.problems.push_back("`" + folder + "` may use `" + used +
                               "`, which is no folder of the map");
  }
  return map;
}

// "snmp/ber" for src/snmp/ber/x.h, "include/corvane" for include/corvane/x.h.
std::string folder_of(const fs::path& file) {
  const fs::path src = file.lexically_relative(kRoot / "src");
  if (!src.empty() && *src.begin() != "..") return src.parent_path().generic_string();
  return file.lexically_relative(kRoot).parent_path().generic_string();
}

struct Include {
  fs::path from;
  std::string text;  // as written
  fs::path to;       // empty for a header outside the tree
};

// Every include of src/ and include/; `to` is set for the headers of the tree.
std::vector<Include> all_includes() {
  static const std::regex kInclude(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
  std::vector<Include> found;
  for (const char* top : {"src", "include"}) {
    for (const auto& entry : fs::recursive_directory_iterator(kRoot / top)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".c")) continue;
      std::ifstream in(entry.path());
      std::string line;
      std::smatch match;
      while (std::getline(in, line)) {
        if (!std::regex_search(line, match, kInclude)) continue;
        const fs::path written = match[1].str();
        Include include{entry.path(), match[1].str(), {}};
        for (const fs::path& base :
             {entry.path().parent_path(), kRoot / "src", kRoot / "include"}) {
          const fs::path candidate = (base / written).lexically_normal();
          if (fs::is_regular_file(candidate)) {
            include.to = candidate;
            break;
          }
        }
        found.push_back(include);
      }
    }
  }
  return found;
}

// The includes of headers of the tree; the others are the C++, system and Net-SNMP headers.
std::vector<Include> tree_includes() {
  std::vector<Include> found = all_includes();
  std::erase_if(found, [](const Include& include) { return include.to.empty(); });
  return found;
}

Graph folder_graph(const std::vector<Include>& includes) {
  Graph graph;
  for (const Include& include : includes) {
    const std::string from = folder_of(include.from);
    const std::string to = folder_of(include.to);
    if (from != to) graph[from].insert(to);
  }
  return graph;
}

// One folder path of each cycle found by a depth-first walk ("a -> b -> a").
std::vector<std::string> cycles(const Graph& graph) {
  std::vector<std::string> found;
  std::map<std::string, int> state;  // 1 on the path, 2 done
  std::vector<std::string> path;
  auto visit = [&](auto& self, const std::string& folder) -> void {
    state[folder] = 1;
    path.push_back(folder);
    const auto edges = graph.find(folder);
    if (edges != graph.end()) {
      for (const std::string& next : edges->second) {
        if (state[next] == 1) {
          std::string text;
          for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it)
            text += *it + " -> ";
          found.push_back(text + next);
        } else if (state[next] == 0) {
          self(self, next);
        }
      }
    }
    path.pop_back();
    state[folder] = 2;
  };
  for (const auto& [folder, edges] : graph)
    if (state[folder] == 0) visit(visit, folder);
  return found;
}

std::string lines(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += "  " + item + "\n";
  return text;
}

TEST(ArchitectureMap, IsReadable) {
  const Map map = read_map();
  EXPECT_TRUE(map.problems.empty()) << lines(map.problems);
  EXPECT_GT(map.rows.size(), 10u);
  EXPECT_EQ(map.rows.count("include/corvane"), 1u);
}

TEST(ArchitectureMap, NamesEveryFolderOfTheTree) {
  const Map map = read_map();
  std::set<std::string> missing;
  for (const char* top : {"src", "include"})
    for (const auto& entry : fs::recursive_directory_iterator(kRoot / top))
      if (entry.is_regular_file() && map.rows.count(folder_of(entry.path())) == 0)
        missing.insert(folder_of(entry.path()));
  EXPECT_TRUE(missing.empty()) << "folders not on the map:\n"
                               << lines({missing.begin(), missing.end()});
}

TEST(ArchitectureMap, AllowsNoCycleBetweenFolders) {
  Graph allowed;
  for (const auto& [folder, row] : read_map().rows) allowed[folder] = row.may_use;
  const std::vector<std::string> found = cycles(allowed);
  EXPECT_TRUE(found.empty()) << "the map lets folders reach each other:\n" << lines(found);
}

TEST(Includes, StayWithinWhatTheMapAllows) {
  const Map map = read_map();
  std::vector<std::string> broken;
  for (const Include& include : tree_includes()) {
    const std::string from = folder_of(include.from);
    const std::string to = folder_of(include.to);
    const auto row = map.rows.find(from);
    if (from == to || row == map.rows.end() || row->second.may_use.count(to) != 0) continue;
    broken.push_back(include.from.lexically_relative(kRoot).generic_string() + " includes \"" +
                     include.text + "\": `" + from + "` may not use `" + to + "`");
  }
  EXPECT_TRUE(broken.empty()) << lines(broken);
}

// The library links no Net-SNMP: only the worker program's folders may name its headers.
TEST(Includes, NameNetSnmpOnlyWhereTheMapAllows) {
  const Map map = read_map();
  std::vector<std::string> broken;
  for (const Include& include : all_includes()) {
    if (include.text.rfind("net-snmp/", 0) != 0) continue;
    const auto row = map.rows.find(folder_of(include.from));
    if (row != map.rows.end() && row->second.net_snmp) continue;
    broken.push_back(include.from.lexically_relative(kRoot).generic_string() + " includes <" +
                     include.text + ">");
  }
  EXPECT_TRUE(broken.empty()) << "Net-SNMP outside the worker's folders:\n" << lines(broken);
}

TEST(Includes, FormNoCycleBetweenFolders) {
  const std::vector<std::string> found = cycles(folder_graph(tree_includes()));
  EXPECT_TRUE(found.empty()) << lines(found);
}

}  // namespace
