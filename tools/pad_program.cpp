// Makes the release program ready to carry an archive: drops the ELF section
// headers (the loader needs only the program headers, and the section table
// costs about 2 KB of the program's tight size), checks that what is left
// fits under the padded size, and pads it with zero bytes to exactly that
// size.
//
// usage: pad_program STRIPPED_INPUT OUTPUT PAD_SIZE
#include <elf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static int fail(const char* message) {
  fprintf(stderr, "pad_program: %s\n", message);
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 4) return fail("usage: pad_program STRIPPED_INPUT OUTPUT PAD_SIZE");
  long pad_size = strtol(argv[3], nullptr, 10);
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
  // The code segment can grow only up to where the writable one begins in
  // the file: past that, the linker moves the writable segment a page on.
  uint64_t code_end = 0, data_start = UINT64_MAX;
  for (int i = 0; i < eh.e_phnum; i++) {
    Elf64_Phdr ph;
    memcpy(&ph, image.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
    if (ph.p_offset + ph.p_filesz > end) end = ph.p_offset + ph.p_filesz;
    if (ph.p_type != PT_LOAD) continue;
    if (ph.p_flags & PF_W) {
      if (ph.p_offset < data_start) data_start = ph.p_offset;
    } else if (ph.p_offset + ph.p_filesz > code_end) {
      code_end = ph.p_offset + ph.p_filesz;
    }
  }
  if (end > image.size()) return fail("a segment runs past the end of the file");
  if (eh.e_shoff != 0 && eh.e_shoff < end) return fail("section headers lie inside the segments");
  eh.e_shoff = 0;
  eh.e_shnum = 0;
  eh.e_shstrndx = SHN_UNDEF;
  memcpy(image.data(), &eh, sizeof eh);
  image.resize(end);

  long size = long(image.size());
  if (size > pad_size) {
    fprintf(stderr,
            "pad_program: the program is %ld bytes, over the padded size of %ld: an archive appended to it\n"
            "would start outside the search window. Make the program smaller.\n",
            size, pad_size);
    return 1;
  }
  printf("vaveva: %ld bytes, padded to %ld (headroom %ld", size, pad_size, pad_size - size);
  if (data_start != UINT64_MAX && data_start >= code_end)
    printf("; the code can grow by %ld before the writable segment moves a page on", long(data_start - code_end));
  printf(")\n");
  image.resize(size_t(pad_size), 0);
  FILE* out = fopen(argv[2], "wb");
  if (out == nullptr || fwrite(image.data(), 1, image.size(), out) != image.size() || fclose(out) != 0)
    return fail("cannot write the output");
  return 0;
}
