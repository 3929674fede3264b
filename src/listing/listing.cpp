/*
 * Prints the l and v listings from the current header. list_entry prints the title before the
 * first listed entry, then one line per entry, or for the verbose listing a block with the path,
 * the comment and the host. It also adds the entry's sizes to the caller's totals, from which
 * list_totals prints the sums and their overall ratio.
 */
#include "listing/listing.h"

#include "archive/archive.h"
#include "common/console.h"
#include "common/dos_date_time.h"
#include "common/ratio.h"

// Names in place, not pointers to them: no relocations in the
// position-independent program.
static const char host_os_names[][7] = {"MS-DOS", "PRIMOS", "UNIX", "AMIGA", "MAC-OS"};
// Five names, so a host number of 5 or more is shown as HOST- followed by its number.
constexpr unsigned HOST_NAME_COUNT = sizeof host_os_names / sizeof host_os_names[0];
// Indexed by file types 0 to 3; type 2 shows as '?'.
static const char type_marks[] = "BT?D";

static void list_title(bool verbose) {
  if (verbose)
    console_print("Pathname/Comment\nRev Host OS  ");
  else
    console_print("Filename     ");
  console_print("  Original Compressed Ratio DateTime modified CRC-32   Attr TPMG\n");
  console_print("------------ ---------- ---------- ----- ----------------- -------- ---- ----\n");
}

// One letter per DOS attribute bit; the last place shows R or W, never '-'.
static void format_attributes(char* destination, uint16_t mode) {
  destination[0] = (mode & ATTR_ARCHIVE) ? 'A' : '-';
  destination[1] = (mode & ATTR_SYSTEM) ? 'S' : '-';
  destination[2] = (mode & ATTR_HIDDEN) ? 'H' : '-';
  destination[3] = (mode & ATTR_READ_ONLY) ? 'R' : 'W';
  destination[4] = '\0';
}

void list_entry(const RunOptions& options, int32_t listed_before, ListingTotals& totals) {
  if (listed_before == 0) list_title(options.verbose_listing);
  char garble_mark = header.garbled ? 'G' : ' ';
  char path_mark = header.entry_position > 0 ? '+' : ' ';
  // Stays empty for an entry not made under MS-DOS, so its attribute column prints blank.
  char attributes[5] = "";
  // Thousandths, printed as whole and fraction: 523 shows as 0.523.
  uint16_t ratio = ratio_per_mille(int32_t(header.compressed_size), int32_t(header.original_size));
  totals.original += header.original_size;
  totals.compressed += header.compressed_size;
  // Types other than binary, text and directory (2 is the main header's,
  // never listed; 4 and up are unknown) show '?'.
  char type_mark = header.file_type <= TYPE_DIRECTORY ? type_marks[header.file_type] : '?';
  char date_text[DATE_TIME_TEXT_SIZE];
  format_date_time(date_text, header.time_stamp);
  if (header.host_os == HOST_MSDOS) format_attributes(attributes, header.file_mode);

  if (options.verbose_listing) {
    console_print("%-12s\n", header.stored_name);
    if (header.comment[0] != '\0') {
      if (options.show_ansi_comments)
        console_write(header.comment, __builtin_strlen(header.comment));  // exactly as stored
      else
        show_comment(header.comment);
    }
    // Hosts without a name show their number.
    if (header.host_os < HOST_NAME_COUNT)
      console_print("%2d  %-8s ", header.archiver_version, host_os_names[header.host_os]);
    else
      console_print("%2d  HOST-%-3u ", header.archiver_version, header.host_os);
  } else if (__builtin_strlen(header.bare_name) > 12) {
    // A bare name longer than 12 characters gets a line of its own, and the figures start on the
    // next line under their columns.
    console_print("%-12s\n             ", header.bare_name);
  } else {
    console_print("%-12s ", header.bare_name);
  }
  // date_text + 2 leaves out the first two characters of the formatted date-time; the sizes are
  // printed as signed 32-bit numbers.
  console_print("%10ld %10ld %u.%03u %s %08lX %4s %c%c%u%c\n", long(int32_t(header.original_size)),
                long(int32_t(header.compressed_size)), ratio / 1000u, ratio % 1000u, date_text + 2,
                static_cast<unsigned long>(header.file_crc), attributes, type_mark, path_mark,
                unsigned(header.method), garble_mark);
}

void list_totals(int32_t files_done, const ListingTotals& totals) {
  console_print("------------ ---------- ---------- -----\n");
  uint64_t ratio = total_ratio_per_mille(totals.compressed, totals.original);
  console_print(" %5d files %10lu %10lu %lu.%03u\n", files_done, static_cast<unsigned long>(totals.original),
                static_cast<unsigned long>(totals.compressed), static_cast<unsigned long>(ratio / 1000u),
                unsigned(ratio % 1000u));
}
