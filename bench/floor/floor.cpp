// The floor of a conversion on this machine: the work no converter can avoid,
// done as plainly as possible. It reads every file of the game folder, writes
// each picture's decoded size of bytes (3 per pixel, and 1 per pixel of a mask)
// into a buffer and reads them back once, and writes the two databases of an
// earlier conversion (their bytes, into the output folder) through a
// temporary file, fsync and rename. The time of a conversion divided by this
// one's is its distance to the floor.
//
//   zodader_floor GAME_DIR LIKE_DIR OUT_DIR [THREADS]
//
// LIKE_DIR holds ulvpdt.pdb and ulvseen.pdb (an earlier `zodader convert`
// output, of the mode being measured); THREADS defaults to the usable cores.
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxPixels = 480000;
constexpr size_t kMaxFile = 3 * 1048576;

bool ReadFile(const fs::path& path, std::vector<uint8_t>& into, size_t& size) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  size = 0;
  while (size < into.size()) {
    const ssize_t n = read(fd, into.data() + size, into.size() - size);
    if (n <= 0) break;
    size += static_cast<size_t>(n);
  }
  close(fd);
  return true;
}

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Bytes a picture's decoded pixels and mask take; 0 for a file that is not one.
size_t DecodedBytes(const uint8_t* file, size_t size) {
  if (size < 32 || std::memcmp(file, "PDT10\0\0\0", 8) != 0) return 0;
  const uint64_t w = Le32(file + 12);
  const uint64_t h = Le32(file + 16);
  if (w * h > kMaxPixels) return 0;
  return static_cast<size_t>(w * h * (Le32(file + 28) != 0 ? 4 : 3));
}

// The sum of n bytes, read at the machine's pace.
uint64_t Sum(const uint8_t* p, size_t n) {
  uint64_t sum = 0;
  size_t k = 0;
#if defined(__SSE2__)
  __m128i acc = _mm_setzero_si128();
  for (; k + 16 <= n; k += 16) {
    acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)),
                                          _mm_setzero_si128()));
  }
  uint64_t lanes[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), acc);
  sum = lanes[0] + lanes[1];
#endif
  for (; k < n; ++k) sum += p[k];
  return sum;
}

bool WriteDurably(const fs::path& target, const std::vector<uint8_t>& bytes) {
  const fs::path temporary = target.string() + ".floor.tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool ok = done == bytes.size() && fsync(fd) == 0;
  close(fd);
  if (!ok || rename(temporary.c_str(), target.c_str()) != 0) return false;
  const int dir = open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const bool synced = fsync(dir) == 0;
  close(dir);
  return synced;
}

unsigned UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: zodader_floor GAME_DIR LIKE_DIR OUT_DIR [THREADS]\n");
    return 2;
  }
  const fs::path game = argv[1];
  const fs::path like = argv[2];
  const fs::path out = argv[3];
  const unsigned threads = argc == 5 ? static_cast<unsigned>(std::atoi(argv[4])) : UsableCores();
  if (threads == 0) return 2;

  // The bytes of the databases to write (a few MiB, read from the page cache:
  // a small part of the floor's time).
  std::vector<uint8_t> databases[2];
  const char* const names[2] = {"ulvpdt.pdb", "ulvseen.pdb"};
  for (int d = 0; d < 2; ++d) {
    std::error_code ec;
    databases[d].resize(static_cast<size_t>(fs::file_size(like / names[d], ec)));
    size_t size = 0;
    if (ec || !ReadFile(like / names[d], databases[d], size) || size != databases[d].size()) {
      std::fprintf(stderr, "zodader_floor: cannot read %s\n", (like / names[d]).c_str());
      return 1;
    }
  }

  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(game, ec)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  if (ec) {
    std::fprintf(stderr, "zodader_floor: cannot list %s\n", game.c_str());
    return 1;
  }

  std::atomic<size_t> next{0};
  std::atomic<uint64_t> decoded{0};
  std::atomic<uint64_t> checksum{0};
  const auto work = [&] {
    std::vector<uint8_t> input(kMaxFile);
    std::vector<uint8_t> pixels(kMaxPixels * 4);
    uint64_t bytes = 0;
    uint64_t sum = 0;
    for (size_t i = next++; i < files.size(); i = next++) {
      size_t size = 0;
      if (!ReadFile(files[i], input, size)) continue;
      const size_t n = DecodedBytes(input.data(), size);
      if (n == 0) continue;
      // Written once and read once; the byte written depends on the file so
      // that neither pass can be left out.
      std::memset(pixels.data(), input[size - 1], n);
      sum += Sum(pixels.data(), n);
      bytes += n;
    }
    decoded += bytes;
    checksum += sum;
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();

  fs::create_directories(out, ec);
  for (int d = 0; d < 2; ++d) {
    if (!WriteDurably(out / names[d], databases[d])) {
      std::fprintf(stderr, "zodader_floor: cannot write %s\n", (out / names[d]).c_str());
      return 1;
    }
  }
  std::printf("%zu files, %llu decoded bytes written and read (sum %llu), %u threads\n",
              files.size(), static_cast<unsigned long long>(decoded.load()),
              static_cast<unsigned long long>(checksum.load()), threads);
  return 0;
}
