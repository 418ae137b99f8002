// "MailSeen.lst": the unique ids (UIDL) of mail that the fetcher left on the server on purpose
// (no fax in it, or unreadable) and of mail it has stored but whose deletion the server has not
// yet confirmed, with the files stored from it. A run that crashed is finished from it by the
// next: nothing is stored twice and nothing is lost.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pelmar/platform/status.h"

namespace pelmar::mail {

struct SeenEntry {
    enum class State { Left, Stored } state = State::Left;
    std::vector<std::filesystem::path> files;  // file, companion, file, companion ...
};

class SeenList {
  public:
    explicit SeenList(std::filesystem::path file) : file_(std::move(file)) {}

    Status load();
    const SeenEntry* find(const std::string& uid) const;
    // Adds or replaces an entry and saves the list (whole, synced) before returning.
    Status put(const std::string& uid, SeenEntry entry);
    // Keeps only entries whose id is in `keep` and not in `drop`; saves.
    Status prune(const std::set<std::string>& keep, const std::set<std::string>& drop);
    Status forget(const std::string& uid);

  private:
    Status save() const;

    std::filesystem::path file_;
    std::map<std::string, SeenEntry> entries_;
};

}  // namespace pelmar::mail
