// The listing of whole scenario files: the header, the walk from 0x63 and its
// end at the terminator, sizes relative to 0x63, files cut at the buffer size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listing/listing.h"
#include "listing_support.h"
#include "scenario/reader.h"
#include "support/recording_ui.h"

namespace zodader {
namespace {

using listing_test::Cp932;
using listing_test::FileWithCode;
using listing_test::Hex;

// Lines end in a bare LF, as ListScenarioBytes returns them before ToCrLf. The leading one makes
// the empty line before the title, so the header holds six line feeds. size is passed as text to
// keep the expected digits literal.
std::string Header(const std::string& name, const std::string& size) {
  return "\n;" + name + "(0x63+" + size +
         ")\n;\tfxxxx is flag.\n;\tbxxxx is bit flag.\n;\tvxxxx is variable length "
         "value.\n;\t@xxxx "
         "is constant string.\n";
}

TEST(ListingFiles, HeaderOfSeen163With0x1000Bytes) {
  const std::vector<uint8_t> file(0x1000, 0);
  const std::string listing = ListScenarioBytes(file, "SEEN163");
  // Spelled out instead of calling Header(), so the helper is not its own proof. The size is
  // 0x1000 - 0x63 = 0xf9d.
  const std::string header =
      "\n;SEEN163(0x63+000f9d)\n;\tfxxxx is flag.\n;\tbxxxx is bit flag.\n;\tvxxxx is "
      "variable length value.\n;\t@xxxx is constant string.\n";
  ASSERT_EQ(listing.substr(0, header.size()), header);
  // Every 0x00 before the last byte is an instruction followed by an empty line.
  std::string expected = header;
  const std::string terminator = Cp932("\t00\t\t;終端\n");
  char offset[16];
  // p is the offset behind the 0x63-byte header, as the listing prints it. The last byte, at
  // 0xf9c, ends the walk and so has no empty line after it.
  for (int p = 0; p < 0xf9d; ++p) {
    std::snprintf(offset, sizeof offset, "%06x", p);
    expected += offset + terminator;
    if (p + 1 < 0xf9d) expected += "\n";
  }
  EXPECT_EQ(listing, expected);
}

struct FileCase {
  const char* what;
  std::vector<uint8_t> file;
  const char* expected;  // UTF-8, after the header
  // The hex digits of the file length less 0x63, kept apart from the text because the walk may end
  // elsewhere: FE 'ab' has size 000003, but its terminator is at 000004. Short files wrap: 0x10 -
  // 0x63 gives ffffffad.
  const char* size;
};

// Changes only a header byte, so the case using it shows that the walk starts at 0x63 whatever
// that byte holds. The file must have at least 0x19 bytes.
std::vector<uint8_t> WithEntryCount(std::vector<uint8_t> file, uint8_t h) {
  file[0x18] = h;
  return file;
}

std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
  std::vector<uint8_t> out;
  for (const int b : list) out.push_back(static_cast<uint8_t>(b));
  return out;
}

TEST(ListingFiles, EdgeCases) {
  // Offsets show how many bytes each instruction took. In the 0x60 0x04 case, 60 04 01 'T' 00 02
  // fills offsets 0 to 5, so 'U' (0x55) at 6 is read as an opcode. A 0x00 opcode ends the walk
  // only from the file's last byte on; an earlier one is listed and followed by an empty line.
  const FileCase cases[] = {
      {"exactly 0x63 bytes", std::vector<uint8_t>(0x63, 0), "000000\t00\t\t;終端\n", "000000"},
      {"empty file", {}, "000000\t00\t\t;終端\n", "ffffff9d"},
      {"shorter than the header", std::vector<uint8_t>(0x10, 0x3B), "000000\t00\t\t;終端\n",
       "ffffffad"},
      {"the last 0x00 ends, an earlier one is followed by an empty line",
       FileWithCode(Hex("01 00 01 00")),
       "000000\t01\t\t;キー待ち\n000001\t00\t\t;終端\n\n000002\t01\t\t;キー待ち\n"
       "000003\t00\t\t;終端\n",
       "000004"},
      {"unknown opcode 0x07 at offset 0x10",
       FileWithCode(Hex("01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 07 00")),
       "000000\t01\t\t;キー待ち\n000001\t01\t\t;キー待ち\n000002\t01\t\t;キー待ち\n"
       "000003\t01\t\t;キー待ち\n000004\t01\t\t;キー待ち\n000005\t01\t\t;キー待ち\n"
       "000006\t01\t\t;キー待ち\n000007\t01\t\t;キー待ち\n000008\t01\t\t;キー待ち\n"
       "000009\t01\t\t;キー待ち\n00000a\t01\t\t;キー待ち\n00000b\t01\t\t;キー待ち\n"
       "00000c\t01\t\t;キー待ち\n00000d\t01\t\t;キー待ち\n00000e\t01\t\t;キー待ち\n"
       "00000f\t01\t\t;キー待ち\n000010\t07\t\t;未知のコマンド\n000011\t00\t\t;終端\n",
       "000012"},
      {"no final 0x00: the zero-filled buffer ends the walk", FileWithCode(Hex("3B 11 12")),
       "000000\t3b,f0001,v2\t\t;f0001 = 2\n000003\t00\t\t;終端\n", "000003"},
      {"a text running over the end of the data ends in the zeros", FileWithCode(Hex("FE 'ab'")),
       "000000\tfe,\"ab\"\t\t;表示\n000004\t00\t\t;終端\n", "000003"},
      {"the entry table is listed as code",
       WithEntryCount(FileWithCode(Hex("01 00 00 00 03 00 00 00 3B 11 12 00")), 2),
       "000000\t01\t\t;キー待ち\n000001\t00\t\t;終端\n\n000002\t00\t\t;終端\n\n"
       "000003\t00\t\t;終端\n\n000004\t03\t\t;???\n000005\t00\t\t;終端\n\n"
       "000006\t00\t\t;終端\n\n000007\t00\t\t;終端\n\n000008\t3b,f0001,v2\t\t;f0001 = 2\n"
       "00000b\t00\t\t;終端\n",
       "00000c"},
      {"the text and its key wait are one entry", FileWithCode(Hex("FE 'a' 00 01 01 00")),
       "000000\tfe,\"a\",1\t\t;表示＆キー待ち\n000004\t01\t\t;キー待ち\n000005\t00\t\t;終端\n",
       "000006"},
      {"0x60 0x04 reads one pair and the byte after it",
       FileWithCode(Hex("60 04 01 'T' 00 02 'U' 00 00 00")),
       "000000\t60,04,01,\"T\",2\t\t;タイトルバー文字列の設定\n000006\t55\t\t;未知のコマンド\n"
       "000007\t00\t\t;終端\n\n000008\t00\t\t;終端\n\n000009\t00\t\t;終端\n",
       "00000a"},
      {"an abandoned expression goes on behind the unknown element",
       FileWithCode(Hex("15 28 07 01 00")),
       "000000\t15\t\t;式の評価\n\t   28\t\t;{\n\t   07\t\t;未知のコマンド\n"
       "000003\t01\t\t;キー待ち\n000004\t00\t\t;終端\n",
       "000005"},
      {"0x10 is read by its layout", FileWithCode(Bytes({0x10, 0x02, 0x11, 0x13, 0x00})),
       "000000\t10,02,f0001,v3\t\t;f0001の3桁の10進数値\n000004\t00\t\t;終端\n", "000005"},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ListScenarioBytes(c.file, "SEEN163"), Header("SEEN163", c.size) + Cp932(c.expected));
  }
}

TEST(ListingFiles, LevelMessageIsShownOncePerExpression) {
  // The first expression drops to level -1, the second is given up at 07 with level 1, and the
  // third returns to 0, hence two notices.
  const auto file = FileWithCode(Hex("15 29 15 28 07 15 28 29 00 00 00 00 00"));
  ListingNotices notices;
  ListScenarioBytes(file, "SEEN163", &notices);
  EXPECT_EQ(notices.unclosed_expressions, 2);
  // The instructions' file offsets, behind the 0x63-byte header.
  EXPECT_EQ(notices.unclosed_at, (std::vector<uint32_t>{0x63, 0x65}));
}

// A file of the whole buffer size that does not end with 0x00 ends with the
// buffer; a longer one is cut there.
TEST(ListingFiles, FilesAtAndOverTheBufferSize) {
  for (const size_t size : {kScenarioFileBytes, kScenarioFileBytes + 100}) {
    SCOPED_TRACE(size);
    // 0x01 is a one-byte instruction, so each code byte up to the end of the buffer gives exactly
    // one line, with no terminator. Both sizes show 03ff9d because the 100 extra bytes are cut
    // off.
    const std::vector<uint8_t> file(size, 0x01);
    const std::string listing = ListScenarioBytes(file, "SEEN700");
    EXPECT_EQ(listing.substr(0, Header("SEEN700", "03ff9d").size()), Header("SEEN700", "03ff9d"));
    const std::string last = Cp932("03ff9c\t01\t\t;キー待ち\n");
    // Keeps the subtraction below from wrapping around if the listing is too short.
    ASSERT_GE(listing.size(), last.size());
    EXPECT_EQ(listing.substr(listing.size() - last.size()), last);
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 6 + 0x3ff9d);  // header: 6
  }
}

TEST(ListingFiles, AnInstructionRunningPastTheBufferIsNotListed) {
  std::vector<uint8_t> file(kScenarioFileBytes, 0x01);
  // Five bytes before the end is code offset 0x3ff98, so the last complete instruction is the 0x01
  // at 03ff97.
  const size_t at = kScenarioFileBytes - 5;
  file[at] = 0xFE;  // a text without its 0x00 up to the end of the buffer
  const std::string listing = ListScenarioBytes(file, "SEEN700");
  const std::string last = Cp932("03ff97\t01\t\t;キー待ち\n");
  EXPECT_EQ(listing.substr(listing.size() - last.size()), last);
  EXPECT_EQ(listing.find("\tfe,"), std::string::npos);
}

TEST(ListingFiles, CrLfTurnsEveryLineFeed) {
  // A CR already there is not looked at: "b\r\n" becomes "b\r\r\n". The conversion must therefore
  // run just once, on text with bare LF.
  EXPECT_EQ(ToCrLf("\n;a\n\nb\r\n"), "\r\n;a\r\n\r\nb\r\r\n");
  EXPECT_EQ(ToCrLf(""), "");
}

}  // namespace
}  // namespace zodader
