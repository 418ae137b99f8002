// Changes to journal records after they are written: marking as seen and as forwarded. The
// caller names the record by the file record number it read and by the record itself; under
// the lock the record is found again (at that number, or elsewhere if other records were
// deleted meanwhile) by the fields no mark changes, and only its kind or note is changed.
#pragma once

#include <cstdint>
#include <string_view>

#include "pelmar/records/record_file.h"
#include "pelmar/records/record_store.h"

namespace pelmar::records::journal {

// Kind "3" becomes "1" and "4" becomes "2"; a record already seen is left as it is.
FileResult markSeen(RecordStore& store, std::uint32_t number, std::string_view seenRecord);
// Sets the note to "Done" and changes nothing else.
FileResult markForwarded(RecordStore& store, std::uint32_t number, std::string_view seenRecord);
// Sets the note (ASCII, cut to the note's width) and changes nothing else.
FileResult setNote(RecordStore& store, std::uint32_t number, std::string_view seenRecord,
                   std::string_view note);

// Points the record at another file: the path (UTF-8, stored in Windows-1251) and its file
// name as storedFileName gives it; the kind stays. Refused (BadRecord, nothing changed) when the
// path is longer than the path field or holds characters Windows-1251 lacks.
FileResult attachFile(RecordStore& store, std::uint32_t number, std::string_view seenRecord,
                      std::string_view path);

// Whether two journal records are the same event: path, file name, date, time, pages,
// resolution, result and remote party are equal.
bool sameEvent(std::string_view a, std::string_view b);

}  // namespace pelmar::records::journal
