/*
 * Writes and reads PNG files with libspng. A whole picture is encoded in memory and then handed to
 * WriteFileAtomically, while PngStreamWriter encodes row by row into a temporary file, so a tall
 * picture need not be held at once. The stream writer expects Open, then Append until the declared
 * height is reached, then Finish; a failure on the way leaves nothing to commit. Reading goes
 * through one template that differs only in the pixel format and the member that receives it.
 */
#include "app/cli/png.h"

#include <spng.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/files.h"

namespace zodader::cli {
namespace {

// Lets unique_ptr free the libspng context on every early return.
struct CtxFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Ctx = std::unique_ptr<spng_ctx, CtxFree>;

}  // namespace

namespace {

// The pixels must be packed rows without padding, in the layout colour_type names: three bytes a
// pixel for truecolour, four with alpha. A 640x480 picture thus needs 921,600 or 1,228,800 bytes.
bool Encode(const std::filesystem::path& path, int width, int height, uint8_t colour_type,
            const std::vector<uint8_t>& pixels) {
  if (width <= 0 || height <= 0) return false;
  Ctx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) return false;
  // Without this option libspng has no buffer to hand out below; it must be set before encoding
  // starts.
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<uint32_t>(width);
  ihdr.height = static_cast<uint32_t>(height);
  ihdr.bit_depth = 8;
  ihdr.color_type = colour_type;
  if (spng_set_ihdr(ctx.get(), &ihdr) != 0) return false;
  // SPNG_FMT_PNG says the pixels are already in the format the header describes, so nothing is
  // converted.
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
  // The span only borrows the encoded bytes, so png has to live until the write returns.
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

// What an open stream needs. The context holds a pointer to file, so file is declared first and
// destroyed last; rows counts the rows encoded so far, and failed stays set after an encoding
// error.
struct PngStreamWriter::State {
  explicit State(const std::filesystem::path& path) : file(path) {}
  AtomicFileWriter file;
  Ctx ctx;
  int width = 0, height = 0, rows = 0;
  bool failed = false;
};

namespace {

// libspng's output, into the temporary file.
int WriteChunk(spng_ctx*, void* user, void* data, size_t length) {
  // user is the pointer Open registered, to the file inside State; State lives on the heap, so the
  // address stays valid. A failed write is returned as an error, which stops the encoder.
  auto* file = static_cast<AtomicFileWriter*>(user);
  return file->Write({static_cast<const uint8_t*>(data), length}) ? 0 : SPNG_IO_ERROR;
}

}  // namespace

PngStreamWriter::~PngStreamWriter() {
  Abandon();
}

// Safe to repeat, since it does nothing without a state; Open, Finish and the destructor all end a
// stream through it. The context goes first because it refers to the file.
void PngStreamWriter::Abandon() {
  if (state_ == nullptr) return;
  state_->ctx.reset();
  delete state_;  // the writer removes its temporary file
  state_ = nullptr;
}

bool PngStreamWriter::Open(const std::filesystem::path& path, int width, int height) {
  // Opening again drops an unfinished earlier picture.
  Abandon();
  if (width <= 0 || height <= 0) return false;
  state_ = new State(path);
  state_->width = width;
  state_->height = height;
  state_->ctx.reset(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!state_->file.ok() || !state_->ctx) {
    Abandon();
    return false;
  }
  spng_ihdr ihdr{};
  ihdr.width = static_cast<uint32_t>(width);
  ihdr.height = static_cast<uint32_t>(height);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  // The output stream must be set before encoding begins. No pixels are passed yet: the
  // progressive flag announces rows one by one, and the finalize flag makes the last row also
  // write the end of the PNG.
  if (spng_set_png_stream(state_->ctx.get(), WriteChunk, &state_->file) != 0 ||
      spng_set_ihdr(state_->ctx.get(), &ihdr) != 0 ||
      spng_encode_image(state_->ctx.get(), nullptr, 0, SPNG_FMT_PNG,
                        SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) != 0) {
    Abandon();
    return false;
  }
  return true;
}

bool PngStreamWriter::Append(const RgbImage& band) {
  // A band of the wrong width is refused without marking the stream failed, so a correct band may
  // still follow.
  if (state_ == nullptr || state_->failed || band.width != state_->width) return false;
  const size_t stride = static_cast<size_t>(band.width) * 3;
  // Rows beyond the declared height are ignored: with height 100 and 90 rows written, a band of 20
  // adds only its first 10.
  for (int y = 0; y < band.height && state_->rows < state_->height; ++y, ++state_->rows) {
    const int r = spng_encode_row(state_->ctx.get(), band.rgb.data() + stride * y, stride);
    // libspng answers the last row with SPNG_EOI, which is success only there. At height 100 that
    // is when rows is 99; earlier it means failure.
    if (r != 0 && !(r == SPNG_EOI && state_->rows + 1 == state_->height)) {
      state_->failed = true;
      return false;
    }
  }
  return true;
}

bool PngStreamWriter::Finish() {
  // A picture with missing rows is dropped, so an incomplete file never takes the final name.
  if (state_ == nullptr || state_->failed || state_->rows != state_->height) {
    Abandon();
    return false;
  }
  state_->ctx.reset();  // the encoder has written everything by the last row
  const bool committed = state_->file.ok() && state_->file.Commit();
  Abandon();
  return committed;
}

namespace {

// Decodes the PNG file into `out`'s pixel vector (`bytes` member) in `format`.
template <typename Image, std::vector<uint8_t> Image::*bytes>
std::optional<Image> DecodePngFile(const std::filesystem::path& path, spng_format format) {
  // The limit is 256 MiB. The context reads from this buffer without copying it, so the buffer is
  // declared first and outlives the context.
  const auto file = ReadFileUpTo(path, size_t{256} << 20);
  if (!file) return std::nullopt;
  Ctx ctx(spng_ctx_new(0));
  if (!ctx) return std::nullopt;
  if (spng_set_png_buffer(ctx.get(), file->data(), file->size()) != 0) return std::nullopt;
  spng_ihdr ihdr{};
  if (spng_get_ihdr(ctx.get(), &ihdr) != 0) return std::nullopt;
  size_t size = 0;
  // The size follows the requested output format, not the file's own, so a palette or grey picture
  // also gets three or four bytes for each pixel.
  if (spng_decoded_image_size(ctx.get(), format, &size) != 0) return std::nullopt;
  Image img;
  img.width = static_cast<int>(ihdr.width);
  img.height = static_cast<int>(ihdr.height);
  (img.*bytes).resize(size);
  if (spng_decode_image(ctx.get(), (img.*bytes).data(), size, format, 0) != 0) {
    return std::nullopt;
  }
  return img;
}

}  // namespace

std::optional<RgbImage> ReadPng(const std::filesystem::path& path) {
  return DecodePngFile<RgbImage, &RgbImage::rgb>(path, SPNG_FMT_RGB8);
}

std::optional<RgbaImage> ReadPngRgba(const std::filesystem::path& path) {
  return DecodePngFile<RgbaImage, &RgbaImage::rgba>(path, SPNG_FMT_RGBA8);
}

}  // namespace zodader::cli
