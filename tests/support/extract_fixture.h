// The fixture of the extraction tests: a self-extracting file in a temporary
// directory, the lines every run starts with, and what a run left there.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "pack/archive_writer.h"
#include "support/expected_text.h"
#include "support/file_state.h"
#include "support/sfx_rig.h"

namespace rig {

class ExtractTest : public SfxTest {
 protected:
  // The lines before the first entry.
  std::string head() const {
    return banner("setup.sfx") + processing_line() + "Archive date      : 1993-06-15 10:20:30\n";
  }
  // setup.sfx with these entries.
  void write_entries(const std::vector<ArchiveEntry>& entries) {
    ArchiveWriter writer;
    writer.add_main_header(main_header_fields("SETUP.VAK", "", kEntryTime));
    for (const ArchiveEntry& e : entries) writer.add_entry(e);
    writer.add_end_of_archive();
    write_sfx(writer.bytes());
  }
  // The temporary directory's tree, without the self-extracting file.
  std::set<std::string> left() const {
    std::set<std::string> t = tree(dir.path());
    t.erase("setup.sfx");
    return t;
  }
};

}  // namespace rig
