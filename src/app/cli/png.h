// PNG files through libspng: 8-bit RGB pictures for the render command, and a
// reader for the tests.
#pragma once

#include <filesystem>
#include <optional>

#include "image/preview.h"

namespace zodader::cli {

// Encodes the picture and writes it (temporary file, then rename); false on failure.
bool WritePng(const std::filesystem::path& path, const RgbImage& image);

// The same for an 8-bit RGBA picture.
bool WritePngRgba(const std::filesystem::path& path, const RgbaImage& image);

// An 8-bit RGB PNG file written a band of rows at a time (the contact sheet),
// into a temporary file that Finish renames into place; a writer destroyed
// before Finish removes it.
class PngStreamWriter {
 public:
  PngStreamWriter() = default;
  PngStreamWriter(const PngStreamWriter&) = delete;
  PngStreamWriter& operator=(const PngStreamWriter&) = delete;
  ~PngStreamWriter();

  bool Open(const std::filesystem::path& path, int width, int height);
  // The rows of `band` (its width the file's), appended.
  bool Append(const RgbImage& band);
  // True when every row was written and the file is in place.
  bool Finish();

 private:
  void Abandon();
  struct State;
  State* state_ = nullptr;
};

// Decodes a PNG file to 8-bit RGB; nullopt when it cannot be read or decoded.
std::optional<RgbImage> ReadPng(const std::filesystem::path& path);
// Decodes a PNG file to 8-bit RGBA.
std::optional<RgbaImage> ReadPngRgba(const std::filesystem::path& path);

}  // namespace zodader::cli
