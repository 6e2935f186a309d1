// zodader pdt: the game's source pictures as full-size PNG files, the mask as
// alpha, to compare with what the conversion made of them.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/cli/commands.h"
#include "app/cli/inspect_io.h"
#include "app/cli/png.h"
#include "common/files.h"
#include "image/pdt.h"
#include "image/preview.h"
#include "inspect/json.h"

namespace zodader::cli {
namespace {

namespace fs = std::filesystem;

// Decodes each input picture and writes it as a PNG named after the input. RunPdt keeps one reason
// per file in `why`, and an empty reason means success: it decides the JSON entry, the message and
// which counter goes up. A picture that fails does not stop the others, but a path that is no
// regular file ends the run. The set of PNG paths lasts for the whole loop, so of two inputs with
// equal names the later one is left out.
struct PdtOptions {
  std::vector<std::string> files;
  std::string out;
  bool json = false;
};

// Without a default, a compiler that checks switches over enums can point out a new PdtResult that
// has no text here.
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
  if (!MakeOutputFolder(o.out)) return kExitUsage;
  int written = 0;
  int failed = 0;
  std::set<std::string> made;  // the PNGs of this run
  JsonWriter json;
  json.BeginObject().Field("folder", o.out).Key("files").BeginArray();
  const fs::path out = ArgumentPath(o.out);
  for (const std::string& file : o.files) {
    const fs::path path = ArgumentPath(file);
    if (!fs::is_regular_file(path, ec)) {
      std::fprintf(stderr, "zodader: error: %s: not a readable file\n", file.c_str());
      return kExitUsage;
    }
    const auto bytes = ReadFileUpTo(path, kPdtInputBytes);
    RgbaImage picture;
    // A file that could not be read counts as no PDT, so the decoder is called only when there are
    // bytes.
    const PdtResult r = bytes ? DecodePdtPicture(*bytes, picture) : PdtResult::kNotPdt;
    // Folder and extension are dropped: a/CG01.PDT and b/CG01.PDT both lead to CG01.png, hence the
    // checks that follow.
    const fs::path target = out / (path.stem().string() + ".png");
    // Two inputs of one name would give one PNG, and an input may lie in the
    // output folder: neither a PNG of this run nor an input is written over.
    std::error_code same_ec;
    // Asks the file system instead of comparing text, so another spelling of the same path or a
    // link is recognised. With an error code given, a target that does not exist yet yields false
    // and no exception.
    const bool is_input = std::any_of(o.files.begin(), o.files.end(), [&](const std::string& f) {
      return fs::equivalent(target, ArgumentPath(f), same_ec);
    });
    // insert tells in .second whether the path was new, so `taken` holds from the second time on.
    // weakly_canonical also accepts a path whose last part does not exist.
    const bool taken = !made.insert(fs::weakly_canonical(target, same_ec).string()).second;
    std::string why;
    if (r != PdtResult::kOk) {
      why = Why(r);
    } else if (picture.width == 0 || picture.height == 0) {
      why = "a picture of no pixels, no PNG written";
    } else if (taken) {
      why = "left out: " + target.filename().string() + " was written from another file";
    } else if (is_input) {
      why = "left out: " + target.string() + " is one of the input files";
    } else {
      // Cleared first, so a failed write that sets no errno is reported as "write error" and not
      // with the message of some earlier call.
      errno = 0;
      if (!WritePngRgba(target, picture)) {
        why = target.string() +
              ": cannot write: " + (errno != 0 ? std::strerror(errno) : std::string("write error"));
      }
    }
    const bool ok = why.empty();
    json.BeginObject().Field("file", file).Field("ok", ok);
    if (ok) {
      json.Field("png", target.string())
          .Field("width", picture.width)
          .Field("height", picture.height);
    } else {
      json.Field("error", why);
    }
    json.EndObject();
    if (!ok) {
      std::fprintf(stderr, "zodader: error: %s: %s\n", file.c_str(), why.c_str());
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
  // One failed picture is enough for the problem status, even if the others were written.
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
