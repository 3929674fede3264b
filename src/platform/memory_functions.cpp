// The memory and string functions of the release program, which links no C
// library: those the code calls and those the compiler emits calls to
// (memcpy and memset for large copies and clearings).  Built with
// -fno-builtin and -fno-tree-loop-distribute-patterns, so that the compiler
// does not turn these very loops back into calls to themselves.
//
// Bulk copies and fills use the string instructions (rep movsb / stosb):
// a few bytes of code, and fast on every x86-64 of the last decade.
#include <cstddef>
#include <cstdint>

extern "C" {

void* memcpy(void* destination, const void* source, size_t count) {
  void* result = destination;
  __asm__ volatile("rep movsb" : "+D"(destination), "+S"(source), "+c"(count) : : "memory");
  return result;
}

void* memmove(void* destination, const void* source, size_t count) {
  auto* to = static_cast<unsigned char*>(destination);
  auto* from = static_cast<const unsigned char*>(source);
  if (to <= from || to >= from + count) return memcpy(destination, source, count);
  while (count-- > 0) to[count] = from[count];  // overlapping, backwards
  return destination;
}

void* memset(void* destination, int value, size_t count) {
  void* result = destination;
  __asm__ volatile("rep stosb" : "+D"(destination), "+c"(count) : "a"(value) : "memory");
  return result;
}

int memcmp(const void* first, const void* second, size_t count) {
  auto* a = static_cast<const unsigned char*>(first);
  auto* b = static_cast<const unsigned char*>(second);
  for (size_t i = 0; i < count; i++)
    if (a[i] != b[i]) return a[i] - b[i];
  return 0;
}

void* memchr(const void* bytes, int value, size_t count) {
  auto* p = static_cast<const unsigned char*>(bytes);
  for (; count > 0; p++, count--)
    if (*p == static_cast<unsigned char>(value)) return const_cast<unsigned char*>(p);
  return nullptr;
}

size_t strlen(const char* text) {
  size_t length = 0;
  while (text[length] != '\0') length++;
  return length;
}

char* strchr(const char* text, int value) {
  for (;; text++) {
    if (*text == static_cast<char>(value)) return const_cast<char*>(text);
    if (*text == '\0') return nullptr;
  }
}

char* strrchr(const char* text, int value) {
  const char* found = nullptr;
  for (;; text++) {
    if (*text == static_cast<char>(value)) found = text;
    if (*text == '\0') return const_cast<char*>(found);
  }
}

int strncmp(const char* first, const char* second, size_t count) {
  for (; count > 0; first++, second++, count--) {
    unsigned char a = static_cast<unsigned char>(*first), b = static_cast<unsigned char>(*second);
    if (a != b || a == '\0') return a - b;
  }
  return 0;
}

int strcmp(const char* first, const char* second) { return strncmp(first, second, SIZE_MAX); }

char* strncpy(char* destination, const char* source, size_t count) {
  size_t i = 0;
  for (; i < count && source[i] != '\0'; i++) destination[i] = source[i];
  for (; i < count; i++) destination[i] = '\0';
  return destination;
}

}  // extern "C"
