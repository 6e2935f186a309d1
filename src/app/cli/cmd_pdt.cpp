// zodader pdt: the game's source pictures as full-size PNG files, the mask as
// alpha, to compare with what the conversion made of them.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/cli/commands.h"
#include "app/cli/png.h"
#include "common/files.h"
#include "image/pdt.h"
#include "image/preview.h"
#include "inspect/json.h"

namespace zodader::cli {
namespace {

namespace fs = std::filesystem;

struct PdtOptions {
  std::vector<std::string> files;
  std::string out;
  bool json = false;
};

const char* Why(PdtResult r) {
  switch (r) {
    case PdtResult::kNotPdt:
      return "not a PDT picture";
    case PdtResult::kTooLarge:
      return "larger than 480,000 pixels";
    case PdtResult::kDamaged:
      return "damaged";
    case PdtResult::kOk:
      break;
  }
  return "ok";
}

int RunPdt(const PdtOptions& o) {
  std::error_code ec;
  fs::create_directories(o.out, ec);
  if (!fs::is_directory(o.out, ec)) {
    std::fprintf(stderr, "zodader: error: %s: cannot be created as a folder\n", o.out.c_str());
    return kExitUsage;
  }
  int written = 0;
  int failed = 0;
  JsonWriter json;
  json.BeginObject().Field("folder", o.out).Key("files").BeginArray();
  for (const std::string& file : o.files) {
    if (!fs::is_regular_file(file, ec)) {
      std::fprintf(stderr, "zodader: error: %s: not a readable file\n", file.c_str());
      return kExitUsage;
    }
    const auto bytes = ReadFileUpTo(file, kPdtInputBytes);
    RgbaImage picture;
    const PdtResult r = bytes ? DecodePdtPicture(*bytes, picture) : PdtResult::kNotPdt;
    const fs::path target = fs::path(o.out) / (fs::path(file).stem().string() + ".png");
    const bool ok = r == PdtResult::kOk && WritePngRgba(target, picture);
    const char* why = r != PdtResult::kOk ? Why(r) : ok ? "" : "the PNG file could not be written";
    json.BeginObject().Field("file", file).Field("ok", ok);
    if (ok) {
      json.Field("png", target.string())
          .Field("width", picture.width)
          .Field("height", picture.height);
    } else {
      json.Field("error", std::string(why));
    }
    json.EndObject();
    if (!ok) {
      std::fprintf(stderr, "zodader: error: %s: %s\n", file.c_str(), why);
      ++failed;
      continue;
    }
    ++written;
  }
  if (o.json) {
    std::printf("%s\n", json.EndArray().EndObject().str().c_str());
  } else {
    std::printf("wrote %d PNG file(s) into %s\n", written, o.out.c_str());
  }
  return failed > 0 ? kExitProblem : kExitOk;
}

}  // namespace

void AddPdtCommand(CLI::App& app, int* status) {
  auto opts = std::make_shared<PdtOptions>();
  auto* cmd =
      app.add_subcommand("pdt", "Write PDT pictures as full-size PNG files (the mask as alpha)");
  cmd->add_option("files", opts->files, "PDT picture files")->required();
  cmd->add_option("--out", opts->out, "Folder for the PNG files (created if needed)")->required();
  cmd->add_flag("--json", opts->json, "Print the result as one JSON object");
  cmd->callback([opts, status] { *status = RunPdt(*opts); });
}

}  // namespace zodader::cli
