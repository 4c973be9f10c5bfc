// The UI process's side of the descriptor carriage, and the strictness both carriages share:
// calls whose parts come in a sealed memory file, answers prepared for either path, answer
// tickets, duplicate members and repeated part references, and the bound on a call's size.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <limits>

#include "src/lib/dispatcher.h"
#include "src/lib/file_io.h"
#include "src/window_shell/carriage_protocol.h"
#include "src/window_shell/descriptor_carriage.h"
#include "src/window_shell/ipc_codec.h"
#include "tests/support/recording_app.h"

using namespace zarvo;
using namespace zarvo::platform;
namespace fs = std::filesystem;

namespace {

// Exercises the way calls and answers travel between processes with their large parts in files.
// decode_descriptor_call turns argument text, headers, a list of parts and a sealed memory file
// into a call; prepare_answer turns a result into inline data or a file slice, and AnswerTickets
// holds such answers until their window takes them. The remaining tests cover the size bound of a
// streamed body, the check on who may send, and the copying of slices. The helpers here supply
// recognisable bytes, memory files and a temporary folder.
Bytes pattern(std::size_t n, unsigned seed = 7) {
  Bytes b(n);
  // i * 31 repeats after 256 bytes, so i >> 11 adds one more every 2048 bytes to make shifted
  // blocks differ. With seed 7, index 0 gives 7, index 256 gives 7 again and index 2048 gives 8,
  // so a copy that starts a block too early or too late is noticed.
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 31 + seed + (i >> 11)) & 255);
  return b;
}

// A memory file with the bytes; sealed as the extension seals its files, unless told not to.
OwnedFd memory_file(const Bytes& bytes, bool seal = true) {
  // Without MFD_ALLOW_SEALING the kernel refuses to add seals later.
  OwnedFd fd(::memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  EXPECT_EQ(write_all(fd.get(), bytes.data(), bytes.size()), 0);
  if (seal) {
    // Sealing has to follow the write, since F_SEAL_WRITE blocks further writes. The three seals
    // together fix both the length and the content.
    EXPECT_EQ(::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE), 0);
  }
  return fd;
}

// Owns a unique folder for one test and removes it with its contents when the test's scope ends,
// also after a failed ASSERT.
struct CarriageDir {
  fs::path path;
  CarriageDir() {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/zarvo-carriage-XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~CarriageDir() { fs::remove_all(path); }
};

// Reads the whole file without text conversion. A file that cannot be opened gives empty bytes,
// which then fail the comparison in the test.
Bytes file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The iteration holds a descriptor of its own and counts it too, so a count has meaning in
// comparison with another count, not as an absolute number.
int count_open_descriptors() {
  int n = 0;
  for (auto& e : fs::directory_iterator("/proc/self/fd")) (void)e, ++n;
  return n;
}

}  // namespace

// The number in {"$zarvoFile":n} is an index into the list of parts. Here part 0 is the 10 bytes
// at offset 0 and part 1 the 3 MiB from offset 10, and the arguments name them in the opposite
// order, so mixing up the order of mention and the index would show.
TEST(DescriptorCarriage, PartsStayInTheMemoryFileUntilABodyReadsThem) {
  const Bytes small = pattern(10), large = pattern(3 << 20, 3);
  Bytes all = small;
  all.insert(all.end(), large.begin(), large.end());
  std::string error;
  auto call = decode_descriptor_call(
      "save_pdf_as", "main", R"({"suggestedName":"a.pdf","bytes":{"$zarvoFile":1},"extra":[{"$zarvoFile":0}]})",
      R"({"X-Zarvo-Test":"yes"})", false, {{0, small.size()}, {small.size(), large.size()}}, memory_file(all), error);
  ASSERT_TRUE(call) << error;
  EXPECT_TRUE(call->descriptor_answers);
  // The header was sent in mixed case and is looked up in lower case, which is the form the
  // commands use.
  EXPECT_EQ(call->headers.at("x-zarvo-test"), "yes");
  ASSERT_EQ(call->file_parts.size(), 2u);
  Args args(*call);
  // A body that copies on keeps the part in its file; one that reads gets the bytes.
  ByteArg kept = args.byte_arg("bytes");
  ASSERT_TRUE(kept.file);
  EXPECT_TRUE(kept.bytes.empty());
  EXPECT_EQ(kept.size(), large.size());
  EXPECT_EQ(kept.head(4), Bytes(large.begin(), large.begin() + 4));
  // Reading the same argument again after byte_arg still yields the full bytes, so neither way of
  // access uses the part up.
  EXPECT_EQ(args.bytes("bytes"), large);
  EXPECT_EQ(args.bytes_of(call->args->at("extra")[0], "extra"), small);

  // A raw body is the only part, read into memory with the request headers beside it.
  auto raw = decode_descriptor_call("set_print_document", "print-preview", "", R"({"x-zarvo-print-job":"j1"})", true,
                                    {{0, large.size()}}, memory_file(large), error);
  ASSERT_TRUE(raw) << error;
  EXPECT_FALSE(raw->args);
  EXPECT_EQ(*raw->raw_body, large);
  EXPECT_EQ(raw->headers.at("x-zarvo-print-job"), "j1");
}

// Every row must end in the same malformed call text. The files are refused when they lack seals,
// since their content or length could change after the check, and the parts when they do not lie
// within the 100 bytes.
TEST(DescriptorCarriage, RefusesFilesThatCouldChangeAndPartsOutsideThem) {
  CarriageDir tmp;
  const Bytes bytes = pattern(100);
  {
    std::ofstream(tmp.path / "plain.bin", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 100);
  }
  struct Case {
    const char* what;
    // A function makes the file when its row runs, because decoding takes the descriptor over.
    std::function<OwnedFd()> file;
    std::vector<DescriptorPart> parts;
    bool raw;
    std::string args;
  } cases[] = {
      {"an unsealed memory file", [&] { return memory_file(bytes, false); }, {{0, 100}}, false, "{}"},
      {"a file on disk", [&] { return OwnedFd(::open((tmp.path / "plain.bin").c_str(), O_RDONLY | O_CLOEXEC)); },
       {{0, 100}}, false, "{}"},
      {"no file at all", [] { return OwnedFd(); }, {{0, 1}}, false, "{}"},
      {"a part past the end", [&] { return memory_file(bytes); }, {{90, 11}}, false, "{}"},
      {"a part starting past the end", [&] { return memory_file(bytes); }, {{101, 0}}, false, "{}"},
      {"a length that wraps around", [&] { return memory_file(bytes); },
       {{50, std::numeric_limits<std::uint64_t>::max() - 10}}, false, "{}"},
      {"a raw body of two parts", [&] { return memory_file(bytes); }, {{0, 1}, {1, 1}}, true, ""},
  };
  for (auto& c : cases) {
    std::string error;
    EXPECT_FALSE(decode_descriptor_call("save_pdf_path", "main", c.args, "", c.raw, c.parts, c.file(), error)) << c.what;
    EXPECT_EQ(error, kMalformedCallText) << c.what;
  }
}

// Arguments that are not JSON come in a well-formed call: they are the command's argument
// failure, as on the fetch path.
TEST(DescriptorCarriage, ArgumentsThatAreNotJsonAreTheCommandsArgumentFailure) {
  const Bytes bytes = pattern(100);
  std::string error;
  auto call = decode_descriptor_call("save_pdf_path", "main", "{\"a\":", "", false, {{0, 1}}, memory_file(bytes), error);
  ASSERT_TRUE(call) << error;
  // The call itself is returned and carries the failure in refused, with the key whose value was
  // cut off, instead of being rejected as malformed.
  ASSERT_TRUE(call->refused);
  EXPECT_EQ(call->refused->key, "a");
  EXPECT_EQ(call->refused->message,
            "invalid JSON at line 1, column 5: syntax error while parsing value - unexpected end of input; expected "
            "'[', '{', or a literal");
}

TEST(DescriptorCarriage, ACallLargerThanAnyCommandTakesIsRefused) {
  // A sparse sealed memory file costs no memory however large it claims to be.
  OwnedFd fd(::memfd_create("huge", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  // The file is one byte longer than the part below, so the part lies within it and the refusal
  // can come from the size bound alone. The length has to be set before F_SEAL_GROW forbids it.
  ASSERT_EQ(::ftruncate(fd.get(), static_cast<off_t>(kMaxCallBytes + 2)), 0);
  ASSERT_EQ(::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE), 0);
  std::string error;
  EXPECT_FALSE(decode_descriptor_call("save_pdf_path", "main", R"({"bytes":{"$zarvoFile":0}})", "", false,
                                      {{0, kMaxCallBytes + 1}}, std::move(fd), error));
  EXPECT_EQ(error, kCallTooLargeText);
}

TEST(CallBody, ABodyPastItsBoundOrBeyondMemoryFailsTheCallInsteadOfTheProgram) {
  // Feeds a body the way a reader would: ask for room, write no more than was offered or is left,
  // then report how much was filled. It stops with false when no room is given, and the reason is
  // then in error.
  auto stream = [](CallBody& body, std::size_t total, std::string& error) {
    std::size_t sent = 0;
    while (sent < total) {
      std::size_t room_size = 0;
      std::uint8_t* room = body.room(7, room_size, error);
      if (!room) return false;
      const std::size_t n = std::min(room_size, total - sent);
      std::memset(room, 'x', n);
      body.filled(n);
      sent += n;
    }
    return true;
  };
  std::string error;
  {
    CallBody body(100);
    // A declared length one above the bound is refused before a byte is sent.
    EXPECT_EQ(body.expect(101), std::optional<std::string>(kCallTooLargeText));
  }
  {
    CallBody body(100);  // no declared length: the bound holds while the body streams in
    EXPECT_EQ(body.expect(std::nullopt), std::nullopt);
    // The 150 bytes cross the bound of 100 midway, so the failure has to come from room() and not
    // from expect().
    EXPECT_FALSE(stream(body, 150, error));
    EXPECT_EQ(error, kCallTooLargeText);
  }
  {
    CallBody body(100);  // exactly the bound fits
    EXPECT_EQ(body.expect(100), std::nullopt);
    EXPECT_TRUE(stream(body, 100, error));
    EXPECT_EQ(body.take().size(), 100u);
  }
  {
    // More than memory can hold: a clear failure, no exception and no abort.
    CallBody body(std::numeric_limits<std::uint64_t>::max() / 2);
    // 2^62 bytes stay below the bound of 2^63 - 1, so the length check passes and it is the
    // allocation that must fail.
    EXPECT_EQ(body.expect(std::uint64_t{1} << 62), std::optional<std::string>(kCallNoMemoryText));
  }
}

// Sends sizes t - 1 and t through each kind of result to pin the threshold as inclusive: t - 1
// bytes stay inline and t bytes go by descriptor, provided the receiver takes descriptors.
TEST(DescriptorCarriage, AnswersTravelWholeOrByDescriptorFromTheThreshold) {
  CarriageDir tmp;
  const std::size_t t = carriage::kDescriptorThreshold;
  const Bytes below = pattern(t - 1), at = pattern(t, 9);
  {
    std::ofstream(tmp.path / "doc.pdf", std::ios::binary).write(reinterpret_cast<const char*>(at.data()), t);
  }
  // JSON texts of a size: a string of letters in quotes.
  auto json_text = [](std::size_t size) { return "\"" + std::string(size - 2, 'a') + "\""; };
  auto text_bytes = [](const std::string& text) { return Bytes(text.begin(), text.end()); };
  // Opens the file anew for each answer. The slice's size is taken as given and not compared with
  // the file, which the t + 5 case below relies on.
  auto file_answer = [&](std::uint64_t size) {
    OpenedFile f = open_regular_file((tmp.path / "doc.pdf").string());
    return CommandResult::raw_file(FileSlice{std::make_shared<const OwnedFd>(std::move(f.fd)), 0, size},
                                   "Unable to read file: ");
  };
  struct Case {
    const char* what;
    std::function<CommandResult()> result;
    bool descriptors;
    bool by_descriptor;
    std::string kind;
    Bytes bytes;
  } cases[] = {
      {"bytes below the threshold", [&] { return CommandResult::raw(below); }, true, false, "bytes", below},
      {"bytes at the threshold", [&] { return CommandResult::raw(at); }, true, true, "bytes", at},
      {"a JSON byte array at the threshold", [&] { return CommandResult::json_bytes(at); }, true, true, "json-bytes", at},
      {"bytes where no descriptor is taken", [&] { return CommandResult::raw(at); }, false, false, "bytes", at},
      {"a file at the threshold", [&] { return file_answer(t); }, true, true, "bytes", at},
      {"a file below the threshold", [&] { return file_answer(t - 1); }, true, false, "bytes",
       Bytes(at.begin(), at.end() - 1)},
      {"a file where no descriptor is taken", [&] { return file_answer(t); }, false, false, "bytes", at},
      // A large value travels as a large document does, its text by descriptor.
      {"a JSON value below the threshold", [&] { return CommandResult::ok_text(json_text(t - 1)); }, true, false, "json",
       text_bytes(json_text(t - 1))},
      {"a JSON value at the threshold", [&] { return CommandResult::ok_text(json_text(t)); }, true, true, "json",
       text_bytes(json_text(t))},
      {"a JSON value built as a tree", [&] { return CommandResult::ok(Json(std::string(t, 'b'))); }, true, true, "json",
       text_bytes(Json(std::string(t, 'b')).dump())},
      {"a JSON value where no descriptor is taken", [&] { return CommandResult::ok_text(json_text(t)); }, false, false,
       "json", text_bytes(json_text(t))},
  };
  for (auto& c : cases) {
    PreparedAnswer a = prepare_answer(c.result(), c.descriptors);
    EXPECT_EQ(a.kind, c.kind) << c.what;
    ASSERT_EQ(a.file.has_value(), c.by_descriptor) << c.what;
    // JSON values keep their inline data in text and the byte kinds in bytes; an answer by
    // descriptor leaves both empty and is read back from its slice.
    Bytes got = a.kind == "json" ? text_bytes(a.text) : a.bytes;
    if (a.file) {
      EXPECT_TRUE(a.bytes.empty() && a.text.empty()) << c.what;
      ASSERT_EQ(read_slice(*a.file, got), 0) << c.what;
    }
    EXPECT_EQ(got, c.bytes) << c.what;
  }
  // Bytes and texts made in memory go into a memory file that can no longer change.
  PreparedAnswer memory = prepare_answer(CommandResult::raw(at), true);
  EXPECT_TRUE(is_sealed_memory_file(memory.file->fd->get()));
  PreparedAnswer text = prepare_answer(CommandResult::ok_text(json_text(t)), true);
  EXPECT_TRUE(is_sealed_memory_file(text.file->fd->get()));
  // A file that ends before its answer does fails with the command's own prefix.
  PreparedAnswer short_file = prepare_answer(file_answer(t + 5), false);
  EXPECT_EQ(short_file.kind, "error");
  EXPECT_EQ(short_file.text, "\"Unable to read file: Input/output error\"");
  // Values and failures are JSON text on both paths.
  EXPECT_EQ(prepare_answer(CommandResult::ok(Json{{"a", 1}}), true).text, R"({"a":1})");
  EXPECT_EQ(prepare_answer(CommandResult::fail("Only PDF files are supported"), true).text,
            "\"Only PDF files are supported\"");
}

// Time is passed in as t0 plus an offset, so expiry is tested without waiting.
TEST(DescriptorCarriage, TicketsAreTakenOnceByTheirOwnWindowBeforeTheyExpire) {
  AnswerTickets tickets;
  auto answer = [] { return prepare_answer(CommandResult::raw(pattern(carriage::kDescriptorThreshold)), true); };
  const auto t0 = AnswerTickets::Clock::now();
  const int open_before = count_open_descriptors();
  std::string a = tickets.issue("main", answer(), t0);
  std::string b = tickets.issue("print-preview", answer(), t0);
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
  // The failed attempt must not use the ticket up, since main takes the same one on the next line.
  EXPECT_FALSE(tickets.take(a, "print-preview", t0));  // another window's ticket
  auto taken = tickets.take(a, "main", t0);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->file->size, carriage::kDescriptorThreshold);
  EXPECT_FALSE(tickets.take(a, "main", t0));  // once only
  // Lets go of the answer and its memory file, which the descriptor count at the end depends on.
  taken.reset();
  std::string c = tickets.issue("main", answer(), t0);
  // expire returns how many tickets remain: one second before the end of their lifetime b and c
  // are both still held.
  EXPECT_EQ(tickets.expire(t0 + AnswerTickets::kLifetime - std::chrono::seconds(1)), 2u);
  // A ticket is already too old at exactly its lifetime. The attempt also clears b, which belongs
  // to the other window, as the size of 0 shows.
  EXPECT_FALSE(tickets.take(c, "main", t0 + AnswerTickets::kLifetime));
  EXPECT_EQ(tickets.size(), 0u);
  tickets.issue("print-preview", answer(), t0);
  tickets.drop_window("print-preview");
  EXPECT_EQ(tickets.size(), 0u);
  // Every memory file went with its answer.
  EXPECT_EQ(count_open_descriptors(), open_before);
  EXPECT_FALSE(tickets.take("not-a-ticket", "main"));
}

// Three conditions must hold together: a bridged window, one of the known labels, and an address
// on the program's origin. The host "localhost.evil" starts with the right text, so a bare prefix
// comparison would accept it, and a missing address is refused.
TEST(DescriptorCarriage, OnlyTheBridgedWindowsOnTheProgramsOriginMaySend) {
  struct Case {
    bool bridged;
    std::string label;
    const char* uri;
    bool allowed;
  } cases[] = {
      {true, "main", "zarvo://localhost/index.html", true},
      {true, "print-preview", "zarvo://localhost/index.html?print-preview&theme=dark", true},
      {false, "main", "zarvo://localhost/index.html", false},
      {true, "html-renderer", "zarvo://localhost/index.html", false},
      {true, "main", "file:///tmp/page.html", false},
      {true, "main", "zarvo://localhost.evil/index.html", false},
      {true, "main", nullptr, false},
  };
  for (auto& c : cases)
    EXPECT_EQ(carriage_message_allowed(c.bridged, c.label, c.uri), c.allowed) << c.label << " " << (c.uri ? c.uri : "");
}

TEST(FileSlice, CopiesStayInTheKernelAndShortSourcesFail) {
  CarriageDir tmp;
  const Bytes bytes = pattern(5 << 20);
  // A memory file to a file on disk (two file systems), and a file to a file.
  OwnedFd memory = memory_file(bytes);
  {
    std::ofstream(tmp.path / "src.bin", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                               static_cast<std::streamsize>(bytes.size()));
  }
  OwnedFd disk(::open((tmp.path / "src.bin").c_str(), O_RDONLY | O_CLOEXEC));
  auto copy = [&](const OwnedFd& from, std::uint64_t offset, std::uint64_t size, const char* name) {
    // The slice shares ownership of its descriptor, so it gets a duplicate and the original stays
    // open for the next copy.
    auto fd = std::make_shared<const OwnedFd>(::dup(from.get()));
    OwnedFd out(::open((tmp.path / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    return copy_slice_to(FileSlice{fd, offset, size}, out.get());
  };
  EXPECT_EQ(copy(memory, 0, bytes.size(), "from-memory.bin"), 0);
  EXPECT_EQ(file_bytes(tmp.path / "from-memory.bin"), bytes);
  // Starts at 1000 and ends at 1000 + 3145728, well inside the 5242880 bytes, so both the offset
  // and the length have to be respected.
  EXPECT_EQ(copy(disk, 1000, 3 << 20, "from-disk.bin"), 0);
  EXPECT_EQ(file_bytes(tmp.path / "from-disk.bin"), Bytes(bytes.begin() + 1000, bytes.begin() + 1000 + (3 << 20)));
  // From offset 1 the full length reaches one byte past the end, and the copy must report EIO
  // instead of succeeding with a shorter file.
  EXPECT_EQ(copy(memory, 1, bytes.size(), "short.bin"), EIO);
  EXPECT_EQ(copy(disk, 1, bytes.size(), "short-disk.bin"), EIO);
}
