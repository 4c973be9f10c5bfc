// The Render record as the page sends it, its limits, the cache key, the registry of renders in
// flight and the render cache's budget.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "src/native_reader/request/render_request.h"
#include "src/native_reader/request/request_registry.h"
#include "src/native_reader/worker/render_cache.h"

namespace zarvo::native_reader {
namespace {

using nlohmann::json;

// Checks the steps a render request goes through before and around drawing: reading it from JSON,
// validating its limits, forming its cache key, registering it for cancellation and storing its
// image. Reading throws on a wrong shape, whereas validation and registration return an optional
// error text that is empty on success. The reading tests start from this accepted object and spoil
// one thing at a time. The registry is shared by the whole process, so its tests must take out
// what they put in; each cache test has a cache of its own.
json request_object() {
  // The JSON library turns a brace list into an object only when each element is a pair that
  // starts with a string. The outer list therefore becomes an object and the crop an array, here
  // of integers on purpose.
  return {{"token", "t"}, {"requestId", "r"}, {"page", 1}, {"width", 100}, {"height", 50}, {"crop", {0, 0, 1, 1}}};
}

TEST(RenderRequestReading, AcceptsTheObjectAndTheArrayForm) {
  Render r = read_render(json::parse(R"({"token":"tok","requestId":"id-1","page":3,"width":800,"height":600,
                                         "crop":[0,0.25,1,0.5]})"));
  EXPECT_EQ(r.token, "tok");
  EXPECT_EQ(r.request_id, "id-1");
  EXPECT_EQ(r.page, 3u);
  EXPECT_EQ(r.width, 800u);
  EXPECT_EQ(r.height, 600u);
  // These fractions are exact in binary, so comparing with == is sound.
  EXPECT_EQ(r.crop, (std::array<double, 4>{0, 0.25, 1, 0.5}));

  Render a = read_render(json::parse(R"(["tok","id-1",3,800,600,[0,0.25,1,0.5]])"));
  // Comparing keys covers token, page, size and crop in one step; the key does not contain the
  // requestId.
  EXPECT_EQ(render_cache_key(a), render_cache_key(r));
  // Whole numbers in the crop read as floating-point values.
  EXPECT_EQ(read_render(request_object()).crop, (std::array<double, 4>{0.0, 0.0, 1.0, 1.0}));
}

TEST(RenderRequestReading, RefusesWhatDoesNotReadAsARender) {
  struct Case {
    const char* what;
    json value;
  };
  std::vector<Case> cases;
  // Changes or adds one key of an otherwise acceptable object, so a refusal can come only from
  // that key.
  auto with = [](const char* key, json v) {
    json o = request_object();
    o[key] = std::move(v);
    return o;
  };
  cases.push_back({"extra key", with("scale", 2)});
  cases.push_back({"page 1.5", with("page", 1.5)});
  // Refused although its value is whole: the JSON type is floating-point, and page needs an
  // integer. The crop is more lenient and takes integers as well.
  cases.push_back({"page 1.0", with("page", 1.0)});
  cases.push_back({"negative width", with("width", -1)});
  // 4294967296 is 2^32, one more than a 32-bit unsigned field holds; a plain narrowing would turn
  // it into 0.
  cases.push_back({"height beyond 32 bits", with("height", 4294967296ull)});
  cases.push_back({"three crop numbers", with("crop", {0, 0, 1})});
  cases.push_back({"five crop numbers", with("crop", {0, 0, 1, 1, 0})});
  cases.push_back({"crop of text", with("crop", {"0", 0, 1, 1})});
  cases.push_back({"null token", with("token", nullptr)});
  cases.push_back({"numeric requestId", with("requestId", 7)});
  json missing = request_object();
  missing.erase("height");
  cases.push_back({"missing height", missing});
  // The array form depends on position and needs six entries; this one lacks the crop.
  cases.push_back({"array of five", json::parse(R"(["t","r",1,100,50])")});
  cases.push_back({"array with a wrong type", json::parse(R"(["t","r","1",100,50,[0,0,1,1]])")});
  cases.push_back({"a number", 5});
  for (const Case& c : cases) {
    // The JSON library's own exceptions do not derive from std::invalid_argument, so one that
    // escaped read_render untranslated would fail here.
    EXPECT_THROW(read_render(c.value), std::invalid_argument) << c.what;
  }
}

// Fills the record directly instead of through read_render, so the limits can be tried with values
// JSON cannot express, such as NaN and infinity.
Render make(std::uint32_t width, std::uint32_t height, std::array<double, 4> crop = {0, 0, 1, 1},
            std::string token = "t", std::string id = "r", std::uint32_t page = 1) {
  Render r;
  r.token = std::move(token);
  r.request_id = std::move(id);
  r.page = page;
  r.width = width;
  r.height = height;
  r.crop = crop;
  return r;
}

TEST(RenderRequestLimits, EdgesOfEveryLimit) {
  const double nan = std::nan("");
  const double inf = INFINITY;
  struct Case {
    const char* what;
    Render r;
    bool passes;
  };
  // Besides 8192 per side there is a limit on the area: 4000 x 4000 = 16,000,000 pixels passes and
  // 8192 x 1954 = 16,007,168 does not. Crop sums may exceed 1 by a millionth, to absorb rounding,
  // but not by a hundred-thousandth. Negative zero compares equal to zero and passes. Text is
  // measured in bytes, so 27 euro signs make 81 and are refused. A token may be empty, a requestId
  // may not.
  const Case cases[] = {
      {"8192 x 1953", make(8192, 1953), true},
      {"8192 x 1954", make(8192, 1954), false},
      {"4000 x 4000", make(4000, 4000), true},
      {"width 8193", make(8193, 1), false},
      {"height 8193", make(1, 8193), false},
      {"height 0", make(100, 0), false},
      {"width 0", make(0, 100), false},
      {"page 0", make(10, 10, {0, 0, 1, 1}, "t", "r", 0), false},
      {"full crop", make(10, 10, {0, 0, 1, 1}), true},
      {"x + w = 1.000001", make(10, 10, {0, 0, 1.000001, 1}), true},
      {"y + h = 1.000001", make(10, 10, {0, 0, 1, 1.000001}), true},
      {"w 1.00001", make(10, 10, {0, 0, 1.00001, 1}), false},
      {"x 0.5 + w 0.6", make(10, 10, {0.5, 0, 0.6, 1}), false},
      {"w 0", make(10, 10, {0, 0, 0, 1}), false},
      {"h 0", make(10, 10, {0, 0, 1, 0}), false},
      {"negative x", make(10, 10, {-0.1, 0, 0.5, 1}), false},
      {"x -0.0", make(10, 10, {-0.0, 0, 1, 1}), true},
      {"NaN x", make(10, 10, {nan, 0, 1, 1}), false},
      {"infinite h", make(10, 10, {0, 0, 1, inf}), false},
      {"token of 80 bytes", make(10, 10, {0, 0, 1, 1}, std::string(80, 'a')), true},
      {"token of 81 bytes", make(10, 10, {0, 0, 1, 1}, std::string(81, 'a')), false},
      {"empty token", make(10, 10, {0, 0, 1, 1}, ""), true},
      {"requestId of 80 bytes", make(10, 10, {0, 0, 1, 1}, "t", std::string(80, 'r')), true},
      {"requestId of 81 bytes", make(10, 10, {0, 0, 1, 1}, "t", std::string(81, 'r')), false},
      {"empty requestId", make(10, 10, {0, 0, 1, 1}, "t", ""), false},
      {"27 three-byte characters", make(10, 10, {0, 0, 1, 1}, "t", [] {
         std::string s;
         for (int i = 0; i < 27; ++i) s += "\xE2\x82\xAC";  // the euro sign
         return s;
       }()),
       false},
  };
  for (const Case& c : cases) {
    std::optional<std::string> error = validate_render_request(c.r);
    if (c.passes) {
      EXPECT_FALSE(error) << c.what;
    } else {
      // value_or makes a wrongly accepted request show up as a mismatch instead of reading an
      // empty optional.
      EXPECT_EQ(error.value_or(""), "NATIVE_READER_ARGUMENTS") << c.what;
    }
  }
}

TEST(RenderCacheKey, ListsTheRequestWithTheCropInBillionths) {
  // The parts are token, page, width, height and crop. Each crop number is multiplied by 1e9 and
  // rounded, so 0.25 becomes 250000000.
  EXPECT_EQ(render_cache_key(make(800, 600, {0, 0.25, 1, 0.5}, "T", "any", 3)),
            "T:3:800:600:[0, 250000000, 1000000000, 500000000]");
  // Halves round away from zero; the requestId is not part of the key.
  EXPECT_EQ(render_cache_key(make(1, 2, {0.0000000005, 0.0000000015, 0.1234567894, 1}, "", "other", 1)),
            ":1:1:2:[1, 2, 123456789, 1000000000]");
}

TEST(RenderCacheKey, AJpegIsKeptApartFromThePngAndFromOtherQualities) {
  const Render r = make(800, 600, {0, 0.25, 1, 0.5}, "T");
  const std::string png = "T:1:800:600:[0, 250000000, 1000000000, 500000000]";
  // The default output is PNG and adds no suffix, so it shares its key with the one-argument form.
  EXPECT_EQ(render_cache_key(r, ImageOutput{}), png);
  EXPECT_EQ(render_cache_key(r, {ImageOutput::Format::Jpeg, 85}), png + ":jpeg85");
  // With the quality left out of the key, an image stored at 85 would answer a request for 90.
  EXPECT_EQ(render_cache_key(r, {ImageOutput::Format::Jpeg, 90}), png + ":jpeg90");
}

TEST(ImageOutputReading, PngOrJpegWithAQualityOf30To100) {
  struct Case {
    const char* value;
    std::optional<ImageOutput> read;  // nullopt: refused
  };
  // The keys must fit the format exactly: a JPEG needs a quality, a PNG may not have one, and
  // unknown keys are refused. Format names are matched by case. The quality must be a JSON
  // integer, and 18446744073709551615, which is 2^64 - 1, and -85 must be refused, not wrapped
  // into range.
  const Case cases[] = {
      {R"({"format":"png"})", ImageOutput{}},
      {R"({"format":"jpeg","quality":85})", ImageOutput{ImageOutput::Format::Jpeg, 85}},
      {R"({"format":"jpeg","quality":30})", ImageOutput{ImageOutput::Format::Jpeg, 30}},
      {R"({"format":"jpeg","quality":100})", ImageOutput{ImageOutput::Format::Jpeg, 100}},
      {R"({"format":"jpeg","quality":29})", std::nullopt},
      {R"({"format":"jpeg","quality":101})", std::nullopt},
      {R"({"format":"jpeg","quality":18446744073709551615})", std::nullopt},
      {R"({"format":"jpeg","quality":-85})", std::nullopt},
      {R"({"format":"jpeg","quality":85.5})", std::nullopt},
      {R"({"format":"jpeg","quality":"85"})", std::nullopt},
      {R"({"format":"jpeg"})", std::nullopt},
      {R"({"format":"png","quality":85})", std::nullopt},
      {R"({"format":"jpg","quality":85})", std::nullopt},
      {R"({"format":"JPEG","quality":85})", std::nullopt},
      {R"({"format":"jpeg","quality":85,"progressive":true})", std::nullopt},
      {R"({"quality":85})", std::nullopt},
      {R"("jpeg")", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Parsed outside EXPECT_THROW, so a typing error in the table cannot pass for a refusal.
    const json value = json::parse(c.value);
    if (c.read) {
      EXPECT_EQ(read_image_output(value), *c.read);
    } else {
      EXPECT_THROW(read_image_output(value), std::invalid_argument);
    }
  }
}

// Remembers every entry a test registers so that TearDown can remove it; the final count of zero
// catches anything that would spill into the next test.
struct RegistryTest : ::testing::Test {
  void TearDown() override {
    for (auto& [id, flag] : registered) remove_render_request(id, flag);
    EXPECT_EQ(registered_render_requests(), 0u);
  }
  RenderCancelFlag add(const std::string& id) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    // Registering returns an error text or nothing, so an entry is recorded only when it was
    // accepted. The flag is returned either way.
    if (!register_render_request(id, flag)) registered.emplace_back(id, flag);
    return flag;
  }
  std::vector<std::pair<std::string, RenderCancelFlag>> registered;
};

TEST_F(RegistryTest, HoldsAtMost128) {
  for (int i = 0; i < 128; ++i) add("id-" + std::to_string(i));
  // Shows that none of the 128 was refused, since add() does not report a refusal itself.
  ASSERT_EQ(registered.size(), 128u);
  auto flag = std::make_shared<std::atomic<bool>>(false);
  EXPECT_EQ(register_render_request("one-more", flag).value_or(""), "NATIVE_READER_BUSY");
  // Removal takes the flag as well as the id. It frees one place, and the same id and flag refused
  // above are then accepted.
  remove_render_request(registered.back().first, registered.back().second);
  registered.pop_back();
  EXPECT_FALSE(register_render_request("one-more", flag));
  // Registered without add(), so it has to be recorded by hand for TearDown.
  registered.emplace_back("one-more", flag);
}

TEST_F(RegistryTest, RefusesAnIdInFlightAndLeavesItsEntryAsItWas) {
  RenderCancelFlag first = add("dup");
  auto second = std::make_shared<std::atomic<bool>>(false);
  EXPECT_EQ(register_render_request("dup", second).value_or(""), "NATIVE_READER_BUSY");
  // Cancelling goes by id alone. Only the first flag may change, which proves that the refused
  // registration did not replace it.
  cancel_reader_request("dup");
  EXPECT_TRUE(first->load());
  EXPECT_FALSE(second->load());
  EXPECT_EQ(registered_render_requests(), 1u);
}

TEST_F(RegistryTest, CancelSetsTheFlagAndKeepsTheEntry) {
  // Cancelling an id that is not registered must be harmless and leave nothing behind for a later
  // request with that id.
  cancel_reader_request("never-registered");
  RenderCancelFlag flag = add("c");
  cancel_reader_request("c");
  EXPECT_TRUE(flag->load());
  EXPECT_EQ(registered_render_requests(), 1u);
  // Cancelling again or removing an unknown id changes nothing.
  cancel_reader_request("c");
  // The flag belongs to the entry "c" but the id does not, so nothing may be removed.
  remove_render_request("unknown", flag);
  EXPECT_EQ(registered_render_requests(), 1u);
}

TEST_F(RegistryTest, AGivenUpRequestNeverRemovesTheEntryOfANewerOneWithItsId) {
  // Stands for the flag of an earlier request that was given up; it is never registered here.
  auto stale = std::make_shared<std::atomic<bool>>(true);
  RenderCancelFlag newer = add("same-id");
  remove_render_request("same-id", stale);
  EXPECT_EQ(registered_render_requests(), 1u);
  // The newer request can still be reached by its id, so its entry survived the late removal.
  cancel_reader_request("same-id");
  EXPECT_TRUE(newer->load());
}

// The fill value marks which image came back when a test compares contents.
std::vector<std::uint8_t> bytes(std::size_t n, std::uint8_t fill = 1) { return std::vector<std::uint8_t>(n, fill); }

TEST(RenderCacheBudget, AnImageOfExactlyTheBudgetIsStoredOneByteMoreIsNot) {
  RenderCache cache;
  cache.store("a:1", bytes(1000));
  cache.store("a:2", bytes(kRenderCacheBudget));
  EXPECT_FALSE(cache.contains("a:1"));  // evicted to make room
  EXPECT_TRUE(cache.contains("a:2"));
  EXPECT_EQ(cache.total_bytes(), kRenderCacheBudget);

  // The size has to be checked before anything is evicted; otherwise this image would empty the
  // cache and still not fit.
  cache.store("a:3", bytes(kRenderCacheBudget + 1));
  EXPECT_FALSE(cache.contains("a:3"));
  EXPECT_TRUE(cache.contains("a:2"));  // nothing was evicted for an image that is not stored
  EXPECT_EQ(cache.total_bytes(), kRenderCacheBudget);
}

TEST(RenderCacheBudget, EvictsTheLeastRecentlyUsedAndAHitRenewsAnEntry) {
  RenderCache cache(300);
  cache.store("k1", bytes(100, 1));
  cache.store("k2", bytes(100, 2));
  cache.store("k3", bytes(100, 3));
  ASSERT_EQ(cache.find("k1"), bytes(100, 1));  // k1 is now the most recently used
  // The order of use is now k2, k3, k1, with 300 bytes held. Dropping k2 leaves 200, and 200 + 150
  // is still over 300; dropping k3 leaves 100, and 100 + 150 = 250 fits.
  cache.store("k4", bytes(150, 4));       // drops k2, then k3
  EXPECT_TRUE(cache.contains("k1"));
  EXPECT_FALSE(cache.contains("k2"));
  EXPECT_FALSE(cache.contains("k3"));
  EXPECT_TRUE(cache.contains("k4"));
  EXPECT_EQ(cache.total_bytes(), 250u);
  EXPECT_FALSE(cache.find("k2"));
}

TEST(RenderCacheSessions, ClosingDropsEveryImageWhoseKeyBeginsWithTheToken) {
  RenderCache cache;
  // The sizes 10, 15 and 30 differ, so the total of 30 after closing "tok" tells which image
  // stayed.
  cache.store("tok:1:1:1:[0, 0, 1, 1]", bytes(10));
  cache.store("tok:2:1:1:[0, 0, 1, 1]", bytes(15));
  cache.store("other:1:1:1:[0, 0, 1, 1]", bytes(30));
  cache.remove_session("x");  // no key begins with it
  EXPECT_EQ(cache.size(), 3u);
  cache.remove_session("tok");
  EXPECT_FALSE(cache.contains("tok:1:1:1:[0, 0, 1, 1]"));
  EXPECT_FALSE(cache.contains("tok:2:1:1:[0, 0, 1, 1]"));
  EXPECT_TRUE(cache.contains("other:1:1:1:[0, 0, 1, 1]"));
  EXPECT_EQ(cache.total_bytes(), 30u);
  // A text that begins a key, though no session has it, drops those images too.
  cache.store("tok-2:1:1:1:[0, 0, 1, 1]", bytes(20));
  // Removal compares only the beginning of the key, so "to" also matches "tok-2:...". One live
  // token must therefore not be the beginning of another.
  cache.remove_session("to");
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_TRUE(cache.contains("other:1:1:1:[0, 0, 1, 1]"));
  cache.remove_session("");
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.total_bytes(), 0u);
}

}  // namespace
}  // namespace zarvo::native_reader
