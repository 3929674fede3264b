// Holds a round trip through the builder to the reference decoder as well as
// to the program.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "pack/archive_writer.h"

// Every entry of the archive inside the self-extracting file `sfx_path`
// decodes through the reference decoder, with the right CRC (garbled ones
// with `password`).
::testing::AssertionResult reference_tests_archive_ok(const std::string& sfx_path, const std::string& password = "");

// `stored` (an entry's data as it stands in the archive) decodes through the
// reference decoder to `original`.
::testing::AssertionResult reference_decodes_to(const ByteVector& stored, int method, const ByteVector& original,
                                                uint8_t modifier = 0, const std::string& password = "");
