// Marks that say which component of an installation is running: a lock file per component in
// the installation's private runtime folder, held with flock while the component runs. The
// kernel drops the lock when the holder ends, however it ends, so a crash leaves no live mark.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pelmar {

// Scheduler is the scheduler's own mark (one instance), outside the flat SetIdent numbers.
enum class Component { Fax = 0, Viewer = 1, Phonebook = 2, Scheduler = 3 };

// "Fax" (the console), "Viewer" (the document editor), "Phonebook", "Chronel".
std::string_view componentName(Component component);

class PresenceMark {
  public:
    // Takes the component's mark; nothing when another process holds it or the folder cannot
    // be made (with the reason in *error).
    static std::optional<PresenceMark> take(const std::filesystem::path& installFolder,
                                            Component component, std::string* error);

    PresenceMark(PresenceMark&& other) noexcept;
    PresenceMark& operator=(PresenceMark&& other) noexcept;
    PresenceMark(const PresenceMark&) = delete;
    PresenceMark& operator=(const PresenceMark&) = delete;
    ~PresenceMark();

  private:
    explicit PresenceMark(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// True while some process holds the component's mark in this installation.
bool isComponentRunning(const std::filesystem::path& installFolder, Component component);

// The flat form over the current user's installation folder: running ≠ 0 takes the mark for
// this process (component 0 "Fax", 1 "Viewer", 2 "Phonebook"), 0 gives it up. 1 when done, 0
// when the mark is held by another process or cannot be made, or the component is unknown.
int SetIdent(int component, int running);

}  // namespace pelmar
