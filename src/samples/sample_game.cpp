/*
 * Draws synthetic pictures from seeded random numbers and writes them out as a game folder. The
 * generator of a random picture depends only on the seed and its table row, so workers can take
 * rows in any order and still produce the same bytes. WriteSampleGame writes the ini file and
 * picks the exceptional rows first, then hands out rows through an atomic counter, and goes on to
 * the scenario archive only if no picture file failed. The order of random draws is part of the
 * result: adding or moving one changes what is drawn after it.
 */
#include "samples/sample_game.h"

#include <algorithm>
#include <atomic>
#include <set>
#include <string_view>
#include <system_error>

#include "common/files.h"
#include "common/parallel.h"
#include "image/image_names.h"
#include "samples/pdt_encoder.h"
#include "samples/rng.h"
#include "samples/sample_scenarios.h"

namespace zodader::samples {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

struct Colour {
  int b, g, r;
};

// Braced initialisers are evaluated from left to right, so the draws are blue, green, red with
// every compiler.
Colour RandomColour(Rng& rng) {
  return {static_cast<int>(rng.Below(256)), static_cast<int>(rng.Below(256)),
          static_cast<int>(rng.Below(256))};
}

// Gives a at t = 0 and b at t = range, which must not be 0. Division truncates towards zero: from
// 255 to 96 at 300 of 600 gives 255 - 79 = 176.
Colour Mix(Colour a, Colour b, int t, int range) {
  return {a.b + (b.b - a.b) * t / range, a.g + (b.g - a.g) * t / range,
          a.r + (b.r - a.r) * t / range};
}

// Draws into a picture owned by the caller, which must outlive the canvas. Width and height must
// be set before construction, because the constructor sizes and blackens the pixel buffer from
// them.
class Canvas {
 public:
  explicit Canvas(SamplePicture& p) : p_(p) {
    p_.bgr.assign(static_cast<size_t>(p.width) * p.height * 3, 0);
  }
  // Clamps the colour but not the position: x and y must lie inside the picture, or the write
  // leaves the buffer.
  void Set(int x, int y, Colour c) {
    uint8_t* px = p_.bgr.data() + (static_cast<size_t>(y) * p_.width + x) * 3;
    px[0] = static_cast<uint8_t>(std::clamp(c.b, 0, 255));
    px[1] = static_cast<uint8_t>(std::clamp(c.g, 0, 255));
    px[2] = static_cast<uint8_t>(std::clamp(c.r, 0, 255));
  }
  // The right and bottom edges are exclusive, and the rectangle is clipped: x from 600 to 700 on a
  // 640-pixel row fills 600 to 639.
  void Fill(int x0, int y0, int x1, int y1, Colour c) {
    for (int y = std::max(0, y0); y < std::min(p_.height, y1); ++y) {
      for (int x = std::max(0, x0); x < std::min(p_.width, x1); ++x) Set(x, y, c);
    }
  }
  void Disc(int cx, int cy, int radius, Colour c) {
    for (int y = std::max(0, cy - radius); y < std::min(p_.height, cy + radius); ++y) {
      for (int x = std::max(0, cx - radius); x < std::min(p_.width, cx + radius); ++x) {
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < radius * radius) Set(x, y, c);
      }
    }
  }

 private:
  SamplePicture& p_;
};

void Background(Canvas& canvas, Rng& rng, int width, int height) {
  // Both colours are drawn before the choice, even for the flat case that uses only one, so the
  // choice is the third to be drawn after six channel values.
  const Colour a = RandomColour(rng);
  const Colour b = RandomColour(rng);
  switch (rng.Below(5)) {
    case 0:  // flat
      canvas.Fill(0, 0, width, height, a);
      break;
    case 1:  // top-to-bottom gradient: every row one colour
      for (int y = 0; y < height; ++y) canvas.Fill(0, y, width, y + 1, Mix(a, b, y, height));
      break;
    case 2:  // left-to-right gradient: every row the same
      for (int x = 0; x < width; ++x) canvas.Fill(x, 0, x + 1, height, Mix(a, b, x, width));
      break;
    case 3: {  // diagonal stripes: each row the one above, shifted
      const int stripe = 8 + static_cast<int>(rng.Below(33));
      for (int y = 0; y < height; ++y) {
        // With a stripe of 8, sums x + y from 0 to 7 take b, 8 to 15 take a, and so on.
        for (int x = 0; x < width; ++x) canvas.Set(x, y, ((x + y) / stripe) % 2 ? a : b);
      }
      break;
    }
    default: {  // a 32 x 32 tile of noise, repeated
      std::vector<Colour> tile(32 * 32);
      // Each tile pixel moves a third of the way from a to a random colour, so the noise keeps a
      // common tint.
      for (Colour& c : tile) c = Mix(a, RandomColour(rng), 1, 3);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) canvas.Set(x, y, tile[(y % 32) * 32 + x % 32]);
      }
      break;
    }
  }
}

void Shapes(Canvas& canvas, Rng& rng, int width, int height) {
  const int count = 2 + static_cast<int>(rng.Below(5));
  for (int i = 0; i < count; ++i) {
    const Colour c = RandomColour(rng);
    const int x = static_cast<int>(rng.Below(static_cast<uint32_t>(width)));
    const int y = static_cast<int>(rng.Below(static_cast<uint32_t>(height)));
    if (rng.Chance(50)) {
      // One draw per statement: the order of a call's arguments is the
      // compiler's, and the sample game must be the same from every build.
      const int bottom = y + 20 + static_cast<int>(rng.Below(150));
      const int right = x + 20 + static_cast<int>(rng.Below(200));
      canvas.Fill(x, y, right, bottom, c);
    } else {
      canvas.Disc(x, y, 10 + static_cast<int>(rng.Below(90)), c);
    }
  }
  if (rng.Chance(25)) {  // a patch of noise, which no compressor shrinks
    // At most 128 x 96, so the ranges drawn from below stay above zero and the whole patch lies
    // inside a 640 x 480 picture. Set needs that, as it does not clip.
    const int w = 64 + static_cast<int>(rng.Below(65));
    const int h = 48 + static_cast<int>(rng.Below(49));
    const int x0 = static_cast<int>(rng.Below(static_cast<uint32_t>(width - w)));
    const int y0 = static_cast<int>(rng.Below(static_cast<uint32_t>(height - h)));
    for (int y = y0; y < y0 + h; ++y) {
      for (int x = x0; x < x0 + w; ++x) canvas.Set(x, y, RandomColour(rng));
    }
  }
}

// An ellipse of opaque pixels with a soft edge on a transparent ground.
std::vector<uint8_t> EllipseMask(Rng& rng, int width, int height) {
  std::vector<uint8_t> mask(static_cast<size_t>(width) * height, 0);
  // Radii are 120 to 279 across and 150 to 229 down, and the centre moves by up to 40 and 20
  // pixels. The ellipse can cross the top or bottom edge; the loop visits only pixels of the
  // picture.
  const int rx = 120 + static_cast<int>(rng.Below(160));
  const int ry = 150 + static_cast<int>(rng.Below(80));
  const int cx = width / 2 + static_cast<int>(rng.Below(81)) - 40;
  const int cy = height / 2 + static_cast<int>(rng.Below(41)) - 20;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Scaled distance from the centre, 1000 on the ellipse.
      const int64_t dx = static_cast<int64_t>(x - cx) * 1000 / rx;
      const int64_t dy = static_cast<int64_t>(y - cy) * 1000 / ry;
      const int64_t d2 = dx * dx + dy * dy;
      uint8_t m = 0;
      // Squares are compared to avoid a root. With rx = 200 on the horizontal axis, 195 pixels out
      // scales to 975 and is opaque, while 197 scales to 985 and gets 128.
      if (d2 < 980 * 980) {
        m = 255;
      } else if (d2 < 1000 * 1000) {
        m = 128;
      }
      mask[static_cast<size_t>(y) * width + x] = m;
    }
  }
  return mask;
}

bool IsForeground(std::string_view name) {
  return name.starts_with("FG");
}

}  // namespace

// The row is used as a table index without a check, so it must be below kImageNameCount.
SamplePicture MakeSamplePicture(uint64_t seed, size_t row) {
  const std::string_view name = StripImageMarker(ImageNameTable[row]);
  Rng rng(seed * 0x9E3779B97F4A7C15ull + row + 1);
  SamplePicture p;
  p.width = kWidth;
  p.height = kHeight;
  Canvas canvas(p);
  // These return before anything is drawn and without a mask, even on a row divisible by five.
  if (name == "KURO" || name == "SIRO") {  // the plain black and white screens
    const int v = name == "KURO" ? 0 : 255;
    canvas.Fill(0, 0, kWidth, kHeight, {v, v, v});
    return p;
  }
  Background(canvas, rng, kWidth, kHeight);
  Shapes(canvas, rng, kWidth, kHeight);
  if (name.starts_with("BG") && name.ends_with("N")) {  // night: darker
    // The product is computed as int, so it cannot wrap: 255 becomes 102.
    for (uint8_t& v : p.bgr) v = static_cast<uint8_t>(v * 2 / 5);
  }
  // The mask is drawn last, so whether a row has one does not affect its pixels.
  if (IsForeground(name) || row % 5 == 0) p.mask = EllipseMask(rng, kWidth, kHeight);
  return p;
}

// A failure returns the summary with ok still false and its counts at zero; files already written
// stay in the folder.
SampleGameSummary WriteSampleGame(const fs::path& dir, uint64_t seed) {
  SampleGameSummary summary;
  std::error_code ec;
  fs::create_directories(dir / "pdt", ec);
  if (ec) return summary;

  static constexpr std::string_view kIni =
      "; zodader sample game: synthetic pictures for trying the converter\r\n"
      "#CAPTION=\"zodader sample game\"\r\n"
      "#SEEN_START=163\r\n";
  if (!WriteWholeFile(dir / "gameexe.ini",
                      {reinterpret_cast<const uint8_t*>(kIni.data()), kIni.size()})) {
    return summary;
  }

  // Rows that keep their usual file: the logos, the plain screens and the
  // first marked row.
  const std::set<size_t> fixed = {0, 773, 922, 927, 928, 981, 982};
  Rng pick(seed ^ 0x5A5A5A5Aull);
  std::set<size_t> left_out;
  std::set<size_t> lower_case;
  // The set ignores repeats, so drawing goes on until there are four different rows.
  while (left_out.size() < 4) {
    const size_t row = pick.Below(static_cast<uint32_t>(kImageNameCount));
    if (!fixed.contains(row)) left_out.insert(row);
  }
  // Rows left out are skipped here, since a file that is never written could not show a lower-case
  // name.
  while (lower_case.size() < 3) {
    const size_t row = pick.Below(static_cast<uint32_t>(kImageNameCount));
    if (!fixed.contains(row) && !left_out.contains(row)) lower_case.insert(row);
  }
  // This row and the next must stay in `fixed`: if one were left out, the summary would name a
  // file that does not exist.
  constexpr size_t kNotPicture = 922;  // GRDAT: a data file under a picture's name
  constexpr size_t kTooLarge = 981;    // SAYONARA: 1024 x 600 pixels

  std::atomic<size_t> next{0};
  std::atomic<int> pictures{0};
  std::atomic<int> masked{0};
  std::atomic<uintmax_t> bytes{kIni.size()};
  std::atomic<bool> failed{false};
  // Each worker claims a row by incrementing `next`, so no two write the same file. The sets are
  // only read from here on and need no lock.
  const auto work = [&] {
    for (size_t row = next++; row < kImageNameCount && !failed; row = next++) {
      if (left_out.contains(row)) continue;
      std::string file(StripImageMarker(ImageNameTable[row]));
      file += ".PDT";
      if (lower_case.contains(row)) {
        // Runs after the extension is added, so .PDT becomes .pdt as well.
        for (char& c : file) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      }
      std::vector<uint8_t> out;
      if (row == kNotPicture) {
        const std::string_view text = "GRDAT 1.0\r\ngrid 16 12\r\n";
        out.assign(text.begin(), text.end());
      } else if (row == kTooLarge) {
        // 1024 x 600 is 614,400 pixels. The mask stays empty, so the file gets no mask stream.
        SamplePicture big;
        big.width = 1024;
        big.height = 600;
        Canvas canvas(big);
        for (int y = 0; y < big.height; ++y) {
          canvas.Fill(0, y, big.width, y + 1, Mix({255, 255, 255}, {96, 32, 0}, y, big.height));
        }
        out = EncodePdt(big.width, big.height, big.bgr, big.mask);
        ++pictures;
      } else {
        const SamplePicture p = MakeSamplePicture(seed, row);
        out = EncodePdt(p.width, p.height, p.bgr, p.mask);
        ++pictures;
        if (!p.mask.empty()) ++masked;
      }
      // The other workers see the flag when they next claim a row and stop there.
      if (!WriteWholeFile(dir / "pdt" / file, out)) failed = true;
      bytes += out.size();
    }
  };
  // The worker uses local variables by reference and the totals are read below, so this call must
  // not return before every worker has finished.
  RunOnEveryCore(work);
  if (failed) return summary;

  summary.scenario_archive = WriteSampleScenarioArchive(dir, seed);
  summary.ok = true;
  summary.pictures = pictures;
  summary.masked = masked;
  // The sets are ordered, so names come out in table order; those of lower-case files keep the
  // table's spelling, without the extension.
  for (size_t row : left_out) summary.left_out.emplace_back(StripImageMarker(ImageNameTable[row]));
  for (size_t row : lower_case) {
    summary.lower_case.emplace_back(StripImageMarker(ImageNameTable[row]));
  }
  summary.not_picture = StripImageMarker(ImageNameTable[kNotPicture]);
  summary.too_large = StripImageMarker(ImageNameTable[kTooLarge]);
  summary.bytes = bytes;
  return summary;
}

}  // namespace zodader::samples
