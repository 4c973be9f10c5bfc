#include <gtest/gtest.h>

#include <algorithm>

#include "lib/dispatcher.h"
#include "platform/descriptor_carriage.h"
#include "platform/ipc_codec.h"
#include "tests/support/recording_app.h"

using namespace zarvo;
using namespace zarvo::platform;

namespace {
Bytes parts_body(const std::string& json, const std::vector<Bytes>& parts) {
  // The length of the JSON in four bytes, least significant first, the JSON, then the parts.
  std::size_t total = 4 + json.size();
  for (const Bytes& p : parts) total += p.size();
  Bytes b(total);
  std::uint32_t n = static_cast<std::uint32_t>(json.size());
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(n >> (8 * i));
  auto at = std::copy(json.begin(), json.end(), b.begin() + 4);
  for (const Bytes& p : parts) at = std::copy(p.begin(), p.end(), at);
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

TEST(IpcCodec, AMemberGivenTwiceFailsAsTheCommandsArgumentFailure) {
  CommandTable table;
  bool ran = false;
  table.set("save_email_config", [&](CommandContext& ctx) {
    ran = true;
    ctx.args.value("config");
    return CommandResult::ok(nullptr);
  });
  const CommandEntry& entry = *table.find("save_email_config");
  ManagedStates states;
  test_support::RecordingApp app;
  struct Case {
    std::string json, key, member;
  } cases[] = {
      {R"({"config":{"host":"a","port":1},"config":{}})", "config", "config"},
      {R"({"config":{"host":"a","port":1,"host":"b"}})", "config", "host"},
      {R"({"config":{"a":1},"files":[{"name":"a","bytes":[1]},{"name":"b","name":"c"}]})", "files", "name"},
      {R"({"config":{"to":[{"x":1,"x":2}]}})", "config", "x"},
  };
  for (const Case& c : cases) {
    std::string err;
    auto call = decode_call("save_email_config", "main", "application/json", {}, Bytes(c.json.begin(), c.json.end()), err);
    ASSERT_TRUE(call) << c.json;
    ran = false;
    EXPECT_EQ(run_command(entry, *call, states, app).error,
              "invalid args `" + c.key + "` for command `save_email_config`: duplicate field `" + c.member + "`")
        << c.json;
    EXPECT_FALSE(ran) << c.json;
  }
  // One name in different objects is no duplicate.
  std::string err, ok = R"({"config":{"x":1,"y":{"x":2}},"x":[{"x":3},{"x":4}]})";
  auto call = decode_call("save_email_config", "main", "application/json", {}, Bytes(ok.begin(), ok.end()), err);
  ASSERT_TRUE(call);
  EXPECT_FALSE(call->refused);
  EXPECT_FALSE(run_command(entry, *call, states, app).is_error());
  // The binary form and the descriptor carriage read their argument objects the same way.
  auto parts = decode_call("save_email_config", "main", "application/x-zarvo-parts", {{"x-zarvo-parts", ""}},
                           parts_body(R"({"config":{},"config":{}})", {}), err);
  ASSERT_TRUE(parts && parts->refused);
  EXPECT_EQ(parts->refused->key, "config");
  auto by_descriptor =
      decode_descriptor_call("save_email_config", "main", R"({"config":{"a":1,"a":1}})", "", false, {}, OwnedFd(), err);
  ASSERT_TRUE(by_descriptor && by_descriptor->refused);
  EXPECT_EQ(by_descriptor->refused->message, "duplicate field `a`");
}

TEST(IpcCodec, APartReferredToTwiceIsRefusedInsteadOfReadAsEmpty) {
  CommandTable table;
  std::vector<Bytes> read;
  table.set("save_split_pdfs", [&](CommandContext& ctx) {
    for (const Json& f : ctx.args.value("files")) read.push_back(ctx.args.bytes_of(f["bytes"], "files"));
    return CommandResult::ok(nullptr);
  });
  const CommandEntry& entry = *table.find("save_split_pdfs");
  ManagedStates states;
  test_support::RecordingApp app;
  struct Case {
    std::string json;
    std::string error;  // empty: accepted
  } cases[] = {
      {R"({"files":[{"bytes":{"$zarvoBytes":0}},{"bytes":{"$zarvoBytes":0}}]})",
       "invalid args `files` for command `save_split_pdfs`: invalid value: binary part 0 is referred to more than once"},
      {R"({"files":[{"bytes":{"$zarvoBytes":1}}],"folderName":{"$zarvoBytes":1}})",
       "invalid args `folderName` for command `save_split_pdfs`: invalid value: binary part 1 is referred to more "
       "than once"},
      {R"({"files":[{"bytes":{"$zarvoBytes":0}},{"bytes":{"$zarvoBytes":1}}]})", ""},
  };
  for (const Case& c : cases) {
    std::string err;
    auto call = decode_call("save_split_pdfs", "main", "application/x-zarvo-parts", {{"x-zarvo-parts", "2,3"}},
                            parts_body(c.json, {{1, 2}, {3, 4, 5}}), err);
    ASSERT_TRUE(call) << err;
    read.clear();
    CommandResult r = run_command(entry, *call, states, app);
    EXPECT_EQ(r.error, c.error) << c.json;
    if (c.error.empty()) EXPECT_EQ(read, (std::vector<Bytes>{{1, 2}, {3, 4, 5}}));
    else EXPECT_TRUE(read.empty());
  }
  // Parts in a memory file: the same rule.
  CommandCall files;
  files.name = "save_split_pdfs";
  files.args = Json::parse(R"({"files":[{"bytes":{"$zarvoFile":0}},{"bytes":{"$zarvoFile":0}}]})");
  EXPECT_EQ(run_command(entry, files, states, app).error,
            "invalid args `files` for command `save_split_pdfs`: invalid value: binary part 0 is referred to more than "
            "once");
}
