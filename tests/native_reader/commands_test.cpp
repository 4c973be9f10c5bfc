// The four reader commands end to end: a worker thread with the real render helper, PDFium from
// the real libpdfium.so or the poppler fallback, on PDFs written at test time.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <thread>

#include <regex>

#include "src/native_reader/request/request_registry.h"
#include "tests/native_reader/support.h"

namespace zarvo::native_reader {
namespace {

using namespace test;
using nlohmann::json;

std::string error_of(const CommandResult& r) { return r.is_error() ? r.error : "(success)"; }

void expect_boxes(const CommandResult& result) {
  ASSERT_FALSE(result.is_error()) << result.error;
  ASSERT_EQ(result.kind, CommandResult::Kind::Bytes);  // a raw body, not JSON
  Image image = decode_png(result.bytes);
  ASSERT_EQ(image.width, 400u);
  ASSERT_EQ(image.height, 200u);
  EXPECT_TRUE(near(image.at(80, 80), 255, 0, 0));
  EXPECT_TRUE(near(image.at(320, 120), 0, 0, 255));
  EXPECT_TRUE(near(image.at(200, 100), 255, 255, 255));
}

TEST(ReaderCommands, PdfiumOpensAndRendersAPage) {
  ReaderFixture reader(Library::Real);
  const std::string bytes = make_pdf({boxes_page(), boxes_page(90)});
  const fs::path path = reader.add_pdf("boxes.pdf", bytes);

  CommandResult opened = reader.call("open_native_reader", {{"path", path.string()}});
  ASSERT_FALSE(opened.is_error()) << opened.error;
  const std::string text = opened.json_dump();
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\{"token":"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-)"
                                                R"([0-9a-f]{12}","pages":2,"width":200\.0,"height":100\.0,)"
                                                R"("fileBytes":)" +
                                                std::to_string(bytes.size()) + R"(,"renderer":"pdfium"\})")))
      << text;
  const std::string token = json::parse(text)["token"];
  expect_boxes(reader.render(token, 1, 400, 200));

  EXPECT_EQ(reader.call("close_native_reader", {{"token", token}}).json_dump(), "null");
  EXPECT_EQ(error_of(reader.render(token, 1, 400, 200)), "NATIVE_READER_SESSION");
}

TEST(ReaderCommands, TheFallbackServesWhenTheLibraryFileIsAbsent) {
  ReaderFixture reader(Library::Absent);
  const std::string bytes = make_pdf({boxes_page()});
  const fs::path path = reader.add_pdf("boxes.pdf", bytes);

  // A null digest is no digest.
  CommandResult opened =
      reader.call("open_native_reader", {{"path", path.string()}, {"expectedSha256", nullptr}});
  ASSERT_FALSE(opened.is_error()) << opened.error;
  json answer = json::parse(opened.json_dump());
  EXPECT_EQ(answer["renderer"], "native");
  EXPECT_DOUBLE_EQ(answer["width"].get<double>(), 200.0 * 96 / 72);  // 1/96 inch, as that renderer reports
  EXPECT_DOUBLE_EQ(answer["height"].get<double>(), 100.0 * 96 / 72);
  expect_boxes(reader.render(answer["token"], 1, 400, 200));

  // This renderer checks no digest, so an open that asks for one is refused.
  EXPECT_EQ(error_of(reader.call("open_native_reader",
                                 {{"path", path.string()}, {"expectedSha256", sha256_hex(bytes)}})),
            "NATIVE_READER_UNAVAILABLE");
}

TEST(ReaderCommands, WithoutItsRenderHelperTheReaderIsUnavailable) {
  ReaderConfig config;
  config.helper_program = "/nonexistent/zarvo-reader-helper";
  for (Library library : {Library::Real, Library::Absent}) {
    ReaderFixture reader(library, config);
    const fs::path path = reader.add_pdf("boxes.pdf", make_pdf({boxes_page()}));
    EXPECT_EQ(error_of(reader.call("open_native_reader", {{"path", path.string()}})), "NATIVE_READER_UNAVAILABLE");
    EXPECT_EQ(error_of(reader.call("open_native_reader", {{"path", path.string()}})), "NATIVE_READER_UNAVAILABLE");
  }
}

TEST(ReaderCommands, ALibraryFileThatDoesNotLoadFailsEveryOpen) {
  struct Case {
    Library library;
    const char* prefix;
    const char* mentions;
  };
  const Case cases[] = {
      {Library::Garbage, "PDFIUM_LIBRARY: ", "libpdfium.so"},
      {Library::WithoutRenderSymbol, "PDFIUM_SYMBOL: ", "FPDF_RenderPageBitmap"},
  };
  for (const Case& c : cases) {
    ReaderFixture reader(c.library);
    const fs::path path = reader.add_pdf("boxes.pdf", make_pdf({boxes_page()}));
    const std::string first = error_of(reader.call("open_native_reader", {{"path", path.string()}}));
    EXPECT_EQ(first.rfind(c.prefix, 0), 0u) << first;
    EXPECT_NE(first.find(c.mentions), std::string::npos) << first;
    // The same text every time; the fallback renderer is never used instead.
    EXPECT_EQ(error_of(reader.call("open_native_reader", {{"path", path.string()}})), first);
  }
}

TEST(ReaderCommands, OpenChecksThePathTheFileAndTheDigest) {
  ReaderFixture reader(Library::Real);
  const std::string bytes = make_pdf({boxes_page()});
  for (const char* name : {"upper.PDF", "a.pdfx", "a.pd", "noext", ".pdf", "target.bin"}) reader.add_pdf(name, bytes);
  fs::create_symlink(reader.dir() / "target.bin", reader.dir() / "link.pdf");
  fs::create_directory(reader.dir() / "folder.pdf");
  ASSERT_EQ(mkfifo((reader.dir() / "pipe.pdf").c_str(), 0600), 0);
  const fs::path big = reader.dir() / "big.pdf";
  { std::ofstream(big.string()).close(); }
  fs::resize_file(big, 134'217'729);  // sparse: one byte over 128 MiB
  const fs::path good = reader.add_pdf("good.pdf", bytes);

  struct Case {
    std::string path;
    json digest;
    std::string answer;  // "" = opens
  };
  const Case cases[] = {
      {(reader.dir() / "upper.PDF").string(), nullptr, ""},
      {(reader.dir() / "a.pdfx").string(), nullptr, "NATIVE_READER_SOURCE"},
      {(reader.dir() / "a.pd").string(), nullptr, "NATIVE_READER_SOURCE"},
      {(reader.dir() / "noext").string(), nullptr, "NATIVE_READER_SOURCE"},
      {(reader.dir() / ".pdf").string(), nullptr, "NATIVE_READER_SOURCE"},
      {(reader.dir() / "link.pdf").string(), nullptr, "NATIVE_READER_SOURCE"},  // the target's name counts
      {(reader.dir() / "missing.pdf").string(), nullptr, "NATIVE_READER_SOURCE"},
      {"", nullptr, "NATIVE_READER_SOURCE"},
      {(reader.dir() / "folder.pdf").string(), nullptr, "PDFIUM_SOURCE"},
      {(reader.dir() / "pipe.pdf").string(), nullptr, "PDFIUM_HANDLE"},  // read as empty, never waited on
      {big.string(), nullptr, "PDFIUM_SOURCE_LIMIT"},
      {good.string(), sha256_hex(bytes), ""},
      {good.string(), sha256_hex(bytes + "x"), "NATIVE_READER_SOURCE_CHANGED"},
      // A relative path is taken from the working folder.
      {fs::relative(good, fs::current_path()).string(), nullptr, ""},
  };
  for (const Case& c : cases) {
    json args = {{"path", c.path}};
    if (!c.digest.is_null()) args["expectedSha256"] = c.digest;
    CommandResult result = reader.call("open_native_reader", args);
    EXPECT_EQ(result.is_error() ? result.error : "", c.answer) << c.path;
  }
}

TEST(ReaderCommands, ArgumentsAreReadBeforeAnyWork) {
  std::atomic<int> messages{0};
  ReaderConfig config;
  config.before_message = [&](std::uint64_t) { ++messages; };
  ReaderFixture reader(Library::Real, config);
  const fs::path path = reader.add_pdf("boxes.pdf", make_pdf({boxes_page()}));
  const std::string token = reader.open(path)["token"];
  ASSERT_EQ(messages.load(), 1);

  json extra = render_args(token, "x1", 1, 400, 200, {0, 0, 1, 1});
  extra["request"]["scale"] = 2;
  EXPECT_EQ(error_of(reader.call("render_native_reader", extra)),
            "invalid args `request` for command `render_native_reader`: unknown field `scale`");
  EXPECT_EQ(error_of(reader.call("render_native_reader", json::object())).rfind("invalid args `request`", 0), 0u);
  EXPECT_EQ(error_of(reader.call("open_native_reader", {{"expectedSha256", "x"}})).rfind("invalid args `path`", 0),
            0u);
  EXPECT_EQ(error_of(reader.call("cancel_native_reader", {{"requestId", 5}})).rfind("invalid args `requestId`", 0),
            0u);
  // Outside the limits: answered at once, nothing posted to the worker.
  EXPECT_EQ(error_of(reader.render(token, 1, 8193, 10)), "NATIVE_READER_ARGUMENTS");
  EXPECT_EQ(messages.load(), 1);
  EXPECT_EQ(registered_render_requests(), 0u);

  // The array form is a request too; a page beyond the document is the worker's refusal.
  CommandResult array = reader.call("render_native_reader",
                                    {{"request", json::array({token, "x2", 1, 400, 200, {0, 0, 1, 1}})}});
  expect_boxes(array);
  EXPECT_EQ(error_of(reader.render(token, 2, 10, 10)), "NATIVE_READER_ARGUMENTS");
  EXPECT_EQ(messages.load(), 3);
}

TEST(ReaderCommands, TheImageArgumentAsksForAJpegThatTheCacheKeepsApartFromThePng) {
  std::atomic<int> draws{0};
  ReaderConfig config;
  config.after_draw = [&](const Render&) { ++draws; };
  ReaderFixture reader(Library::Real, config);
  const fs::path path = reader.add_pdf("boxes.pdf", make_pdf({boxes_page()}));
  const std::string token = reader.open(path)["token"];
  int ids = 0;
  auto render = [&](json image) {
    json args = render_args(token, "j" + std::to_string(++ids), 1, 400, 200, {0, 0, 1, 1});
    if (!image.is_discarded()) args["image"] = std::move(image);
    return reader.call("render_native_reader", args);
  };
  auto jpeg = [](int quality) { return json{{"format", "jpeg"}, {"quality", quality}}; };

  // Bad values are the shell's argument error; nothing reaches the worker.
  for (json bad : {json{{"format", "gif"}}, jpeg(20), json{{"format", "jpeg"}}, json("jpeg")}) {
    EXPECT_EQ(error_of(render(bad)).rfind("invalid args `image` for command `render_native_reader`: ", 0), 0u)
        << bad.dump();
  }
  EXPECT_EQ(draws.load(), 0);

  // No argument, a null one and {"format": "png"} all answer the PNG, drawn once.
  CommandResult png = render(json(json::value_t::discarded));
  expect_boxes(png);
  EXPECT_EQ(render(nullptr).bytes, png.bytes);
  EXPECT_EQ(render({{"format", "png"}}).bytes, png.bytes);
  EXPECT_EQ(draws.load(), 1);

  // The JPEG of the same request is drawn anew, once per quality, and then comes from the cache.
  CommandResult q85 = render(jpeg(85));
  ASSERT_FALSE(q85.is_error()) << q85.error;
  ASSERT_EQ(q85.kind, CommandResult::Kind::Bytes);
  Image image = decode_jpeg(q85.bytes);
  ASSERT_EQ(image.width, 400u);
  ASSERT_EQ(image.height, 200u);
  EXPECT_TRUE(near(image.at(80, 80), 255, 0, 0, 24));
  EXPECT_TRUE(near(image.at(320, 120), 0, 0, 255, 24));
  EXPECT_EQ(draws.load(), 2);
  CommandResult q40 = render(jpeg(40));
  EXPECT_LT(q40.bytes.size(), q85.bytes.size());
  EXPECT_EQ(draws.load(), 3);
  EXPECT_EQ(render(jpeg(85)).bytes, q85.bytes);
  EXPECT_EQ(render(json(json::value_t::discarded)).bytes, png.bytes);
  EXPECT_EQ(draws.load(), 3);
}

TEST(ReaderWorker, TheFifthSessionEvictsTheLeastRecentlyUsed) {
  ReaderFixture reader(Library::Real);
  const fs::path path = reader.add_pdf("boxes.pdf", make_pdf({boxes_page()}));
  std::vector<std::string> tokens;
  for (int i = 0; i < 4; ++i) tokens.push_back(reader.open(path)["token"]);
  // Session 0 is used again (a refused page still counts as a use); session 1 is now the oldest.
  EXPECT_EQ(error_of(reader.render(tokens[0], 9, 10, 10)), "NATIVE_READER_ARGUMENTS");
  tokens.push_back(reader.open(path)["token"]);
  EXPECT_EQ(error_of(reader.render(tokens[1], 1, 10, 10)), "NATIVE_READER_SESSION");
  for (int i : {0, 2, 3, 4}) EXPECT_FALSE(reader.render(tokens[i], 1, 10, 10).is_error()) << i;
  // Every open makes a new token, also for the same file.
  std::set<std::string> distinct(tokens.begin(), tokens.end());
  EXPECT_EQ(distinct.size(), 5u);
}

TEST(ReaderWorker, RepeatedRendersComeFromTheCacheOfTheirOwnSession) {
  std::atomic<int> draws{0};
  ReaderConfig config;
  config.after_draw = [&](const Render&) { ++draws; };
  ReaderFixture reader(Library::Real, config);
  const fs::path path = reader.add_pdf("boxes.pdf", make_pdf({boxes_page()}));
  const std::string a = reader.open(path)["token"];
  const std::string b = reader.open(path)["token"];

  CommandResult first = reader.render(a, 1, 400, 200);
  expect_boxes(first);
  expect_boxes(reader.render(b, 1, 400, 200));  // the same file in another session is drawn again
  EXPECT_EQ(draws.load(), 2);
  CommandResult again = reader.render(a, 1, 400, 200);
  EXPECT_EQ(again.bytes, first.bytes);
  EXPECT_EQ(draws.load(), 2);

  // Closing a text that no session has drops the images whose keys begin with it: the first
  // characters of a token drop that session's images, the empty text drops every image.
  reader.call("close_native_reader", {{"token", a.substr(0, 8)}});
  reader.render(a, 1, 400, 200);
  EXPECT_EQ(draws.load(), 3);
  reader.render(b, 1, 400, 200);
  EXPECT_EQ(draws.load(), 3);
  reader.call("close_native_reader", {{"token", ""}});
  reader.render(a, 1, 400, 200);
  reader.render(b, 1, 400, 200);
  EXPECT_EQ(draws.load(), 5);
  // Closing a session leaves the other session's images.
  reader.call("close_native_reader", {{"token", a}});
  EXPECT_EQ(error_of(reader.render(a, 1, 400, 200)), "NATIVE_READER_SESSION");
  reader.render(b, 1, 400, 200);
  EXPECT_EQ(draws.load(), 5);
}

TEST(ReaderWorker, ARewrittenFileAnswersSourceChangedAlsoFromTheCache) {
  ReaderFixture reader(Library::Real);
  const std::string bytes = make_pdf({boxes_page()});
  const fs::path longer = reader.add_pdf("longer.pdf", bytes);
  const fs::path touched = reader.add_pdf("touched.pdf", bytes);
  const std::string t1 = reader.open(longer)["token"];
  const std::string t2 = reader.open(touched)["token"];
  ASSERT_FALSE(reader.render(t1, 1, 40, 20).is_error());
  ASSERT_FALSE(reader.render(t2, 1, 40, 20).is_error());

  write_file(longer, bytes + "% appended\n");
  // Same length, another last-write time.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, touched.c_str(), times, 0), 0);

  for (const std::string& token : {t1, t2}) {
    EXPECT_EQ(error_of(reader.render(token, 1, 40, 20)), "NATIVE_READER_SOURCE_CHANGED");  // was cached
    EXPECT_EQ(error_of(reader.render(token, 1, 80, 40)), "NATIVE_READER_SOURCE_CHANGED");
  }
  // A new session of the rewritten file works.
  EXPECT_FALSE(reader.render(reader.open(longer)["token"], 1, 40, 20).is_error());
  fs::remove(touched);
  EXPECT_EQ(error_of(reader.render(t2, 1, 40, 20)), "NATIVE_READER_SOURCE");
}

// Lets the test hold the worker at a chosen message. Every wait is bounded, so that a fault makes
// the test fail instead of hanging it.
class Gate {
 public:
  // On the worker thread: announce the arrival and wait until the test opens the gate.
  void wait_open() {
    std::unique_lock<std::mutex> lock(mu_);
    reached_ = true;
    cv_.notify_all();
    cv_.wait_for(lock, std::chrono::seconds(20), [&] { return open_; });
  }
  // On the test thread: false when the worker did not arrive in time.
  bool await_reached() {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return reached_; });
  }
  void open() {
    std::lock_guard<std::mutex> lock(mu_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool reached_ = false;
  bool open_ = false;
};

// Joins a thread also when an assertion leaves the test early.
struct Joined {
  std::thread thread;
  ~Joined() {
    if (thread.joinable()) thread.join();
  }
};

TEST(ReaderWorker, CancelBeforeAndAfterDrawing) {
  Gate gate;
  std::atomic<std::uint64_t> hold_at{0};
  std::atomic<int> draws{0};
  std::atomic<bool> cancel_when_drawn{false};
  ReaderConfig config;
  config.before_message = [&](std::uint64_t sequence) {
    if (sequence == hold_at) gate.wait_open();
  };
  config.after_draw = [&](const Render& r) {
    ++draws;
    if (cancel_when_drawn) cancel_reader_request(r.request_id);
  };
  ReaderFixture reader(Library::Real, config);
  const fs::path path = reader.add_pdf("boxes.pdf", make_pdf({boxes_page()}));
  const std::string token = reader.open(path)["token"];

  // Cancelled while queued: never drawn.
  hold_at = 2;
  Joined queued{std::thread([&] {
    EXPECT_EQ(error_of(reader.render(token, 1, 400, 200, {0, 0, 1, 1}, "c1")), "NATIVE_READER_CANCELLED");
  })};
  ASSERT_TRUE(gate.await_reached());
  EXPECT_EQ(reader.call("cancel_native_reader", {{"requestId", "c1"}}).json_dump(), "null");
  gate.open();
  queued.thread.join();
  EXPECT_EQ(draws.load(), 0);
  EXPECT_EQ(registered_render_requests(), 0u);

  // Cancelled while being drawn: the image is dropped, not cached.
  cancel_when_drawn = true;
  EXPECT_EQ(error_of(reader.render(token, 1, 400, 200)), "NATIVE_READER_CANCELLED");
  EXPECT_EQ(draws.load(), 1);
  cancel_when_drawn = false;
  expect_boxes(reader.render(token, 1, 400, 200));
  EXPECT_EQ(draws.load(), 2);
  EXPECT_EQ(registered_render_requests(), 0u);
  // Cancelling an answered or unknown request changes nothing.
  EXPECT_EQ(reader.call("cancel_native_reader", {{"requestId", "c1"}}).json_dump(), "null");
}

TEST(ReaderWorker, HoldsAt128RendersInFlight) {
  Gate gate;
  ReaderConfig config;
  config.before_message = [&](std::uint64_t sequence) {
    if (sequence == 2) gate.wait_open();
  };
  ReaderFixture reader(Library::Real, config);
  const fs::path path = reader.add_pdf("boxes.pdf", make_pdf({boxes_page()}));
  const std::string token = reader.open(path)["token"];

  std::vector<std::thread> renders;
  std::atomic<int> images{0};
  for (int i = 0; i < 128; ++i) {
    renders.emplace_back([&, i] {
      CommandResult r = reader.render(token, 1, 400, 200, {0, 0, 1, 1}, "flight-" + std::to_string(i));
      if (!r.is_error() && decode_png(r.bytes).width == 400) ++images;
    });
  }
  struct JoinAll {
    std::vector<std::thread>& threads;
    Gate& gate;
    ~JoinAll() {
      gate.open();
      for (std::thread& t : threads) {
        if (t.joinable()) t.join();
      }
    }
  } join_all{renders, gate};
  ASSERT_TRUE(gate.await_reached());
  for (int spin = 0; spin < 2000 && registered_render_requests() < 128; ++spin) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(registered_render_requests(), 128u);
  EXPECT_EQ(error_of(reader.render(token, 1, 10, 10, {0, 0, 1, 1}, "one-more")), "NATIVE_READER_BUSY");
  EXPECT_EQ(error_of(reader.render(token, 1, 10, 10, {0, 0, 1, 1}, "flight-7")), "NATIVE_READER_BUSY");
  gate.open();
  for (std::thread& t : renders) t.join();
  EXPECT_EQ(images.load(), 128);  // the refused duplicate left flight-7 alone
  EXPECT_EQ(registered_render_requests(), 0u);
  EXPECT_FALSE(reader.render(token, 1, 10, 10, {0, 0, 1, 1}, "one-more").is_error());
}

TEST(ReaderWorker, AWaitBeyondTheLimitTimesOutAndTheStaleRequestLeavesANewerOneWithItsId) {
  Gate stale_held, newer_held;
  ReaderConfig config;
  config.wait_limit = std::chrono::milliseconds(1000);
  config.before_message = [&](std::uint64_t sequence) {
    if (sequence == 2) stale_held.wait_open();
    if (sequence == 3) newer_held.wait_open();
  };
  ReaderFixture reader(Library::Real, config);
  const fs::path path = reader.add_pdf("boxes.pdf", make_pdf({boxes_page()}));
  const std::string token = reader.open(path)["token"];

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(error_of(reader.render(token, 1, 40, 20, {0, 0, 1, 1}, "same")), "NATIVE_READER_TIMEOUT");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_EQ(registered_render_requests(), 0u);  // gone when the answer is given

  // A new render with the same id while the stale one is still queued at the worker.
  Joined newer{std::thread([&] {
    EXPECT_EQ(error_of(reader.render(token, 1, 40, 20, {0, 0, 1, 1}, "same")), "NATIVE_READER_CANCELLED");
  })};
  for (int spin = 0; spin < 2000 && registered_render_requests() < 1; ++spin) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  stale_held.open();
  ASSERT_TRUE(newer_held.await_reached());  // the stale request has been answered by now
  EXPECT_EQ(registered_render_requests(), 1u);
  reader.call("cancel_native_reader", {{"requestId", "same"}});  // still reaches the newer request
  newer_held.open();
  newer.thread.join();
  EXPECT_EQ(registered_render_requests(), 0u);
}

TEST(ReaderWorker, AFileThatCrashesOrStallsTheRendererFailsOnlyItsOwnRequests) {
  ReaderConfig config;
  config.helper_program = test_helper_program();
  config.helper_call_limit = std::chrono::milliseconds(2000);
  ReaderFixture reader(Library::Real, config);
  const std::string bytes = make_pdf({boxes_page()});
  const std::string good = reader.open(reader.add_pdf("good.pdf", bytes))["token"];
  const std::string crash = reader.open(reader.add_pdf("crash-render.pdf", bytes))["token"];
  const std::string stall = reader.open(reader.add_pdf("stall-render.pdf", bytes))["token"];
  EXPECT_EQ(error_of(reader.call("open_native_reader", {{"path", reader.add_pdf("crash-open.pdf", bytes).string()}})),
            "NATIVE_READER_UNAVAILABLE");

  expect_boxes(reader.render(good, 1, 400, 200));
  EXPECT_EQ(error_of(reader.render(crash, 1, 400, 200)), "NATIVE_READER_UNAVAILABLE");
  // The other sessions go on in a new helper, which opens their files again.
  expect_boxes(reader.render(good, 1, 400, 200, {0, 0, 1, 1}));  // from the cache
  EXPECT_FALSE(reader.render(good, 1, 40, 20).is_error());      // drawn by the new helper
  // A helper call that runs past its limit ends the helper.
  EXPECT_EQ(error_of(reader.render(stall, 1, 400, 200)), "NATIVE_READER_UNAVAILABLE");
  EXPECT_FALSE(reader.render(good, 1, 80, 40).is_error());
  EXPECT_EQ(error_of(reader.render(crash, 1, 40, 20)), "NATIVE_READER_UNAVAILABLE");
  EXPECT_FALSE(reader.render(good, 1, 20, 10).is_error());
}

}  // namespace
}  // namespace zarvo::native_reader
