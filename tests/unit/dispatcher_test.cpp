/*
 * Checks how a named call with arguments becomes one answer. A call is looked up in the command
 * table, its body reads typed arguments and managed states, and the result goes back through a
 * callback, on the calling thread or from the task pool. Tests of real commands share a fixture
 * that registers the program's bodies and waits for the answer. Tests of failure handling install
 * small bodies of their own. The last test covers how a result is encoded for the page, where the
 * kind matters as much as the bytes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "src/app/register_all.h"
#include "src/lib/dispatcher.h"
#include "src/window_shell/ipc_codec.h"
#include "tests/support/recording_app.h"

using namespace zarvo;

namespace {

// Leaves the raw body and the binary parts unset, so the readers see a plain JSON call. A test
// that needs parts fills them in afterwards.
CommandCall json_call(const std::string& name, Json args) {
  CommandCall c;
  c.name = name;
  c.window = "main";
  c.args = std::move(args);
  return c;
}

// Member order matters. The dispatcher is built from the four members above it, so they must come
// first; destruction runs in reverse, so they also outlive it. The bodies are registered only once
// the dispatcher exists.
struct Fixture {
  CommandTable table;
  ManagedStates states;
  test_support::RecordingApp app;
  TaskPool pool;
  Dispatcher dispatcher{table, states, app, pool};
  Fixture() { register_all_commands(table); }

  // Dispatches and waits for the one answer.
  std::optional<CommandResult> call(CommandCall c) {
    // The callback may run on a pool thread, so it shares ownership of the promise and the
    // counter. A promise cannot be copied; the shared pointer keeps the callback copyable.
    auto done = std::make_shared<std::promise<CommandResult>>();
    auto answers = std::make_shared<std::atomic<int>>(0);
    bool known = dispatcher.invoke(std::move(c), [done, answers](CommandResult r) {
      // The old count is 0 only for the first answer. A second set_value would throw inside the
      // callback, so further answers are only counted, and the check after get() reports them.
      if (answers->fetch_add(1) == 0) done->set_value(std::move(r));
    });
    // For an unknown name no answer comes, so waiting on the future would block forever.
    if (!known) return std::nullopt;
    auto r = done->get_future().get();
    EXPECT_EQ(answers->load(), 1);
    return r;
  }
};

}  // namespace

TEST(CommandTable, HoldsEveryCommandWithItsKind) {
  CommandTable t;
  EXPECT_EQ(t.entries().size(), 75u);
  int quick = 0;
  // Each comparison adds 0 or 1; with 75 entries, 25 quick ones leave 50 that are not quick.
  for (auto& e : t.entries()) quick += e.kind == CommandKind::Quick;
  EXPECT_EQ(quick, 25);
  // Has to be an ASSERT, because the next line dereferences the result.
  ASSERT_NE(t.find("read_converter_path"), nullptr);
  EXPECT_EQ(t.find("read_converter_path")->kind, CommandKind::Quick);
  EXPECT_EQ(t.find("convert_pdfa")->kind, CommandKind::Task);
  // The stored mail lists may be large: they never run on the UI thread.
  for (const char* name : {"email_recipients", "sent_email_history", "business_contacts", "save_business_contacts"})
    EXPECT_EQ(t.find(name)->kind, CommandKind::Task) << name;
  // Bodies can only be attached to names the table already holds. A misspelt registration throws
  // instead of adding a command.
  EXPECT_THROW(t.set("no_such_command", [](CommandContext&) { return CommandResult::ok(); }), std::logic_error);
}

TEST(CommandTable, TheProgramInstallsTheBodyOfEveryCommand) {
  CommandTable t;
  // A new table already knows the name but has no body for it until registration.
  EXPECT_FALSE(t.find("read_pdf_path")->installed);
  register_all_commands(t);
  std::vector<std::string> without;
  for (const auto& e : t.entries())
    if (!e.installed) without.push_back(e.name);
  // The message is evaluated only when the check fails, so front() is never called on an empty
  // list.
  EXPECT_TRUE(without.empty()) << "first without a body: " << without.front();
}

TEST(Dispatcher, NamesMatchExactly) {
  Fixture f;
  for (const char* name : {"Take_pending_pdf_paths", "take_pending_pdf_paths ", "TAKE_PENDING_PDF_PATHS", ""})
    EXPECT_FALSE(f.call(json_call(name, Json::object()))) << name;
  // Shows only that the name was found and answered; an error result would pass here too.
  EXPECT_TRUE(f.call(json_call("take_pending_pdf_paths", Json::object())));
}

// Each text has a fixed frame naming the argument and the command, followed by the reason. The
// page may depend on the exact wording, so the whole string is compared. In the byte lists, 256 is
// one past the largest u8 and -2 lies below zero; both are quoted as integers, while strings are
// quoted in double quotes.
TEST(Dispatcher, ArgumentFailuresUseTheContractTexts) {
  Fixture f;
  struct Case {
    std::string name;
    Json args;
    std::string expected;
  } cases[] = {
      {"read_pdf_path", Json::object(),
       "invalid args `path` for command `read_pdf_path`: command read_pdf_path missing required key path"},
      {"save_pdf_path", {{"path", "/tmp/x.pdf"}, {"bytes", {1, 2, 256}}},
       "invalid args `bytes` for command `save_pdf_path`: invalid value: integer `256`, expected u8"},
      {"save_pdf_path", {{"path", "/tmp/x.pdf"}, {"bytes", {1, -2}}},
       "invalid args `bytes` for command `save_pdf_path`: invalid value: integer `-2`, expected u8"},
      {"read_pdf_path", {{"path", 5}},
       "invalid args `path` for command `read_pdf_path`: invalid type: integer `5`, expected a string"},
      {"choose_output_folder", {{"reset", "yes"}},
       "invalid args `reset` for command `choose_output_folder`: invalid type: string \"yes\", expected a boolean"},
      // The first failing argument decides.
      {"save_pdf_as", {{"bytes", "x"}},
       "invalid args `suggestedName` for command `save_pdf_as`: command save_pdf_as missing required key suggestedName"},
  };
  // In the last case `bytes` has the wrong type as well, yet the answer names `suggestedName`: the
  // arguments are checked in the order the command reads them, not the order they were sent.
  for (auto& c : cases) {
    auto r = f.call(json_call(c.name, c.args));
    ASSERT_TRUE(r) << c.name;
    ASSERT_TRUE(r->is_error()) << c.name;
    EXPECT_EQ(r->error, c.expected) << c.name;
  }
}

// A wrong value comes back quoted only in part: a 10 MB text where another type is expected gives
// a message of a few dozen characters, in every argument reader and record reader.
TEST(Dispatcher, AWrongValueIsQuotedOnlyInPart) {
  Fixture f;
  const std::string huge(10'000'000, 'A');
  // Sixty characters of the value, then one ellipsis character, are all that may come back of the
  // ten million.
  const std::string shown = std::string(60, 'A') + "\u2026";
  // The frame is put together in the loop, so each case gives only the argument at fault and its
  // reason. The `request` case puts the long text in a member name instead of a value, and it must
  // be cut in the same way.
  struct Case {
    std::string name;
    Json args;
    std::string key, message;  // message: after "invalid args `key` for command `name`: "
  } cases[] = {
      {"choose_output_folder", {{"reset", huge}}, "reset",
       "invalid type: string \"" + shown + "\", expected a boolean"},
      {"save_pdf_path", {{"path", "/tmp/x.pdf"}, {"bytes", huge}}, "bytes",
       "invalid type: string \"" + shown + "\", expected a sequence"},
      {"zip_inputs", {{"paths", huge}}, "paths", "invalid type: string \"" + shown + "\", expected a sequence"},
      {"zip_inputs", {{"paths", {"/a.pdf", 5}}}, "paths", "invalid type: integer `5`, expected a string"},
      {"open_print_preview", {{"name", "a.pdf"}, {"theme", "light"}, {"currentPage", huge}}, "currentPage",
       "invalid type: string \"" + shown + "\", expected u32"},
      {"convert_html_pdf", {{"jobId", "j"}, {"bytes", {1}}, {"settings", huge}}, "settings",
       "invalid type: string \"" + shown + "\", expected struct HtmlSettings"},
      {"convert_office_pdf", {{"jobId", "j"}, {"name", "a.docx"}, {"bytes", {1}}, {"excelSettings", huge}},
       "excelSettings", "invalid type: string \"" + shown + "\", expected struct ExcelSettings"},
      {"native_print_layout", {{"settings", huge}}, "settings",
       "invalid type: string \"" + shown + "\", expected struct Settings"},
      {"save_email_config", {{"config", huge}}, "config",
       "invalid type: string \"" + shown + "\", expected struct EmailConfig"},
      {"render_native_reader", {{"request", {{huge, 1}}}}, "request", "unknown field `" + shown + "`"},
      // Quotes and control characters are escaped as JSON escapes them.
      {"choose_output_folder", {{"reset", "a\"b\n"}}, "reset", "invalid type: string \"a\\\"b\\n\", expected a boolean"},
  };
  for (auto& c : cases) {
    auto r = f.call(json_call(c.name, c.args));
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->error, "invalid args `" + c.key + "` for command `" + c.name + "`: " + c.message)
        << r->error.substr(0, 300);
  }
}

// The arguments stay unset here. The reader must tell this apart from a JSON object without the
// key, so the text speaks of a bytes payload instead of a missing one.
TEST(Dispatcher, RawBodyOnAJsonCommandFailsOnItsFirstKey) {
  Fixture f;
  CommandCall c;
  c.name = "read_pdf_path";
  c.raw_body = Bytes{'%', 'P', 'D', 'F'};
  auto r = f.call(std::move(c));
  ASSERT_TRUE(r && r->is_error());
  EXPECT_EQ(r->error,
            "invalid args `path` for command `read_pdf_path`: command read_pdf_path expected a value for key path "
            "but the IPC call used a bytes payload");
}

// Args works on the call alone and needs no table entry, which is why the name `x` will do. A null
// and a missing key both read as nullopt.
TEST(Args, OptionalNullIsAbsentAndExtraKeysAreIgnored) {
  CommandCall c = json_call("open_native_reader", {{"path", "/a.pdf"}, {"expectedSha256", nullptr}, {"extra", 1}});
  Args a(c);
  EXPECT_EQ(a.text("path"), "/a.pdf");
  EXPECT_EQ(a.opt_text("expectedSha256"), std::nullopt);
  EXPECT_EQ(a.opt_text("missing"), std::nullopt);
  EXPECT_EQ(a.opt_bytes("bytes"), std::nullopt);
  // 4294967295 is 2^32 - 1, the largest u32. One more, or a negative value, must throw instead of
  // wrapping around.
  CommandCall n = json_call("x", {{"n", 4294967295u}, {"m", 4294967296u}, {"neg", -1}});
  Args b(n);
  EXPECT_EQ(b.number("n"), 4294967295u);
  EXPECT_THROW(b.number("m"), ArgError);
  EXPECT_THROW(b.number("neg"), ArgError);
}

TEST(Args, BytesArriveInEitherForm) {
  CommandCall c = json_call("x", {{"a", {0, 1, 255}}, {"b", {{"$zarvoBytes", 1}}}, {"c", {{"$zarvoBytes", 7}}}});
  // Index 0 holds one byte and index 1 holds three. `b` refers to index 1 and gets 4, 5, 6; `c`
  // refers to index 7, past the end.
  c.blobs = {Bytes{9}, Bytes{4, 5, 6}};
  Args a(c);
  EXPECT_EQ(a.bytes("a"), (Bytes{0, 1, 255}));
  EXPECT_EQ(a.bytes("b"), (Bytes{4, 5, 6}));
  EXPECT_THROW(a.bytes("c"), ArgError);  // refers to a part that is not there
  // Inside a record.
  Json rec = {{"name", "a.pdf"}, {"bytes", {{"$zarvoBytes", 0}}}};
  // bytes_of takes the value itself instead of a key, so records inside a list can use the same
  // part references. Part 0 has not been read before this line.
  EXPECT_EQ(a.bytes_of(rec["bytes"], "files"), (Bytes{9}));
}

// The first body is installed with a failure code and the second without one. Both throw: the
// first answer carries the code in place of "boom", the second the exception's own text.
TEST(Dispatcher, TaskCommandsAnswerFromThePoolAndFailuresMapToTheOwnersCode) {
  CommandTable table;
  // Atomic because the body writes it on a pool thread while the test reads it.
  std::atomic<std::thread::id> ran_on{};
  table.set("pdf_default_status", [&](CommandContext&) -> CommandResult {
    ran_on = std::this_thread::get_id();
    throw std::runtime_error("boom");
  }, "DEFAULT_PDF_CHECK_FAILED");
  table.set("list_system_fonts", [&](CommandContext&) -> CommandResult { throw std::runtime_error("fonts broke"); });
  ManagedStates states;
  test_support::RecordingApp app;
  TaskPool pool;
  Dispatcher d(table, states, app, pool);
  std::promise<CommandResult> p1, p2;
  ASSERT_TRUE(d.invoke(json_call("pdf_default_status", Json::object()), [&](CommandResult r) { p1.set_value(r); }));
  ASSERT_TRUE(d.invoke(json_call("list_system_fonts", Json::object()), [&](CommandResult r) { p2.set_value(r); }));
  // get() also keeps the test's locals alive until the body is done, since the callbacks and the
  // first body capture them by reference.
  EXPECT_EQ(p1.get_future().get().error, "DEFAULT_PDF_CHECK_FAILED");
  EXPECT_EQ(p2.get_future().get().error, "fonts broke");
  EXPECT_NE(ran_on.load(), std::this_thread::get_id());
}

// `last` is read right after each invoke without waiting, so this command has to answer before
// invoke returns. A task command would need a promise here.
TEST(Dispatcher, AFailureWhileHoldingAStatePoisonsIt) {
  CommandTable table;
  table.set("cancel_office_conversion", [](CommandContext& ctx) -> CommandResult {
    // The lock is taken before the argument is checked, so the exception unwinds through the held
    // guard, and that marks the state as poisoned.
    auto jobs = ctx.states.office_jobs->jobs.lock();
    if (ctx.args.text("jobId") == "crash") throw std::runtime_error("failed inside");
    return CommandResult::ok(static_cast<int>(jobs->size()));
  });
  ManagedStates states;
  test_support::RecordingApp app;
  TaskPool pool;
  Dispatcher d(table, states, app, pool);
  CommandResult last;
  d.invoke(json_call("cancel_office_conversion", {{"jobId", "a"}}), [&](CommandResult r) { last = r; });
  EXPECT_FALSE(last.is_error());
  d.invoke(json_call("cancel_office_conversion", {{"jobId", "crash"}}), [&](CommandResult r) { last = r; });
  EXPECT_EQ(last.error, "failed inside");
  // The same arguments succeeded two calls earlier; now lock() itself fails, before the body looks
  // at them.
  d.invoke(json_call("cancel_office_conversion", {{"jobId", "a"}}), [&](CommandResult r) { last = r; });
  EXPECT_EQ(last.error, "poisoned lock: another task failed inside");
  // Poisoning belongs to one state and must not spread to the others.
  EXPECT_FALSE(states.html_jobs->jobs.poisoned());
}

TEST(Dispatcher, QuitAndTakePendingPaths) {
  Fixture f;
  // The guard is a temporary released at the end of this statement, so the command can take the
  // lock next.
  f.states.pending_paths->paths.lock()->assign({"/a.pdf", "/b.pdf"});
  auto r = f.call(json_call("take_pending_pdf_paths", Json::object()));
  EXPECT_EQ(r->json, Json({"/a.pdf", "/b.pdf"}));
  // Taking empties the list. The second answer is an empty array, not null, so the page can loop
  // over it either way.
  r = f.call(json_call("take_pending_pdf_paths", Json::object()));
  EXPECT_EQ(r->json, Json::array());
  r = f.call(json_call("quit_zarvo_pdf", Json::object()));
  EXPECT_EQ(r->json, nullptr);
  // The recording app notes the exit code, so the test process keeps running.
  EXPECT_EQ(f.app.exit_code, 0);
}

TEST(Answers, KeepTheThreeKindsApart) {
  auto raw = platform::encode_answer(CommandResult::raw({1, 2, 3}));
  auto listed = platform::encode_answer(CommandResult::json_bytes({1, 2, 3}));
  auto value = platform::encode_answer(CommandResult::ok(Json{{"path", "/x"}, {"customized", false}}));
  auto failure = platform::encode_answer(CommandResult::fail("Invalid PDF print data"));
  EXPECT_EQ(raw.kind, "bytes");
  EXPECT_EQ(listed.kind, "json-bytes");
  // Both results have the same body; only the kind tells the receiver whether to expect a byte
  // buffer or a JSON value.
  EXPECT_EQ(raw.body, listed.body);
  EXPECT_EQ(value.kind, "json");
  // Json sorts its members by name, so `customized` comes first although `path` was given first.
  // The ordered form below keeps the order of insertion.
  EXPECT_EQ(std::string(value.body.begin(), value.body.end()), R"({"customized":false,"path":"/x"})");
  EXPECT_EQ(failure.kind, "error");
  EXPECT_EQ(std::string(failure.body.begin(), failure.body.end()), "\"Invalid PDF print data\"");
  OrderedJson ordered;
  ordered["path"] = "/x";
  ordered["customized"] = false;
  auto kept = platform::encode_answer(CommandResult::ok_ordered(ordered));
  EXPECT_EQ(std::string(kept.body.begin(), kept.body.end()), R"({"path":"/x","customized":false})");
}
