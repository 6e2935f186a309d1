#include "app/cli/png.h"

#include <spng.h>

#include <array>
#include <cstdlib>
#include <memory>

#include "common/files.h"

namespace zodader::cli {
namespace {

struct CtxFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Ctx = std::unique_ptr<spng_ctx, CtxFree>;

}  // namespace

namespace {

bool Encode(const std::filesystem::path& path, int width, int height, uint8_t colour_type,
            const std::vector<uint8_t>& pixels) {
  if (width <= 0 || height <= 0) return false;
  Ctx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) return false;
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<uint32_t>(width);
  ihdr.height = static_cast<uint32_t>(height);
  ihdr.bit_depth = 8;
  ihdr.color_type = colour_type;
  if (spng_set_ihdr(ctx.get(), &ihdr) != 0) return false;
  if (spng_encode_image(ctx.get(), pixels.data(), pixels.size(), SPNG_FMT_PNG,
                        SPNG_ENCODE_FINALIZE) != 0) {
    return false;
  }
  size_t length = 0;
  int error = 0;
  // The buffer belongs to the caller once taken.
  std::unique_ptr<void, decltype(&std::free)> png(spng_get_png_buffer(ctx.get(), &length, &error),
                                                  &std::free);
  if (!png || error != 0) return false;
  const std::array<std::span<const uint8_t>, 1> pieces{
      std::span<const uint8_t>(static_cast<const uint8_t*>(png.get()), length)};
  return WriteFileAtomically(path, pieces);
}

}  // namespace

bool WritePng(const std::filesystem::path& path, const RgbImage& image) {
  return Encode(path, image.width, image.height, SPNG_COLOR_TYPE_TRUECOLOR, image.rgb);
}

bool WritePngRgba(const std::filesystem::path& path, const RgbaImage& image) {
  return Encode(path, image.width, image.height, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, image.rgba);
}

std::optional<RgbImage> ReadPng(const std::filesystem::path& path) {
  const auto bytes = ReadFileUpTo(path, size_t{256} << 20);
  if (!bytes) return std::nullopt;
  Ctx ctx(spng_ctx_new(0));
  if (!ctx) return std::nullopt;
  if (spng_set_png_buffer(ctx.get(), bytes->data(), bytes->size()) != 0) return std::nullopt;
  spng_ihdr ihdr{};
  if (spng_get_ihdr(ctx.get(), &ihdr) != 0) return std::nullopt;
  size_t size = 0;
  if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGB8, &size) != 0) return std::nullopt;
  RgbImage img;
  img.width = static_cast<int>(ihdr.width);
  img.height = static_cast<int>(ihdr.height);
  img.rgb.resize(size);
  if (spng_decode_image(ctx.get(), img.rgb.data(), size, SPNG_FMT_RGB8, 0) != 0) {
    return std::nullopt;
  }
  return img;
}

std::optional<RgbaImage> ReadPngRgba(const std::filesystem::path& path) {
  const auto bytes = ReadFileUpTo(path, size_t{256} << 20);
  if (!bytes) return std::nullopt;
  Ctx ctx(spng_ctx_new(0));
  if (!ctx) return std::nullopt;
  if (spng_set_png_buffer(ctx.get(), bytes->data(), bytes->size()) != 0) return std::nullopt;
  spng_ihdr ihdr{};
  if (spng_get_ihdr(ctx.get(), &ihdr) != 0) return std::nullopt;
  size_t size = 0;
  if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size) != 0) return std::nullopt;
  RgbaImage img;
  img.width = static_cast<int>(ihdr.width);
  img.height = static_cast<int>(ihdr.height);
  img.rgba.resize(size);
  if (spng_decode_image(ctx.get(), img.rgba.data(), size, SPNG_FMT_RGBA8, 0) != 0) {
    return std::nullopt;
  }
  return img;
}

}  // namespace zodader::cli
