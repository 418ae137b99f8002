/*
 * Keeps a per-uid record in a text file: whether the uid's entry is Stored or Left, and which
 * files belong to it. The entries live in entries_, and the file is rewritten whole after each
 * change. load replaces entries_ from the file, one tab-separated line per uid. put, forget and
 * prune change entries_ and then call save, which writes every entry back in that same line
 * format. find only reads entries_.
 */
#include "pelmar/mail/seen_list.h"

#include <fstream>
#include <sstream>

#include "pelmar/mail/attachment_store.h"

namespace fs = std::filesystem;

namespace pelmar::mail {

Status SeenList::load() {
    entries_.clear();
    std::error_code error;
    // A missing file, or one whose existence cannot be checked, loads as an empty list.
    if (!fs::exists(file_, error))
        return Status::success();
    std::ifstream in(file_, std::ios::binary);
    if (!in)
        return Status::failure(file_.string() + ": cannot be read");
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        while (std::getline(parts, field, '\t'))
            fields.push_back(field);
        // Lines with fewer than two fields or an empty uid are skipped. Any state text other than
        // "stored" reads as Left, and a repeated uid keeps its last line.
        if (fields.size() < 2 || fields[0].empty())
            continue;
        SeenEntry entry;
        entry.state = fields[1] == "stored" ? SeenEntry::State::Stored : SeenEntry::State::Left;
        for (std::size_t i = 2; i < fields.size(); ++i)
            entry.files.emplace_back(fields[i]);
        entries_[fields[0]] = std::move(entry);
    }
    return Status::success();
}

const SeenEntry* SeenList::find(const std::string& uid) const {
    auto found = entries_.find(uid);
    return found == entries_.end() ? nullptr : &found->second;
}

Status SeenList::save() const {
    std::string text;
    for (const auto& [uid, entry] : entries_) {
        text += uid;
        text += entry.state == SeenEntry::State::Stored ? "\tstored" : "\tleft";
        for (const fs::path& file : entry.files)
            text += "\t" + file.string();
        text += "\n";
    }
    return writeFileWhole(file_, text);
}

Status SeenList::put(const std::string& uid, SeenEntry entry) {
    entries_[uid] = std::move(entry);
    return save();
}

Status SeenList::forget(const std::string& uid) {
    // Removing a uid that is not present writes nothing.
    if (entries_.erase(uid) == 0)
        return Status::success();
    return save();
}

Status SeenList::prune(const std::set<std::string>& keep, const std::set<std::string>& drop) {
    bool changed = false;
    for (auto it = entries_.begin(); it != entries_.end();) {
        // An entry survives only if its uid is in keep and not in drop, and the file is rewritten
        // only when at least one entry was removed.
        if (!keep.count(it->first) || drop.count(it->first)) {
            it = entries_.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    return changed ? save() : Status::success();
}

}  // namespace pelmar::mail
