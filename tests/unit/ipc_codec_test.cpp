/*
 * Checks how a request from the page becomes a command call and how bad requests are answered.
 * Arguments arrive as plain JSON, as a JSON head followed by binary parts, or by descriptor. A
 * broken carriage gives no call at all, only an error text. Unreadable argument text still gives a
 * call, which carries a refusal; running it reports the refusal as an argument failure without
 * entering the body. Repeated references to one binary part are refused before the body as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "src/lib/dispatcher.h"
#include "src/window_shell/descriptor_carriage.h"
#include "src/window_shell/ipc_codec.h"
#include "tests/support/recording_app.h"

using namespace zarvo;
using namespace zarvo::platform;

namespace {
// Builds the body only; the part lengths travel in the x-zarvo-parts header, which the caller must
// keep in step. `{}` with one part {1, 2} gives eight bytes: 2, 0, 0, 0, `{`, `}`, 1, 2.
Bytes parts_body(const std::string& json, const std::vector<Bytes>& parts) {
  // The length of the JSON in four bytes, least significant first, the JSON, then the parts.
  std::size_t total = 4 + json.size();
  for (const Bytes& p : parts) total += p.size();
  Bytes b(total);
  std::uint32_t n = static_cast<std::uint32_t>(json.size());
  // Shifting by 8 bits a step writes the low byte first: a length of 300 becomes 44, 1, 0, 0.
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(n >> (8 * i));
  auto at = std::copy(json.begin(), json.end(), b.begin() + 4);
  for (const Bytes& p : parts) at = std::copy(p.begin(), p.end(), at);
  return b;
}
}  // namespace

TEST(IpcCodec, CommandNamesComeFromThePath) {
  EXPECT_EQ(command_name_from_path("/__zarvo/ipc/read_pdf_path"), "read_pdf_path");
  // Names are percent-decoded, so %20 arrives as a space. A path outside the command prefix is no
  // command and gives nullopt.
  EXPECT_EQ(command_name_from_path("/__zarvo/ipc/take%20x"), "take x");
  EXPECT_EQ(command_name_from_path("/index.html"), std::nullopt);
}

TEST(IpcCodec, DecodesJsonPartsAndRawBodies) {
  std::string err;
  std::string json = R"({"path":"/a.pdf"})";
  // The charset parameter after the media type must not keep the body from being recognised as
  // JSON.
  auto c = decode_call("read_pdf_path", "main", "application/json; charset=UTF-8", {}, Bytes(json.begin(), json.end()), err);
  ASSERT_TRUE(c);
  EXPECT_EQ((*c->args)["path"], "/a.pdf");
  EXPECT_FALSE(c->raw_body);

  // The header cuts the tail into parts of 3, 0 and 2 bytes. The empty part keeps its place, since
  // dropping it would shift the index of the last one.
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
  // The header was sent in mixed case and is stored under a lower-case name, which lookups must
  // use.
  EXPECT_EQ(r->headers.at("x-zarvo-print-job"), "j1");
}

TEST(IpcCodec, RefusesMalformedBodies) {
  std::string err;
  const std::string j = "{}";
  // In order: two bytes cannot hold the four-byte length; the length claims 200 bytes of JSON
  // where two follow; the header claims five part bytes where two exist; it claims one and leaves
  // a byte over; it is not a number.
  struct Case {
    std::string type;
    std::map<std::string, std::string> headers;
    Bytes body;
  } cases[] = {
      {"application/x-zarvo-parts", {}, Bytes{1, 0}},
      {"application/x-zarvo-parts", {}, Bytes{200, 0, 0, 0, '{', '}'}},
      {"application/x-zarvo-parts", {{"x-zarvo-parts", "5"}}, parts_body(j, {{1, 2}})},
      {"application/x-zarvo-parts", {{"x-zarvo-parts", "1"}}, parts_body(j, {{1, 2}})},
      {"application/x-zarvo-parts", {{"x-zarvo-parts", "x"}}, parts_body(j, {{1}})},
  };
  for (auto& c : cases) {
    // Cleared each time, so a text left by the previous case cannot satisfy the check.
    err.clear();
    EXPECT_FALSE(decode_call("x", "main", c.type, c.headers, c.body, err)) << c.type;
    EXPECT_EQ(err, "Malformed command call.");
  }
}

// The answer names two things: the top-level argument that contains the repeat, and the repeated
// member, however deep it lies. When the argument itself is given twice, both are the same name.
// `files` is refused although this body never reads it.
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
    // Decoding succeeds even for a repeated member; the refusal travels inside the call until
    // run_command turns it into the answer.
    ASSERT_TRUE(call) << c.json;
    ran = false;
    EXPECT_EQ(run_command(entry, *call, states, app).error,
              "invalid args `" + c.key + "` for command `save_email_config`: duplicate field `" + c.member + "`")
        << c.json;
    // The body must not start, or it could act on whichever of the two values the parser kept.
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
  // The refusal holds only the reason; the frame with argument and command name is added when the
  // call is run.
  EXPECT_EQ(by_descriptor->refused->message, "duplicate field `a`");
}

// The argument named is the one with the later reference. In the second case part 1 appears first
// in `files` and again in `folderName`, so `folderName` is blamed, although this body never reads
// it.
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
    // The two lengths match the parts {1, 2} and {3, 4, 5} below, so the carriage itself is valid
    // in every case and only the references differ.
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
  // No memory file is attached to this call, so the refusal must come from the references alone,
  // before anything is read.
  files.name = "save_split_pdfs";
  files.args = Json::parse(R"({"files":[{"bytes":{"$zarvoFile":0}},{"bytes":{"$zarvoFile":0}}]})");
  EXPECT_EQ(run_command(entry, files, states, app).error,
            "invalid args `files` for command `save_split_pdfs`: invalid value: binary part 0 is referred to more than "
            "once");
}

namespace {

std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  // Reserving the full size avoids repeated reallocation for texts of up to ten million
  // characters.
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// `{"zzz":` + n `[` + n `]` + `}`: n + 1 levels of nesting.
std::string nested(std::size_t n) { return "{\"zzz\":" + repeat("[", n) + repeat("]", n) + "}"; }

// A dispatcher with one quick and one task command whose bodies only count their runs.
struct Bodies {
  CommandTable table;
  ManagedStates states;
  test_support::RecordingApp app;
  TaskPool pool;
  Dispatcher dispatcher{table, states, app, pool};
  // Atomic because the task command's body counts on a pool thread while the test reads the total.
  std::atomic<int> runs{0};
  Bodies() {
    for (const char* name : {"read_converter_path", "read_pdf_path"})
      table.set(name, [this](CommandContext& ctx) {
        // Counted before the argument is read, so a body that then fails on `path` still shows up.
        // A total of zero therefore means that no body was entered.
        ++runs;
        return CommandResult::ok(ctx.args.text("path"));
      });
  }
  // The one answer, or nullopt for a name that is no command.
  std::optional<CommandResult> invoke(CommandCall call) {
    auto answer = std::make_shared<std::promise<CommandResult>>();
    // Unlike a counting callback, this one sets the promise on every answer, so a second answer
    // would throw. An unknown name returns at once, as nothing would ever fill the future.
    if (!dispatcher.invoke(std::move(call), [answer](CommandResult r) { answer->set_value(std::move(r)); }))
      return std::nullopt;
    return answer->get_future().get();
  }
};

// The same argument text on each way a call travels: plain JSON, the JSON head of a parts body,
// and a call by descriptor.
std::vector<std::optional<CommandCall>> carried(const std::string& name, const std::string& text) {
  // Shared by the three decodes and then dropped: an argument failure is kept in the call's
  // refusal, and callers check that each entry holds a call.
  std::string err;
  std::vector<std::optional<CommandCall>> out;
  out.push_back(decode_call(name, "main", "application/json", {}, Bytes(text.begin(), text.end()), err));
  // An empty parts header means that no part follows the JSON.
  out.push_back(decode_call(name, "main", "application/x-zarvo-parts", {{"x-zarvo-parts", ""}},
                            parts_body(text, {}), err));
  out.push_back(decode_descriptor_call(name, "main", text, "", false, {}, OwnedFd(), err));
  return out;
}

}  // namespace

// Whatever the argument text holds, it is answered as the command's argument failure (or, for a
// name that is no command, as such a name is answered): never an exception that leaves the
// request handler, never a walk deeper than the bound.
TEST(IpcCodec, EveryJsonFailureIsTheCommandsArgumentFailure) {
  Bodies bodies;
  const std::string long_number = repeat("9", 10'000'000);
  // The key is the top-level member being read when the failure occurs. Outside every member, or
  // before a member name is complete, it is the word `arguments`. The column is where reading
  // stopped: in `{"a":1e400}` the number fills columns 6 to 10, so 10 is reported. For the long
  // number it is 8 characters of prefix plus 10,000,000 digits.
  struct Case {
    std::string what, text, key, message;
  } cases[] = {
      {"overflow", R"({"a":1e400})", "a", "invalid JSON at line 1, column 10: number out of range"},
      {"negative overflow", R"({"path":"x","b":-1e400})", "b", "invalid JSON at line 1, column 22: number out of range"},
      {"overflow outside every member", "[1e309]", "arguments",
       "invalid JSON at line 1, column 6: number out of range"},
      {"overflow deep inside a member", "{\"a\":{\"b\":[1,\n2e999]}}", "a",
       "invalid JSON at line 2, column 5: number out of range"},
      {"ten million digits", "{\"path\":" + long_number + "}", "path",
       "invalid JSON at line 1, column 10000008: number out of range"},
      {"ill-formed UTF-8", "{\"path\":\"a\xff\"}", "path",
       "invalid JSON at line 1, column 11: syntax error while parsing value - invalid string: ill-formed UTF-8 byte"},
      {"lone surrogate", R"({"path":"\ud800"})", "path",
       "invalid JSON at line 1, column 16: syntax error while parsing value - invalid string: surrogate U+D800..U+DBFF "
       "must be followed by U+DC00..U+DFFF"},
      {"ill-formed member name", "{\"\xc3\":1}", "arguments",
       "invalid JSON at line 1, column 4: syntax error while parsing object key - invalid string: ill-formed UTF-8 "
       "byte; expected string literal"},
      {"syntax", "{x", "arguments",
       "invalid JSON at line 1, column 2: syntax error while parsing object key - invalid literal; expected string "
       "literal"},
      {"trailing text", R"({"path":"x"} 1)", "arguments",
       "invalid JSON at line 1, column 14: syntax error while parsing value - unexpected number literal; expected end "
       "of input"},
      {"deep nesting", nested(50'000), "zzz", "invalid JSON: arrays and objects nested more than 256 deep"},
      {"one level past the bound", nested(256), "zzz", "invalid JSON: arrays and objects nested more than 256 deep"},
  };
  for (const Case& c : cases) {
    for (auto& call : carried("read_pdf_path", c.text)) {
      ASSERT_TRUE(call) << c.what;
      for (const char* name : {"read_converter_path", "read_pdf_path", "no_such_command"}) {
        // Invoking consumes a call, so each name gets its own copy of the decoded arguments and
        // refusal. The parts are not copied, as these texts have none.
        CommandCall copy;
        copy.name = name;
        copy.window = "main";
        copy.args = call->args;
        copy.refused = call->refused;
        auto answer = bodies.invoke(std::move(copy));
        // An unknown name is turned away before the refusal is looked at, so the page gets the
        // same outcome as for good arguments.
        if (std::string(name) == "no_such_command") {
          EXPECT_FALSE(answer) << c.what;
          continue;
        }
        ASSERT_TRUE(answer) << c.what;
        EXPECT_EQ(answer->error, "invalid args `" + c.key + "` for command `" + name + "`: " + c.message) << c.what;
      }
    }
  }
  // Twelve texts, three carriages and two known commands make 72 answered calls, none of which may
  // enter a body.
  EXPECT_EQ(bodies.runs.load(), 0);

  // Nesting up to the bound is read; a normal call is answered as ever.
  for (auto& call : carried("read_pdf_path", nested(255))) {
    ASSERT_TRUE(call);
    EXPECT_FALSE(call->refused);
  }
  for (auto& call : carried("read_pdf_path", R"({"path":"/a.pdf"})")) {
    auto answer = bodies.invoke(std::move(*call));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->json, "/a.pdf");
  }
  // One run for each of the three carriages. The nested texts were only decoded, never invoked.
  EXPECT_EQ(bodies.runs.load(), 3);
}

// A member name the page sent is shown only in part, however long it is.
TEST(IpcCodec, AFailingMembersNameIsShownInPart) {
  Bodies bodies;
  const std::string name(1'000'000, 'k');
  // Two separate failures put the name into the answer: a number out of range and a repeated
  // member. The second also repeats the name in its reason.
  for (const std::string& text : {"{\"" + name + "\":1e400}", "{\"" + name + "\":1,\"" + name + "\":2}"}) {
    for (auto& call : carried("read_pdf_path", text)) {
      ASSERT_TRUE(call && call->refused);
      auto answer = bodies.invoke(std::move(*call));
      ASSERT_TRUE(answer);
      // Searching backwards from position 0 can match only at the start, so this is a prefix test;
      // the reason after it may differ.
      EXPECT_EQ(answer->error.rfind("invalid args `" + std::string(60, 'k') + "\u2026` for command `read_pdf_path`: ", 0), 0u)
          << answer->error.substr(0, 200);
      // Also catches a reason that repeats the name in full after a correctly shortened prefix.
      EXPECT_LT(answer->error.size(), 400u);
    }
  }
}

// Headers of a call by descriptor are read by the same bounded reader: a failure is a malformed
// call, never an exception.
TEST(DescriptorCarriage, HeadersThatCannotBeReadAreAMalformedCall) {
  for (const std::string& headers : {std::string(R"({"x-zarvo-print-job":1e400})"), nested(50'000), std::string("{\"a\":\"\xff\"}")}) {
    std::string err;
    // Argument text with the same faults yields a call with a refusal. A header fault yields no
    // call, so the caller has to use the error text.
    EXPECT_FALSE(decode_descriptor_call("set_print_document", "main", "", headers, false, {}, OwnedFd(), err));
    EXPECT_EQ(err, "Malformed command call.");
  }
}

// The walk that looks for a binary part referred to twice keeps its own stack: a value nested far
// deeper than any text the carriages read (built here directly) is walked without recursion.
TEST(FindRepeatedPart, WalksAnyDepthWithoutRecursion) {
  Json deep = Json::array();
  Json* bottom = &deep;
  // `bottom` follows the newest, innermost array. The pointer stays valid because later insertions
  // go into that array and never into its parent, whose storage must not move.
  for (int i = 0; i < 200'000; ++i) {
    bottom->push_back(Json::array());
    bottom = &bottom->back();
  }
  bottom->push_back(Json{{"$zarvoBytes", 0}});
  Json args = Json::object();
  args["zzz"] = std::move(deep);
  // One reference at the bottom is no repeat, however deep it lies.
  EXPECT_FALSE(find_repeated_part(args));
  // The same part is now named at the top and 200,000 levels down, so the repeat can be found only
  // by a walk that reaches the bottom.
  args["bytes"] = Json{{"$zarvoBytes", 0}};
  auto repeated = find_repeated_part(args);
  ASSERT_TRUE(repeated);
  EXPECT_EQ(repeated->message, "invalid value: binary part 0 is referred to more than once");
}
