#include <gtest/gtest.h>

#include "platform/ipc_codec.h"

using namespace zarvo;
using namespace zarvo::platform;

namespace {
Bytes parts_body(const std::string& json, const std::vector<Bytes>& parts) {
  Bytes b(4);
  std::uint32_t n = static_cast<std::uint32_t>(json.size());
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(n >> (8 * i));
  b.insert(b.end(), json.begin(), json.end());
  for (auto& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}
}  // namespace

TEST(IpcCodec, CommandNamesComeFromThePath) {
  EXPECT_EQ(command_name_from_path("/__zarvo/ipc/read_pdf_path"), "read_pdf_path");
  EXPECT_EQ(command_name_from_path("/__zarvo/ipc/take%20x"), "take x");
  EXPECT_EQ(command_name_from_path("/index.html"), std::nullopt);
}

TEST(IpcCodec, DecodesJsonPartsAndRawBodies) {
  std::string err;
  std::string json = R"({"path":"/a.pdf"})";
  auto c = decode_call("read_pdf_path", "main", "application/json; charset=UTF-8", {}, Bytes(json.begin(), json.end()), err);
  ASSERT_TRUE(c);
  EXPECT_EQ((*c->args)["path"], "/a.pdf");
  EXPECT_FALSE(c->raw_body);

  auto p = decode_call("save_pdf_path", "main", "application/x-zarvo-parts", {{"X-Zarvo-Parts", "3,0,2"}},
                       parts_body(R"({"bytes":{"$zarvoBytes":0}})", {{1, 2, 3}, {}, {9, 9}}), err);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->blobs.size(), 3u);
  EXPECT_EQ(p->blobs[0], (Bytes{1, 2, 3}));
  EXPECT_EQ(p->blobs[2], (Bytes{9, 9}));
  EXPECT_EQ((*p->args)["bytes"]["$zarvoBytes"], 0);

  auto r = decode_call("set_print_document", "main", "application/octet-stream",
                       {{"X-Zarvo-Print-Job", "j1"}}, Bytes{'%', 'P'}, err);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->args);
  EXPECT_EQ(*r->raw_body, (Bytes{'%', 'P'}));
  EXPECT_EQ(r->headers.at("x-zarvo-print-job"), "j1");
}

TEST(IpcCodec, RefusesMalformedBodies) {
  std::string err;
  const std::string j = "{}";
  struct Case {
    std::string type;
    std::map<std::string, std::string> headers;
    Bytes body;
  } cases[] = {
      {"application/json", {}, Bytes{'{', 'x'}},
      {"application/x-zarvo-parts", {}, Bytes{1, 0}},
      {"application/x-zarvo-parts", {}, Bytes{200, 0, 0, 0, '{', '}'}},
      {"application/x-zarvo-parts", {{"x-zarvo-parts", "5"}}, parts_body(j, {{1, 2}})},
      {"application/x-zarvo-parts", {{"x-zarvo-parts", "1"}}, parts_body(j, {{1, 2}})},
      {"application/x-zarvo-parts", {{"x-zarvo-parts", "x"}}, parts_body(j, {{1}})},
  };
  for (auto& c : cases) {
    err.clear();
    EXPECT_FALSE(decode_call("x", "main", c.type, c.headers, c.body, err)) << c.type;
    EXPECT_EQ(err, "Malformed command call.");
  }
}
