// The engine host of commands whose sessions keep the journal: the printing host, with each
// session's record appended to the installation's journal.
#pragma once

#include "pelmar/platform/settings.h"
#include "printing_host.h"

namespace pmfax {

class JournalHost : public PrintingHost {
  public:
    explicit JournalHost(const pelmar::Settings& settings) : settings_(settings) {}

    void appendJournal(const pelmar::engine::SessionReport& report) override;

    // Whether a record was appended.
    bool journalled = false;

  private:
    const pelmar::Settings& settings_;
};

}  // namespace pmfax
