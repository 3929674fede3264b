// DOS date-time text: "YYYY-MM-DD HH:MM:SS" (19 characters).  No field is
// range-checked: a month field of 13 shows 13.
#pragma once
#include <cstdint>

constexpr int DATE_TIME_TEXT_SIZE = 20;
void format_date_time(char* destination, uint32_t value);
