// Makes the release program ready to carry an archive: drops the ELF section
// headers (the system needs only the program headers, and the section table
// costs hundreds of bytes of the program's tight size), checks that what is
// left is a static program no larger than the size limit, and pads it with
// zero bytes to exactly the padded size.
//
// Static means: no program interpreter, no shared library, nothing for a
// loader to relocate (the program is linked at a fixed address: no dynamic
// section at all), and no constructors, which no C library would run.
//
// usage: pad_program STRIPPED_INPUT OUTPUT PAD_SIZE SIZE_LIMIT
#include <elf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static int fail(const char* message) {
  fprintf(stderr, "pad_program: %s\n", message);
  return 1;
}

// A section of constructors (.init_array, .preinit_array, .ctors) that holds
// any: read from the section headers before they are dropped.
static bool has_constructors(const std::vector<unsigned char>& image, const Elf64_Ehdr& eh) {
  if (eh.e_shoff == 0 || eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shstrndx >= eh.e_shnum ||
      eh.e_shoff + uint64_t(eh.e_shnum) * sizeof(Elf64_Shdr) > image.size())
    return false;
  auto section = [&](int index) {
    Elf64_Shdr sh;
    memcpy(&sh, image.data() + eh.e_shoff + uint64_t(index) * sizeof sh, sizeof sh);
    return sh;
  };
  Elf64_Shdr names = section(eh.e_shstrndx);
  for (int i = 0; i < eh.e_shnum; i++) {
    Elf64_Shdr sh = section(i);
    if (sh.sh_type == SHT_INIT_ARRAY || sh.sh_type == SHT_PREINIT_ARRAY) {
      if (sh.sh_size != 0) return true;
      continue;
    }
    if (names.sh_offset + sh.sh_name + 6 <= image.size() &&
        memcmp(image.data() + names.sh_offset + sh.sh_name, ".ctors", 6) == 0 && sh.sh_size != 0)
      return true;
  }
  return false;
}

int main(int argc, char** argv) {
  if (argc != 5) return fail("usage: pad_program STRIPPED_INPUT OUTPUT PAD_SIZE SIZE_LIMIT");
  long pad_size = strtol(argv[3], nullptr, 10);
  long size_limit = strtol(argv[4], nullptr, 10);
  FILE* in = fopen(argv[1], "rb");
  if (in == nullptr) return fail("cannot open the input");
  std::vector<unsigned char> image;
  unsigned char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, in)) > 0) image.insert(image.end(), chunk, chunk + n);
  fclose(in);

  Elf64_Ehdr eh;
  if (image.size() < sizeof eh) return fail("not an ELF file");
  memcpy(&eh, image.data(), sizeof eh);
  if (memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_phentsize != sizeof(Elf64_Phdr) || eh.e_phoff + uint64_t(eh.e_phnum) * sizeof(Elf64_Phdr) > image.size())
    return fail("not a 64-bit ELF file");
  // Everything the loader reads ends with the last segment's file bytes.
  uint64_t end = eh.e_phoff + uint64_t(eh.e_phnum) * sizeof(Elf64_Phdr);
  if (eh.e_type != ET_EXEC) return fail("the program is not linked at a fixed address (not ET_EXEC)");
  for (int i = 0; i < eh.e_phnum; i++) {
    Elf64_Phdr ph;
    memcpy(&ph, image.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
    if (ph.p_offset + ph.p_filesz > end) end = ph.p_offset + ph.p_filesz;
    if (ph.p_type == PT_INTERP) return fail("the program asks for a program interpreter: it is not static");
    if (ph.p_type == PT_DYNAMIC) return fail("the program has dynamic linking information: it is not static");
  }
  if (end > image.size()) return fail("a segment runs past the end of the file");
  if (has_constructors(image, eh))
    return fail("the program has constructors, which nothing would run: initialise data statically");
  if (eh.e_shoff != 0 && eh.e_shoff < end) return fail("section headers lie inside the segments");
  eh.e_shoff = 0;
  eh.e_shnum = 0;
  eh.e_shstrndx = SHN_UNDEF;
  memcpy(image.data(), &eh, sizeof eh);
  image.resize(end);

  long size = long(image.size());
  if (size > size_limit || size > pad_size) {
    fprintf(stderr,
            "pad_program: the program is %ld bytes, over its limit of %ld (padded to %ld, the archive\n"
            "offset of every self-extracting file, with room kept for what comes next). Make the\n"
            "program smaller.\n",
            size, size_limit, pad_size);
    return 1;
  }
  printf("vaveva: %ld bytes (limit %ld, %ld to spare), padded to %ld\n", size, size_limit, size_limit - size,
         pad_size);
  image.resize(size_t(pad_size), 0);
  FILE* out = fopen(argv[2], "wb");
  if (out == nullptr || fwrite(image.data(), 1, image.size(), out) != image.size() || fclose(out) != 0)
    return fail("cannot write the output");
  return 0;
}
