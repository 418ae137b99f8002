// Pages gathered in the coded form of a new fax document (".pmx" or TIFF, by "FaxDocFormat"),
// then written to an open file in pieces.
#pragma once

#include <string>

#include "pelmar/imaging/page_image.h"
#include "pelmar/imaging/pmx_file.h"
#include "pelmar/imaging/tiff_writer.h"
#include "pelmar/platform/status.h"

namespace pelmar::console {

class CodedDocument {
  public:
    explicit CodedDocument(bool tiff) : tiff_(tiff) {}
    bool tiff() const { return tiff_; }
    bool add(const imaging::PageImage& page, int rowsPerInch, std::string* error);
    // Writes the whole document from offset 0 of `fd`, every write checked.
    Status writeTo(int fd);

  private:
    bool tiff_;
    imaging::TiffWriter tiffWriter_;
    imaging::PmxWriter pmxWriter_{0};
};

}  // namespace pelmar::console
