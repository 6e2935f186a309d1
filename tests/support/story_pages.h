// Reading the story site's pages back as a browser follows them: the texts a
// page shows and the links that do not resolve.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zodader::testing {

// The site's pages and style sheet by their path in the site.
using Pages = std::map<std::string, std::string>;

inline Pages LoadSite(const std::filesystem::path& folder) {
  Pages pages;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string ext = e.path().extension().string();
    if (ext != ".html" && ext != ".css") continue;
    std::ifstream in(e.path(), std::ios::binary);
    pages[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return pages;
}

// The values of every `attribute="..."` of the page.
inline std::vector<std::string> AttributeValues(const std::string& page,
                                                const std::string& attribute) {
  std::vector<std::string> values;
  const std::string key = " " + attribute + "=\"";
  for (size_t at = page.find(key); at != std::string::npos; at = page.find(key, at + 1)) {
    const size_t start = at + key.size();
    values.push_back(page.substr(start, page.find('"', start) - start));
  }
  return values;
}

// Every href and src of the pages that names no page, anchor or file of the
// site ("page: value"): outside addresses and schemes count as broken. Files
// other than pages are looked for in `folder` when it is given.
inline std::vector<std::string> BrokenLinks(const Pages& pages,
                                            const std::filesystem::path& folder = {}) {
  std::map<std::string, std::set<std::string>> ids;
  for (const auto& [path, page] : pages) {
    for (const std::string& id : AttributeValues(page, "id")) ids[path].insert(id);
  }
  std::vector<std::string> broken;
  for (const auto& [path, page] : pages) {
    std::vector<std::string> links = AttributeValues(page, "href");
    for (const std::string& src : AttributeValues(page, "src")) links.push_back(src);
    for (const std::string& link : links) {
      const size_t hash = link.find('#');
      const std::string file = hash == std::string::npos ? link : link.substr(0, hash);
      const std::string target = file.empty() ? path : file;
      bool ok = link.find(':') == std::string::npos && link.rfind('/', 0) != 0 &&
                link.find("..") == std::string::npos;
      if (ok && pages.count(target) == 0) {
        std::error_code ec;
        ok = !folder.empty() && std::filesystem::is_regular_file(folder / target, ec);
      }
      if (ok && hash != std::string::npos) {
        ok = ids.count(target) != 0 && ids.at(target).count(link.substr(hash + 1)) != 0;
      }
      if (!ok) broken.push_back(path + ": " + link);
    }
  }
  return broken;
}

inline std::string WithoutTags(const std::string& html) {
  std::string out;
  bool in_tag = false;
  for (char c : html) {
    if (c == '<') in_tag = true;
    if (!in_tag) out += c;
    if (c == '>') in_tag = false;
  }
  return out;
}

// The texts a page shows, in order: every message text (without its key-wait
// mark) and every item of every choice, as the HTML writes them (escaped).
inline std::vector<std::string> ShownTexts(const std::string& page) {
  std::vector<std::string> texts;
  size_t at = 0;
  while (true) {
    const size_t text = page.find("<p class=\"text", at);
    const size_t item = std::min(page.find("<li>", at), page.find("<li ", at));
    if (text == std::string::npos && item == std::string::npos) break;
    const bool is_text = text < item;
    const size_t start = page.find('>', is_text ? text : item) + 1;
    size_t end = page.find(is_text ? "</p>" : "</li>", start);
    if (is_text) end = std::min(end, page.find("<span class=\"key\"", start));
    texts.push_back(WithoutTags(page.substr(start, end - start)));
    at = end;
  }
  return texts;
}

}  // namespace zodader::testing
